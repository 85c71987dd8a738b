"""The model document of the struva Model and the template request made from it."""
import base64
import gzip
import io
import json
import math

import pytest

from kelmora.core import File
from kelmora.errors import InternalError
from kelmora.external.struva import object as o
from kelmora.external.struva import struva as s

from test_struva_model import MAT, World, _build_everything

KEYS = [
    "concrete_en1992_1_1", "concrete_en1992_2", "layers", "nonlinear_functions", "subsoils", "orthotropy_objects",
    "selections", "cross_sections", "numerical_cross_sections", "nodes", "beams", "cross_links",
    "arbitrary_profiles", "hinges_on_beam", "sections_on_beam", "planes", "open_slabs", "internal_edges",
    "rigid_arms", "point_supports", "point_supports_line", "line_supports_line", "line_supports_surface",
    "surface_supports", "hinges_on_plane", "load_cases", "load_groups", "load_combinations",
    "nonlinear_load_combinations", "result_classes", "point_loads_node", "point_loads", "point_moments_node",
    "line_loads", "line_moments_on_beam", "line_moments_on_plane", "line_force_surface_list", "surface_loads",
    "thermal_loads", "thermal_surface_loads", "free_surface_loads", "free_line_loads", "free_point_loads",
    "integration_strips", "averaging_strips", "sections_on_plane", "mesh_setup", "solver_setup", "project_data",
]


def forms(objects):
    """The object forms as the encoder writes them."""
    return json.loads(json.dumps(list(objects), default=lambda x: x._serialize()))


def test_empty_model_document():
    doc = s.Model()._serialize()
    assert list(doc) == KEYS
    assert all(doc[k] == [] for k in KEYS[:46])
    assert doc["mesh_setup"] == {"MeshSetup": {"object_id": 1, "name": "", "division_2d_1d": 50, "average_2d": 1.0,
                                               "average_1d": 1.0}}
    assert doc["solver_setup"] == {"SolverSetup": {"object_id": 1, "name": ""}}
    assert list(doc["project_data"]) == ["ProjectData"]


def test_document_of_a_model_with_every_kind():
    w = _build_everything()
    m = w.m
    doc = m._serialize()
    assert list(doc) == KEYS
    plain = {k.lstrip("_"): v for k, v in vars(m).items() if isinstance(v, list)}
    for key in KEYS[:46]:
        if key in plain and key != "cross_sections":
            assert doc[key] == forms(plain[key]), key
    assert doc["layers"] == forms(m.layers)
    assert [f["Concrete"]["object_id"] for f in doc["concrete_en1992_1_1"]] == [3]
    assert [next(iter(f)) for f in doc["cross_sections"]] == [
        "RectangularCrossSection", "CircularCrossSection", "CircularHollowCrossSection",
        "CircularComposedCrossSection", "LibraryCrossSection", "GeneralCrossSection"]
    assert [f["NumericalCrossSection"]["object_id"] for f in doc["numerical_cross_sections"]] == [5]
    general = doc["cross_sections"][-1]["GeneralCrossSection"]
    assert general["elements"][0] == {"name": "p", "element_type": 0, "points": [[0, 0], [1, 0], [0, 1]],
                                      "material": {"id": 1, "name": "C30/37"}}
    assert doc["arbitrary_profiles"][0]["ArbitraryProfile"]["spans"] == [
        {"length": 1.0, "type_of_css": 0, "cross_section_start": 1, "cross_section_end": 1, "alignment": 0}]
    assert doc["planes"][1]["Plane"]["axis"] == [1, 1, 0] and doc["planes"][1]["Plane"]["layer"] == 1
    assert doc["mesh_setup"] == forms([m.mesh_setup])[0]
    second = m._serialize()
    assert second == doc and second is not doc and second["nodes"] is not doc["nodes"]


def test_split_keys_keep_creation_order():
    m = s.Model()
    parts = o.Concrete.ECPart
    updates = [m.update_concrete_material(i, str(i), part) for i, part in
               enumerate([parts.BRIDGES, parts.GENERAL, None, 0, o.PointMomentNode.CSys.GLOBAL, parts.GENERAL])]
    num = m.create_numerical_cross_section("n", MAT, A=1)
    rect = m.create_rectangular_cross_section("r", MAT, 1, 1)
    num2 = m.create_numerical_cross_section("n2", MAT)
    doc = m._serialize()
    assert [f["Concrete"]["object_id"] for f in doc["concrete_en1992_1_1"]] == [1, 5]
    assert [f["Concrete"]["object_id"] for f in doc["concrete_en1992_2"]] == [0]
    assert doc["cross_sections"] == forms([rect])
    assert doc["numerical_cross_sections"] == forms([num, num2])
    assert len(updates) == 6


def test_document_is_plain_and_shares_nothing():
    m = s.Model()
    name = "Kn\u00f6ten \u2713"
    n = m.create_node(name, math.nan, math.inf, 1)
    points = [(0, 0), (1, 0)]
    m.create_general_cross_section_element("p", o.GeneralCrossSectionElement.Type.POLYGON, points, material=MAT)
    doc = m._serialize()
    node = doc["nodes"][0]["Node"]
    assert node["name"] == name and math.isnan(node["x"]) and node["y"] == math.inf
    doc["nodes"].clear()
    assert m.nodes == (n,)


def test_document_uses_module_globals_at_call_time(monkeypatch):
    seen = {}

    class FakeJson:
        @staticmethod
        def dumps(doc, **kw):
            seen["keys"], seen["kw"] = list(doc), list(kw)
            seen["hook"] = kw["default"]
            return json.dumps(doc, **kw)

        @staticmethod
        def loads(text):
            seen["text"] = text
            return "decoded"

    monkeypatch.setattr(s, "json", FakeJson)
    m = s.Model()
    m.create_node("a", 1, 2, 3)
    assert m._serialize() == "decoded"
    assert seen["keys"] == KEYS and seen["kw"] == ["default"]
    assert seen["hook"](o.Node(3, "n", 0, 0, 0)) == {"Node": {"object_id": 3, "name": "n", "x": 0, "y": 0, "z": 0}}
    assert seen["text"].startswith('{"concrete_en1992_1_1": [], "concrete_en1992_2": [], "layers": []')
    monkeypatch.undo()
    # A class replaced in the module decides the split.
    monkeypatch.setattr(s, "NumericalCrossSection", o.RectangularCrossSection)
    m.create_rectangular_cross_section("r", MAT, 1, 1)
    doc = m._serialize()
    assert doc["cross_sections"] == [] and len(doc["numerical_cross_sections"]) == 1


@pytest.mark.parametrize("name", ["dumps", "loads"])
def test_a_function_replaced_in_the_json_module_is_called(monkeypatch, name):
    genuine, seen = getattr(json, name), []

    def replaced(*args, **kw):
        seen.append(sorted(kw))
        return genuine(*args, **kw)

    monkeypatch.setattr(json, name, replaced)
    assert s.Model()._serialize()["nodes"] == [] and seen == [["default"] if name == "dumps" else []]


class Odd:
    """A foreign object whose form holds what the encoder treats in ways of its own."""

    def __init__(self, form):
        self.form = form

    def _serialize(self):
        return self.form


class Flag(int):
    pass


class Text(str):  # each written as the value it is, whatever its own _serialize says
    def _serialize(self):
        return "not the text"


class Items(dict):  # read through its items()
    def items(self):
        return [("b", Odd(2)), ("a", 1)]

    _serialize = Text._serialize


class Walk(list):  # read through its iterator
    def __iter__(self):
        return iter(["walked", Odd(1)])

    _serialize = Text._serialize


class Real(float):
    _serialize = Text._serialize


class Json:  # another json: the encoder's road is taken
    loads = staticmethod(json.loads)

    @staticmethod
    def dumps(doc, **kw):
        return json.dumps(doc, **kw)


@pytest.mark.parametrize("form", [
    {"k": (1, (2.5, [None, True]), {"t": ()})},
    {"n": [math.inf, -0.0, 10 ** 30, "\udc80"]},
    {"sub": Flag(3)},
    {1: "int key", None: "none key", "a": [o.Material(2, "m")]},
    [Odd({"deep": Odd((1, 2))})],
    {"t": Text("text"), "f": Real(math.nan), "g": Real(2.5), "d": Items(a=0), "w": Walk([0])},
    [Text("x"), Items(), Walk(), (Walk([1]),)],
    {"1": "text key", 1: "int key", 2.5: 0, True: 1, False: 2, math.inf: 3, Text("t"): 4},
])
def test_document_equals_the_encoders_road(monkeypatch, form):
    m = World().m
    m._nodes.append(Odd(form))
    shared = m._nodes[-1].form
    fast = m._serialize()
    monkeypatch.setattr(s, "json", Json)
    slow = m._serialize()
    assert json.dumps(fast) == json.dumps(slow) and fast == slow
    assert m._nodes[-1].form is shared and m._nodes[-1].form == form  # nothing of the model was changed


class Counted:
    """Records each call of its _serialize; its form may be made from itself or be an exception to raise."""

    def __init__(self, log, form):
        self.log, self.form, self.n = log, form, len(log.setdefault("made", []))
        log["made"].append(self)

    def _serialize(self):
        self.log.setdefault("calls", []).append(self.n)
        if isinstance(self.form, type):
            raise self.form("refused")
        return self.form(self) if callable(self.form) else self.form


def nested(depth, leaf):
    for _ in range(depth):
        leaf = [leaf]
    return leaf


@pytest.mark.parametrize("make", [
    lambda c: [c({"a": 1}), c({(1,): 2})],
    lambda c: [c({"a": 1}), c(ValueError), c({"b": 2})],
    lambda c: [c({"a": [1, c(2)]}), object()],
    lambda c: [c({"k": [c(1), c({"x": c(RuntimeError)})]})],
    lambda c: [c({"a": 1}), c({1: "x", "1": c("y")}), c({"f": Flag(2), "t": Text("t")})],
    lambda c: [c(lambda self: {"me": [self]})],
    lambda c: [c(1), c({"deep": nested(300, c(2))})],
    lambda c: [c(1), c({"big": 10 ** 5000})],
    lambda c: [c(lambda self: nested(250, self))],  # a cycle deeper than the document's own walk
    lambda c: [c(lambda self: {"a": nested(240, {"b": [c(lambda inner: nested(30, self))]})})],
    lambda c: [c(lambda self: nested(400, c(lambda inner: [inner])))],
])
def test_calls_and_failures_follow_the_encoders_road(monkeypatch, make):
    def outcome():
        log = {}
        m = s.Model()
        m._nodes.extend(make(lambda form: Counted(log, form)))
        try:
            result = m._serialize()["nodes"]
        except Exception as e:
            result = (type(e), str(e), getattr(e, "__notes__", None))
        return result, log.get("calls")

    fast = outcome()
    monkeypatch.setattr(s, "json", Json)
    assert outcome() == fast


def test_errors_carry_the_encoders_notes():
    m = s.Model()
    m._nodes.append(Odd({"x": [object()]}))
    with pytest.raises(AttributeError) as info:
        m._serialize()
    with pytest.raises(AttributeError) as expected:
        json.dumps({"nodes": [Odd({"x": [object()]})]}, default=lambda x: x._serialize())
    assert getattr(info.value, "__notes__", None) == getattr(expected.value, "__notes__", None)


def test_collector_state_is_kept():
    import gc
    m = World().m
    assert gc.isenabled()
    m._serialize()
    assert gc.isenabled()
    m._nodes.append(Odd({"x": object()}))
    with pytest.raises(AttributeError):
        m._serialize()
    assert gc.isenabled()
    gc.disable()
    try:
        m._nodes.pop()
        m._serialize()
        assert not gc.isenabled()
    finally:
        gc.enable()


def test_collector_as_the_serialize_methods_find_it_and_leave_it():
    import gc
    seen = []

    class Disables:
        def _serialize(self):
            seen.append(gc.isenabled())
            gc.disable()
            return {"seen": len(seen)}

    def run():
        m = s.Model()
        m._nodes.extend([Disables(), Disables()])
        try:
            return m._serialize()["nodes"], list(seen), gc.isenabled()
        finally:
            seen.clear()
            gc.enable()

    fast = run()
    assert fast == ([{"seen": 1}, {"seen": 2}], [True, False], False)
    with pytest.MonkeyPatch.context() as mp:
        mp.setattr(s, "json", Json)
        assert run() == fast


class Shouting(json.JSONEncoder):
    def encode(self, o):
        return super().encode(o).upper()


def upper_ascii(text):
    return json.encoder.c_encode_basestring_ascii(text).upper()


def shouting_encode(self, o):
    return json.JSONEncoder.iterencode(self, o, _one_shot=True)[0].upper()


class Meta(type(json)):
    reads = []

    def __getattribute__(self, name):
        Meta.reads.append(name)
        return super().__getattribute__(name)


def isinstance_logged(*args, _isinstance=isinstance):
    Meta.reads.append("isinstance")
    return _isinstance(*args)


CHANGES = {
    "dumps keyword default": lambda mp: mp.setitem(json.dumps.__kwdefaults__, "sort_keys", True),
    "dumps keyword defaults replaced": lambda mp: mp.setattr(
        json.dumps, "__kwdefaults__", dict(json.dumps.__kwdefaults__, allow_nan=False)),
    "dumps writes text as it is": lambda mp: mp.setitem(json.dumps.__kwdefaults__, "ensure_ascii", False),
    "dumps code": lambda mp: mp.setattr(json.dumps, "__code__", (lambda obj, **kw: '{"x": 1}').__code__),
    "dumps rebound": lambda mp: mp.setattr(json, "dumps", lambda obj, **kw: '{"y": 2}'),
    "encoder class": lambda mp: mp.setattr(json, "JSONEncoder", Shouting),
    "encoder method": lambda mp: mp.setattr(json.JSONEncoder, "encode", shouting_encode),
    "encoder method code": lambda mp: mp.setattr(json.JSONEncoder.encode, "__code__", shouting_encode.__code__),
    "iterencode default": lambda mp: mp.setattr(json.JSONEncoder.__init__, "__kwdefaults__", {}),
    "string encoder": lambda mp: mp.setattr(json.encoder, "encode_basestring_ascii", upper_ascii),
    "no C encoder": lambda mp: mp.setattr(json.encoder, "c_make_encoder", None),
    "isinstance shadowed": lambda mp: mp.setattr(json.encoder, "isinstance", isinstance_logged, raising=False),
    "built-in isinstance": lambda mp: mp.setattr("builtins.isinstance", isinstance_logged),
    "loads keyword default": lambda mp: mp.setitem(json.loads.__kwdefaults__, "parse_float", str),
    "default decoder": lambda mp: mp.setattr(json, "_default_decoder", json.JSONDecoder(parse_int=str)),
    "decoder scanner": lambda mp: mp.setattr(json._default_decoder, "scan_once",
                                             json.JSONDecoder(parse_float=str).scan_once),
    "decoder method": lambda mp: mp.setattr(json.JSONDecoder, "decode", lambda self, t, *a: ["decoded"]),
    "decode default": lambda mp: mp.setattr(json.JSONDecoder.decode, "__defaults__", (lambda t, i: None,)),
    "decoded constants": lambda mp: mp.setitem(json.decoder._CONSTANTS, "NaN", "not a number"),
    "json module class": lambda mp: mp.setattr(json, "__class__", Meta),
}


@pytest.mark.parametrize("change", CHANGES, ids=list(CHANGES))
def test_a_changed_json_is_what_the_document_goes_through(monkeypatch, change):
    # What the short cut was derived from, changed by a caller: the document is
    # what json.loads(json.dumps(doc, default=hook)) gives after the change.
    def outcome():
        Meta.reads.clear()
        m = World().m
        m._nodes.append(Odd({"f": [1.5, math.nan, 7], "b": "é", "a": {"z": 1, "c": [2]},
                             "\ud83d\ude00": "x\ud83d\ude00"}))
        try:
            got = ("ok", m._serialize())
        except Exception as e:  # noqa: BLE001 - any outcome is compared
            got = ("raised", type(e), str(e))
        return got, list(Meta.reads)

    before = outcome()
    with monkeypatch.context() as mp:
        CHANGES[change](mp)
        fast = outcome()
        twin = type(json)("json")  # the same functions, in a module of the same class: the encoder's road
        twin.dumps, twin.loads = json.dumps, json.loads
        mp.setattr(s, "json", twin)
        slow = outcome()
    assert repr(fast) == repr(slow)
    # Two of the changes leave the outcome as it was: they change nothing that these calls use.
    assert (repr(fast) == repr(before)) == (change in ("no C encoder", "iterencode default"))
    assert repr(outcome()) == repr(before)


def test_json_changed_by_a_serialize_method_decodes_as_changed(monkeypatch):
    # The encoding has begun when the change is made: only the decoding follows it.
    class Changes:
        def _serialize(self):
            json.loads.__kwdefaults__["parse_float"] = str
            json.dumps.__kwdefaults__["sort_keys"] = True
            return {"b": 2.5, "a": 1}

    def run(road):
        with monkeypatch.context() as mp:
            mp.setitem(json.loads.__kwdefaults__, "parse_float", None)
            mp.setitem(json.dumps.__kwdefaults__, "sort_keys", False)
            if road:
                mp.setattr(s, "json", road)
            m = s.Model()
            m._nodes.append(Changes())
            return m._serialize()["nodes"]

    fast = run(None)
    assert fast == [{"b": "2.5", "a": 1}] and list(fast[0]) == ["b", "a"]
    assert run(Json) == fast


def test_document_made_at_the_edge_of_the_stack():
    # Called with little stack left (each level below goes through C code, so
    # it takes machine stack), the walk refuses as the encoder's guard does
    # (RecursionError), at whatever depth the host decides, and never overruns it.
    import sys

    m = s.Model()
    m._nodes.append(Odd(nested(190, {"a": [Odd(nested(150, 1))]})))
    seen = []

    def down(n):
        if n:
            return list(map(down, [n - 1]))
        try:
            m._serialize()
            seen.append("ok")
        except RecursionError:
            seen.append("refused")

    saved = sys.getrecursionlimit()
    sys.setrecursionlimit(1_000_000)
    try:
        depth = 0
        while "too deep" not in seen and depth < 200_000:
            try:
                down(depth)
            except RecursionError:
                seen.append("too deep")
            depth += 97
    finally:
        sys.setrecursionlimit(saved)
    assert {"ok", "refused", "too deep"} >= set(seen) >= {"ok", "too deep"}


def test_document_errors_pass_through():
    m = s.Model()
    m._nodes.append(object())
    with pytest.raises(AttributeError):
        m._serialize()
    m = s.Model()
    m._concrete_materials.append(o.Node(1, "n", 0, 0, 0))
    with pytest.raises(AttributeError):
        m._serialize()
    m = s.Model()
    m._beams.append(m._beams)
    with pytest.raises(ValueError, match="Circular reference"):
        m._serialize()


# ----- the template request -----------------------------------------------------------

def packed(data):
    return base64.b64encode(gzip.compress(data)).decode()


@pytest.fixture
def service(monkeypatch):
    """Replaces the platform's post with a recording one that answers with two files."""
    calls = []

    def post(path, data, timeout=None):
        calls.append((path, data, timeout))
        return {"input_file": packed(b"<xml/>"), "def_file": packed(b"def"), "other": 1}

    monkeypatch.setattr(s, "_post_on_addon_endpoint", post)
    return calls


def test_request_and_streams(service):
    m = s.Model()
    m.create_node("N\u00e9", 0, 0, 0)
    xml, definition = m.generate_xml_input()
    assert type(xml) is io.BytesIO and xml.tell() == 0 and xml.read() == b"<xml/>" and definition.read() == b"def"
    (path, data, timeout), = service
    assert path == "fillstruvatemplate/v10/jobs/" and timeout == 60 and list(data) == ["input"]
    assert data["input"].isascii()
    text = gzip.decompress(base64.b64decode(data["input"])).decode("utf-8")
    assert text == json.dumps(m._serialize()) and "N\\u00e9" in text
    again = m.generate_xml_input(False)
    assert len(service) == 2 and again[0] is not xml


@pytest.mark.parametrize("flag", [True, 1, "yes"])
def test_files(service, flag):
    xml, definition = s.Model().generate_xml_input(as_file=flag)
    assert isinstance(xml, File) and xml.getvalue_binary() == b"<xml/>" and definition.getvalue_binary() == b"def"


@pytest.mark.parametrize("reply, message", [
    ({}, "Could not generate xml input file"),
    ({"def_file": packed(b"d")}, "Could not generate xml input file"),
    ({"input_file": packed(b"x"), "def_file": ""}, "Could not generate def-file"),
])
def test_missing_files(monkeypatch, reply, message):
    monkeypatch.setattr(s, "_post_on_addon_endpoint", lambda path, data, timeout: reply)
    with pytest.raises(ValueError) as info:
        s.Model().generate_xml_input(True)
    assert str(info.value) == message
    if not reply.get("input_file"):
        with pytest.raises(KeyError):
            s.Model().generate_xml_input()


def test_real_service_round_trip():
    m = World().m
    xml, definition = m.generate_xml_input()
    assert xml.getvalue().startswith(b"<?xml") and b"Node" in definition.getvalue()


def test_service_failure(monkeypatch):
    raised = InternalError("down")

    def fail(path, data, timeout):
        raise raised

    monkeypatch.setattr(s, "_post_on_addon_endpoint", fail)
    with pytest.raises(Exception) as info:
        s.Model().generate_xml_input()
    e = info.value
    assert type(e) is Exception and e.args == ("Input file could not be generated, please check your model",)
    assert e.__cause__ is raised and e.__context__ is raised and e.__suppress_context__

    def other(path, data, timeout):
        raise KeyError("x")

    monkeypatch.setattr(s, "_post_on_addon_endpoint", other)
    with pytest.raises(KeyError):
        s.Model().generate_xml_input()
    monkeypatch.setattr(s, "InternalError", KeyError)
    with pytest.raises(Exception, match="Input file could not be generated"):
        s.Model().generate_xml_input()


@pytest.mark.parametrize("reply, error", [
    ({"input_file": "bm90IGd6aXA=", "def_file": "@@"}, gzip.BadGzipFile),  # the input file is read first
    ({"input_file": packed(b"x"), "def_file": "bm90IGd6aXA="}, gzip.BadGzipFile),
    ({"input_file": packed(b"x")}, KeyError),
])
def test_bad_members(monkeypatch, reply, error):
    made = []
    monkeypatch.setattr(s, "_post_on_addon_endpoint", lambda path, data, timeout: reply)
    monkeypatch.setattr(s, "BytesIO", lambda data: made.append(data))
    with pytest.raises(error):
        s.Model().generate_xml_input()
    assert made == []  # no stream is made before both members are decoded


def test_service_failure_caught_by_a_class_that_is_no_exception(monkeypatch):
    raised = InternalError("down")

    def fail(path, data, timeout):
        raise raised

    monkeypatch.setattr(s, "_post_on_addon_endpoint", fail)
    monkeypatch.setattr(s, "InternalError", (InternalError, int))
    with pytest.raises(TypeError, match="catching classes that do not inherit from BaseException") as info:
        s.Model().generate_xml_input()
    assert info.value.__context__ is raised


class Reply:
    """A reply object that records how it is asked for its members."""

    calls = []

    def __init__(self, members):
        self.members = members

    @classmethod
    def from_dict(cls, *args, **kw):
        cls.calls.append(("from_dict", args, kw))
        return cls(args[0])

    def get_value_as_file(self, *args, **kw):
        self.calls.append(("get_value_as_file", args, kw))
        value = self.members.get(args[0])
        if isinstance(value, Exception):
            raise value
        return value and File.from_data(gzip.decompress(base64.b64decode(value)))

    def __getitem__(self, key):
        self.calls.append(("item", (key,), {}))
        return self.members[key]


@pytest.fixture
def platform(monkeypatch):
    posts = []
    members = {"input_file": packed(b"<in/>"), "def_file": packed(b"def")}

    def post(*args, **kw):
        posts.append((args, kw))
        return members

    Reply.calls = []
    monkeypatch.setattr(s, "_post_on_addon_endpoint", post)
    monkeypatch.setattr(s, "_StreamedDict", Reply)
    return posts, members


@pytest.mark.parametrize("as_file, asked", [
    (False, [("item", ("input_file",), {}), ("item", ("def_file",), {})]),
    (True, [("get_value_as_file", ("input_file",), {"decompress": True}),
            ("get_value_as_file", ("def_file",), {"decompress": True})]),
])
def test_template_request_calls(platform, as_file, asked):
    posts, members = platform
    xml, definition = s.Model().generate_xml_input(as_file)
    (args, kw), = posts
    assert args[0] == "fillstruvatemplate/v10/jobs/" and list(args[1]) == ["input"] and len(args) == 2
    assert kw == {"timeout": 60}
    assert Reply.calls == [("from_dict", (members,), {})] + asked
    contents = (xml.getvalue_binary(), definition.getvalue_binary()) if as_file else (xml.read(), definition.read())
    assert contents == (b"<in/>", b"def")


def test_both_files_are_fetched_before_either_is_tested(platform):
    _, members = platform
    members.update(input_file="", def_file=LookupError("def"))
    with pytest.raises(LookupError, match="def"):
        s.Model().generate_xml_input(True)


# ----- reference-leak cases ---------------------------------------------------------------

def _document():
    w = _build_everything()
    w.m._serialize()
    w.m.generate_xml_input()
    w.m.generate_xml_input(as_file=True)


def _document_failures():
    m = s.Model()
    m._beams.append(m._beams)
    try:
        m._serialize()
    except ValueError:
        pass
    m._beams.clear()
    m._nodes.append(1j)
    try:
        m._serialize()
    except AttributeError:
        pass


def _document_odd_forms():
    log = {}
    for make in [
        lambda c: [c({"a": [1, (2, c(3))]}), Text("t"), Items(a=1), Walk([1]), Real(math.inf), Flag(2), 10 ** 30],
        lambda c: [c({1: "x", "1": c("y"), 2.5: 0, None: 1})],
        lambda c: [c({"a": 1}), c({(1,): 2})],
        lambda c: [c({"k": [c(1), c({"x": c(RuntimeError)})]})],
        lambda c: [c(lambda self: {"me": [self]})],
        lambda c: [c({"deep": nested(300, c(2))})],
        lambda c: [c({"big": 10 ** 5000})],
        lambda c: [c(lambda self: nested(250, self))],
        lambda c: [c(lambda self: nested(400, c(lambda inner: [inner])))],
    ]:
        m = s.Model()
        m._nodes.extend(make(lambda form: Counted(log, form)))
        try:
            m._serialize()
        except Exception:
            pass
    log.clear()


def _document_changed_json():
    class Changes:
        def _serialize(self):
            json.loads.__kwdefaults__["parse_float"] = str
            return {"b": 2.5}

    mp = pytest.MonkeyPatch()
    try:
        mp.setitem(json.loads.__kwdefaults__, "parse_float", None)
        m = s.Model()
        m._nodes.append(Changes())
        m._serialize()
        m._serialize()
    finally:
        mp.undo()
    s.Model()._serialize()


LEAK_CASES = [_document, _document_failures, _document_odd_forms, _document_changed_json]
