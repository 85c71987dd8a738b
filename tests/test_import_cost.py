"""What importing the modules costs beyond making their classes: no Python text
compiled (the getters written in Python come compiled with the build), and the
parts of each function that only a call or a read needs made then, the same as
they would have been made at import."""
import json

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
