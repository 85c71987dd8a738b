// Location tables (co_linetable) of code made from a template: the code
// compiled once from a text with placeholders, used for every text that
// differs from it only in what stands at the placeholders. Its bytecode is
// each such text's, its positions are not: every column after a placeholder
// moves by the difference in length. The table is read once and written again
// for the lengths of each text, as the compiler would write it for that text.
#pragma once
#include <Python.h>
#include <string_view>
#include <vector>

namespace rt {

class PlacedTable {
public:
    PlacedTable() = default;
    PlacedTable(const PlacedTable&) = delete;  // (its entries may be its own)
    PlacedTable(PlacedTable&&) = default;
    PlacedTable& operator=(const PlacedTable&) = delete;
    // One placeholder of the template's text: its line (0: the code's first
    // line), column and length in bytes, and the slot whose length replaces it.
    struct Spot {
        int line, col, len, slot;
    };

    // Reads `linetable` (of code whose first line is the text's first line) and
    // the placeholders; false with an exception set.
    bool read(PyObject* linetable, std::vector<Spot> spots);
    // Adds the placeholders found in `text`: each whole-word `word` (an
    // identifier: no letter, digit or underscore on either side), for `slot`;
    // only the first one when `first_only`.
    static void find(std::string_view text, std::string_view word, int slot, std::vector<Spot>& spots,
                     bool first_only = false);
    // The table for a text whose slot `i` is `lens[i]` bytes long, its lines from
    // `moved_from` on moved down by `moved` (0: none); new reference, nullptr
    // with an exception set.
    PyObject* make(const int* lens, int moved_from = 0, int moved = 0) const;
    bool ready() const { return read_; }
    // Whether any column moves with the lengths.
    bool placed() const { return placed_; }

    // A run of code units at one place. Each column is its base plus the
    // lengths of the slots before it on its line (`slots[from..to)`).
    struct Entry {
        int units;
        int kind;              // 0 located, 1 line only, 2 none
        int line, end_line;    // relative to the first line
        int col, end_col;      // the bases; -1: none
        unsigned short col_from, col_to, end_from, end_to;
    };
    // The table as bytes that no length changes and the entries between them:
    // each op writes `fixed` bytes of the pool, then entry `entry` (-1: none)
    // after the line `line` (the lines written never depend on the lengths).
    struct Op {
        unsigned fixed;
        int entry, line;
    };
    // Uses `n` entries and their slots placed by the build, at most `most` bytes
    // written, and its ops and pools for the lines from 1 on moved by 0 and by 1
    // (each kept by the caller for the life of the process).
    void use(const Entry* entries, size_t n, const int* slots, size_t most, const Op* ops0, size_t nops0,
             const unsigned char* pool0, const Op* ops1, size_t nops1, const unsigned char* pool1);

private:
    struct Program {
        const unsigned char* pool = nullptr;
        const Op* ops = nullptr;
        size_t nops = 0;
        int moved_from = -1;
    };
    std::vector<Entry> own_entries_;
    std::vector<int> own_slots_;
    const Entry* entries_ = nullptr;
    size_t nentries_ = 0;
    const int* slots_ = nullptr;
    Program programs_[2];  // the build's, for the lines moved by 0 and by 1
    size_t most_ = 0;  // the most bytes a table of these entries takes
    bool placed_ = false;
    bool read_ = false;
};

}  // namespace rt
