"""What importing the modules costs beyond making their classes: no Python text
compiled (the getters written in Python come compiled with the build), and the
parts of each function that only a call or a read needs made then, the same as
they would have been made at import."""
import json

import pytest

from fresh import run_python


def test_importing_the_four_modules_compiles_no_getter_text():
    r = run_python("""
        import sys
        compiled = []
        def hook(event, args):
            if event == "compile" and isinstance(args[1], str) and (
                    args[1] in ("<getter>", "<annotate>", "<class annotate>") or args[1].endswith(".cpp")):
                compiled.append((args[1], args[0].decode() if isinstance(args[0], bytes) else str(args[0])))
        sys.addaudithook(hook)
        import kelmora.external.struva.object, kelmora.external.struva.struva
        import kelmora.external.pelvor, kelmora.external.drivlo
        print(compiled)
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "[]", "compiled at import; add these texts to src/runtime/precompile.py: " + r.stdout


def test_a_getter_read_from_the_build_is_the_code_compiled_now():
    r = run_python("""
        import kelmora.external.struva.struva as m
        made = m.Model.nodes.fget.__code__
        here = compile("def nodes(self):\\n    return tuple(self._nodes)\\n", made.co_filename, "exec",
                       dont_inherit=True).co_consts[0]
        print(made.co_code == here.co_code, made.co_names == here.co_names, made.co_consts == here.co_consts,
              made.co_varnames == here.co_varnames, made.co_exceptiontable == here.co_exceptiontable,
              made.co_qualname, made.co_filename)
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["True"] * 5 + ["Model.nodes", "kelmora/external/struva/struva.cpp"]


def test_a_functions_parameter_names_and_docstring_are_made_when_first_needed():
    r = run_python("""
        import kelmora.external.struva.object as o
        init = o.Node.__init__
        # Read before any call: the code object and the docstring.
        code = init.__code__
        print(code.co_varnames[:code.co_argcount + code.co_kwonlyargcount])
        print(init.__doc__ == o.Node.__init__.__doc__)
        # A docstring replaced before it was ever read stays replaced.
        f = o.Node._serialize
        f.__doc__ = "mine"
        print(f.__doc__)
        n = o.Node(1, "n", 0.0, 0.0, 0.0)
        try:
            o.Node(1, "n", 0.0, 0.0, zz=1)
        except TypeError as e:
            print(e)
    """)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[0].startswith("('self', ")
    assert lines[1:3] == ["True", "mine"]
    assert "unexpected keyword argument 'zz'" in lines[3]


# Getters made from Python text (each shape made from the parts the build wrote),
# and one that returns a stored attribute: each code is the one compiled from its
# text (its location table aside: a shape's columns are those of its own text).
GETTER_TEXTS = [
    ("Beam", "ez", "def ez(self):\n    return self._ez if self._ez else 0.0\n"),
    ("Beam", "begin_node", "def begin_node(self): return self._begin_node\n"),
    ("HingeOnBeam", "freedom", "def freedom(self):\n    items = self._freedom\n"
                               "    return (items[0], items[1], items[2], items[3], items[4], items[5])\n"),
    ("Plane", "swap_orientation", "def swap_orientation(self):\n    return self._swap_orientation or False\n"),
    ("Plane", "lcs_rotation", "def lcs_rotation(self):\n    return self._lcs_rotation or 0.0\n"),
    ("LineSupport", "freedom", "def freedom(self):\n    rigid = self.Freedom.RIGID\n"
                               "    return (self._x or rigid, self._y or rigid, self._z or rigid, self._rx or rigid,\n"
                               "            self._ry or rigid, self._rz or rigid)\n"),
    ("PermanentLoadCase", "specification", "def specification(self):\n    return None\n"),
    ("FreeSurfaceLoad", "distribution",
     "def distribution(self):\n    return self._distribution or FreeSurfaceLoad.Distribution.POINTS\n"),
    ("FreeSurfaceLoad", "selection", "def selection(self):\n    return list(self._selection) if self._selection else []\n"),
    ("LineForceSurface", "origin", "def origin(self):\n    return self._origin or LineForceSurface.Origin.FROM_START\n"),
]


@pytest.mark.parametrize("cls, name, text", GETTER_TEXTS)
def test_a_getter_made_from_the_builds_parts_is_the_code_compiled_now(cls, name, text):
    r = run_python(f"""
        import sys
        import kelmora.external.struva.object as o
        made = o.{cls}.{name}.fget.__code__
        here = compile({text!r}, made.co_filename, "exec", dont_inherit=True).co_consts[0]
        for a in ("co_code", "co_consts", "co_names", "co_varnames", "co_exceptiontable",
                  "co_stacksize", "co_argcount", "co_posonlyargcount", "co_kwonlyargcount", "co_nlocals",
                  "co_freevars", "co_cellvars", "co_flags"):
            if getattr(made, a) != getattr(here, a):
                print(a, getattr(made, a), getattr(here, a))
        print([type(c) for c in made.co_consts] == [type(c) for c in here.co_consts],
              all(sys._is_interned(n) for n in made.co_names + made.co_varnames + (made.co_filename,)),
              made.co_qualname, made.co_name)
    """)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ["True", "True", f"{cls}.{name}", name]
