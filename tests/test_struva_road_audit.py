"""Exact texts and call shapes along the struva road: the job content as one line,
the option meanings of the analysis constructor, how the template request calls
the platform, and how the output reader reaches its steps."""

import base64
import gzip
import io
import re

import pytest

from kelmora import _local
from kelmora.core import File
from kelmora.errors import InternalError, StruvaParsingError
from kelmora.external.struva import struva
from kelmora.external.struva.struva import CalcSetting, Model, OutputFileParser, ResultType, StruvaAnalysis

NS = _local.STRUVA_XML_NS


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


# ----- the job content ---------------------------------------------------------------------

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


def test_definition_name_look_up_puts_an_opened_stream_back():
    with File.from_data(input_xml('<s:def uri="a.def"/><s:def uri="b.def"/>')).open_binary() as stream:
        stream.seek(7)
        assert StruvaAnalysis.get_xml_def_name(stream) == "b.def"
        assert stream.tell() == 7 and not stream.closed


# ----- the template request -------------------------------------------------------------------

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


def packed(data):
    return base64.b64encode(gzip.compress(data)).decode()


@pytest.fixture
def platform(monkeypatch):
    posts = []
    members = {"input_file": packed(b"<in/>"), "def_file": packed(b"def")}

    def post(*args, **kw):
        posts.append((args, kw))
        return members

    Reply.calls = []
    monkeypatch.setattr(struva, "_post_on_addon_endpoint", post)
    monkeypatch.setattr(struva, "_StreamedDict", Reply)
    return posts, members


@pytest.mark.parametrize("as_file, asked", [
    (False, [("item", ("input_file",), {}), ("item", ("def_file",), {})]),
    (True, [("get_value_as_file", ("input_file",), {"decompress": True}),
            ("get_value_as_file", ("def_file",), {"decompress": True})]),
])
def test_template_request_calls(platform, as_file, asked):
    posts, members = platform
    xml, definition = Model().generate_xml_input(as_file)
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
        Model().generate_xml_input(True)


def test_template_failure_is_chained_to_the_service_error(monkeypatch):
    raised = InternalError("down")

    def post(path, data, timeout):
        raise raised

    monkeypatch.setattr(struva, "_post_on_addon_endpoint", post)
    with pytest.raises(Exception) as caught:
        Model().generate_xml_input()
    assert caught.value.__cause__ is raised and caught.value.__context__ is raised
    assert str(caught.value) == "Input file could not be generated, please check your model"


# ----- the output reader ------------------------------------------------------------------------

def document(body):
    return io.BytesIO(f'<s:doc xmlns:s="{NS}"><s:x/>{body}</s:doc>'.encode())


TABLE = ('<s:table name="T"><s:obj><s:r h="a"><s:h><s:h0 t="c"/></s:h><s:row><s:p0 v="1"/></s:row></s:r>'
         '<s:r h="b"><s:h><s:h0 t="c"/></s:h></s:r></s:obj></s:table>')


@pytest.mark.parametrize("kw, passed", [({}, None), ({"parent": "P"}, "P"), ({"parent": ""}, "")])
def test_table_search_gets_three_positional_arguments(kw, passed):
    calls = []

    class Recording(OutputFileParser):
        @classmethod
        def _get_table_element(cls, *args, **kwargs):
            calls.append((args[1:], kwargs))
            return super()._get_table_element(args[0], "T")

    stream = document(TABLE)
    assert Recording.get_result(stream, "T", **kw) == {"a": {"c": ["1"]}, "b": {"c": []}}
    assert calls == [(("T", passed), {})]


@pytest.mark.parametrize("none_at, outcome", [
    ("b", StruvaParsingError("No results were found in XML table 'T'.")),
    ("a", {"a": None, "b": {"c": []}}),
])
def test_only_the_last_result_mapping_decides_about_no_results(none_at, outcome):
    class Partial(OutputFileParser):
        @classmethod
        def _result_element_to_dict(cls, element):
            if element.get("h") == none_at:
                return None
            return super()._result_element_to_dict(element)

    stream = document(TABLE)
    stream.seek(4)
    if isinstance(outcome, Exception):
        with pytest.raises(StruvaParsingError) as caught:
            Partial.get_result(stream, "T")
        assert caught.value.args == outcome.args and stream.tell() != 4
    else:
        assert Partial.get_result(stream, "T") == outcome and stream.tell() == 4


@pytest.mark.parametrize("body, name, error", [
    (TABLE, "U", StruvaParsingError),
    ('<s:table name="T"/>', "T", StruvaParsingError),
    ('<s:table name="T"><s:obj><s:r/></s:obj></s:table>', "T", StruvaParsingError),
    ('<s:table name="T"><s:obj><s:r><s:h><s:h0 t="c"/></s:h><s:row><s:h0/></s:row></s:r></s:obj></s:table>', "T",
     KeyError),
])
def test_a_failed_read_leaves_the_stream_where_reading_stopped(body, name, error):
    stream = document(body)
    stream.seek(4)
    with pytest.raises(error):
        OutputFileParser.get_result(stream, name)
    assert stream.tell() != 4 and not stream.closed


# ----- reference counts -------------------------------------------------------------------------

def _leak_job_lines():
    for kw in ({}, {"result_type": ResultType.ENGINEERING_REPORT, "output_document": "R"}):
        job_text(StruvaAnalysis(File.from_data(input_xml()), io.BytesIO(b"D"), File.from_data(b"E"), **kw))


def _leak_reader_overrides():
    class Partial(OutputFileParser):
        @classmethod
        def _result_element_to_dict(cls, element):
            return None

    try:
        Partial.get_result(document(TABLE), "T")
    except StruvaParsingError:
        pass


LEAK_CASES = [_leak_job_lines, _leak_reader_overrides]
