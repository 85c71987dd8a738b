"""The model document, the output reader, the struva error map and the drivlo job
read, test and decide as the same code in plain Python does: each case runs in
fresh interpreters, once with the extension modules and once with the plain
twin (bench/struva_model_twin.py) or with the standard library's own json and
base64, and both must print the same."""
import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
TWIN = os.path.join(HERE, "..", "bench", "struva_model_twin.py")

IMPORT = {
    "ours": "import kelmora.external.struva.struva as s\n",
    "plain": textwrap.dedent(f"""
        import importlib.util
        _spec = importlib.util.spec_from_file_location("struva_model_twin", {os.path.abspath(TWIN)!r})
        s = importlib.util.module_from_spec(_spec); _spec.loader.exec_module(s)
        """),
}


def run(code, which, before=""):
    text = textwrap.dedent(before) + IMPORT[which] + textwrap.dedent(code)
    done = subprocess.run([sys.executable, "-c", text], capture_output=True, text=True, timeout=120,
                          cwd=HERE)
    assert done.returncode == 0, done.stderr
    return done.stdout


def both(code, before=""):
    ours, plain = run(code, "ours", before), run(code, "plain", before)
    return ours, plain


# ----- the copy short cut against the encoder's road ----------------------------------------

COPY_RUN = """
import sys
sys.path.insert(0, {here!r})
from document_copy_cases import CASES
for name in CASES:
    m = s.Model()
    m._nodes.append(CASES[name]())
    try:
        r = m._serialize()["nodes"]
        out = ("ok", repr(r), repr([type(x).__name__ for x in r]))
    except BaseException as e:
        out = ("raised", type(e).__name__, str(e)[:300], getattr(e, "__notes__", None))
    print(name, out)
"""


@pytest.fixture(scope="module")
def copies():
    code = COPY_RUN.format(here=HERE)
    ours, plain = both(code)
    split = lambda out: dict(line.split(" ", 1) for line in out.splitlines())
    return split(ours), split(plain)


def _copy_case_names():
    sys.path.insert(0, HERE)
    from document_copy_cases import CASES
    return list(CASES)


@pytest.mark.parametrize("name", _copy_case_names())
def test_document_copy_is_what_the_round_trip_gives(copies, name):
    ours, plain = copies
    assert ours[name] == plain[name]


def test_container_emptied_on_the_path_is_refused_as_circular(copies):
    ours, _ = copies
    assert ours["back_list"].startswith("('raised', 'ValueError', 'Circular reference detected'")
    assert "when serializing dict item 'k'" in ours["back_dict"]


# ----- what the document's two json calls read, and when -------------------------------------

LOADS_REBOUND = """
import json
saved = json.loads

class Swap:
    def _serialize(self):
        json.loads = lambda text, *a, **kw: "NEW LOADS"
        return {"a": 1}

m = s.Model()
m._nodes.append(Swap())
try:
    r = m._serialize()
    print(r if isinstance(r, str) else r["nodes"])
finally:
    json.loads = saved

class Other:
    @staticmethod
    def loads(text, *a, **kw):
        return "OTHER MODULE LOADS"
    dumps = staticmethod(json.dumps)

class Rebind:
    def _serialize(self):
        s.json = Other
        return {"b": 2}

m = s.Model()
m._nodes.append(Rebind())
try:
    r = m._serialize()
    print(r if isinstance(r, str) else r["nodes"])
finally:
    s.json = json

# a module whose loads is read first and whose dumps is read second
class Reads:
    log = []
    def __getattribute__(self, name):
        Reads.log.append(name)
        return getattr(json, name)
s.json = Reads()
try:
    s.Model()._serialize()
finally:
    s.json = json
print(Reads.log)

# the decoder's scanner changed by a _serialize(): the held json.loads decodes as changed
import json.decoder
class Changer:
    def _serialize(self):
        json._default_decoder.parse_float = lambda t: "F" + t
        json._default_decoder.scan_once = json.scanner.py_make_scanner(json._default_decoder)
        return {"x": 1.5}
m = s.Model()
m._nodes.append(Changer())
print(m._serialize()["nodes"])
"""


def test_json_loads_is_read_before_dumps_runs():
    ours, plain = both(LOADS_REBOUND)
    assert ours == plain
    assert ours.splitlines()[:3] == ["[{'a': 1}]", "[{'b': 2}]", "['loads', 'dumps']"]


ACCELERATORS = {
    "both_replaced": """
        import _json
        orig_ascii, orig_make = _json.encode_basestring_ascii, _json.make_encoder
        calls = []
        _json.encode_basestring_ascii = lambda text: orig_ascii(text).upper()
        def make_encoder(*args):
            calls.append("make_encoder")
            return orig_make(*args)
        _json.make_encoder = make_encoder
        """,
    "string_encoder": """
        import _json
        calls = []
        orig = _json.encode_basestring_ascii
        def enc(text):
            calls.append(text)
            return orig(text)
        _json.encode_basestring_ascii = enc
        """,
    "other_builtin": """
        import _json
        calls = []
        _json.encode_basestring_ascii = _json.encode_basestring
        """,
    "encoder_class": """
        import _json
        calls = []
        orig = _json.make_encoder
        def new(cls, *a):
            calls.append("new")
            return orig(*a)
        _json.make_encoder = type("_json.Encoder", (), {"__new__": new})
        """,
    "scanner": """
        import _json
        calls = []
        orig = _json.make_scanner
        def make_scanner(ctx):
            calls.append("scanner")
            scan = orig(ctx)
            return lambda text, i: (calls.append("scan"), scan(text, i))[1]
        _json.make_scanner = make_scanner
        """,
}

ACCEL_RUN = """
import json
class Obj:
    def _serialize(self):
        return {"name": "node \\u00e9", 1.5: float("nan")}
m = s.Model()
m._nodes.append(Obj())
try:
    doc = m._serialize()
    print([(k, v) for k, v in doc.items() if k.lower() == "nodes"], len(calls))
except Exception as e:
    print(type(e).__name__, e, len(calls))
"""


@pytest.mark.parametrize("change", ACCELERATORS, ids=list(ACCELERATORS))
def test_accelerators_replaced_before_json_is_imported_are_called(change):
    ours, plain = both(ACCEL_RUN, before=ACCELERATORS[change])
    assert ours == plain


def test_accelerator_class_given_a_call_slot_after_the_import_is_called():
    code = """
        import _json, json
        calls = []
        enc = json.encoder.c_make_encoder
        orig_call = enc.__call__
        def spy(self, *a):
            calls.append(1)
            return orig_call(self, *a)
        class Obj:
            def _serialize(self):
                return {"a": 1}
        m = s.Model(); m._nodes.append(Obj())
        first = m._serialize()["nodes"]
        enc.__call__ = spy
        print(first, m._serialize()["nodes"], len(calls))
        """
    ours, plain = both(code)
    assert ours == plain and ours.split()[-1] == "1"


# ----- the output reader: `if parent:` at every table -------------------------------------

PARENT_RUN = """
import io
XML = b'''<root xmlns="http://www.struva.example/io">
<first/><table name="A"/><table name="T"/><table name="B"/>
</root>'''

class Parent(str):
    answers = []
    asked = 0
    def __bool__(self):
        Parent.asked += 1
        return Parent.answers[Parent.asked - 1] if Parent.asked <= len(Parent.answers) else False

for answers, wanted in [([True], "T"), ([True, True, True], "T"), ([False, True], "T"),
                        ([True, False], "B"), ([], "T"), ([False, False, False], "none")]:
    Parent.answers, Parent.asked = answers, 0
    try:
        el = s.OutputFileParser._get_table_element(io.BytesIO(XML), wanted, Parent("A"))
        print("found", el.get("name"), Parent.asked)
    except Exception as e:
        print("raised", type(e).__name__, Parent.asked)
"""


def test_parent_truth_is_asked_at_every_table():
    ours, plain = both(PARENT_RUN)
    assert ours.splitlines()[0] == "found T 2"
    for a, b in zip(ours.splitlines(), plain.splitlines(), strict=True):
        if a.startswith("found"):
            assert a == b
        else:
            # When nothing is found the message asks once more (the twin's message names no parent).
            assert a.rsplit(" ", 1)[0] == b.rsplit(" ", 1)[0] and int(a.split()[-1]) == int(b.split()[-1]) + 1


def test_parent_truth_asked_again_for_the_message():
    code = """
        import io
        class Parent(str):
            asked = 0
            def __bool__(self):
                Parent.asked += 1
                return Parent.asked == 2
        XML = b'<r xmlns="x"><first/><table name="A"/></r>'
        try:
            s.OutputFileParser._get_table_element(io.BytesIO(XML), "T", Parent("P"))
        except Exception as e:
            print(str(e), Parent.asked)
        """
    ours = run(code, "ours")
    assert ours == "Cannot find table 'T' in output XML for parent 'P' 2\n"


def test_table_name_read_for_each_comparison():
    code = """
        import io
        import xml.etree.ElementTree as ET
        reads = []
        class Elem:
            def __init__(self, tag, name): self.tag, self.name = tag, name
            def get(self, key, default=None):
                reads.append(self.name)
                return self.name
            def clear(self): pass
        events = [("end", Elem("first", None)), ("end", Elem("table", "P")), ("end", Elem("table", "X")),
                  ("end", Elem("table", "T"))]
        class FakeET:
            @staticmethod
            def iterparse(file, events=None):
                return iter(list(evs))
        evs = events
        s.ET = FakeET
        el = s.OutputFileParser._get_table_element(io.BytesIO(b""), "T", "P")
        print(el.name, reads)
        reads.clear()
        el = s.OutputFileParser._get_table_element(io.BytesIO(b""), "T")
        print(el.name, reads)
        """
    ours, plain = both(code)
    assert ours == plain
    assert ours.splitlines()[0] == "T ['P', 'X', 'X', 'T', 'T']"


def test_namespace_map_read_after_the_find_method_and_at_each_use():
    code = """
        import io
        log = []
        class Meta(type):
            @property
            def _NS(cls):
                log.append("_NS")
                return {"struva": "http://www.struva.example/io"}
        class Parser(s.OutputFileParser, metaclass=Meta):
            pass
        class Elem:
            def __init__(self): self.attrib = {"h": "R"}
            def __getattribute__(self, name):
                if name in ("find", "findall"):
                    log.append(name)
                return object.__getattribute__(self, name)
            def find(self, path, ns):
                return self if path == "struva:obj" else Header()
            def findall(self, path, ns):
                return []
            def __iter__(self):
                return iter([Elem2()])
        class Header:
            def __iter__(self): return iter([])
        class Elem2(Elem):
            def __iter__(self): return iter([])
        Parser._get_table_element = classmethod(lambda cls, f, t, p=None: Elem())
        print(Parser.get_result(io.BytesIO(b""), "T"), log)
        """
    ours, plain = both(code)
    assert ours == plain
    assert "['find', '_NS', 'find', '_NS', 'findall', '_NS']" in ours


def test_cast_and_str_read_before_the_value():
    code = """
        import io
        from typing import cast as real_cast
        log = []
        def cast(t, v):
            log.append(("cast", t.__name__ if isinstance(t, type) else t, v))
            return v
        class MyStr:
            __name__ = "MyStr"
        s.cast = cast
        s.str = "STR"
        NS = "http://www.struva.example/io"
        XML = f'<p xmlns:s="{NS}"><s:x/><s:table name="T"><s:obj><s:r h="R"><s:h><s:h0 t="c"/></s:h>' \\
              f'<s:row><s:p0 v="1"/></s:row></s:r></s:obj></s:table></p>'.encode()
        print(s.OutputFileParser.get_result(io.BytesIO(XML), "T"), log)
        """
    ours, plain = both(code)
    assert ours == plain
    assert "('cast', 'STR', 'c')" in ours


# ----- the struva error map --------------------------------------------------------------------

ERROR_MAP_RUN = """
import kelmora.errors as errors
from kelmora.external.struva.struva import StruvaAnalysis
import io
job = StruvaAnalysis.__new__(StruvaAnalysis)

def outcome(message):
    try:
        return repr(job._handle_execution_error(message))
    except BaseException as e:
        return f"{type(e).__name__}: {e}"

# a message whose look-up rebinds the class: the class read before the look-up is raised
class Rebinding(str):
    def __hash__(self):
        s.ExecutionError = KeyError
        return str.__hash__(self)
    __eq__ = str.__eq__
print(outcome(Rebinding("Struva execution error: exit status 2")))
s.ExecutionError = errors.ExecutionError
# the name missing: any message fails
del s.ExecutionError
print(outcome("Struva execution error: exit status 1"), "|", outcome("other"))
s.ExecutionError = None
print(outcome("other"))
s.ExecutionError = errors.ExecutionError
print(outcome("Struva execution error: exit status 9"), "|", outcome(None))
"""


def test_error_map_reads_its_class_at_every_call():
    code = ERROR_MAP_RUN.replace("from kelmora.external.struva.struva import StruvaAnalysis",
                                 "StruvaAnalysis = s.StruvaAnalysis")
    ours, plain = both(code)
    assert ours == plain
    lines = ours.splitlines()
    assert lines[0] == "ExecutionError: Error running STRUVA analysis"
    assert lines[1].startswith("NameError") and lines[1].count("NameError") == 2


# ----- drivlo: the standard encoder, known only as it stands --------------------------------------

DRIVLO_CHANGES = [
    "base64.b64encode.__defaults__ = (b'-_',)",
    "base64.b64encode.__kwdefaults__ = {'x': 1}",
    "base64.b64encode.__code__ = (lambda s, altchars=None: b'CODE').__code__",
    "base64.binascii.b2a_base64 = base64.binascii.b2a_hex",
    "base64.binascii = types.SimpleNamespace(b2a_base64=lambda s, newline: b'BIN')",
    "import binascii as _b; base64.binascii = types.ModuleType('binascii'); "
    "base64.binascii.b2a_base64 = lambda s, newline=True: b'LOOK'",
]


@pytest.mark.parametrize("change", DRIVLO_CHANGES)
def test_drivlo_encoder_changed_before_the_first_job(change):
    code = f"""
        import base64, io, sys, types
        {change}
        from kelmora.external.drivlo import DrivloAnalysis
        data = b"\\xfb\\xff\\xfe data"
        try:
            expected = base64.b64encode(data).decode("utf-8")
        except Exception as e:
            expected = type(e).__name__
        try:
            got = DrivloAnalysis(io.BytesIO(data))._generate_job_content().body
        except Exception as e:
            got = type(e).__name__
        print(got == expected, got, expected)
        """
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("True "), done.stdout


def test_drivlo_standard_encoder_still_encodes_in_place():
    code = """
        import base64, io
        from kelmora.external.drivlo import DrivloAnalysis
        data = bytes(range(256)) * 3
        job = DrivloAnalysis(io.BytesIO(data))
        print(job._generate_job_content().body == base64.b64encode(data).decode())
        base64.b64encode.__defaults__ = (b'-_',)
        print(job._generate_job_content().body == base64.b64encode(data).decode())
        """
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=60)
    assert done.stdout == "True\nTrue\n", done.stderr


def test_drivlo_reads_isinstance_and_the_input_as_the_text_does():
    code = """
        import io
        from kelmora.external import drivlo
        log = []
        class Job(drivlo.DrivloAnalysis):
            @property
            def input_file(self):
                log.append("input_file")
                return self.__dict__["input"]
            @input_file.setter
            def input_file(self, v):
                self.__dict__["input"] = v
        def isinstance_(obj, cls):
            log.append("isinstance")
            return isinstance(obj, cls)
        drivlo.isinstance = isinstance_
        job = Job(io.BytesIO(b"abc"))
        print(job._generate_job_content().body, log)
        """
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "YWJj ['input_file', 'isinstance', 'input_file']\n"


# ----- the template request: what it reads before each call runs ----------------------------------

def test_template_request_reads_its_functions_before_they_run():
    code = """
        import base64, gzip, json, types
        log = []
        def packed(text):
            return base64.b64encode(gzip.compress(text)).decode()
        def post(path, body, timeout):
            log.append(("post", len(body["input"]) > 0))
            return {"input_file": packed(b"<in/>"), "def_file": packed(b"<def/>")}
        s._post_on_addon_endpoint = post
        fake = types.SimpleNamespace(
            compress=lambda b: (log.append("fake compress"), b"x")[1],
            b64encode=lambda b: (log.append("fake b64encode"), b"eA==")[1],
            decompress=lambda b: (log.append("fake decompress"), b"FAKE")[1],
            b64decode=lambda b: (log.append("fake b64decode"), b"x")[1])
        class Json:
            @staticmethod
            def dumps(doc, **kw):
                log.append("dumps")
                if "default" not in kw:
                    s.gzip = s.base64 = fake
                return json.dumps(doc, **kw)
            loads = staticmethod(json.loads)
        s.json = Json
        a, b = s.Model().generate_xml_input()
        print(a.getvalue(), b.getvalue(), log)
        s.json, s.gzip, s.base64 = json, gzip, base64
        class Reply(dict):
            def __getitem__(self, key):
                log.append(("item", key))
                if key == "input_file":
                    s.gzip = s.base64 = fake
                return dict.__getitem__(self, key)
        log.clear()
        s._StreamedDict = types.SimpleNamespace(from_dict=lambda r: Reply(r))
        a, b = s.Model().generate_xml_input()
        print(a.getvalue(), b.getvalue(), log)
        """
    ours, plain = both(code)
    assert ours == plain
    assert "fake compress" not in ours.splitlines()[0] and "fake b64encode" not in ours.splitlines()[0]
    assert "b'<in/>' b'FAKE'" in ours.splitlines()[1]


def test_job_content_reads_isinstance_as_a_name():
    code = """
        import io
        log = []
        real = isinstance
        def isinstance_(obj, cls):
            log.append(cls.__name__)
            return real(obj, cls)
        s.isinstance = isinstance_
        job = s.StruvaAnalysis(io.BytesIO(b"<a/>"), io.BytesIO(b"d"), io.BytesIO(b"e"))
        job._write_file_content_to_file = lambda w, stream, base64_encoding: None
        out = io.StringIO()
        job._write_job_content(out)
        print(log)
        """
    ours, plain = both(code)
    assert ours == plain
    assert ours == "['File', 'BytesIO', 'File', 'BytesIO', 'File', 'BytesIO', 'BytesIO', 'BytesIO', 'BytesIO']\n"


# ----- the circular plane and plane edges: isinstance and Vector read as the text reads them ------------

CIRCULAR = """
from kelmora.external.struva import object as o
log = []
MAT = o.Material(1, "C30/37")

def outcome(call):
    try:
        r = call()
        return type(r).__name__
    except Exception as e:
        return f"{type(e).__name__}: {e}"

class ClaimsTuple:
    @property
    def __class__(self):
        return tuple
    def __iter__(self):
        return iter((0.0, 0.0, 1.0))
    def __getitem__(self, i):
        return self.plane if i == 0 else 1

m = s.Model()
c = m.create_node("C", 0.0, 0.0, 0.0)
print(outcome(lambda: m.create_circular_plane(c, 2.0, 0.2, material=MAT, axis=ClaimsTuple())))

# Vector read again after axis.cross ran
real = s.Vector
class Axis:
    x = y = z = 0.0
    def cross(self, other):
        log.append(("cross", type(other).__name__))
        def counted(*a):
            log.append(("Vector", a))
            return real(*a)
        s.Vector = counted
        return real(0, 0, 0)
try:
    print(outcome(lambda: m.create_circular_plane(c, 2.0, 0.2, material=MAT, axis=Axis())))
finally:
    s.Vector = real
print(log)

# the vertex node: create_node read first, then the name, then the coordinates
log.clear()
class Centre:
    def __getattribute__(self, n):
        if n in ("x", "y", "z", "name"):
            log.append(n)
            return "N" if n == "name" else 1.0
        return object.__getattribute__(self, n)
centre = Centre()
m._nodes.append(centre)
class Model2(type(m)):
    def __getattribute__(self, n):
        if n == "create_node":
            log.append("create_node")
        return super().__getattribute__(n)
m.__class__ = Model2
print(outcome(lambda: m.create_circular_plane(centre, 2.0, 0.2, material=MAT)), log)
m.__class__ = s.Model

# an edge that claims to be a tuple
p = m.create_plane([m.create_node("a", 0, 0, 0), m.create_node("b", 1, 0, 0), m.create_node("d", 1, 1, 0)], 0.2,
                   material=MAT)
edge = ClaimsTuple(); edge.plane = p
print(outcome(lambda: m.create_line_support_on_plane(edge)))
print(outcome(lambda: m.create_hinge_on_plane(edge)))
"""


def test_circular_plane_and_edges_read_as_the_text_reads():
    ours, plain = both(CIRCULAR)
    assert ours == plain
    assert ours.splitlines()[0] == "Plane"


def test_builtin_names_changed_after_a_first_call_are_read_anew():
    code = """
        import builtins, io
        NS = "http://www.struva.example/io"
        XML = f'<p xmlns:s="{NS}"><s:x/><s:table name="T"><s:obj><s:r h="R"><s:h><s:h0 t="c"/></s:h>' \\
              f'<s:row><s:p0 v="1"/></s:row></s:r></s:obj></s:table></p>'.encode()
        seen = []
        text = str
        s.cast = lambda t, v: (seen.append(t if type(t) is text else t.__name__), v)[1]
        s.OutputFileParser.get_result(io.BytesIO(XML), "T")
        real_str, real_isinstance = builtins.str, builtins.isinstance
        builtins.str = "BUILTIN STR"
        try:
            s.OutputFileParser.get_result(io.BytesIO(XML), "T")
        finally:
            builtins.str = real_str
        s.OutputFileParser.get_result(io.BytesIO(XML), "T")
        print(seen)
        job = s.StruvaAnalysis(io.BytesIO(b"<a/>"), io.BytesIO(b"d"), io.BytesIO(b"e"))
        job._write_file_content_to_file = lambda w, stream, base64_encoding: None
        job._write_job_content(io.StringIO())
        asked = []
        builtins.isinstance = lambda o, c: (asked.append(c.__name__), real_isinstance(o, c))[1]
        try:
            job._write_job_content(io.StringIO())
        finally:
            builtins.isinstance = real_isinstance
        print(asked)
        """
    ours, plain = both(code)
    assert ours == plain
    assert ours.splitlines()[0] == "['str', 'str', 'BUILTIN STR', 'BUILTIN STR', 'str', 'str']"
