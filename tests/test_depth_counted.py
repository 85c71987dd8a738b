"""Calls of our functions count their depth as a def's frame does: a loop that
runs through them and the host's slots alone, with no Python frame on the way,
ends in RecursionError at sys.getrecursionlimit() (the host's own text), never
in a crash. Each loop runs in a fresh interpreter, against the modules and
against the plain twins of bench/ put in their place, and under the debug
interpreter when one is named."""
import os
import subprocess
import sys
import textwrap

import pytest

from fresh import run_python
from twins import as_twin, ours_and_twin

OBJECT = ("kelmora.external.struva.object", "plain", "plain_loads", "plain_structure")

LOOPS = {
    # A constructor as __setattr__: each store it makes calls it again.
    "constructor as __setattr__": """
        class P:
            __setattr__ = o.Material.__init__
        P().x = 1
    """,
    # A getter that reads the attribute it is the property of.
    "getter reading itself": """
        class Q:
            _name = property(o.Layer.name.fget)
        Q()._name
    """,
    # A class called as its instances' __setattr__: each instance made stores
    # attributes, which makes another.
    "class call as __setattr__": """
        class L(o.Layer):
            pass
        L.__setattr__ = L
        L(1, "a")
    """,
    # A constructor that is its own base constructor: our bodies calling ours
    # directly, level after level.
    "base constructor of itself": """
        o.StruvaObject.__init__ = o.Layer.__init__
        o.Layer(1, "a")
    """,
    # The same loops with the limit lowered: the count follows it.
    "lowered limit": """
        import sys
        sys.setrecursionlimit(120)
        class P:
            __setattr__ = o.Material.__init__
        P().x = 1
    """,
}

WRAP = """
import kelmora.external.struva.object as o
try:
{body}
except RecursionError as e:
    print("RecursionError", e)
print("survived")
"""

EXPECTED = "RecursionError maximum recursion depth exceeded\nsurvived\n"


def script(name):
    return WRAP.format(body=textwrap.indent(textwrap.dedent(LOOPS[name]).strip(), "    "))


@pytest.mark.parametrize("road", ["module", "plain twin"])
@pytest.mark.parametrize("name", list(LOOPS))
def test_loop_ends_in_recursion_error(name, road):
    prelude = as_twin(OBJECT[0], *OBJECT[1:]) if road == "plain twin" else ""
    run = run_python(prelude + script(name))
    assert run.returncode == 0, run.stderr
    assert run.stdout == EXPECTED


@pytest.mark.skipif(not os.environ.get("KELMORA_DEBUG_PYTHON"), reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
@pytest.mark.parametrize("name", list(LOOPS))
def test_loop_under_debug_interpreter(name):
    run = subprocess.run([os.environ["KELMORA_DEBUG_PYTHON"], "-c", script(name)], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == EXPECTED


def test_small_thread_stacks_refuse_the_loop():
    """Base constructors of ours called by ours directly, level after level, on
    threads with small stacks: RecursionError on each (the C stack's, where it
    runs out first), never a crash."""
    for road in ("module", "plain twin"):
        prelude = as_twin(OBJECT[0], *OBJECT[1:]) if road == "plain twin" else ""
        run = run_python(prelude + textwrap.dedent("""
            import threading
            import kelmora.external.struva.object as o
            o.StruvaObject.__init__ = o.Layer.__init__
            def run():
                try:
                    o.Layer(1, "a")
                except RecursionError:
                    print("RecursionError")
            for size in (64, 256, 1024):
                threading.stack_size(size * 1024)
                t = threading.Thread(target=run)
                t.start()
                t.join()
            print("survived")
        """))
        assert run.returncode == 0, (road, run.stderr)
        assert run.stdout == "RecursionError\n" * 3 + "survived\n", road


# How many levels of a loop through user code fit under a lowered limit: each
# of our bodies counts one level where the plain text has a frame (a
# constructor and its base constructor, the object form and the writer it
# calls), so both reach the same level.
LEVELS = {
    "object form and its writer": """
        class L(o.Layer):
            @property
            def _comment(self):
                # Nested once per object, however often the writer reads it.
                global levels
                if self.__dict__.setdefault("nested", False):
                    return "nested"
                self.__dict__["nested"] = True
                levels += 1
                return L(1, "x")._serialize()
            @_comment.setter
            def _comment(self, value):
                pass
        start = lambda: L(1, "a")._serialize()
    """,
    "constructor and its base constructor": """
        class L(o.Layer):
            @property
            def _comment(self):
                return None
            @_comment.setter
            def _comment(self, value):
                global levels
                levels += 1
                L(1, "x", "c")
        start = lambda: L(1, "a")
    """,
}

LEVELS_RUN = """
import sys
import kelmora.external.struva.object as o
levels = 0
{body}
sys.setrecursionlimit(300)
def at_depth(n):
    if n:
        return at_depth(n - 1)
    try:
        start()
    except RecursionError:
        pass
    return levels
print(at_depth(10))
"""


@pytest.mark.parametrize("name", list(LEVELS))
def test_levels_counted_as_the_plain_text_counts_frames(name):
    ours, twin = ours_and_twin(OBJECT, LEVELS_RUN.format(body=textwrap.dedent(LEVELS[name])))
    # Each level costs what a level of the text costs; only where the last one
    # fails may differ by a frame (a level is three frames here, a level's worth
    # off would be a body not counted, or counted twice).
    assert abs(int(ours) - int(twin)) <= 1, (ours, twin)
    assert int(ours) > 50


def test_depth_given_back_after_each_call():
    """Calls that return, or fail in their binding or their body, leave the depth as they found it."""
    run = run_python("""
        import sys
        import kelmora.external.struva.object as o
        sys.setrecursionlimit(60)
        class Refusing(o.Layer):
            def __setattr__(self, name, value):
                if name == "_name":
                    raise ValueError(name)
                object.__setattr__(self, name, value)
        def nest(n):
            if n:
                return nest(n - 1)
            for _ in range(500):
                o.Node(1, "N", 0.0, 0.0, 0.0).name
                o.FreePointLoad(1, "F", None, o.FreeLoad.Direction.Z, -1.0, (0.0, 0.0))
                try:
                    Refusing(1, "L")  # its base constructor's store fails
                except ValueError:
                    pass
                try:
                    o.Node(1)
                except TypeError:
                    pass
                try:
                    o.Selection(1, "s", 5)
                except TypeError:
                    pass
            return "deep calls still fit"
        print(nest(50))
    """)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "deep calls still fit\n"


def _leak_recursion_refused():
    import kelmora.external.struva.object as o

    class P:
        __setattr__ = o.Material.__init__

    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(80)
    try:
        P().x = 1
    except RecursionError:
        pass
    finally:
        sys.setrecursionlimit(limit)


def _leak_base_constructor_loop_refused():
    import kelmora.external.struva.object as o

    init = o.StruvaObject.__dict__["__init__"]
    o.StruvaObject.__init__ = o.Layer.__init__
    try:
        o.Layer(1, "a")
    except RecursionError:
        pass
    finally:
        o.StruvaObject.__init__ = init


LEAK_CASES = [_leak_recursion_refused, _leak_base_constructor_loop_refused]
