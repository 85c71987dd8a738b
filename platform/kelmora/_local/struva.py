"""Local struva worker: loads the input XML into the project and writes result tables."""

import io
import xml.etree.ElementTree as ET

from . import template
from .common import STRUVA_XML_NS, WorkerError, b64, unb64

CALC_SETTINGS = ("NONE", "NOC", "LIN", "NEL", "EIG", "STB", "INF", "MOB", "TDA", "SLN",
                 "PHA", "NPH", "CSS", "NST", "TID")
EXTENSIONS = {"XML": "xml", "MODEL": "esa", "ENGINEERING_REPORT": "pdf"}
MEMBERS = ("files", "calculation_setting", "xml_doc_name", "result_type", "result_extension",
           "output_document")
FILES = (("struva_input.xml", "xml"), (None, "def"), ("struva_model.esa", "esa"))

# A project file starting with this prefix makes the worker stop with the exit
# status that follows it.
EXIT_PREFIX = b"STRUVA-EXIT "


def _exit(status):
    return WorkerError(f"Struva execution error: exit status {status}")


def _read_files(job):
    if not isinstance(job, dict) or tuple(job) != MEMBERS:
        raise WorkerError(f"Struva job content is malformed: members {list(job)}")
    files = job["files"]
    if not isinstance(files, list) or len(files) != len(FILES):
        raise WorkerError("Struva job content is malformed: three files are expected")
    contents = []
    for entry, (filename, kind) in zip(files, FILES):
        if (not isinstance(entry, dict) or list(entry) != ["filename", "type", "body"]
                or entry["type"] != kind or (filename is not None and entry["filename"] != filename)):
            raise WorkerError(f"Struva job content is malformed: file entry {entry!r:.80}")
        try:
            contents.append(unb64(entry["body"], "body"))
        except ValueError as exc:
            raise WorkerError(f"Struva job content is malformed: {exc}") from None
    return files[1]["filename"], contents


def run(job):
    def_name, (input_xml, def_file, project) = _read_files(job)
    if project.startswith(EXIT_PREFIX):
        raise _exit(project[len(EXIT_PREFIX):].split(b"\n", 1)[0].decode("utf-8").strip())
    if not project:
        raise _exit(4)
    result_type = job["result_type"]
    if (job["calculation_setting"] not in CALC_SETTINGS or result_type not in EXTENSIONS
            or job["result_extension"] != EXTENSIONS[result_type]):
        raise _exit(5)
    try:
        objects, uri = template.read_input_xml(input_xml)
        def_uri = template.read_definition(def_file)
    except (ET.ParseError, ValueError):
        raise _exit(7) from None
    if not uri or uri != def_name or def_uri != def_name:
        raise _exit(7)
    report = job["output_document"]
    if result_type == "ENGINEERING_REPORT" and (
            not isinstance(report, str) or not report or report.encode("utf-8") not in project):
        raise _exit(8)
    result = {"output_xml": b64(output_xml(objects, job["xml_doc_name"]))}
    if result_type == "MODEL":
        result["esa_model"] = b64(
            f"STRUVA-UPDATED {job['calculation_setting']}\n".encode("ascii") + project)
    elif result_type == "ENGINEERING_REPORT":
        result["engineering_report"] = b64(
            f"%PDF-1.4\n% {report}\n%%EOF\n".encode("utf-8"))
    return result


def _tag(name):
    return f"{{{STRUVA_XML_NS}}}{name}"


def _table(parent, name, title, columns, rows):
    """A table with one result element: header cells h0.., rows of cells p0.."""
    table = ET.SubElement(parent, _tag("table"), id=str(len(parent)), name=name, t=name)
    obj = ET.SubElement(table, _tag("obj"), nm=name)
    result = ET.SubElement(obj, _tag("result"), h=title)
    header = ET.SubElement(result, _tag("h"))
    for index, column in enumerate(columns):
        ET.SubElement(header, _tag(f"h{index}"), t=column)
    for number, values in enumerate(rows):
        row = ET.SubElement(result, _tag("row"), id=str(number))
        for index, value in enumerate(values):
            ET.SubElement(row, _tag(f"p{index}"), v=str(value))
    return table


def _members(objects, key):
    return [members for _, members in objects.get(key, ())]


def _loads_per_case(objects):
    """{load case id: [Fx, Fy, Fz]}: the resultant of the force line loads on beams and
    of the point loads on nodes of each load case."""
    nodes = {n["object_id"]: n for n in _members(objects, "nodes")}
    beams = {b["object_id"]: b for b in _members(objects, "beams")}
    totals = {}

    def add(case, direction, force):
        if direction in (0, 1, 2):
            totals.setdefault(case, [0.0, 0.0, 0.0])[direction] += force

    for load in _members(objects, "line_loads"):
        beam = beams.get(load.get("beam"))
        if beam is None or load.get("load_type") != 0:
            continue
        ends = [nodes.get(beam.get(k)) for k in ("begin_node", "end_node")]
        if None in ends:
            continue
        length = sum((ends[1][k] - ends[0][k]) ** 2 for k in "xyz") ** 0.5
        span = load["position_end"] - load["position_start"]
        loaded = span * length if load.get("c_def") == 1 else span
        add(load["load_case"], load.get("direction"), (load["load_start"] + load["load_end"]) / 2 * loaded)
    for load in _members(objects, "point_loads_node"):
        add(load["load_case"], load.get("direction", 2), load["load"])
    return totals


def output_xml(objects, doc_name):
    """The output document: a "Nodes" table, and per load case a table named after it
    followed by its "Reactions" table: one row per point support, each taking an equal
    share of the load case's resultant force."""
    root = ET.Element(_tag("project"), name=str(doc_name))
    container = ET.SubElement(root, _tag("container"), id="1", t="Results")
    nodes = [members for cls, members in objects.get("nodes", ()) if cls == "Node"]
    _table(container, "Nodes", "Nodes", ("Name", "X", "Y", "Z"),
           [(n["name"], n.get("x"), n.get("y"), n.get("z")) for n in nodes])
    supports = [members["name"] for _, members in objects.get("point_supports", ())]
    cases = [(members["object_id"], members["name"]) for _, members in objects.get("load_cases", ())]
    totals = _loads_per_case(objects)
    _table(container, "Load cases", "Load cases", ("Name",), [(name,) for _, name in cases])
    for case_id, name in cases:
        share = [-force / len(supports) if supports else 0.0 for force in totals.get(case_id, (0.0, 0.0, 0.0))]
        _table(container, str(name), str(name), ("Load case",), [(name,)])
        _table(container, "Reactions", "Reactions", ("Name", "Load case", "Rx", "Ry", "Rz"),
               [(support, name, *(round(r, 6) + 0.0 for r in share)) for support in supports])
    stream = io.BytesIO()
    ET.ElementTree(root).write(stream, encoding="utf-8", xml_declaration=True)
    return stream.getvalue()
