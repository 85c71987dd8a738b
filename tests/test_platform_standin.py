"""The platform stand-in: files, services, the job machinery and its local workers."""

import base64
import gzip
import io
import json
import subprocess
import sys
import xml.etree.ElementTree as ET
from abc import ABCMeta

import pytest

from kelmora import _local
from kelmora.core import File, _post_on_addon_endpoint
from kelmora.errors import ExecutionError, InternalError, ModelError, StruvaParsingError
from kelmora.external.external_program import (
    ExternalProgram, _get_file_body, _JobContent, _StreamedDict)
from kelmora.geometry import Vector

NS = {"s": _local.STRUVA_XML_NS}
TEMPLATE = "fillstruvatemplate/v10/jobs/"


def b64(data):
    return base64.b64encode(data).decode("ascii")


def b64_gzip(data):
    return b64(gzip.compress(data))


# Jobs in the shape the analysis modules give them.

class StruvaJob(ExternalProgram):
    _multipart_job_content = True
    errors = {"Struva execution error: exit status 4": "cannot open project file"}

    def __init__(self, input_xml, def_file, project, result_type="MODEL", output_document="",
                 def_name=None):
        super().__init__("struva", version=2)
        self.files = (input_xml, def_file, project)
        self.result_type = result_type
        self.output_document = output_document
        self.def_name = def_name

    def _handle_execution_error(self, message):
        if message in self.errors:
            raise ExecutionError(self.errors[message])

    def _write_job_content(self, w):
        streams = [f.open_binary() if isinstance(f, File) else f for f in self.files]
        try:
            self._write_streams(w, *streams)
        finally:
            for stream in streams:
                if not isinstance(stream, io.BytesIO):
                    stream.close()

    def _write_streams(self, w, input_xml, def_file, project):
        name = self.def_name
        if name is None:
            input_xml.seek(0)
            uri = [e.get("uri") for _, e in ET.iterparse(input_xml)
                   if e.tag == f"{{{_local.STRUVA_XML_NS}}}def"]
            name = uri[-1] if uri else ""
        w.write('"files": [')
        for filename, kind, stream, end in (("struva_input.xml", "xml", input_xml, '"}, '),
                                            (name, "def", def_file, '"}, '),
                                            ("struva_model.esa", "esa", project, '"}')):
            w.write(f'{{"filename": "{filename}", "type": "{kind}", "body": "')
            self._write_file_content_to_file(w, stream, base64_encoding=True)
            w.write(end)
        extension = {"MODEL": "esa", "ENGINEERING_REPORT": "pdf"}.get(self.result_type, "xml")
        w.write(f'], "calculation_setting": "LIN", "xml_doc_name": "output", '
                f'"result_type": {json.dumps(self.result_type)}, '
                f'"result_extension": "{extension}", '
                f'"output_document": {json.dumps(self.output_document)}')


class PelvorJob(ExternalProgram):
    def __init__(self, command="Run", calculation=("LinearAnalysis",), template=None, displacements=(),
                 sections=()):
        super().__init__(queue_name="pelvor", version=1)
        self.command, self.calculation, self.template = command, calculation, template
        self.displacements, self.sections = list(displacements), list(sections)

    def _generate_job_content(self):
        def record(*names):
            return {"Functions": [(n, {"Id": i}) for i, n in enumerate(names, 1)], "Properties": []}

        model = {key: record() for key in _local.pelvor.MODEL_KEYS}
        model["Nodes"] = record("Add", "Add")
        model["Lines"] = {"Functions": [("Add", {}), ("DefineAsBeam", {"LineIndex": 1})], "Properties": []}
        model["Calculation"] = record(*self.calculation)
        results = {"LoadCombinations": [1], "LoadCases": [1, 2],
                   "Forces": {"Functions": [("LineForcesByLoadCaseId", {"LineId": 1})], "Properties": []},
                   "Displacements": {"Functions": self.displacements, "Properties": []},
                   "Sections": {"Functions": [("Add", {}), *self.sections], "Properties": []}}
        extra = {"report_template": b64(self.template)} if self.template is not None else {}
        return _JobContent(Model=model, Results=results, command=self.command, **extra)


class DrivloJob(ExternalProgram):
    def __init__(self, data):
        self.data = data
        super().__init__("drivlo", version=1)

    def _handle_execution_error(self, message):
        if message == "DRIVLO analysis error":
            raise ExecutionError("Cannot complete DRIVLO analysis, please check generated input file")

    def _generate_job_content(self):
        return _JobContent(body=b64(self.data))


def model_document(**lists):
    """A model document with the given object lists and default settings."""
    document = {key: lists.get(key, []) for key in _local.template.LIST_KEYS}
    for key, cls in zip(_local.template.SETTINGS_KEYS, ("MeshSetup", "SolverSetup", "ProjectData")):
        document[key] = {cls: {"object_id": 1, "name": ""}}
    return document


def request(document):
    return {"input": b64_gzip(json.dumps(document).encode("utf-8"))}


def input_files(document=None):
    document = document if document is not None else model_document(
        nodes=[{"Node": {"object_id": 1, "name": "N1", "x": 0.0, "y": 0.0, "z": 0.0}},
               {"Node": {"object_id": 2, "name": "N\u00e9", "x": 4.0, "y": 0.0, "z": 1.5}}],
        point_supports=[{"PointSupport": {"object_id": 1, "name": "Sn1", "node": 1}}],
        load_cases=[{"PermanentLoadCase": {"object_id": 1, "name": "LC1"}},
                    {"VariableLoadCase": {"object_id": 2, "name": "LC2"}}])
    reply = _StreamedDict.from_dict(_post_on_addon_endpoint(TEMPLATE, request(document), timeout=60))
    return (io.BytesIO(gzip.decompress(base64.b64decode(reply["input_file"]))),
            io.BytesIO(gzip.decompress(base64.b64decode(reply["def_file"]))))


def table_rows(xml, name, index=0):
    """{title: [values]} of the index-th table called name."""
    table = [t for t in ET.fromstring(xml).iter(f"{{{NS['s']}}}table") if t.get("name") == name][index]
    result = table.find("s:obj", NS)[0]
    titles = [cell.get("t") for cell in result.find("s:h", NS)]
    rows = [[cell.get("v") for cell in row] for row in result.findall("s:row", NS)]
    return {title: [row[i] for row in rows] for i, title in enumerate(titles)}


# Files, records and helpers.

def test_file_round_trip():
    file = File.from_data(b"abc\x00")
    assert file.getvalue_binary() == b"abc\x00"
    stream = file.open_binary()
    assert not isinstance(stream, io.BytesIO)
    stream.seek(2)
    assert (stream.tell(), stream.read()) == (2, b"c\x00")
    stream.close()
    assert stream.closed and file.open_binary().read() == b"abc\x00"
    assert File.from_data("\u00e9").getvalue_binary() == "\u00e9".encode("utf-8")
    with pytest.raises(TypeError):
        File.from_data(3)


def test_streamed_dict_and_file_body():
    reply = _StreamedDict.from_dict({"a": b64_gzip(b"one"), "raw": b64(b"two"), "none": None})
    assert reply["a"] == b64_gzip(b"one")
    assert reply.get_value_as_file("a", decompress=True).getvalue_binary() == b"one"
    assert reply.get_value_as_file("raw", decompress=False).getvalue_binary() == b"two"
    assert reply.get_value_as_file("none") is None and reply.get_value_as_file("missing") is None
    with pytest.raises(KeyError):
        reply["missing"]
    assert _get_file_body(b64(b"x")).getvalue() == b"x"
    assert _get_file_body({"body": b64(b"y")}).getvalue() == b"y"
    assert all(_get_file_body(e) is None for e in (None, "", {}))


def test_job_content_record():
    job = _JobContent(Model={}, command="Run")
    assert (job.Model, job.command, job.to_dict()) == ({}, "Run", {"Model": {}, "command": "Run"})
    assert "report_template" not in job and not hasattr(job, "report_template")
    with pytest.raises(TypeError):
        _JobContent({})


def test_errors_and_vector():
    for cls in (ExecutionError, ModelError, StruvaParsingError, InternalError):
        assert str(cls("text")) == "text" and cls("text").args == ("text",)
    a = Vector(0, 0, 1)
    assert a.cross(Vector(1, 0, 0)) == Vector(0, 1, 0)
    assert Vector(5, 0, 0).cross(Vector(1, 0, 0)) == Vector(0, 0, 0)
    s = Vector(0, 3, 4).normalize() * 2
    assert (s.x, s.y, s.z) == (0.0, 1.2, 1.6) and Vector(1, 2, 3) != Vector(1, 2, 4)


def test_platform_packages_import_no_extension_module():
    code = ("import sys, kelmora.external.struva, kelmora.external.external_program;"
            "print(sorted(m for m in sys.modules if m.startswith('kelmora.external.')))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "['kelmora.external.external_program', 'kelmora.external.struva']"


# Template service.

def test_template_service_round_trip():
    input_xml, def_file = input_files()
    root = ET.fromstring(input_xml.getvalue())
    assert root.find("s:def", NS).get("uri") == "struva_input.def"
    names = [json.loads(o.get("nm")) for o in root.iter(f"{{{NS['s']}}}obj")]
    assert names[:3] == ["N1", "N\u00e9", "Sn1"]
    assert ET.fromstring(def_file.getvalue()).get("uri") == "struva_input.def"


@pytest.mark.parametrize("path, data", [
    ("fillstruvatemplate/v9/jobs/", request(model_document())),
    (TEMPLATE, {"input": "not base64!"}),
    (TEMPLATE, request({"nodes": []})),
    (TEMPLATE, request(model_document(nodes=[{"Node": {"name": "N1"}}]))),
])
def test_template_service_failures(path, data):
    with pytest.raises(InternalError):
        _post_on_addon_endpoint(path, data, timeout=60)


# Jobs on the local workers.

def test_struva_job_model_result():
    job = StruvaJob(*input_files(), File.from_data(b"project"))
    job.execute(10)
    xml = job._get_result("output_xml", as_file=False).getvalue()
    assert table_rows(xml, "Nodes") == {"Name": ["N1", "N\u00e9"], "X": ["0.0", "4.0"],
                                        "Y": ["0.0", "0.0"], "Z": ["0.0", "1.5"]}
    assert table_rows(xml, "Reactions", 1) == {"Name": ["Sn1"], "Load case": ["LC2"],
                                               "Rx": ["0.0"], "Ry": ["0.0"], "Rz": ["0.0"]}
    esa = job._get_result("esa_model", as_file=True)
    assert isinstance(esa, File) and esa.getvalue_binary().endswith(b"project")
    assert job._get_result("engineering_report", as_file=True) is None


def test_struva_job_engineering_report():
    job = StruvaJob(*input_files(), io.BytesIO(b"reports: Summary"),
                    result_type="ENGINEERING_REPORT", output_document="Summary")
    job.execute(10)
    assert job._get_result("engineering_report").getvalue().startswith(b"%PDF")
    assert job._get_result("esa_model") is None


@pytest.mark.parametrize("project, kwargs, text", [
    (b"", {}, "cannot open project file"),  # known to the job's handler
    (b"STRUVA-EXIT 6\n", {}, "Struva execution error: exit status 6"),
    (b"project", {"def_name": "other.def"}, "Struva execution error: exit status 7"),
    (b"project", {"result_type": "ENGINEERING_REPORT", "output_document": "Missing"},
     "Struva execution error: exit status 8"),
])
def test_struva_job_worker_errors(project, kwargs, text):
    job = StruvaJob(*input_files(), io.BytesIO(project), **kwargs)
    with pytest.raises(ExecutionError) as info:
        job.execute(10)
    assert str(info.value) == text
    with pytest.raises(ExecutionError):
        job._get_result_content()


@pytest.mark.parametrize("command, files", [
    ("Run", (False, True)), ("RunReturnModel", (True, True)), ("CreateModel", (True, False))])
def test_pelvor_job(command, files):
    job = PelvorJob(command, template=b"tpl")
    job.execute(10)
    result = job._get_result_content()
    assert list(result) == ["Forces", "Displacements", "Sections", "ModelFile", "ResultFile"]
    assert (bool(result["ModelFile"]), bool(result["ResultFile"])) == files
    if command != "CreateModel":
        row = dict.fromkeys(("N", "Vy", "Vz", "Mx", "My", "Mz"), 0.0)
        assert result["Forces"] == {"1": {"Function": "LineForcesByLoadCaseId", "Parameters": {"LineId": 1},
                                          "Results": [{"LoadCaseId": 1, **row}, {"LoadCaseId": 2, **row}]}}
    else:
        assert result["Forces"] == result["Displacements"] == result["Sections"] == {}
    result["Forces"] = None
    assert job._get_result_content()["Forces"] != None  # noqa: E711 - a new mapping each call
    if files[0]:
        assert _get_file_body(result["ModelFile"]).getvalue().startswith(b"PELVOR MODEL")


def test_pelvor_job_without_analysis_fails():
    with pytest.raises(ExecutionError, match="no analysis requested"):
        PelvorJob(calculation=()).execute(10)


def test_pelvor_requests_answered_per_case():
    job = PelvorJob(displacements=[("NodalDisplacementByLoadCombinationId", {"NodeId": 2})],
                    sections=[("GetSegmentChainSurfaceStressesByLoadCombinationId",
                               {"Index": 1, "ChainIndex": 1, "LoadCombinationId": 1})])
    job.execute(10)
    result = job._get_result_content()
    assert result["Displacements"]["1"]["Results"] == [
        {"LoadCombinationId": 1, **dict.fromkeys(("Ux", "Uy", "Uz", "Fix", "Fiy", "Fiz"), 0.0)}]
    assert list(result["Sections"]) == ["1"]
    assert result["Sections"]["1"]["Results"][0]["LoadCombinationId"] == 1


@pytest.mark.parametrize("displacements, sections, message", [
    ([("NodalDisplacementByLoadCaseId", {"NodeId": 3})], [], "names no node of the model"),
    ([("NodalDisplacementSomehow", {"NodeId": 1})], [], "unknown result request"),
    ([], [("GetSegmentChainSurfaceForcesByLoadCombinationId", {"Index": 2, "LoadCombinationId": 1})],
     "names no section of the model"),
    ([], [("GetSegmentChainSurfaceForcesByLoadCombinationId", {"Index": 1, "LoadCombinationId": 5})],
     "names no load combination"),
])
def test_pelvor_request_for_what_the_model_lacks_fails(displacements, sections, message):
    with pytest.raises(ExecutionError, match=message):
        PelvorJob(displacements=displacements, sections=sections).execute(10)


def test_drivlo_job():
    job = DrivloJob(b"line 1\nline 2\n")
    job.execute(10)
    body = _get_file_body(job._get_result_content()["body"]).getvalue()
    assert body.startswith(b"DRIVLO OUTPUT\ninput bytes: 14\ninput lines: 2\n")


@pytest.mark.parametrize("data, text", [
    (b"", "Cannot complete DRIVLO analysis, please check generated input file"),
    (b"DRIVLO-MESSAGE disk full\nrest", "disk full"),
])
def test_drivlo_job_errors(data, text):
    with pytest.raises(ExecutionError) as info:
        DrivloJob(data).execute(10)
    assert str(info.value) == text


def test_external_program_machinery():
    assert type(ExternalProgram) is ABCMeta
    with pytest.raises(TypeError):
        ExternalProgram("drivlo")  # version is required
    with pytest.raises(InternalError, match="No worker"):
        type("Job", (DrivloJob,), {"__init__": lambda self: ExternalProgram.__init__(
            self, "drivlo", version=2)})().execute(10)
    with pytest.raises(ValueError):
        DrivloJob(b"x").execute(0)

    class Failing(DrivloJob):
        def _generate_job_content(self):
            raise ValueError("own")

    with pytest.raises(ValueError, match="own"):
        Failing(b"x").execute(10)
