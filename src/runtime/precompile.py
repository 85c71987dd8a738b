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
each of its names with one and the same text, as the bodies of the enumerations
that annotate their members do (those binding `__annotations__` as a dict get no
`__annotate__`): one code per number of names that these enumerations have
(`CLASS_ANNOTATE_SIZES`), the names and the text as placeholders. It is written
as the parts the runtime makes each enumeration's code of (bytecode, location
and exception tables, sizes, flags, and its constants as numbers: a placeholder
`_annotation_<i>_` as -1 - i, an integer as itself), read without unmarshalling
anything. Other sizes are compiled at import.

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

# The numbers of names the enumerations whose bodies annotate each member
# (pelvor's and struva's) have.
CLASS_ANNOTATE_SIZES = [1, 2, 3, 4, 5, 6, 15, 25, 26]


def class_annotate_text(n):
    """A class body annotating `n` names with one text; the runtime writes the same text."""
    return "class _:\n" + "".join(f"    _annotation_{i + 1}_: '_annotation_0_'\n" for i in range(n))


def class_annotate_code(n):
    module = compile(class_annotate_text(n), "<class annotate>", "exec", dont_inherit=True)
    body = [c for c in module.co_consts if isinstance(c, types.CodeType)]
    codes = [c for c in body[0].co_consts if isinstance(c, types.CodeType) and c.co_name == "__annotate__"]
    if len(body) != 1 or len(codes) != 1:
        raise ValueError(f"no one __annotate__ in the class of {n} names")
    return codes[0]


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
        entries.append(f"    {{{n}, kClassAnnotateCode{n}, {len(code.co_code)}, kClassAnnotateLines{n}, "
                       f"{len(code.co_linetable)}, kClassAnnotateExceptions{n}, {len(code.co_exceptiontable)}, "
                       f"kClassAnnotateConsts{n}, {len(consts)}, {code.co_argcount}, {code.co_posonlyargcount}, "
                       f"{code.co_kwonlyargcount}, {code.co_nlocals}, {code.co_stacksize}, {code.co_flags}}},")
    lines.append("static const ClassAnnotateCode kClassAnnotate[] = {")
    lines.extend(entries)
    lines.append("};")
    write(class_output, "\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
