// A map from object identity to a position, in one flat table (open addressing,
// linear probing): no allocation per entry, one cache line per lookup as a rule.
#pragma once
#include <Python.h>
#include <cstdint>
#include <vector>

namespace struva_model {

class IdentityMap {
public:
    // The position recorded for `key`, or -1.
    Py_ssize_t find(PyObject* key) const {
        if (slots_.empty()) return -1;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.key == key) return s.at;
            if (!s.key) return -1;
        }
    }
    // Records `key` at `at` unless it is there already (the first position stays).
    void emplace(PyObject* key, Py_ssize_t at) {
        if ((count_ + 1) * 2 > slots_.size()) grow(slots_.empty() ? 16 : slots_.size() * 2);
        size_t i = home(key);
        for (; slots_[i].key; i = (i + 1) & mask_)
            if (slots_[i].key == key) return;
        slots_[i] = {key, at};
        ++count_;
    }
    // Forgets `key` (shifting back the entries after it that probed past its slot).
    void erase(PyObject* key) {
        if (slots_.empty()) return;
        size_t i = home(key);
        for (; slots_[i].key != key; i = (i + 1) & mask_)
            if (!slots_[i].key) return;
        for (size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
            size_t h = home(slots_[j].key);
            // Entry j may fill the hole at i when its home does not lie cyclically in (i, j].
            if (((j - h) & mask_) >= ((j - i) & mask_)) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = {};
        --count_;
    }
    void clear(size_t expected) {
        size_t want = 16;
        while (want < expected * 2 + 2) want *= 2;
        slots_.assign(want, Slot{});
        mask_ = want - 1;
        count_ = 0;
    }

private:
    struct Slot {
        PyObject* key = nullptr;
        Py_ssize_t at = 0;
    };
    size_t home(PyObject* key) const {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & mask_;
    }
    void grow(size_t want) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(want, Slot{});
        mask_ = want - 1;
        count_ = 0;
        for (const Slot& s : old)
            if (s.key) emplace(s.key, s.at);
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};

}  // namespace struva_model
