// Location tables rewritten for the lengths of a text (see positions.hpp). The
// table's format is the host's: entries of up to 8 code units, each a first
// byte (1, a 4-bit form, the units less one) and the form's data; lines are
// written as differences from the last line written.
#include "positions.hpp"
#include <algorithm>
#include <string>

namespace rt {

namespace {

enum Form { kShort0 = 0, kOneLine0 = 10, kNoColumn = 13, kLong = 14, kNone = 15 };

bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

struct Reader {
    const unsigned char* p;
    const unsigned char* end;
    bool bad = false;
    int byte() {
        if (p == end) {
            bad = true;
            return 0;
        }
        return *p++;
    }
    int varint() {
        int b = byte(), v = b & 63, shift = 0;
        while ((b & 64) && !bad && shift < 24) {
            b = byte();
            shift += 6;
            v |= (b & 63) << shift;
        }
        return v;
    }
    int svarint() {
        int v = varint();
        return (v & 1) ? -(v >> 1) : (v >> 1);
    }
};

struct Writer {
    std::string out;
    int line = 0;  // the last line written
    void first(int form, int units) { out += char(0x80 | (form << 3) | (units - 1)); }
    void varint(unsigned v) {
        while (v >= 64) {
            out += char(64 | (v & 63));
            v >>= 6;
        }
        out += char(v);
    }
    void svarint(int v) { varint(v < 0 ? (unsigned(-v) << 1) | 1 : unsigned(v) << 1); }
    // One entry, as the host's compiler writes it.
    void entry(int kind, int l, int end_l, int col, int end_col, int units) {
        if (kind == 2) return first(kNone, units);
        const int delta = l - line;
        if (col < 0 || end_col < 0) {
            if (end_l == l || end_l < 0) {
                first(kNoColumn, units);
                svarint(delta);
                line = l;
                return;
            }
        } else if (end_l == l) {
            if (delta == 0 && col < 80 && end_col - col < 16 && end_col >= col) {
                first(kShort0 + (col >> 3), units);
                out += char(((col & 7) << 4) | (end_col - col));
                return;
            }
            if (delta >= 0 && delta < 3 && col < 128 && end_col < 128) {
                first(kOneLine0 + delta, units);
                out += char(col);
                out += char(end_col);
                line = l;
                return;
            }
        }
        first(kLong, units);
        svarint(delta);
        varint(unsigned(end_l - l));
        varint(unsigned(col + 1));
        varint(unsigned(end_col + 1));
        line = l;
    }
};

}  // namespace

void PlacedTable::find(std::string_view text, std::string_view word, int slot, std::vector<Spot>& spots,
                       bool first_only) {
    int line = 0;
    size_t line_start = 0;
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (text[at] == '\n') {
            ++line;
            line_start = at + 1;
            continue;
        }
        if (text.compare(at, word.size(), word) != 0) continue;
        if ((at > 0 && word_char(text[at - 1])) ||
            (at + word.size() < text.size() && word_char(text[at + word.size()])))
            continue;
        spots.push_back({line, int(at - line_start), int(word.size()), slot});
        if (first_only) return;
        at += word.size() - 1;
    }
}

bool PlacedTable::read(PyObject* linetable, std::vector<Spot> spots) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(linetable, &data, &size) < 0) return false;
    std::sort(spots.begin(), spots.end(),
              [](const Spot& a, const Spot& b) { return a.line != b.line ? a.line < b.line : a.col < b.col; });
    std::vector<Entry> entries;
    Reader r{reinterpret_cast<const unsigned char*>(data), reinterpret_cast<const unsigned char*>(data) + size};
    int line = 0;
    while (r.p != r.end && !r.bad) {
        const int b = r.byte();
        if (!(b & 0x80)) {
            r.bad = true;
            break;
        }
        const int form = (b >> 3) & 15, units = (b & 7) + 1;
        Entry e{units, 0, line, line, -1, -1, 0, 0};
        if (form == kNone) {
            e = {units, 2, -1, -1, -1, -1, 0, 0};
        } else if (form == kNoColumn) {
            line += r.svarint();
            e = {units, 1, line, line, -1, -1, 0, 0};
        } else if (form == kLong) {
            line += r.svarint();
            const int end_line = line + r.varint();
            const int col = r.varint() - 1;
            e = {units, 0, line, end_line, col, r.varint() - 1, 0, 0};
        } else if (form >= kOneLine0) {
            line += form - kOneLine0;
            const int col = r.byte();
            e = {units, 0, line, line, col, r.byte(), 0, 0};
        } else {
            const int second = r.byte();
            const int col = form * 8 + ((second >> 4) & 7);
            e = {units, 0, line, line, col, col + (second & 15), 0, 0};
        }
        Entry* last = entries.empty() ? nullptr : &entries.back();
        if (last && last->kind == e.kind && last->line == e.line && last->end_line == e.end_line &&
            last->col == e.col && last->end_col == e.end_col)
            last->units += e.units;  // one run of the same place, written in parts of 8 units
        else
            entries.push_back(e);
    }
    if (r.bad) {
        PyErr_SetString(PyExc_SystemError, "a location table of no known form");
        return false;
    }
    auto first_of = [&](int l) {
        return int(std::lower_bound(spots.begin(), spots.end(), l, [](const Spot& s, int v) { return s.line < v; }) -
                   spots.begin());
    };
    for (Entry& e : entries) {
        e.spots = first_of(e.line);
        e.end_spots = first_of(e.end_line);
    }
    entries_ = std::move(entries);
    spots_ = std::move(spots);
    read_ = true;
    return true;
}

int PlacedTable::column(int line, int first_spot, int col, const int* lens) const {
    if (col < 0) return col;
    int moved = col;
    for (size_t i = size_t(first_spot); i < spots_.size() && spots_[i].line == line; ++i) {
        const Spot& s = spots_[i];
        if (s.col + s.len > col) break;
        moved += lens[s.slot] - s.len;
    }
    return moved;
}

PyObject* PlacedTable::make(const int* lens, int moved_from, int moved) const {
    Writer w;
    w.out.reserve(entries_.size() * 3 + 8);
    for (const Entry& e : entries_) {
        const int line = e.kind == 2 || e.line < moved_from ? e.line : e.line + moved;
        const int end_line = e.kind == 2 || e.end_line < moved_from ? e.end_line : e.end_line + moved;
        const int col = column(e.line, e.spots, e.col, lens);
        const int end_col = column(e.end_line, e.end_spots, e.end_col, lens);
        int units = e.units;
        for (; units > 8; units -= 8) w.entry(e.kind, line, end_line, col, end_col, 8);
        w.entry(e.kind, line, end_line, col, end_col, units);
    }
    return PyBytes_FromStringAndSize(w.out.data(), Py_ssize_t(w.out.size()));
}

}  // namespace rt
