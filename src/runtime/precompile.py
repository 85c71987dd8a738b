"""Writes the code objects of the getters written in Python, compiled once at
build time, as a header the runtime includes (precompiled_getters.inc).

The modules make several getters of their classes from Python text, which the
host can then inline. Compiling that text at import costs more than the rest of
a class's set-up; the build compiles it instead, with the interpreter the modules
are built for, and writes each code object as its parts (bytecode, location and
exception tables, constants, names, sizes and flags), from which the runtime
makes the code object again without unmarshalling anything, while the host's
bytecode magic is the one recorded here. Text missing from this list is compiled
at import, as before (tests/test_import_cost.py lists any).

Each entry: the file name the code objects carry, then the text of the def as the
runtime compiles it (a getter's own attribute written as `__attr__`); for
"<annotate>", the `__annotate__` code of the def instead.

The second output holds the `__annotate__` code of a class body that annotates
each of its names with one and the same text, as the annotated enumerations'
bodies do: one code per number of names that the modules' enumerations have
(`CLASS_ANNOTATE_SIZES`), the names and the text as placeholders. It is written
as the parts the runtime makes each enumeration's code of (bytecode, location
and exception tables, sizes, flags, and its constants as numbers: a placeholder
`_annotation_<i>_` as -1 - i, an integer as itself), read without unmarshalling
anything, with its location table read as the runtime rewrites it for each
enumeration's own names, text and values (positions.hpp). Other sizes are
compiled at import.

Run: python precompile.py OUTPUT CLASS_OUTPUT
"""
import __future__
import importlib.util
import sys
import types

OBJECT = "kelmora/external/struva/object.cpp"
MODEL = "kelmora/external/struva/struva.cpp"

TEXTS = [
    ("<getter>", "def f(self): return self.x\n"),
    (OBJECT, "def f(self):\n    return self.__attr__ if self.__attr__ else 0.0\n"),
    (OBJECT, "def f(self):\n"
             "    items = self.__attr__\n"
             "    return (items[0], items[1], items[2], items[3], items[4], items[5])\n"),
    (OBJECT, "def f(self):\n    return self.__attr__ or False\n"),
    (OBJECT, "def f(self):\n    return self.__attr__ or 0.0\n"),
    (OBJECT, "def f(self):\n"
             "    rigid = self.Freedom.RIGID\n"
             "    return (self._x or rigid, self._y or rigid, self._z or rigid, self._rx or rigid,\n"
             "            self._ry or rigid, self._rz or rigid)\n"),
    (OBJECT, "def f(self):\n"
             "    return (self._stiffness_x, self._stiffness_y, self._stiffness_z, self._stiffness_rx,\n"
             "            self._stiffness_ry, self._stiffness_rz)\n"),
    (OBJECT, "def f(self):\n    return None\n"),
    (OBJECT, "def f(self):\n    return dict(self.__attr__)\n"),
    (OBJECT, "def f(self):\n    return self.__attr__ or FreeSurfaceLoad.Distribution.POINTS\n"),
    (OBJECT, "def f(self):\n    return list(self.__attr__) if self.__attr__ else []\n"),
    (OBJECT, "def f(self):\n    return self.__attr__ or LineForceSurface.CSys.LOCAL\n"),
    (OBJECT, "def f(self):\n    return self.__attr__ or LineForceSurface.Location.LENGTH\n"),
    (OBJECT, "def f(self):\n    return self.__attr__ or LineForceSurface.CDef.RELATIVE\n"),
    (OBJECT, "def f(self):\n    return self.__attr__ or LineForceSurface.Origin.FROM_START\n"),
    (MODEL, "def f(self):\n    return tuple(self.__attr__)\n"),
    # The `__annotate__` of a def annotated with its return only (each getter).
    ("<annotate>", "def _() -> _annotation_0_: pass\n"),
]

# The numbers of names the annotated enumerations of the modules have.
CLASS_ANNOTATE_SIZES = [1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 15, 25, 26, 40]


def class_annotate_text(n):
    """A class body annotating `n` names with one text, each given the value 0;
    the runtime writes the same text."""
    return "class _:\n" + "".join(f"    _annotation_{i + 1}_: '_annotation_0_' = 0\n" for i in range(n))


def class_annotate_code(n):
    module = compile(class_annotate_text(n), "<class annotate>", "exec", dont_inherit=True)
    body = [c for c in module.co_consts if isinstance(c, types.CodeType)]
    codes = [c for c in body[0].co_consts if isinstance(c, types.CodeType) and c.co_name == "__annotate__"]
    if len(body) != 1 or len(codes) != 1:
        raise ValueError(f"no one __annotate__ in the class of {n} names")
    return codes[0]


def class_annotate_spots(n):
    """Where the names, the text and the values stand in class_annotate_text(n),
    as (line, column, length, slot): the indentation in slot 0, the quoted text
    in slot 1, name i in slot 2i and its value in slot 2i + 1."""
    spots = []
    for i in range(1, n + 1):
        name = len(f"_annotation_{i}_")
        spots += [(i, 0, 4, 0), (i, 4, name, 2 * i), (i, 4 + name + 2, 16, 1), (i, 4 + name + 2 + 16 + 3, 1, 2 * i + 1)]
    return sorted(spots)


def decoded_lines(table):
    """The entries of a location table, as (units, kind, line, end line, column,
    end column) with lines from the code's first line (kind 0 placed, 1 a line
    only, 2 none), each run of one place joined."""
    out, line, at = [], 0, 0

    def byte():
        nonlocal at
        at += 1
        return table[at - 1]

    def varint():
        b = byte()
        v, shift = b & 63, 0
        while b & 64:
            b = byte()
            shift += 6
            v |= (b & 63) << shift
        return v

    def svarint():
        v = varint()
        return -(v >> 1) if v & 1 else v >> 1

    while at < len(table):
        b = byte()
        form, units = (b >> 3) & 15, (b & 7) + 1
        if form == 15:
            e = (units, 2, -1, -1, -1, -1)
        elif form == 13:
            line += svarint()
            e = (units, 1, line, line, -1, -1)
        elif form == 14:
            line += svarint()
            end = line + varint()
            col = varint() - 1
            e = (units, 0, line, end, col, varint() - 1)
        elif form >= 10:
            line += form - 10
            col = byte()
            e = (units, 0, line, line, col, byte())
        else:
            second = byte()
            col = form * 8 + ((second >> 4) & 7)
            e = (units, 0, line, line, col, col + (second & 15))
        if out and out[-1][1:] == e[1:]:
            out[-1] = (out[-1][0] + units,) + e[1:]
        else:
            out.append(e)
    return out


def placed_lines(table, spots):
    """The entries of `table` placed for the runtime (PlacedTable::Entry): each
    column as its base and the slots of the placeholders that end at or before it
    on its line; with the slots and the most bytes a table of them takes."""
    entries, slots, most = [], [], 0

    def place(line, col):
        start = len(slots)
        if col < 0:
            return col, start, start
        base = col
        for s_line, s_col, s_len, slot in spots:
            if s_line == line and s_col + s_len <= col:
                base -= s_len
                slots.append(slot)
        return base, start, len(slots)

    for units, kind, line, end_line, col, end_col in decoded_lines(table):
        col, col_from, col_to = place(line, col)
        end_col, end_from, end_to = place(end_line, end_col)
        entries.append((units, kind, line, end_line, col, end_col, col_from, col_to, end_from, end_to))
        most += (units + 7) // 8 * 32
    return entries, slots, most


def placed_program(entries, moved):
    """The table of `entries` (placed_lines) with the lines from 1 on moved by
    `moved`, as PlacedTable writes it: the ops (bytes of the pool that no length
    changes, then an entry whose columns move, after the line written before it)
    and the pool."""
    pool, ops, fixed, last = bytearray(), [], bytearray(), 0

    def first(out, form, units):
        out.append(0x80 | (form << 3) | (units - 1))

    def varint(out, v):
        while v >= 64:
            out.append(64 | (v & 63))
            v >>= 6
        out.append(v)

    def entry(out, kind, line, end_line, col, end_col, units):
        nonlocal last
        if kind == 2:
            return first(out, 15, units)
        delta = line - last
        if col < 0 or end_col < 0:
            if end_line == line or end_line < 0:
                first(out, 13, units)
                varint(out, (-delta << 1) | 1 if delta < 0 else delta << 1)
                last = line
                return
        elif end_line == line:
            if delta == 0 and col < 80 and end_col - col < 16 and end_col >= col:
                first(out, col >> 3, units)
                out.append(((col & 7) << 4) | (end_col - col))
                return
            if 0 <= delta < 3 and col < 128 and end_col < 128:
                first(out, 10 + delta, units)
                out += bytes([col, end_col])
                last = line
                return
        first(out, 14, units)
        varint(out, (-delta << 1) | 1 if delta < 0 else delta << 1)
        varint(out, end_line - line)
        varint(out, col + 1)
        varint(out, end_col + 1)
        last = line

    for k, (units, kind, line, end_line, col, end_col, col_from, col_to, end_from, end_to) in enumerate(entries):
        if kind != 2:
            line += moved if line >= 1 else 0
            end_line += moved if end_line >= 1 else 0
        if col_from == col_to and end_from == end_to:
            while units > 8:
                entry(fixed, kind, line, end_line, col, end_col, 8)
                units -= 8
            entry(fixed, kind, line, end_line, col, end_col, units)
            continue
        pool += fixed
        ops.append((len(fixed), k, last))
        fixed = bytearray()
        if kind != 2:
            last = line
    pool += fixed
    ops.append((len(fixed), -1, last))
    return ops, bytes(pool)


def c_text(s):
    out = []
    for ch in s:
        if ch == "\n":
            out.append("\\n")
        elif ch in '"\\':
            out.append("\\" + ch)
        elif " " <= ch <= "~":
            out.append(ch)
        else:
            raise ValueError(f"not plain ASCII: {s!r}")
    return '"' + "".join(out) + '"'


def def_code(source, text):
    if source == "<annotate>":  # the def's __annotate__, annotations postponed
        module = compile(text, source, "exec", flags=__future__.annotations.compiler_flag, dont_inherit=True)
        codes = [c for c in module.co_consts if isinstance(c, types.CodeType) and c.co_name == "__annotate__"]
    else:
        module = compile(text, source, "exec", dont_inherit=True)
        codes = [c for c in module.co_consts if isinstance(c, types.CodeType)]
    if len(codes) != 1:
        raise ValueError(f"not one def: {text!r}")
    return codes[0]


def write(output, text):
    try:
        with open(output) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, "w") as f:
        f.write(text)


def c_const(c):
    """One constant of a def's code, as a PrecompiledConst initialiser."""
    if c is None:
        return "{'N'}"
    if c is True or c is False:
        return "{'B', %d}" % int(c)
    if type(c) is int and -2**63 <= c < 2**63:
        return "{'i', %dLL}" % c
    if type(c) is float and c == c and abs(c) != float("inf"):
        return "{'f', 0, %s}" % c.hex()
    if type(c) is str:
        return "{'s', 0, 0.0, %s}" % c_text(c)
    raise ValueError(f"a constant of no written kind: {c!r}")


def c_bytes(data):
    return "{" + (",".join(str(b) for b in data) or "0") + "}"


def c_names(names):
    return "{" + (", ".join(c_text(n) for n in names) or "nullptr") + "}"


def main(output, class_output):
    magic = int.from_bytes(importlib.util.MAGIC_NUMBER, "little")
    lines = ["// Written by precompile.py at build time.", f"static constexpr long kPrecompiledMagic = {magic}L;"]
    entries = []
    for i, (source, text) in enumerate(TEXTS):
        code = def_code(source, text)
        if code.co_freevars or code.co_cellvars or code.co_filename != source:
            raise ValueError(f"a def with cells or of another file: {text!r}")
        for part, data in (("Code", code.co_code), ("Lines", code.co_linetable),
                           ("Exceptions", code.co_exceptiontable)):
            lines.append(f"static const unsigned char kPrecompiled{part}{i}[] = {c_bytes(data)};")
        lines.append(f"static const PrecompiledConst kPrecompiledConsts{i}[] = "
                     f"{{{', '.join(c_const(c) for c in code.co_consts) or '{}'}}};")
        lines.append(f"static const char* const kPrecompiledNames{i}[] = {c_names(code.co_names)};")
        lines.append(f"static const char* const kPrecompiledVarnames{i}[] = {c_names(code.co_varnames)};")
        entries.append(f"    {{{c_text(source)}, {c_text(text)}, kPrecompiledCode{i}, {len(code.co_code)}, "
                       f"kPrecompiledLines{i}, {len(code.co_linetable)}, kPrecompiledExceptions{i}, "
                       f"{len(code.co_exceptiontable)}, kPrecompiledConsts{i}, {len(code.co_consts)}, "
                       f"kPrecompiledNames{i}, {len(code.co_names)}, kPrecompiledVarnames{i}, {len(code.co_varnames)}, "
                       f"{c_text(code.co_name)}, {c_text(code.co_qualname)}, {code.co_argcount}, "
                       f"{code.co_posonlyargcount}, {code.co_kwonlyargcount}, {code.co_nlocals}, {code.co_stacksize}, "
                       f"{code.co_flags}, {code.co_firstlineno}}},")
    lines.append("static const PrecompiledDef kPrecompiled[] = {")
    lines.extend(entries)
    lines.append("};")
    write(output, "\n".join(lines) + "\n")

    lines = ["// Written by precompile.py at build time.", f"static constexpr long kClassAnnotateMagic = {magic}L;"]
    entries = []
    for n in CLASS_ANNOTATE_SIZES:
        code = class_annotate_code(n)
        if (code.co_varnames, code.co_freevars, code.co_cellvars, code.co_names) != (("format",), ("__classdict__",), (), ()):
            raise ValueError(f"the class __annotate__ of {n} names has other names: {code!r}")
        consts = []
        for c in code.co_consts:
            if type(c) is int and 0 <= c < 2**31:
                consts.append(c)
            elif type(c) is str and c.startswith("_annotation_") and c.endswith("_") and c[12:-1].isdigit():
                consts.append(-1 - int(c[12:-1]))
            else:
                raise ValueError(f"the class __annotate__ of {n} names has the constant {c!r}")
        for part, data in (("Code", code.co_code), ("Lines", code.co_linetable), ("Exceptions", code.co_exceptiontable)):
            lines.append(f"static const unsigned char kClassAnnotate{part}{n}[] = {{{','.join(str(b) for b in data) or '0'}}};")
        lines.append(f"static const long kClassAnnotateConsts{n}[] = {{{','.join(str(c) for c in consts)}}};")
        placed, slots, most = placed_lines(code.co_linetable, class_annotate_spots(n))
        lines.append(f"static const rt::PlacedTable::Entry kClassAnnotatePlaced{n}[] = "
                     f"{{{', '.join('{' + ','.join(map(str, e)) + '}' for e in placed)}}};")
        lines.append(f"static const int kClassAnnotateSlots{n}[] = {{{','.join(map(str, slots)) or '0'}}};")
        programs = []
        for moved in (0, 1):
            ops, pool = placed_program(placed, moved)
            lines.append(f"static const rt::PlacedTable::Op kClassAnnotateOps{n}_{moved}[] = "
                         f"{{{', '.join('{' + ','.join(map(str, op)) + '}' for op in ops)}}};")
            lines.append(f"static const unsigned char kClassAnnotatePool{n}_{moved}[] = {c_bytes(pool)};")
            programs.append(f"kClassAnnotateOps{n}_{moved}, {len(ops)}, kClassAnnotatePool{n}_{moved}")
        entries.append(f"    {{{n}, kClassAnnotateCode{n}, {len(code.co_code)}, kClassAnnotateLines{n}, "
                       f"{len(code.co_linetable)}, kClassAnnotateExceptions{n}, {len(code.co_exceptiontable)}, "
                       f"kClassAnnotateConsts{n}, {len(consts)}, {code.co_argcount}, {code.co_posonlyargcount}, "
                       f"{code.co_kwonlyargcount}, {code.co_nlocals}, {code.co_stacksize}, {code.co_flags}, "
                       f"kClassAnnotatePlaced{n}, {len(placed)}, kClassAnnotateSlots{n}, {most}, "
                       f"{programs[0]}, {programs[1]}}},")
    lines.append("static const ClassAnnotateCode kClassAnnotate[] = {")
    lines.extend(entries)
    lines.append("};")
    write(class_output, "\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
