// Location tables rewritten for the lengths of a text (see positions.hpp). The
// table's format is the host's: entries of up to 8 code units, each a first
// byte (1, a 4-bit form, the units less one) and the form's data; lines are
// written as differences from the last line written.
#include "positions.hpp"
#include <algorithm>
#include <cstring>
#include <span>

namespace rt {

namespace {

// Forms 0 to 9 are the short form, the number being the start column divided by 8; forms 10 to 12
// are the one-line forms, whose number less 10 is the line delta.
enum Form { kShort0 = 0, kOneLine0 = 10, kNoColumn = 13, kLong = 14, kNone = 15 };

// Every byte of 0x80 or above counts as part of a word, so a placeholder beside a UTF-8 letter is
// not taken as a whole word.
bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

struct Reader {
    const unsigned char* p;
    const unsigned char* end;
    bool bad = false;
    // At the end of the data it marks the reader bad and gives 0, so an entry is decoded to its
    // end and `bad` is checked afterwards.
    int byte() {
        if (p == end) {
            bad = true;
            return 0;
        }
        return *p++;
    }
    // Six bits per byte, lowest first, with bit 64 meaning another byte follows, and at most five
    // bytes. Example: 0x45 then 0x02 gives 5 | 2 << 6 = 133.
    int varint() {
        int b = byte(), v = b & 63, shift = 0;
        while ((b & 64) && !bad && shift < 24) {
            b = byte();
            shift += 6;
            v |= (b & 63) << shift;
        }
        return v;
    }
    // The lowest bit is the sign: 5 reads as -2 and 4 as 2.
    int svarint() {
        int v = varint();
        return (v & 1) ? -(v >> 1) : (v >> 1);
    }
};

// Writes entries as the host's compiler writes them.
struct Writer {
    unsigned char* out;
    int line = 0;  // the last line written
    // The high bit marks a first byte, bits 3 to 6 hold the form and the low three bits the units
    // less one, so `units` must be 1 to 8.
    void first(int form, int units) { *out++ = static_cast<unsigned char>(0x80 | (form << 3) | (units - 1)); }
    void varint(unsigned v) {
        while (v >= 64) {
            *out++ = static_cast<unsigned char>(64 | (v & 63));
            v >>= 6;
        }
        *out++ = static_cast<unsigned char>(v);
    }
    void svarint(int v) { varint(v < 0 ? (unsigned(-v) << 1) | 1 : unsigned(v) << 1); }
    // Picks the shortest form that holds the place. The short form needs the line last written, a
    // start column below 80 and a width of 0 to 15; for example, columns 19 to 25 give form 2 and
    // the byte 0x36. The one-line forms need a line delta of 0 to 2 and columns below 128.
    // Everything else takes the long form.
    void entry(int kind, int l, int end_l, int col, int end_col, int units) {
        if (kind == 2) return first(kNone, units);
        const int delta = l - line;
        // With no columns, an entry on one line takes the line-only form; one spanning several
        // lines falls to the long form, with its -1 columns written as 0.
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
                *out++ = static_cast<unsigned char>(((col & 7) << 4) | (end_col - col));
                return;
            }
            if (delta >= 0 && delta < 3 && col < 128 && end_col < 128) {
                first(kOneLine0 + delta, units);
                *out++ = static_cast<unsigned char>(col);
                *out++ = static_cast<unsigned char>(end_col);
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

// Decoded entries, before their columns are split into bases and slots.
struct Decoded {
    int units, kind, line, end_line, col, end_col;
};

}  // namespace

void PlacedTable::find(std::string_view text, std::string_view word, int slot, std::vector<Spot>& spots,
                       bool first_only) {
    int line = 0;
    size_t line_start = 0, counted = 0;  // lines counted up to `counted`
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        if ((at > 0 && word_char(text[at - 1])) ||
            (at + word.size() < text.size() && word_char(text[at + word.size()])))
            continue;
        for (; counted < at; ++counted)
            if (text[counted] == '\n') ++line, line_start = counted + 1;
        spots.push_back({line, int(at - line_start), int(word.size()), slot});
        if (first_only) return;
    }
}

bool PlacedTable::read(PyObject* linetable, std::vector<Spot> spots) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(linetable, &data, &size) < 0) return false;
    auto before = [](const Spot& a, const Spot& b) { return a.line != b.line ? a.line < b.line : a.col < b.col; };
    // `place` looks up a line's spots with lower_bound and walks them left to right, which needs
    // them ordered by line, then column.
    if (!std::is_sorted(spots.begin(), spots.end(), before)) std::sort(spots.begin(), spots.end(), before);
    std::vector<Decoded> decoded;
    decoded.reserve(size_t(size) / 2 + 1);
    Reader r{reinterpret_cast<const unsigned char*>(data), reinterpret_cast<const unsigned char*>(data) + size};
    int line = 0;
    while (r.p != r.end && !r.bad) {
        const int b = r.byte();
        // Each entry begins with a byte whose high bit is set; any other byte there means the
        // table is not in this format.
        if (!(b & 0x80)) {
            r.bad = true;
            break;
        }
        const int form = (b >> 3) & 15, units = (b & 7) + 1;
        // `line` runs relative to the code's first line; each located or line-only form adds its
        // delta to it, while the no-place form leaves it unchanged.
        Decoded e{units, 0, line, line, -1, -1};
        if (form == kNone) {
            e = {units, 2, -1, -1, -1, -1};
        } else if (form == kNoColumn) {
            line += r.svarint();
            e = {units, 1, line, line, -1, -1};
        } else if (form == kLong) {
            line += r.svarint();
            const int end_line = line + r.varint();
            const int col = r.varint() - 1;
            e = {units, 0, line, end_line, col, r.varint() - 1};
        } else if (form >= kOneLine0) {
            line += form - kOneLine0;
            const int col = r.byte();
            e = {units, 0, line, line, col, r.byte()};
        } else {
            const int second = r.byte();
            // The start column is the form times 8 plus three bits of the second byte, whose low
            // four bits are the width.
            const int col = form * 8 + ((second >> 4) & 7);
            e = {units, 0, line, line, col, col + (second & 15)};
        }
        Decoded* last = decoded.empty() ? nullptr : &decoded.back();
        if (last && last->kind == e.kind && last->line == e.line && last->end_line == e.end_line &&
            last->col == e.col && last->end_col == e.end_col)
            last->units += e.units;  // one run of the same place, written in parts of 8 units
        else
            decoded.push_back(e);
    }
    if (r.bad) {
        PyErr_SetString(PyExc_SystemError, "a location table of no known form");
        return false;
    }
    // Each column as its base and the slots of the placeholders that end at or before it on its line.
    std::vector<Entry> entries;
    std::vector<int> slots;
    entries.reserve(decoded.size());
    slots.reserve(spots.size() * 2);
    size_t most = 0;
    auto place = [&](int l, int col, unsigned short& from, unsigned short& to) {
        from = to = static_cast<unsigned short>(slots.size());
        if (col < 0) return col;
        int base = col;
        auto s = std::lower_bound(spots.begin(), spots.end(), l, [](const Spot& a, int v) { return a.line < v; });
        // A placeholder that starts at the column does not end before it, so a start column stays
        // at a placeholder's start, while an end column just after one moves with its length.
        for (; s != spots.end() && s->line == l && s->col + s->len <= col; ++s) {
            base -= s->len;
            slots.push_back(s->slot);
        }
        to = static_cast<unsigned short>(slots.size());
        return base;
    };
    for (const Decoded& d : decoded) {
        Entry e{d.units, d.kind, d.line, d.end_line, -1, -1, 0, 0, 0, 0};
        e.col = place(d.line, d.col, e.col_from, e.col_to);
        e.end_col = place(d.end_line, d.end_col, e.end_from, e.end_to);
        // The from and to indices are unsigned short, so the number of slots recorded is capped.
        if (slots.size() > 60000) {
            PyErr_SetString(PyExc_SystemError, "a location table with too many placeholders");
            return false;
        }
        most += size_t((d.units + 7) / 8) * 32;  // at most a long form each: a first byte and four numbers
        entries.push_back(e);
    }
    own_entries_ = std::move(entries);
    own_slots_ = std::move(slots);
    entries_ = own_entries_.data();
    nentries_ = own_entries_.size();
    slots_ = own_slots_.data();
    most_ = most;
    placed_ = !spots.empty();
    read_ = true;
    return true;
}

void PlacedTable::use(const Entry* entries, size_t n, const int* slots, size_t most, const Op* ops0, size_t nops0,
                      const unsigned char* pool0, const Op* ops1, size_t nops1, const unsigned char* pool1) {
    programs_[0].ops = ops0;
    programs_[0].nops = nops0;
    programs_[0].pool = pool0;
    programs_[0].moved_from = 1;
    programs_[1].ops = ops1;
    programs_[1].nops = nops1;
    programs_[1].pool = pool1;
    programs_[1].moved_from = 1;
    entries_ = entries;
    nentries_ = n;
    slots_ = slots;
    most_ = most;
    placed_ = false;
    for (size_t i = 0; i < n; ++i) placed_ = placed_ || entries[i].col_from != entries[i].col_to ||
                                             entries[i].end_from != entries[i].end_to;
    read_ = true;
}

PyObject* PlacedTable::make(const int* lens, int moved_from, int moved) const {
    unsigned char local[1024];
    std::vector<unsigned char> more;
    // most_ bounds the bytes written: tables of up to 1024 bytes go on the stack, larger ones on
    // the heap.
    unsigned char* out = most_ <= sizeof local ? local : (more.resize(most_), more.data());
    Writer w{out};
    const int* slots = slots_;
    // (The build writes the fixed bytes of its tables; a table read at run time
    // is written entry by entry, which costs less than finding its fixed bytes.)
    if ((moved == 0 || moved == 1) && programs_[moved].ops && programs_[moved].moved_from == moved_from) {
        const Program& p = programs_[moved];
        const unsigned char* fixed = p.pool;
        for (const Op& op : std::span(p.ops, p.nops)) {
            for (const unsigned char* end = fixed + op.fixed; fixed != end;) *w.out++ = *fixed++;
            if (op.entry < 0) break;
            const Entry& e = entries_[size_t(op.entry)];
            int col = e.col, end_col = e.end_col;
            for (int i = e.col_from; i < e.col_to; ++i) col += lens[slots[i]];
            for (int i = e.end_from; i < e.end_to; ++i) end_col += lens[slots[i]];
            const int line = e.line < moved_from ? e.line : e.line + moved;
            const int end_line = e.end_line < moved_from ? e.end_line : e.end_line + moved;
            // The op's line stands for the last line the copied fixed bytes wrote, so the entry's
            // line delta comes out as if this Writer had written them.
            w.line = op.line;
            int units = e.units;
            // Runs longer than 8 units go out in pieces of 8, the reverse of the merging done on
            // reading: 20 units give 8, 8 and 4.
            for (; units > 8; units -= 8) w.entry(e.kind, line, end_line, col, end_col, 8);
            w.entry(e.kind, line, end_line, col, end_col, units);
        }
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(out), Py_ssize_t(w.out - out));
    }
    for (const Entry& e : std::span(entries_, nentries_)) {
        int col = e.col, end_col = e.end_col;
        for (int i = e.col_from; i < e.col_to; ++i) col += lens[slots[i]];
        for (int i = e.end_from; i < e.end_to; ++i) end_col += lens[slots[i]];
        // No-place entries keep their -1 lines, which the Writer never uses.
        const int line = e.kind == 2 || e.line < moved_from ? e.line : e.line + moved;
        const int end_line = e.kind == 2 || e.end_line < moved_from ? e.end_line : e.end_line + moved;
        int units = e.units;
        for (; units > 8; units -= 8) w.entry(e.kind, line, end_line, col, end_col, 8);
        w.entry(e.kind, line, end_line, col, end_col, units);
    }
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(out), Py_ssize_t(w.out - out));
}

}  // namespace rt
