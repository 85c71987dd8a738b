"""A constructor's `super()` when the module's `super` holds another callable: it
is called without arguments, as a def calls it, and what it finds of its frame
(the object first, the defining class in `__class__`) is the constructor's own,
never that of whoever called the constructor. Each script runs in a fresh
interpreter against the modules and against the plain twins of bench/, and both
must print what plain Python prints (written beside each script)."""
import textwrap

import pytest

from twins import ours_and_twin

OBJECT = ("kelmora.external.struva.object", "plain", "plain_loads", "plain_structure")
MODEL = ("kelmora.external.struva.struva", "struva_model_twin")
PELVOR = ("kelmora.external.pelvor", "pelvor_plain")
DRIVLO = ("kelmora.external.drivlo", "drivlo_twin")

# A subclass of super put in place of the name: called from a plain function and
# from a method whose frame has a `__class__` cell, the constructor still binds
# its own class and object.
REPLACED = """
import sys
import kelmora.external.struva.object as o

class S(super):
    pass

sys.modules[o.Layer.__module__].super = S

def plain_call():
    x = o.Layer(1, "a")
    return x._serialize()

class Base:
    def __init__(self, *args):
        print("   Base.__init__ ran on a", type(self).__name__, "with", args)

class Maker(Base):
    def make(self):
        __class__  # this frame has a __class__ cell, as any method using super() has
        return o.Layer(2, "b")._serialize()

for f in (plain_call, lambda: Maker().make()):
    try:
        print("ok", f())
    except Exception as e:
        print(type(e).__name__, e)
"""
REPLACED_PRINTS = """\
ok {'Layer': {'object_id': 1, 'name': 'a'}}
   Base.__init__ ran on a Maker with ()
ok {'Layer': {'object_id': 2, 'name': 'b'}}
"""

# The subclass records the arguments it is made with and what it binds when the
# constructor reads `__init__` of it.
RECORDING = """
import sys
{imports}
seen = []

class S(super):
    def __new__(cls, *args, **kwargs):
        seen.append(("made with", args, kwargs))
        return super().__new__(cls)

    def __getattribute__(self, name):
        if name == "__init__":
            bound = super.__getattribute__(self, "__thisclass__"), super.__getattribute__(self, "__self__")
            seen.append(("bound", bound[0].__name__, type(bound[1]).__name__))
        return super.__getattribute__(self, name)

class Caller:
    def make(self):
        __class__
        return {make}

sys.modules[{owner}.__module__].super = S
made = Caller().make()
del sys.modules[{owner}.__module__].super
print(type(made).__name__, seen)
"""

RECORDED = {
    "object Layer": (OBJECT, "import kelmora.external.struva.object as o", "o.Layer(1, 'a')", "o.Layer",
                     "Layer [('made with', (), {}), ('bound', 'Layer', 'Layer')]"),
    "pelvor Node": (PELVOR, "import kelmora.external.pelvor as p\nm = p.Model()", "m.nodes.create(1, 2, 3)", "p.Node",
                    "Node [('made with', (), {}), ('bound', 'Node', 'Node')]"),
    "pelvor analysis": (PELVOR, "import kelmora.external.pelvor as p\nm = p.Model()", "p.PelvorAnalysis(m)",
                        "p.PelvorAnalysis",
                        "PelvorAnalysis [('made with', (), {}), ('bound', 'PelvorAnalysis', 'PelvorAnalysis')]"),
    "struva analysis": (MODEL, "import io\nimport kelmora.external.struva.struva as s",
                        "s.StruvaAnalysis(io.BytesIO(), io.BytesIO(), io.BytesIO())", "s.StruvaAnalysis",
                        "StruvaAnalysis [('made with', (), {}), ('bound', 'StruvaAnalysis', 'StruvaAnalysis')]"),
    "drivlo analysis": (DRIVLO, "import io\nimport kelmora.external.drivlo as d", "d.DrivloAnalysis(io.BytesIO())",
                        "d.DrivloAnalysis",
                        "DrivloAnalysis [('made with', (), {}), ('bound', 'DrivloAnalysis', 'DrivloAnalysis')]"),
}



def test_replaced_super_binds_the_constructors_own_frame():
    assert ours_and_twin(OBJECT, REPLACED) == (REPLACED_PRINTS, REPLACED_PRINTS)


@pytest.mark.parametrize("name", list(RECORDED))
def test_replaced_super_made_without_arguments_binds_its_class(name):
    spec, imports, make, owner, prints = RECORDED[name]
    code = textwrap.dedent(RECORDING).format(imports=imports, make=make, owner=owner)
    assert ours_and_twin(spec, code) == (prints + "\n", prints + "\n")


# What the replaced super raises comes through; nothing is left behind.
RAISING = """
import sys
import kelmora.external.struva.object as o

class S(super):
    def __init__(self, *args):
        raise LookupError("made with %d arguments" % len(args))

sys.modules[o.Layer.__module__].super = S
for _ in range(3):
    try:
        o.Layer(1, "a")
    except LookupError as e:
        print(e)
"""


def test_replaced_super_raising():
    prints = "made with 0 arguments\n" * 3
    assert ours_and_twin(OBJECT, RAISING) == (prints, prints)


def _leak_replaced_super():
    import sys

    import kelmora.external.pelvor as p
    import kelmora.external.struva.object as o

    class S(super):
        pass

    class Refusing(super):
        def __init__(self, *args):
            raise LookupError

    m = p.Model()
    modules = [sys.modules[o.Layer.__module__], sys.modules[p.Node.__module__]]
    try:
        for replaced in (S, Refusing):
            for module in modules:
                module.super = replaced
            for make in (lambda: o.Layer(1, "a"), lambda: m.nodes.create(1, 2, 3)):
                try:
                    make()
                except LookupError:
                    pass
    finally:
        for module in modules:
            if "super" in vars(module):
                del module.super


LEAK_CASES = [_leak_replaced_super]
