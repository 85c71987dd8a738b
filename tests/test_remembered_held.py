"""What a body remembers (a class-info, a name read) stays alive while a call it hands it to runs code.

Each script re-enters the same body from code the host runs inside such a call (an object's `__class__`
read by isinstance, a class's `__instancecheck__`), rebinding the module global the body remembered:
the body remembers anew and lets go of the old value while the outer call still uses it. The old value
is made large enough to go back to the allocator (a tuple of 31 classes has no free list), so that a
body using it unheld reads freed memory (a crash under the debug interpreter or the sanitizer build).
"""
import os
import subprocess
import textwrap

import pytest

from fresh import run_python
from twins import as_twin

OBJECT = ("kelmora.external.struva.object", "plain", "plain_loads", "plain_structure")
PELVOR = ("kelmora.external.pelvor", "pelvor_plain")

CASES = {
    # isinstance(edge, tuple) with `tuple` a tuple of classes: the host reads edge.__class__ for each.
    "class-info tuple, __class__ re-enters": (OBJECT, """
        import kelmora.external.struva.object as o

        class Marker: pass
        others = [type('Other%d' % i, (), {}) for i in range(30)]

        armed = False
        class Edge:
            @property
            def __class__(self):
                global armed
                if armed:
                    armed = False
                    o.tuple = tuple
                    o.HingeOnPlane(2, 'inner', object())
                return Edge
            object_id = 5

        o.tuple = (Marker, *others)
        o.HingeOnPlane(1, 'prime', object())
        armed = True
        h = o.HingeOnPlane(3, 'h', Edge())
        print('made', h._serialize())
    """, "made {'HingeOnPlane': {'object_id': 3, 'name': 'h', 'edge': 5}}\n"),
    # isinstance(reference, _ReferenceVector) in pelvor's line interface, the same way.
    "pelvor class-info tuple, __class__ re-enters": (PELVOR, """
        import kelmora.external.pelvor as p

        class Marker: pass
        others = [type('Other%d' % i, (), {}) for i in range(30)]
        vector = p._ReferenceVector
        model = p.Model()

        armed = False
        class Reference:
            @property
            def __class__(self):
                global armed
                if armed:
                    armed = False
                    p._ReferenceVector = vector
                    try:
                        model.lines._set_reference(None, object())
                    except Exception as e:
                        print('inner', type(e).__name__, e)
                return Reference

        def attempt(ref):
            try:
                model.lines._set_reference(None, ref)
            except Exception as e:
                print(type(e).__name__, e)

        p._ReferenceVector = (Marker, *others)
        attempt(object())
        armed = True
        attempt(Reference())
    """, """\
        ModelError reference must be of type 'vector'
        inner ModelError reference must be of type 'vector'
        ModelError reference must be of type 'vector'
    """),
}


def _script(name):
    (target, *twins), code, expected = CASES[name]
    return target, twins, textwrap.dedent(code), textwrap.dedent(expected)


@pytest.mark.parametrize("road", ["ours", "plain twin"])
@pytest.mark.parametrize("name", list(CASES))
def test_remembered_value_outlives_the_call_that_uses_it(name, road):
    target, twins, code, expected = _script(name)
    run = run_python((as_twin(target, *twins) if road == "plain twin" else "") + code)
    assert run.returncode == 0, run.stderr
    assert run.stdout == expected


@pytest.mark.skipif(not os.environ.get("KELMORA_DEBUG_PYTHON"), reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
@pytest.mark.parametrize("name", list(CASES))
def test_remembered_value_outlives_the_call_under_the_debug_interpreter(name):
    # The debug interpreter fills freed memory: a value used after it was let go crashes it.
    _, _, code, expected = _script(name)
    run = subprocess.run([os.environ["KELMORA_DEBUG_PYTHON"], "-c", code], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == expected
