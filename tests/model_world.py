"""A small model and a second, foreign one, holding an object of every kind that
the support and load creation methods refer to; and the helpers their tests share."""
import inspect

import pytest

from kelmora.external.struva import object as o
from kelmora.external.struva import struva

MATERIAL = o.Material(1, "C30/37")


class World:
    """`m` is the model under test; `f` holds the same kinds of objects in another model."""

    def __init__(self):
        self.m, self.own = struva.Model(), {}
        self.f, self.foreign = struva.Model(), {}
        for model, objects in ((self.m, self.own), (self.f, self.foreign)):
            objects.update(populate(model))

    def value(self, marker):
        """A reference marker: "n1" is the own node, "f.n1" the foreign one; tuples and lists are resolved
        item by item; anything else is passed through."""
        if isinstance(marker, str) and marker.startswith("f."):
            return self.foreign[marker[2:]]
        if isinstance(marker, str) and marker in self.own:
            return self.own[marker]
        if isinstance(marker, tuple):
            items = [self.value(v) for v in marker]
            return type(marker)(*items) if hasattr(marker, "_fields") else tuple(items)
        if isinstance(marker, list):
            return [self.value(v) for v in marker]
        if isinstance(marker, dict):
            return {self.value(k): v for k, v in marker.items()}
        return marker


def populate(model):
    n1 = model.create_node("N1", 0.0, 0.0, 0.0)
    n2 = model.create_node("N2", 4.0, 0.0, 0.0)
    n3 = model.create_node("N3", 4.0, 3.0, 0.0)
    n4 = model.create_node("N4", 0.0, 3.0, 0.0)
    cs = model.create_circular_cross_section("CS", MATERIAL, 0.3)
    beam = model.create_beam(n1, n2, cs)
    plane = model.create_plane([n1, n2, n3, n4], 0.2, material=MATERIAL)
    edge = model.create_internal_edge(plane, n1, n3)
    fn = model.create_nonlinear_function("fn", o.NonLinearFunction.Type.TRANSLATION,
                                         o.NonLinearFunction.Support.RIGID, o.NonLinearFunction.Support.FREE,
                                         [(0.0, 0.0), (0.01, 5.0)])
    soil = model.create_subsoil("soil", stiffness=5e7)
    lg = model.create_load_group("LG", o.LoadGroup.LoadOption.PERMANENT)
    lc = model.create_permanent_load_case("LC", "dead", lg, o.LoadCase.PermanentLoadType.SELF_WEIGHT)
    combo = model.create_load_combination("C", o.LoadCombination.Type.ENVELOPE_ULTIMATE, {lc: 1.35})
    nlcombo = model.create_nonlinear_load_combination(o.NonLinearLoadCombination.Type.ULTIMATE, {lc: 1.0})
    return {"n1": n1, "n2": n2, "n3": n3, "n4": n4, "cs": cs, "b": beam, "p": plane, "ie": edge, "fn": fn,
            "soil": soil, "lg": lg, "lc": lc, "combo": combo, "nlcombo": nlcombo}


def recorder(monkeypatch, class_name):
    """Replaces a class of the struva module by a recorder of its calls; returns the record."""
    calls = []

    def record(*args, **kwargs):
        calls.append((args, kwargs))
        return type(class_name, (), {})()

    monkeypatch.setattr(struva, class_name, record)
    return calls


REQUIRED = object()  # marks a parameter without default in the declaration rows


def same(got, expected):
    """Element-wise identity of two sequences of arguments."""
    return len(got) == len(expected) and all(a is b for a, b in zip(got, expected))


class Spec:
    """One creation method: the class it constructs, its list property, its default-name prefix, the model
    objects a valid call takes (as World markers), and which method argument reaches each positional and
    keyword parameter of the class (the new id comes first)."""

    def __init__(self, cls, listed, prefix, refs, positional, keywords=""):
        self.cls, self.listed, self.prefix, self.refs = cls, listed, prefix, refs
        self.positional, self.keywords = positional.split(), keywords.split()

    def arguments(self, world, **overrides):
        """A call that passes every check: the references, and a stand-in for every other value."""
        args = {n: f"<{n}>" for n in self.positional + self.keywords}
        args.update({k: world.value(v) for k, v in self.refs.items()})
        args["name"] = "given"
        args.update({k: world.value(v) for k, v in overrides.items()})
        return args

    def count(self, world):
        return len(getattr(world.m, self.listed))


def signature_text(rows, returns):
    """The signature text of a method from its (name, annotation, default, keyword-only) rows."""
    parts, star = ["self"], False
    for name, annotation, default, kw_only in rows:
        if kw_only and not star:
            parts.append("*")
            star = True
        part = f"{name}: {annotation!r}"
        parts.append(part if default is REQUIRED else f"{part} = {default!r}")
    return f"({', '.join(parts)}) -> {returns!r}"


def check_declaration(function, rows, returns):
    assert str(inspect.signature(function)) == signature_text(rows, returns)
    assert list(function.__annotations__) == [r[0] for r in rows] + ["return"]
    positional = tuple(d for _, _, d, k in rows if not k and d is not REQUIRED)
    keywords = {n: d for n, _, d, k in rows if k and d is not REQUIRED}
    assert function.__defaults__ == (positional or None)
    assert function.__kwdefaults__ == (keywords or None)
    assert isinstance(function.__doc__, str) and function.__doc__.strip()
    assert function.__qualname__ == f"Model.{function.__name__}"


def required(names, annotation="float"):
    return [(n, annotation, REQUIRED, False) for n in names.split()]


def optional(names, annotation="float", default=None, kw_only=False):
    return [(n, annotation, default, kw_only) for n in names.split()]


def kw(names, annotation="float"):
    return optional(names, annotation, kw_only=True)


def check_class_call(monkeypatch, entry, method):
    world = World()
    calls = recorder(monkeypatch, entry.cls)
    args = entry.arguments(world)
    first = entry.count(world) + 1
    made = getattr(world.m, method)(**args)
    [(positional, keywords)] = calls
    assert same(positional, [first] + [args[n] for n in entry.positional])
    assert list(keywords) == entry.keywords and same(list(keywords.values()), [args[n] for n in entry.keywords])
    assert getattr(world.m, entry.listed)[-1] is made


def check_default_names(monkeypatch, entry, method):
    world = World()
    calls = recorder(monkeypatch, entry.cls)
    first = entry.count(world) + 1
    given = [None, "", 0, "0", "given"]
    for name in given:
        getattr(world.m, method)(**entry.arguments(world, name=name))
    assert [args[0] for args, _ in calls] == list(range(first, first + 5))
    names = [args[1] for args, _ in calls]
    if entry.prefix:
        assert names == [f"{entry.prefix}{first}", f"{entry.prefix}{first + 1}", f"{entry.prefix}{first + 2}", "0",
                         "given"]
    else:
        assert same(names, given)


def check_refused(monkeypatch, entry, method, overrides, message):
    world = World()
    calls = recorder(monkeypatch, entry.cls)
    before = getattr(world.m, entry.listed)
    with pytest.raises(ValueError) as refused:
        getattr(world.m, method)(**entry.arguments(world, **overrides))
    assert str(refused.value) == message
    assert calls == [] and getattr(world.m, entry.listed) == before
    getattr(world.m, method)(**entry.arguments(world))
    assert calls[0][0][0] == len(before) + 1


def refused(errors, call, *args, **kwargs):
    """Calls `call` for a leak case, letting through only the refusals in `errors`."""
    try:
        call(*args, **kwargs)
    except errors:
        pass


def param_line(method, param):
    """The `:param` line of a Model method's docstring that documents `param`."""
    [line] = [x for x in getattr(struva.Model, method).__doc__.splitlines() if x.startswith(f":param {param}:")]
    return line


class Truth:
    """A value whose truth is `value`, or that refuses its truth test; counts the tests."""

    def __init__(self, value):
        self.value, self.tests = value, 0

    def __bool__(self):
        self.tests += 1
        if self.value is None:
            raise RuntimeError("no truth")
        return self.value

    def __iter__(self):
        return iter(())


def check_refused_truth(monkeypatch, method, cls, listed, args, param):
    """A truth test that raises passes through before the class is called and leaves the list as it was."""
    w = World()
    calls = recorder(monkeypatch, cls)
    before = getattr(w.m, listed)
    with pytest.raises(RuntimeError, match="^no truth$"):
        getattr(w.m, method)(**args(w), **{param: Truth(None)})
    assert calls == [] and getattr(w.m, listed) == before


def check_false_truth_tested_once(monkeypatch, method, cls, listed, args, param):
    """A false value is tested once and not looked up further; the class is called."""
    w = World()
    calls = recorder(monkeypatch, cls)
    value = Truth(False)
    getattr(w.m, method)(**args(w), **{param: value})
    assert value.tests == 1 and len(calls) == 1
