"""The struva analysis job: options, construction, worker error map, definition-name
look-up, job content and result getters."""

import base64
import inspect
import io
import sys
import json
import re
import xml.etree.ElementTree as ET
from enum import Enum

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from kelmora import _local
from kelmora.core import File
from kelmora.errors import ExecutionError
from kelmora.external.external_program import ExternalProgram
from kelmora.external.struva import struva
from kelmora.external.struva.struva import CalcSetting, ResultType, StruvaAnalysis

NS = _local.STRUVA_XML_NS
INPUT = f'<s:project xmlns:s="{NS}"><s:def uri="d.def"/><s:x/></s:project>'.encode()
DEF = b"<definition/>"
ESA = b"ESA project"


def b64(data):
    return base64.b64encode(data).decode("ascii")


class Writer:
    """A text stream that records every write call."""

    def __init__(self, fail_at=None):
        self.calls, self.fail_at = [], fail_at

    def write(self, text):
        if len(self.calls) == self.fail_at:
            raise OSError("disk full")
        self.calls.append(text)

    @property
    def text(self):
        return "".join(self.calls)


class Stream(io.BufferedReader):
    """A stream as a platform file opens it, with a close that can fail."""

    def __init__(self, data, close_error=None):
        super().__init__(io.BytesIO(data))
        self.close_error, self.close_calls = close_error, 0

    def close(self):
        self.close_calls += 1
        super().close()
        if self.close_error:
            raise self.close_error


class TrackedFile(File):
    """A platform file that keeps the streams it opened."""

    __slots__ = ("opened", "close_error", "open_error")

    @classmethod
    def make(cls, data, close_error=None, open_error=None):
        f = cls.from_data(data)
        f.opened, f.close_error, f.open_error = [], close_error, open_error
        return f

    def open_binary(self):
        if self.open_error:
            raise self.open_error
        self.opened.append(Stream(self.getvalue_binary(), self.close_error))
        return self.opened[-1]


def job(*files, **kw):
    files = files or (io.BytesIO(INPUT), io.BytesIO(DEF), io.BytesIO(ESA))
    return StruvaAnalysis(*files, **kw)


def content(analysis):
    w = io.StringIO()
    analysis._write_job_content(w)
    return w.getvalue()


# ----- enumerations and declarations ----------------------------------------------------

def test_enumerations():
    assert [(m.name, m.value) for m in CalcSetting] == [(n, n) for n in (
        "NONE", "NOC", "LIN", "NEL", "EIG", "STB", "INF", "MOB", "TDA", "SLN", "PHA", "NPH", "CSS", "NST", "TID")]
    assert [(m.name, m.value) for m in ResultType] == [
        ("NONE", "XML"), ("MODEL", "MODEL"), ("ENGINEERING_REPORT", "ENGINEERING_REPORT")]
    assert CalcSetting.__doc__ == "Enumeration of calculation settings:"
    assert ResultType.__doc__ == "Enumeration of result types:"
    assert CalcSetting.__annotations__ == dict.fromkeys(CalcSetting.__members__, "'CalcSetting'")
    assert ResultType.__annotations__ == dict.fromkeys(ResultType.__members__, "'ResultType'")
    assert CalcSetting.__module__ == ResultType.__module__ == "kelmora.external.struva.struva"
    assert ResultType("XML") is ResultType.NONE and ResultType.MODEL != "MODEL"


def test_class_declaration():
    assert StruvaAnalysis.__bases__ == (ExternalProgram,)
    assert StruvaAnalysis.__module__ == "kelmora.external.struva.struva"
    assert [k for k in vars(StruvaAnalysis) if not k.startswith("__") and k != "_abc_impl"] == [
        "_multipart_job_content", "__init__"][:1] + [
        "_handle_execution_error", "get_xml_def_name", "_write_job_content", "get_xml_output_file",
        "get_updated_esa_model", "get_engineering_report"]
    assert StruvaAnalysis._multipart_job_content is True
    assert "_generate_job_content" not in vars(StruvaAnalysis)
    assert isinstance(vars(StruvaAnalysis)["get_xml_def_name"], staticmethod)
    signatures = {name: str(inspect.signature(getattr(StruvaAnalysis, name))) for name in (
        "__init__", "_handle_execution_error", "get_xml_def_name", "_write_job_content", "get_xml_output_file",
        "get_updated_esa_model", "get_engineering_report")}
    getter = "(self, as_file: 'bool' = False) -> 'Optional[Union[BytesIO, File]]'"
    assert signatures == {
        "__init__": "(self, input_file: 'Union[BytesIO, File]', xml_def_file: 'Union[BytesIO, File]', "
                    "struva_model: 'Union[BytesIO, File]', calculation_setting: 'CalcSetting' = "
                    "<CalcSetting.LIN: 'LIN'>, xml_doc_name: 'str' = 'output', *, result_type: 'ResultType' = "
                    "<ResultType.MODEL: 'MODEL'>, output_document: 'str' = '')",
        "_handle_execution_error": "(self, message: 'str') -> 'None'",
        "get_xml_def_name": "(input_file: 'BinaryIO') -> 'str'",
        "_write_job_content": "(self, w: 'TextIO') -> 'None'",
        "get_xml_output_file": getter, "get_updated_esa_model": getter, "get_engineering_report": getter,
    }
    init = StruvaAnalysis.__init__
    assert init.__defaults__[0] is CalcSetting.LIN and init.__defaults__[1] == "output"
    assert init.__kwdefaults__ == {"result_type": ResultType.MODEL, "output_document": ""}
    assert "return" not in init.__annotations__
    assert StruvaAnalysis.get_xml_output_file.__defaults__ == (False,)
    for name in ("_handle_execution_error", "get_xml_def_name", "_write_job_content"):
        assert getattr(StruvaAnalysis, name).__doc__ is None
    assert "ValueError" in init.__doc__ and "execute" in StruvaAnalysis.get_xml_output_file.__doc__


# ----- construction ----------------------------------------------------------------------

def test_construction_defaults_and_order():
    files = (io.BytesIO(INPUT), File.from_data(DEF), io.BytesIO(ESA))
    analysis = StruvaAnalysis(*files)
    ours = [k for k in vars(analysis) if not k.startswith("_ExternalProgram")]
    assert ours == ["input_file", "xml_def_file", "struva_model", "calculation_setting", "xml_doc_name",
                    "_result_type", "_output_document"]
    assert (analysis.input_file, analysis.xml_def_file, analysis.struva_model) == files
    assert (analysis.calculation_setting, analysis.xml_doc_name, analysis._result_type,
            analysis._output_document) == (CalcSetting.LIN, "output", ResultType.MODEL, "")


def test_base_constructor_runs_first(monkeypatch):
    calls = []
    original = ExternalProgram.__init__

    def spy(self, *args, **kw):
        calls.append((args, kw))
        original(self, *args, **kw)

    monkeypatch.setattr(ExternalProgram, "__init__", spy)
    job()
    with pytest.raises(ValueError):
        job(result_type=ResultType.ENGINEERING_REPORT)
    assert calls == [(("struva",), {"version": 2})] * 2


@pytest.mark.parametrize("kw", [{}, {"output_document": ""}, {"output_document": None}])
def test_engineering_report_needs_an_output_document(kw):
    with pytest.raises(ValueError) as caught:
        job(result_type=ResultType.ENGINEERING_REPORT, **kw)
    assert caught.value.args == (
        "Engineering Report is selected as result type, but no output document is specified.",)


def test_construction_checks_nothing_else():
    analysis = StruvaAnalysis("a", 1, None, "LIN", 5, result_type="ENGINEERING_REPORT")
    assert analysis._result_type == "ENGINEERING_REPORT" and analysis.input_file == "a"


@pytest.mark.parametrize("member, meaning", [
    ("NONE", "without any recalculations"), ("NOC", "no calculation"),
    ("LIN", "linear calculation (deletes all calculated results that exist)"), ("NEL", "nonlinear calculation"),
    ("EIG", "eigenfrequencies calculation"), ("STB", "stability calculation"),
    ("INF", "influence lines calculation"), ("MOB", "mobile loads calculation"), ("TDA", "TDA calculation"),
    ("SLN", "soil-interaction calculation"), ("PHA", "phases calculation"), ("NPH", "nonlinear phases"),
    ("CSS", "recalculation of cross-sections"), ("NST", "nonlinear stability"),
    ("TID", "test of input data, solver link only"),
    ("NONE", "nothing besides the output XML"),
    ("MODEL", "the updated project file (extension esa) after the calculation"),
    ("ENGINEERING_REPORT", "the engineering report named by output_document"),
])
def test_constructor_documents_each_option(member, meaning):
    assert f"- {member} - {meaning}\n" in StruvaAnalysis.__init__.__doc__


@pytest.mark.parametrize("args, kw, message", [
    ((), {}, "StruvaAnalysis.__init__() missing 3 required positional arguments: 'input_file', 'xml_def_file', "
             "and 'struva_model'"),
    ((1, 2, 3, 4, 5, 6), {}, "StruvaAnalysis.__init__() takes from 4 to 6 positional arguments but 7 were given"),
    ((1, 2, 3), {"result": 1}, "StruvaAnalysis.__init__() got an unexpected keyword argument 'result'"),
    ((1, 2, 3), {"input_file": 1}, "StruvaAnalysis.__init__() got multiple values for argument 'input_file'"),
])
def test_argument_errors(args, kw, message):
    with pytest.raises(TypeError) as caught:
        StruvaAnalysis(*args, **kw)
    assert str(caught.value) == message


# ----- worker error map -------------------------------------------------------------------

KNOWN = {
    1: "Error running STRUVA analysis, unable to initialize MFC",
    2: "Error running STRUVA analysis",
    3: "Error running STRUVA analysis",
    4: "Error running STRUVA analysis, cannot open project file",
    5: "Error running STRUVA analysis, cannot perform calculation with current settings and input",
    7: "Error running STRUVA analysis, cannot update the project file with the given input XML file",
    8: "Error running STRUVA analysis, cannot generate exports",
    9: "Error running STRUVA analysis, cannot create output XML file",
}


@pytest.mark.parametrize("status, text", KNOWN.items())
def test_known_worker_messages(status, text):
    with pytest.raises(ExecutionError) as caught:
        job()._handle_execution_error(f"Struva execution error: exit status {status}")
    assert type(caught.value) is ExecutionError and caught.value.args == (text,)


@pytest.mark.parametrize("message", [
    "Struva execution error: exit status 6", "struva execution error: exit status 1",
    "Struva execution error: exit status 1 ", "", None, 7])
def test_other_worker_messages_return_none(message):
    assert job()._handle_execution_error(message) is None


def test_error_class_is_looked_up_in_the_module(monkeypatch):
    class Other(Exception):
        pass
    monkeypatch.setattr(struva, "ExecutionError", Other)
    with pytest.raises(Other, match="^Error running STRUVA analysis$"):
        job()._handle_execution_error("Struva execution error: exit status 2")


# ----- definition-name look-up -----------------------------------------------------------

def xml(body):
    return f'<s:project xmlns:s="{NS}" xmlns:o="urn:other">{body}</s:project>'.encode()


@pytest.mark.parametrize("body, name", [
    ('<s:def uri="a.def"/>', "a.def"),
    ('<s:def uri="a.def"/><s:x><s:def uri="b.def"/></s:x>', "b.def"),
    ('<s:def uri="a.def"/><s:def/>', ""),
    ('<o:def uri="a.def"/><def uri="b.def"/>', ""),
    # The element that ends last decides: an outer def ends after an inner one.
    ('<s:def uri="outer"><s:def uri="inner"/></s:def>', "outer"),
    ("", ""),
])
def test_definition_name(body, name):
    stream = io.BytesIO(xml(body))
    stream.seek(5)
    assert StruvaAnalysis.get_xml_def_name(stream) == name
    assert stream.tell() == 5


def test_definition_name_parse_error_leaves_the_position():
    stream = io.BytesIO(b"<a><b></a>")
    stream.seek(2)
    with pytest.raises(ET.ParseError):
        StruvaAnalysis.get_xml_def_name(stream)
    assert stream.tell() != 2


def test_definition_name_look_up_puts_an_opened_stream_back():
    with File.from_data(input_xml('<s:def uri="a.def"/><s:def uri="b.def"/>')).open_binary() as stream:
        stream.seek(7)
        assert StruvaAnalysis.get_xml_def_name(stream) == "b.def"
        assert stream.tell() == 7 and not stream.closed


# ----- job content ----------------------------------------------------------------------------

def expected_calls(name="d.def", setting="LIN", doc="output", result="MODEL", ext="esa", report='""',
                   files=(INPUT, DEF, ESA)):
    return [
        '"files": [', '{"filename": "struva_input.xml", "type": "xml", "body": "', b64(files[0]), '"}, ',
        '{"filename": "' + name + '", "type": "def", "body": "', b64(files[1]), '"}, ',
        '{"filename": "struva_model.esa", "type": "esa", "body": "', b64(files[2]), '"}', "], ",
        f'"calculation_setting": "{setting}", ', f'"xml_doc_name": {json.dumps(doc)}, ',
        f'"result_type": "{result}", ', f'"result_extension": "{ext}", ', f'"output_document": {report}',
    ]


def test_job_content_with_defaults():
    w = Writer()
    job()._write_job_content(w)
    assert w.calls == expected_calls()
    assert json.loads("{" + w.text + "}")["files"][1]["filename"] == "d.def"


@pytest.mark.parametrize("kw, changes", [
    ({"result_type": ResultType.NONE}, {"result": "XML", "ext": "xml"}),
    ({"result_type": ResultType.ENGINEERING_REPORT, "output_document": "Rapport été"},
     {"result": "ENGINEERING_REPORT", "ext": "pdf", "report": '"Rapport \\u00e9t\\u00e9"'}),
    ({"calculation_setting": CalcSetting.EIG, "xml_doc_name": 'a "b"'}, {"setting": "EIG", "doc": 'a "b"'}),
])
def test_job_content_options(kw, changes):
    w = Writer()
    job(**kw)._write_job_content(w)
    assert w.calls == expected_calls(**changes)


def input_xml(defs='<s:def uri="d.def"/>'):
    return f'<s:project xmlns:s="{NS}">{defs}<s:x/></s:project>'.encode()


def job_text(analysis):
    w = io.StringIO()
    analysis._write_job_content(w)
    return w.getvalue()


def without_bodies(text):
    return re.sub(r'"body": "[A-Za-z0-9+/=]*"', '"body": ""', text)


FILES = ('"files": [{"filename": "struva_input.xml", "type": "xml", "body": ""}, '
         '{"filename": "%s", "type": "def", "body": ""}, '
         '{"filename": "struva_model.esa", "type": "esa", "body": ""}], ')


@pytest.mark.parametrize("defs, args, kw, options", [
    ('<s:def uri="d.def"/>', (), {},
     '"calculation_setting": "LIN", "xml_doc_name": "output", "result_type": "MODEL", '
     '"result_extension": "esa", "output_document": ""'),
    ('<s:def uri="d.def"/>', (CalcSetting.NONE, "exp"), {"result_type": ResultType.NONE},
     '"calculation_setting": "NONE", "xml_doc_name": "exp", "result_type": "XML", '
     '"result_extension": "xml", "output_document": ""'),
    ('<s:def uri="d.def"/>', (CalcSetting.TID,), {"result_type": ResultType.ENGINEERING_REPORT,
                                                  "output_document": "Report 1"},
     '"calculation_setting": "TID", "xml_doc_name": "output", "result_type": "ENGINEERING_REPORT", '
     '"result_extension": "pdf", "output_document": "Report 1"'),
    ("", (), {},
     '"calculation_setting": "LIN", "xml_doc_name": "output", "result_type": "MODEL", '
     '"result_extension": "esa", "output_document": ""'),
])
@pytest.mark.parametrize("as_files", [False, True])
def test_job_content_as_one_line(defs, args, kw, options, as_files):
    data = (input_xml(defs), b"DEF", b"ESA")
    files = [File.from_data(d) if as_files else io.BytesIO(d) for d in data]
    text = job_text(StruvaAnalysis(*files, *args, **kw))
    name = "d.def" if defs else ""
    assert without_bodies(text) == FILES % name + options
    assert "\n" not in text


@pytest.mark.parametrize("name, written", [
    ('a"b.def', 'a\\"b.def'),
    ("a\\b.def", "a\\\\b.def"),
    ("a\nb\t\x01.def", "a\\nb\\t\\u0001.def"),
    ('x", "type": "xml', 'x\\", \\"type\\": \\"xml'),
    ("été.def", "été.def"),
])
def test_definition_name_is_escaped_as_json(name, written):
    root = ET.Element(f"{{{NS}}}project")
    ET.SubElement(root, f"{{{NS}}}def", uri=name.replace("\x01", ""))
    data = ET.tostring(root)
    if "\x01" in name:  # not representable in XML 1.0: give the name through the look-up itself
        class Named(StruvaAnalysis):
            @staticmethod
            def get_xml_def_name(input_file):
                return name
        analysis = Named(io.BytesIO(data), io.BytesIO(DEF), io.BytesIO(ESA))
    else:
        analysis = job(io.BytesIO(data), io.BytesIO(DEF), io.BytesIO(ESA))
    w = Writer()
    analysis._write_job_content(w)
    assert w.calls[4] == '{"filename": "' + written + '", "type": "def", "body": "'
    decoded = json.loads("{" + w.text + "}")
    assert [f["filename"] for f in decoded["files"]] == ["struva_input.xml", name, "struva_model.esa"]


class Named(StruvaAnalysis):
    """A job whose definition file travels under a name of the test's choice."""

    name = ""

    def get_xml_def_name(self, input_file):
        return self.name


@settings(max_examples=200, deadline=None)
@given(st.text())
def test_any_definition_name_comes_back_from_the_json(name):
    analysis = Named(io.BytesIO(INPUT), io.BytesIO(DEF), io.BytesIO(ESA))
    analysis.name = name
    text = content(analysis)
    decoded = json.loads("{" + text + "}")
    assert list(decoded) == ["files", "calculation_setting", "xml_doc_name", "result_type", "result_extension",
                             "output_document"]
    assert decoded["files"][1] == {"filename": name, "type": "def", "body": b64(DEF)}


def test_a_definition_name_that_is_no_text_is_refused():
    analysis = Named(io.BytesIO(INPUT), io.BytesIO(DEF), io.BytesIO(ESA))
    analysis.name = 5
    w = Writer()
    with pytest.raises(TypeError):
        analysis._write_job_content(w)
    assert w.calls == expected_calls()[:4]


def test_files_are_opened_anew_and_closed_each_time():
    files = [TrackedFile.make(data) for data in (INPUT, DEF, ESA)]
    analysis = StruvaAnalysis(*files)
    first, second = content(analysis), content(analysis)
    assert first == second == "".join(expected_calls())
    for f in files:
        assert len(f.opened) == 2 and all(s.closed and s.close_calls == 1 for s in f.opened)


def test_caller_streams_are_read_from_where_they_are_and_never_closed():
    streams = [io.BytesIO(INPUT), io.BytesIO(DEF), io.BytesIO(ESA)]
    streams[0].seek(5)
    content(StruvaAnalysis(*streams))
    assert streams[0].tell() == 5 and not any(s.closed for s in streams)


def test_a_bytesio_from_open_binary_is_not_closed():
    class MemoryFile(File):
        __slots__ = ("stream",)

        def open_binary(self):
            self.stream = io.BytesIO(self.getvalue_binary())
            return self.stream

    f = MemoryFile.from_data(ESA)
    content(job(io.BytesIO(INPUT), io.BytesIO(DEF), f))
    assert not f.stream.closed


@pytest.mark.parametrize("bad", ["text", b"bytes", None, io.StringIO("x")])
@pytest.mark.parametrize("position", [0, 1, 2])
def test_other_inputs_are_refused_and_opened_streams_closed(bad, position):
    files = [TrackedFile.make(data) for data in (INPUT, DEF, ESA)]
    files[position] = bad
    w = Writer()
    with pytest.raises(NotImplementedError) as caught:
        StruvaAnalysis(*files)._write_job_content(w)
    assert caught.value.args == () and w.calls == []
    opened = [s for f in files[:position] for s in f.opened]
    assert len(opened) == position and all(s.closed for s in opened)
    assert all(not f.opened for f in files[position + 1:])


def test_open_failure_closes_the_streams_opened_before():
    files = [TrackedFile.make(INPUT), TrackedFile.make(DEF), TrackedFile.make(ESA, open_error=OSError("gone"))]
    with pytest.raises(OSError, match="gone"):
        content(StruvaAnalysis(*files))
    assert all(f.opened[0].closed for f in files[:2])


@pytest.mark.parametrize("fail_at", [0, 2, 5, 12, 15])
def test_writer_failure_still_closes(fail_at):
    files = [TrackedFile.make(data) for data in (INPUT, DEF, ESA)]
    w = Writer(fail_at)
    with pytest.raises(OSError, match="disk full"):
        StruvaAnalysis(*files)._write_job_content(w)
    assert len(w.calls) == fail_at
    assert all(f.opened[0].closed for f in files)


def test_platform_writer_failure_still_closes():
    class Failing(StruvaAnalysis):
        def _write_file_content_to_file(self, w, stream, base64_encoding=True):
            raise RuntimeError("writer")

    files = [TrackedFile.make(data) for data in (INPUT, DEF, ESA)]
    with pytest.raises(RuntimeError, match="writer"):
        content(Failing(*files))
    assert all(f.opened[0].closed for f in files)


def test_a_close_failure_propagates_and_the_streams_after_it_stay_open():
    files = [TrackedFile.make(INPUT), TrackedFile.make(DEF, close_error=OSError("first")),
             TrackedFile.make(ESA, close_error=OSError("second"))]
    with pytest.raises(OSError, match="^first$") as caught:
        content(StruvaAnalysis(*files))
    assert [f.opened[0].close_calls for f in files] == [1, 1, 0]
    assert caught.value.__context__ is None
    settle(files[2].opened)


class Interrupting(Writer):
    def write(self, text):
        if len(self.calls) == self.fail_at:
            raise KeyboardInterrupt("stop")
        self.calls.append(text)


def plain_closing(error, streams):
    """The closing steps written in Python: a finally clause after the failing work."""
    try:
        raise error
    finally:
        for s in streams:
            if not isinstance(s, io.BytesIO):
                s.close()


def settle(streams):
    """Closes what a test left open, without its close errors (nor any at finalisation)."""
    for stream in streams:
        io.BufferedReader.close(stream)


def chain(exc):
    """The exception and its contexts, as (type, text) pairs."""
    out = []
    while exc is not None:
        out.append((type(exc), str(exc)))
        exc = exc.__context__
    return out


class ChainedClose(Stream):
    """A close that handles an error of its own before it fails."""

    def close(self):
        self.close_calls += 1
        io.BufferedReader.close(self)
        try:
            raise ValueError("inner")
        except ValueError:
            if self.close_error == "suppressed":
                raise OSError("close") from None
            raise OSError("close")


@pytest.mark.parametrize("writer, error", [(Writer, OSError("disk full")), (Interrupting, KeyboardInterrupt("stop"))])
@pytest.mark.parametrize("failing, closes", [(0, [1, 0, 0]), (1, [1, 1, 0]), (2, [1, 1, 1]), (None, [1, 1, 1])])
def test_an_error_while_closing_after_a_writing_error(writer, error, failing, closes):
    files = [TrackedFile.make(data, close_error=OSError("close") if i == failing else None)
             for i, data in enumerate((INPUT, DEF, ESA))]
    with pytest.raises(BaseException) as caught:
        StruvaAnalysis(*files)._write_job_content(writer(3))
    streams = [Stream(b"", OSError("close") if i == failing else None) for i in range(3)]
    with pytest.raises(BaseException) as twin:
        plain_closing(type(error)(*error.args), streams)
    assert chain(caught.value) == chain(twin.value)
    assert chain(caught.value)[-1] == (type(error), str(error))
    assert [f.opened[0].close_calls for f in files] == closes
    settle(streams + [f.opened[0] for f in files])


@pytest.mark.parametrize("pending", [None, OSError("disk full")])
@pytest.mark.parametrize("suppress", [False, True])
def test_a_close_error_keeps_the_context_it_would_have_in_python(pending, suppress):
    class Chained(TrackedFile):
        __slots__ = ()

        def open_binary(self):
            self.opened.append(ChainedClose(self.getvalue_binary(), "suppressed" if suppress else None))
            return self.opened[-1]

    files = [Chained.make(INPUT), TrackedFile.make(DEF), TrackedFile.make(ESA)]
    with pytest.raises(OSError, match="^close$") as caught:
        StruvaAnalysis(*files)._write_job_content(Writer(3 if pending else None))
    streams = [ChainedClose(b"", "suppressed" if suppress else None)]
    if pending:
        with pytest.raises(OSError) as twin:
            plain_closing(OSError("disk full"), streams)
    else:
        with pytest.raises(OSError) as twin:
            streams[0].close()
    assert chain(caught.value) == chain(twin.value)
    assert caught.value.__suppress_context__ is twin.value.__suppress_context__


def test_a_close_error_inside_an_except_clause_of_the_caller():
    files = [TrackedFile.make(INPUT, close_error=OSError("close")), TrackedFile.make(DEF), TrackedFile.make(ESA)]
    try:
        raise LookupError("handled by the caller")
    except LookupError:
        with pytest.raises(OSError) as caught:
            content(StruvaAnalysis(*files))
        with pytest.raises(OSError, match="^disk full$") as written:
            StruvaAnalysis(*[TrackedFile.make(d) for d in (INPUT, DEF, ESA)])._write_job_content(Writer(2))
    assert chain(caught.value) == [(OSError, "close"), (LookupError, "handled by the caller")]
    assert chain(written.value) == [(OSError, "disk full"), (LookupError, "handled by the caller")]
    assert sys.exception() is None


def test_an_interrupted_writing_still_closes_and_is_raised_again():
    files = [TrackedFile.make(data) for data in (INPUT, DEF, ESA)]
    with pytest.raises(KeyboardInterrupt, match="stop"):
        StruvaAnalysis(*files)._write_job_content(Interrupting(5))
    assert all(f.opened[0].close_calls == 1 for f in files)


def test_a_failing_test_of_the_stream_kind_while_closing(monkeypatch):
    files = [TrackedFile.make(data) for data in (INPUT, DEF, ESA)]
    analysis = StruvaAnalysis(*files)
    w = Writer(4)

    def refuse(self, w, stream, base64_encoding=True):
        monkeypatch.setattr(struva, "BytesIO", 5)
        raise RuntimeError("writer")

    monkeypatch.setattr(StruvaAnalysis, "_write_file_content_to_file", refuse)
    with pytest.raises(TypeError) as caught:
        analysis._write_job_content(w)
    assert caught.value.__context__.args == ("writer",)
    assert not any(f.opened[0].closed for f in files)
    settle(f.opened[0] for f in files)


def test_an_open_failure_closes_what_was_opened_and_keeps_a_close_error():
    files = [TrackedFile.make(INPUT, close_error=OSError("close")), TrackedFile.make(DEF),
             TrackedFile.make(ESA, open_error=OSError("gone"))]
    with pytest.raises(OSError, match="^close$") as caught:
        content(StruvaAnalysis(*files))
    assert chain(caught.value) == [(OSError, "close"), (OSError, "gone")]
    assert [f.opened[0].close_calls for f in files[:2]] == [1, 0]
    settle(files[1].opened)


def test_a_writing_error_is_the_context_of_a_close_error():
    files = [TrackedFile.make(INPUT, close_error=OSError("close")), TrackedFile.make(DEF), TrackedFile.make(ESA)]
    with pytest.raises(OSError, match="^close$") as caught:
        StruvaAnalysis(*files)._write_job_content(Writer(3))
    assert chain(caught.value) == [(OSError, "close"), (OSError, "disk full")]
    assert [f.opened[0].close_calls for f in files] == [1, 0, 0]
    settle(f.opened[0] for f in files[1:])


def test_parse_error_comes_before_the_first_write():
    files = [TrackedFile.make(b"<broken"), TrackedFile.make(DEF), TrackedFile.make(ESA)]
    w = Writer()
    with pytest.raises(ET.ParseError):
        StruvaAnalysis(*files)._write_job_content(w)
    assert w.calls == [] and all(f.opened[0].closed for f in files)


def test_options_without_value_fail_after_the_files():
    w = Writer()
    with pytest.raises(AttributeError):
        job(result_type="ENGINEERING_REPORT")._write_job_content(w)
    assert w.calls == expected_calls(ext="xml")[:11] + ['"calculation_setting": "LIN", ', '"xml_doc_name": "output", ']
    w = Writer()
    with pytest.raises(AttributeError):
        job(io.BytesIO(INPUT), io.BytesIO(DEF), io.BytesIO(ESA), "LIN")._write_job_content(w)
    assert len(w.calls) == 11


def test_json_is_looked_up_in_the_module(monkeypatch):
    class Loud:
        @staticmethod
        def dumps(value):
            return f"<{value}>"
    monkeypatch.setattr(struva, "json", Loud)
    w = Writer()
    job()._write_job_content(w)
    assert w.calls[-1] == '"output_document": <>' and w.calls[11] == '"calculation_setting": <LIN>, '


class Recording(StruvaAnalysis):
    """A job that records how it calls the platform's writer and its own look-up."""

    def _write_file_content_to_file(self, *args, **kw):
        self.calls.append(("body", args, kw))
        return super()._write_file_content_to_file(*args, **kw)

    def get_xml_def_name(self, *args, **kw):
        self.calls.append(("name", args, kw))
        return StruvaAnalysis.get_xml_def_name(*args, **kw)


def test_calls_of_the_writer_and_the_look_up():
    definition = TrackedFile.make(DEF)
    files = (io.BytesIO(INPUT), definition, io.BytesIO(ESA))
    analysis, w = Recording(*files), Writer()
    analysis.calls = []
    analysis._write_job_content(w)
    streams = (files[0], definition.opened[0], files[2])
    assert analysis.calls == [("name", (files[0],), {})] + [
        ("body", (w, stream), {"base64_encoding": True}) for stream in streams]


class PlainFile:
    """Opened like a platform file once the module's `File` names this class."""

    def __init__(self, data):
        self.data = data

    def open_binary(self):
        return Stream(self.data)


class OwnBytes(io.BytesIO):
    pass


@pytest.mark.parametrize("name, kind, former", [("File", PlainFile, File.from_data), ("BytesIO", OwnBytes, io.BytesIO)])
def test_input_kinds_are_looked_up_in_the_module(monkeypatch, name, kind, former):
    monkeypatch.setattr(struva, name, kind)
    assert content(StruvaAnalysis(kind(INPUT), kind(DEF), kind(ESA))) == "".join(expected_calls())
    with pytest.raises(NotImplementedError):
        content(StruvaAnalysis(kind(INPUT), former(DEF), kind(ESA)))


def test_result_type_is_looked_up_in_the_module(monkeypatch):
    class Other(Enum):
        MODEL = "M"
        ENGINEERING_REPORT = "E"

    analysis = job()
    monkeypatch.setattr(struva, "ResultType", Other)
    assert content(analysis).endswith('"result_type": "MODEL", "result_extension": "xml", "output_document": ""')
    with pytest.raises(ValueError):
        job(result_type=Other.ENGINEERING_REPORT)
    assert job(result_type=ResultType.ENGINEERING_REPORT)._output_document == ""


# ----- result getters ------------------------------------------------------------------------------

class Results(StruvaAnalysis):
    def _get_result(self, *args, **kw):
        self.asked = (args, kw)
        return args[0]


@pytest.mark.parametrize("getter, key", [
    ("get_xml_output_file", "output_xml"), ("get_updated_esa_model", "esa_model"),
    ("get_engineering_report", "engineering_report")])
@pytest.mark.parametrize("call, as_file", [((), False), ((True,), True), ((1,), 1)])
def test_result_getters(getter, key, call, as_file):
    analysis = Results(io.BytesIO(INPUT), io.BytesIO(DEF), io.BytesIO(ESA))
    assert getattr(analysis, getter)(*call) == key
    assert analysis.asked == ((key,), {"as_file": as_file})


# ----- reference counts ------------------------------------------------------------------------------

def _leak_job_content():
    files = [TrackedFile.make(data) for data in (INPUT, DEF, ESA)]
    content(StruvaAnalysis(*files, result_type=ResultType.ENGINEERING_REPORT, output_document="R"))


def _leak_refusals():
    for files in (("x", io.BytesIO(DEF), io.BytesIO(ESA)),
                  (TrackedFile.make(INPUT), TrackedFile.make(DEF, close_error=OSError("c")), 5)):
        try:
            content(StruvaAnalysis(*files))
        except (NotImplementedError, OSError):
            pass
    try:
        StruvaAnalysis(*[TrackedFile.make(d) for d in (INPUT, DEF, ESA)])._write_job_content(Writer(4))
    except OSError:
        pass
    try:
        job(result_type=ResultType.ENGINEERING_REPORT)
    except ValueError:
        pass


def _leak_errors_and_names():
    analysis = job()
    for status in (1, 6):
        try:
            analysis._handle_execution_error(f"Struva execution error: exit status {status}")
        except ExecutionError:
            pass
    StruvaAnalysis.get_xml_def_name(io.BytesIO(xml('<s:def uri="a"/><s:def uri="b"/>')))
    analysis = Results(io.BytesIO(INPUT), io.BytesIO(DEF), io.BytesIO(ESA))
    analysis.get_xml_output_file(True)


def _leak_escaped_name():
    analysis = Named(io.BytesIO(INPUT), io.BytesIO(DEF), io.BytesIO(ESA))
    analysis.name = 'a"b\\c\n\x01\u00e9'
    content(analysis)
    analysis.name = 5
    try:
        content(analysis)
    except TypeError:
        pass


def _leak_job_lines():
    for kw in ({}, {"result_type": ResultType.ENGINEERING_REPORT, "output_document": "R"}):
        job_text(StruvaAnalysis(File.from_data(input_xml()), io.BytesIO(b"D"), File.from_data(b"E"), **kw))


LEAK_CASES = [_leak_job_content, _leak_refusals, _leak_errors_and_names, _leak_escaped_name, _leak_job_lines]
