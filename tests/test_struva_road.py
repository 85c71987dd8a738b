"""The struva road end to end: a model becomes the input XML and definition file,
the analysis runs on the platform's local struva worker, and result tables are read
from the output XML."""

import importlib.util
import io
import pathlib
import xml.etree.ElementTree as ET

import pytest

from kelmora import _local
from kelmora.core import File
from kelmora.errors import ExecutionError
from kelmora.external.struva import object as o
from kelmora.external.struva.struva import CalcSetting, Model, OutputFileParser, ResultType, StruvaAnalysis

NS = _local.STRUVA_XML_NS
PROJECT = b"STRUVA PROJECT test.esa\nreports: Summary\n"


def frame():
    model = Model()
    section = model.create_rectangular_cross_section("R", o.Material(1, "C30/37"), 0.3, 0.5)
    a, b = model.create_node("A", 0.0, 0.0, 0.0), model.create_node("B", 5.0, 0.0, 0.0)
    beam = model.create_beam(a, b, section)
    for name, node in (("S1", a), ("S2", b)):
        model.create_point_support(name, node, o.PointSupport.Type.STANDARD, (o.PointSupport.Freedom.RIGID,) * 6,
                                   (0.0,) * 6, o.PointSupport.CSys.GLOBAL)
    group = model.create_load_group("G", o.LoadGroup.LoadOption.PERMANENT)
    for case in ("LC1", "LC2"):
        lc = model.create_permanent_load_case(case, "", group, o.LoadCase.PermanentLoadType.STANDARD)
        model.create_line_load(None, lc, beam, o.LineLoad.Type.FORCE, o.LineLoad.Distribution.UNIFORM, -1.0, -1.0,
                               o.LineLoad.Direction.Z, 0.0, 1.0, o.LineLoad.CDef.RELATIVE, o.LineLoad.CSys.GLOBAL,
                               o.LineLoad.Origin.FROM_START, 0.0, 0.0)
    return model


def run(files, **kw):
    analysis = StruvaAnalysis(*files, **kw)
    analysis.execute(60)
    return analysis


def test_road_with_streams():
    input_xml, def_file = frame().generate_xml_input()
    project = io.BytesIO(PROJECT)
    analysis = run((input_xml, def_file, project))
    assert not any(s.closed for s in (input_xml, def_file, project))
    output = analysis.get_xml_output_file()
    output.seek(11)
    nodes = OutputFileParser.get_result(output, "Nodes")
    assert nodes == {"Nodes": {"Name": ["A", "B"], "X": ["0.0", "5.0"], "Y": ["0.0", "0.0"], "Z": ["0.0", "0.0"]}}
    assert output.tell() == 11
    # Each load case has its own "Reactions" table: the parent names the case.
    for case in ("LC1", "LC2"):
        reactions = OutputFileParser.get_result(output, "Reactions", parent=case)["Reactions"]
        assert reactions["Name"] == ["S1", "S2"] and reactions["Load case"] == [case, case]
        assert reactions["Rz"] == ["2.5", "2.5"] and reactions["Rx"] == ["0.0", "0.0"]
    assert OutputFileParser.get_result(output, "Reactions") == OutputFileParser.get_result(
        output, "Reactions", parent="LC1")
    assert analysis.get_updated_esa_model().getvalue() == b"STRUVA-UPDATED LIN\n" + PROJECT
    assert analysis.get_engineering_report() is None


def test_road_with_files():
    input_xml, def_file = frame().generate_xml_input(as_file=True)
    assert isinstance(input_xml, File) and isinstance(def_file, File)
    analysis = run((input_xml, def_file, File.from_data(PROJECT)), calculation_setting=CalcSetting.NEL,
                   xml_doc_name="results", result_type=ResultType.ENGINEERING_REPORT, output_document="Summary")
    report = analysis.get_engineering_report(True)
    assert isinstance(report, File) and report.getvalue_binary().startswith(b"%PDF")
    assert analysis.get_updated_esa_model() is None
    output = analysis.get_xml_output_file(as_file=True)
    with output.open_binary() as stream:
        assert ET.parse(stream).getroot().get("name") == "results"
        assert OutputFileParser.get_result(stream, "Load cases") == {"Load cases": {"Name": ["LC1", "LC2"]}}


def test_result_type_none_gives_only_the_output_xml():
    analysis = run(frame().generate_xml_input() + (io.BytesIO(PROJECT),), result_type=ResultType.NONE)
    assert analysis.get_updated_esa_model() is None and analysis.get_engineering_report() is None
    assert analysis.get_updated_esa_model(True) is None and analysis.get_engineering_report(as_file=True) is None
    assert analysis.get_xml_output_file().getvalue().startswith(b"<?xml")


@pytest.mark.parametrize("status, text", [
    (4, "Error running STRUVA analysis, cannot open project file"),
    (9, "Error running STRUVA analysis, cannot create output XML file"),
    (6, "Struva execution error: exit status 6"),  # unknown to the job: the platform's own error
])
def test_worker_failures(status, text):
    files = frame().generate_xml_input() + (io.BytesIO(f"STRUVA-EXIT {status}\n".encode()),)
    with pytest.raises(ExecutionError) as caught:
        run(files)
    assert caught.value.args == (text,)


@pytest.mark.parametrize("kw, text", [
    ({"result_type": ResultType.ENGINEERING_REPORT, "output_document": "Missing"},
     "Error running STRUVA analysis, cannot generate exports"),
    ({"calculation_setting": CalcSetting.TID, "result_type": ResultType.ENGINEERING_REPORT,
      "output_document": "Summary"}, None),
])
def test_report_names_are_checked_by_the_worker(kw, text):
    files = frame().generate_xml_input() + (io.BytesIO(PROJECT),)
    if text is None:
        assert run(files, **kw).get_engineering_report() is not None
        return
    with pytest.raises(ExecutionError, match=f"^{text}$"):
        run(files, **kw)


@pytest.mark.parametrize("name", ['we"ird.def', "back\\slash.def", "tab\there.def", "sp\u00e9cial.def"])
def test_definition_file_names_travel_unchanged(name):
    # The worker accepts the definition file only under the name the input XML gives it.
    input_root = ET.Element(f"{{{NS}}}project")
    ET.SubElement(input_root, f"{{{NS}}}def", uri=name)
    definition = ET.Element(f"{{{NS}}}definition", uri=name)
    files = (io.BytesIO(ET.tostring(input_root)), io.BytesIO(ET.tostring(definition)), io.BytesIO(PROJECT))
    output = run(files).get_xml_output_file()
    assert OutputFileParser.get_result(output, "Nodes") == {"Nodes": {"Name": [], "X": [], "Y": [], "Z": []}}


def test_the_example_runs():
    path = pathlib.Path(__file__).parent.parent / "examples" / "struva_job.py"
    found = importlib.util.spec_from_file_location("struva_job", path)
    example = importlib.util.module_from_spec(found)
    found.loader.exec_module(example)
    out = io.StringIO()
    example.main(out)
    lines = out.getvalue().splitlines()
    assert lines[0] == "Reactions (load case LC1)"
    assert [line.split("|")[0].strip() for line in lines[2:4]] == ["Sn1", "Sn2"]


def _leak_road():
    input_xml, def_file = frame().generate_xml_input(True)
    analysis = run((input_xml, def_file, File.from_data(PROJECT)))
    OutputFileParser.get_result(analysis.get_xml_output_file(), "Reactions", parent="LC2")
    try:
        run((input_xml, def_file, File.from_data(b"STRUVA-EXIT 7")))
    except ExecutionError:
        pass


LEAK_CASES = [_leak_road]
