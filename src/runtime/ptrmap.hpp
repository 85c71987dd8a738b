// A hash map keyed by addresses, for the tables the watchers and indexes consult
// on every event or search: open addressing with linear probing in one array (no
// allocation per entry, no division), entries removed by shifting back the ones
// that follow. It holds no references: what the keys and values point to is held,
// or not, by whoever fills it.
#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>

namespace rt {

template <class V>
class PtrMap {
public:
    // The value of `key`, nullptr when absent.
    V* find(const void* key) {
        if (!used_) return nullptr;
        for (size_t i = slot(key);; i = (i + 1) & mask_) {
            Entry& e = table_[i];
            if (e.key == key) return &e.value;
            if (!e.key) return nullptr;
        }
    }
    bool contains(const void* key) { return find(key) != nullptr; }
    // The value of `key`, added (value-initialised) when absent; `added` tells which.
    V& get(const void* key, bool* added = nullptr) {
        if ((used_ + 1) * 4 > table_.size() * 3) grow();
        size_t i = slot(key);
        for (;; i = (i + 1) & mask_) {
            Entry& e = table_[i];
            if (e.key == key) {
                if (added) *added = false;
                return e.value;
            }
            if (!e.key) break;
        }
        table_[i].key = key;
        table_[i].value = V{};
        ++used_;
        if (added) *added = true;
        return table_[i].value;
    }
    // Removes `key`; whether it was there.
    bool erase(const void* key) {
        if (!used_) return false;
        size_t i = slot(key);
        for (;; i = (i + 1) & mask_) {
            if (table_[i].key == key) break;
            if (!table_[i].key) return false;
        }
        // Each following entry of the run moves back into the hole when its home slot
        // does not lie between the hole and itself.
        size_t hole = i;
        for (size_t j = (i + 1) & mask_; table_[j].key; j = (j + 1) & mask_) {
            size_t home = slot(table_[j].key);
            if (((j - home) & mask_) >= ((j - hole) & mask_)) {
                table_[hole] = std::move(table_[j]);
                hole = j;
            }
        }
        table_[hole].key = nullptr;
        table_[hole].value = V{};
        --used_;
        return true;
    }
    void clear() {
        table_.clear();
        mask_ = 0;
        used_ = 0;
    }
    size_t size() const { return used_; }
    void reserve(size_t n) {
        while ((n + 1) * 4 > table_.size() * 3) grow();
    }

private:
    struct Entry {
        const void* key = nullptr;
        V value{};
    };
    size_t slot(const void* key) const {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & mask_;
    }
    void grow() {
        std::vector<Entry> old = std::move(table_);
        const size_t size = old.empty() ? 16 : old.size() * 2;
        table_.assign(size, Entry{});
        mask_ = size - 1;
        used_ = 0;
        for (Entry& e : old) {
            if (!e.key) continue;
            size_t i = slot(e.key);
            while (table_[i].key) i = (i + 1) & mask_;
            table_[i] = std::move(e);
            ++used_;
        }
    }
    std::vector<Entry> table_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

}  // namespace rt
