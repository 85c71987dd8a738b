"""Pelvor analysis job: job content, options, results and files; the whole road on the local worker."""
import base64
import io
import json
import pathlib
import re
import subprocess
import sys

import types

import pytest

from kelmora.core import File
from kelmora.errors import ExecutionError
from kelmora.external.external_program import ExternalProgram, _JobContent

LINEAR = ("LinearAnalysis", {"UserInteraction": 1})


@pytest.fixture
def model(pv):
    return pv.Model()


def small_model(pv, model):
    """The model of the Model documentation: one beam on a support, its self weight, a displacement request."""
    material = model.materials.add_from_catalog("C12/15", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.01, 0.01)
    n1, n2 = model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    beam = model.lines.create(n1, n2).define_as_beam(material, section)
    model.node_supports.create_relative_to_member(n1, **{f"stiffness_{a}": 1e10 for a in
                                                          ("x", "y", "z", "xx", "yy", "zz")})
    case = model.load_cases.create()
    model.loads.create_beam_self_weight(case, beam)
    model.results.nodal_displacements([n2])
    return case, beam, n2


class Recorder:
    """Stands in for _JobContent: keeps the keywords it was called with."""

    def __init__(self, **members):
        self.members = members


def test_class(pv):
    assert pv.PelvorAnalysis.__bases__ == (ExternalProgram,)
    assert type(pv.PelvorAnalysis) is type(ExternalProgram)
    assert [k for k in vars(pv.PelvorAnalysis) if k != "_abc_impl" and (not k.startswith("__") or k == "__init__")] == [
        "__init__", "_generate_job_content", "get_results", "get_model_file", "get_result_file"]
    init = pv.PelvorAnalysis.__init__
    assert init.__defaults__ is None
    assert init.__kwdefaults__ == {"return_results": True, "return_model": False, "report_template": None}
    assert init.__annotations__ == {"model": "'Model'", "return_results": "bool", "return_model": "bool",
                                    "report_template": "Union[BytesIO, File]"}
    assert pv.PelvorAnalysis._generate_job_content.__annotations__ == {"return": "_JobContent"}
    assert pv.PelvorAnalysis.get_results.__annotations__ == {"return": "dict"}
    for getter in (pv.PelvorAnalysis.get_model_file, pv.PelvorAnalysis.get_result_file):
        assert getter.__kwdefaults__ == {"as_file": False} and getter.__defaults__ is None
        assert getter.__annotations__ == {"as_file": "bool", "return": "Optional[Union[BytesIO, File]]"}
        assert getter.__doc__
    assert pv.PelvorAnalysis.__doc__ and pv.PelvorAnalysis._generate_job_content.__doc__ is None


def test_constructor_stores_the_options(pv, model):
    template = io.BytesIO(b"x")
    job = pv.PelvorAnalysis(model, return_results=0, return_model="yes", report_template=template)
    assert job._model is model and job._return_results == 0 and job._return_model == "yes"
    assert job._report_template is template
    with pytest.raises(TypeError):
        pv.PelvorAnalysis(model, False)


@pytest.mark.parametrize("options, command", [
    ({}, "Run"),
    ({"return_model": True}, "RunReturnModel"),
    ({"return_results": False, "return_model": True}, "CreateModel"),
    ({"return_results": 1, "return_model": []}, "Run"),
])
def test_job_content(pv, model, options, command):
    small_model(pv, model)
    model.load_combinations.create(pv.LoadCombination.Type.ULS, {model.load_cases[0]: 1.35})
    model.load_combinations.create(pv.LoadCombination.Type.ULS, {})
    model.load_cases.create()
    model.load_cases.create()
    content = pv.PelvorAnalysis(model, **options)._generate_job_content()
    assert type(content) is _JobContent
    assert list(content.keys()) == ["Model", "Results", "command"] and content.command == command
    assert list(content.Results) == ["LoadCombinations", "LoadCases", "Forces", "Displacements", "Sections"]
    assert content.Results["LoadCombinations"] == [1, 2] and content.Results["LoadCases"] == [1, 2, 3]
    assert content.Results["Displacements"] == {"Functions": [("NodalDisplacementByLoadCaseId", {"NodeId": 2})],
                                                "Properties": []}
    assert content.Model["Calculation"]["Functions"] == [LINEAR]
    assert content.Model["Nodes"]["Functions"] is model.nodes._instructions._functions


def test_job_content_handed_over_unchanged(pv, model, monkeypatch):
    monkeypatch.setattr(pv, "_JobContent", Recorder)
    content = pv.PelvorAnalysis(model)._generate_job_content()
    assert type(content) is Recorder and list(content.members) == ["Model", "Results", "command"]
    assert content.members["Results"] == {"LoadCombinations": [], "LoadCases": [],
                                          "Forces": {"Functions": [], "Properties": []},
                                          "Displacements": {"Functions": [], "Properties": []},
                                          "Sections": {"Functions": [], "Properties": []}}
    assert content.members["Results"]["Sections"]["Functions"] is model.sections._instructions._functions


def test_each_job_adds_one_linear_analysis(pv, model):
    job = pv.PelvorAnalysis(model)
    job._generate_job_content()
    content = job._generate_job_content()
    assert content.Model["Calculation"]["Functions"] == [LINEAR, LINEAR]


def test_both_options_false(pv, model):
    job = pv.PelvorAnalysis(model, return_results=False)
    with pytest.raises(ValueError) as caught:
        job._generate_job_content()
    assert str(caught.value) == "At least one of 'return_results' or 'return_model' should be True."
    with pytest.raises(ValueError, match="should be True"):
        job.execute(10)
    assert model._calculations._serialize()["Functions"] == []


class Flag:
    """An option whose truth is counted."""

    def __init__(self, value, counts, key):
        self.value, self.counts, self.key = value, counts, key

    def __bool__(self):
        self.counts[self.key] += 1
        return self.value


@pytest.mark.parametrize("results, model_file, command, counts", [
    (True, True, "RunReturnModel", (1, 1)),
    (True, False, "Run", (2, 2)),
    (False, True, "CreateModel", (3, 1)),
    (False, False, None, (3, 1)),
])
def test_command_tests_the_options_as_and_does(pv, monkeypatch, results, model_file, command, counts):
    monkeypatch.setattr(pv, "_JobContent", Recorder)
    seen = {"results": 0, "model": 0}
    analysis = pv.PelvorAnalysis(pv.Model(), return_results=Flag(results, seen, "results"),
                                 return_model=Flag(model_file, seen, "model"))
    if command is None:
        with pytest.raises(ValueError) as refused:
            analysis._generate_job_content()
        assert refused.value.args == ("At least one of 'return_results' or 'return_model' should be True.",)
    else:
        assert analysis._generate_job_content().members["command"] == command
    assert (seen["results"], seen["model"]) == counts


@pytest.mark.parametrize("template, called", [(None, "first"), (io.BytesIO(b"t"), "second")])
def test_job_content_class_looked_up_as_the_call_reads(pv, monkeypatch, template, called):
    # Without a template the call's own argument makes the model record, so the class
    # is looked up before; with one, the record is made first and the call comes after.
    monkeypatch.setattr(pv, "_JobContent", lambda **members: "first")
    model = pv.Model()
    serialize = model._serialize

    def serialize_and_replace():
        monkeypatch.setattr(pv, "_JobContent", lambda **members: "second")
        return serialize()

    model._serialize = serialize_and_replace
    assert pv.PelvorAnalysis(model, report_template=template)._generate_job_content() == called


@pytest.mark.parametrize("template, data", [
    (io.BytesIO(b"report \x00 template"), b"report \x00 template"),
    (File.from_data(b"\xffpdf"), b"\xffpdf"),
    (io.BytesIO(), b""),
])
def test_report_template(pv, model, template, data):
    if isinstance(template, io.BytesIO):
        template.seek(3 if data else 0)
    content = pv.PelvorAnalysis(model, report_template=template)._generate_job_content()
    assert list(content.keys()) == ["Model", "Results", "command", "report_template"]
    assert content.report_template == base64.b64encode(data).decode()
    if isinstance(template, io.BytesIO):
        assert not template.closed and template.tell() == (3 if data else 0)


def opened_file():
    stream = File.from_data(b"template").open_binary()
    stream.seek(2)
    return stream


@pytest.mark.parametrize("make", [lambda: b"bytes", opened_file], ids=["bytes", "caller-stream"])
def test_report_template_that_cannot_be_read(pv, model, make):
    template = make()
    with pytest.raises(AttributeError):
        pv.PelvorAnalysis(model, report_template=template)._generate_job_content()
    assert model._calculations._serialize()["Functions"] == []
    if not isinstance(template, bytes):
        assert not template.closed and template.tell() == 2


def test_results_before_the_run(pv, model):
    job = pv.PelvorAnalysis(model)
    with pytest.raises(ExecutionError):
        job.get_results()
    with pytest.raises(ValueError) as caught:
        job.get_model_file()
    assert str(caught.value) == "The model is not available when return_model = False"
    with pytest.raises(ValueError) as caught:
        pv.PelvorAnalysis(model, return_results=False, return_model=True).get_result_file(as_file=True)
    assert str(caught.value) == "The result file is not available when return_results = False"


def test_worker_failure_is_reported_by_the_platform(pv, model):
    other = pv.Model()
    model.load_cases.create()
    model.results.nodal_displacements([other.nodes.create(0, 0, 0)])
    job = pv.PelvorAnalysis(model)
    assert "_handle_execution_error" not in vars(pv.PelvorAnalysis)
    with pytest.raises(ExecutionError, match="^PELVOR analysis error: .* names no node of the model"):
        job.execute(10)
    with pytest.raises(ExecutionError):
        job.get_result_file()


class FakeResults:
    """A finished run whose result mapping is given."""

    def __init__(self, pv, mapping, **options):
        self.job = pv.PelvorAnalysis(pv.Model(), **options)
        self.job._get_result_content = lambda: json.loads(json.dumps(mapping))


def test_getters_with_absent_files(pv):
    job = FakeResults(pv, {"Forces": {}, "ModelFile": None, "ResultFile": ""}, return_model=True).job
    assert job.get_results() == {"Forces": {}}
    assert job.get_model_file() is None and job.get_model_file(as_file=True) is None
    assert job.get_result_file(as_file=True) is None
    with pytest.raises(KeyError):
        FakeResults(pv, {}, return_model=True).job.get_model_file()
    with pytest.raises(TypeError):
        job.get_model_file(True)


def test_getters(pv):
    body = base64.b64encode(b"model bytes").decode()
    job = FakeResults(pv, {"A": 1, "ModelFile": body, "B": [2], "ResultFile": body}, return_model=True).job
    results = job.get_results()
    assert results == {"A": 1, "B": [2]} and list(results) == ["A", "B"] and job.get_results() is not results
    stream = job.get_model_file()
    assert isinstance(stream, io.BytesIO) and stream.getvalue() == b"model bytes"
    file = job.get_result_file(as_file=True)
    assert isinstance(file, File) and file.getvalue_binary() == b"model bytes"


def test_file_class_looked_up_before_the_body_is_read(pv, monkeypatch):
    read = []

    class Body:
        def getvalue(self):
            read.append(1)
            return b"data"

    job = pv.PelvorAnalysis(pv.Model(), return_model=True)
    job._get_result_content = lambda: {"ModelFile": "entry"}
    monkeypatch.setattr(pv, "_get_file_body", lambda entry: Body())
    monkeypatch.setattr(pv, "File", object())
    with pytest.raises(AttributeError, match="from_data"):
        job.get_model_file(as_file=True)
    assert read == []
    monkeypatch.setattr(pv, "File", types.SimpleNamespace(from_data=lambda data: ("file", data)))
    assert job.get_model_file(as_file=True) == ("file", b"data") and read == [1]


class Items:
    """A result mapping as far as get_results reads it."""

    def __init__(self, *pairs):
        self.pairs = pairs

    def items(self):
        return list(self.pairs)


@pytest.mark.parametrize("pairs, expected", [
    ((["A", 1], ("ModelFile", 2), "BC"), {"A": 1, "B": "C"}),
    ((("A", 1, 2),), (ValueError, "too many values to unpack (expected 2, got 3)")),
    ((["A"],), (ValueError, "not enough values to unpack (expected 2, got 1)")),
    ((5,), (TypeError, "cannot unpack non-iterable int object")),
])
def test_results_unpack_each_item_as_a_loop_does(pv, pairs, expected):
    job = pv.PelvorAnalysis(pv.Model())
    job._get_result_content = lambda: Items(*pairs)
    if isinstance(expected, dict):
        assert job.get_results() == expected
    else:
        with pytest.raises(expected[0]) as refused:
            job.get_results()
        assert str(refused.value) == expected[1]


# ----- the whole road ------------------------------------------------------------------

def test_the_road_on_the_local_worker(pv, model):
    case, beam, n2 = small_model(pv, model)
    combination = model.load_combinations.create(pv.LoadCombination.Type.ULS, {case: 1.35})
    section = model.sections.create((0, 0, 0), (1, 0, 0), (0, 0, 1))
    model.results.section_surface_forces([section], [combination])
    model.results.line_forces()
    model.results.nodal_support_forces(by_load_case=False)
    job = pv.PelvorAnalysis(model, return_model=True, report_template=io.BytesIO(b"template"))
    assert job.execute(10) is None
    results = job.get_results()
    assert list(results) == ["Forces", "Displacements", "Sections"]
    assert [entry["Function"] for entry in results["Forces"].values()] == [
        "LineForcesByLoadCaseId", "NodalSupportForceByLoadCombinationId"]
    assert results["Displacements"] == {"1": {
        "Function": "NodalDisplacementByLoadCaseId", "Parameters": {"NodeId": n2.id},
        "Results": [{"LoadCaseId": case.id, **dict.fromkeys(("Ux", "Uy", "Uz", "Fix", "Fiy", "Fiz"), 0.0)}]}}
    assert [entry["Parameters"]["Index"] for entry in results["Sections"].values()] == [section.id]
    model_file = job.get_model_file()
    assert model_file.getvalue().startswith(b"PELVOR MODEL")
    assert job.get_model_file(as_file=True).getvalue_binary() == model_file.getvalue()
    assert job.get_result_file().getvalue().startswith(b"PELVOR RESULTS")
    job.execute(10)
    assert model._calculations._serialize()["Functions"] == [LINEAR, LINEAR]


def test_model_only_run(pv, model):
    small_model(pv, model)
    job = pv.PelvorAnalysis(model, return_results=False, return_model=True)
    job.execute(10)
    assert job.get_model_file().getvalue().startswith(b"PELVOR MODEL")
    with pytest.raises(ValueError):
        job.get_result_file()
    assert all(not value for value in job.get_results().values())


def test_example_job():
    example = pathlib.Path(__file__).parent.parent / "examples" / "pelvor_job.py"
    run = subprocess.run([sys.executable, str(example)], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    *tables, files = run.stdout.splitlines()
    zeros = lambda n: " | ".join(["    0.0"] * n)  # noqa: E731
    assert tables == [
        "Support forces, support 1",
        "  combination |      Rx |      Ry |      Rz |      Mx |      My |      Mz",
        f"          ULS | {zeros(6)}",
        "Support forces, support 2",
        "  combination |      Rx |      Ry |      Rz |      Mx |      My |      Mz",
        f"          ULS | {zeros(6)}",
        "Beam forces, beam 2",
        "    load case |       N |      Vy |      Vz |      Mx |      My |      Mz",
        f"         Dead | {zeros(6)}",
        f"         Live | {zeros(6)}",
        "Displacements, node 2",
        "    load case |      Ux |      Uy |      Uz |     Fix |     Fiy |     Fiz",
        f"         Dead | {zeros(6)}",
        f"         Live | {zeros(6)}",
        "Displacements, node 3",
        "    load case |      Ux |      Uy |      Uz |     Fix |     Fiy |     Fiz",
        f"         Dead | {zeros(6)}",
        f"         Live | {zeros(6)}",
        "Surface forces, section 'mid-span'",
        "  combination |      nx |      ny |     nxy |      mx |      my |     mxy |      vx |      vy",
        f"          ULS | {zeros(8)}",
    ]
    model_size, result_size = re.fullmatch(r"model file: (\d+) bytes, result file: (\d+) bytes", files).groups()
    assert int(model_size) > 1000 and int(result_size) > 100


def _leak_analysis():
    from kelmora.external import pelvor as pv

    model = pv.Model()
    small_model(pv, model)
    job = pv.PelvorAnalysis(model, return_model=True, report_template=io.BytesIO(b"t"))
    job.execute(10)
    job.get_results()
    job.get_model_file()
    job.get_result_file(as_file=True)
    try:
        pv.PelvorAnalysis(model, return_results=False)._generate_job_content()
    except ValueError:
        pass


def _leak_results_of_pairs():
    import kelmora.external.pelvor as pv
    job = pv.PelvorAnalysis(pv.Model())
    for pairs in ((["A", 1], "BC"), (("A", 1, 2),), ([],)):
        job._get_result_content = lambda: Items(*pairs)
        try:
            job.get_results()
        except ValueError:
            pass


LEAK_CASES = [_leak_analysis, _leak_results_of_pairs]
