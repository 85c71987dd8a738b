"""Local template-filling service: makes the struva input XML and its definition
file from a struva model document."""

import gzip
import io
import json
import xml.etree.ElementTree as ET

from .common import STRUVA_XML_NS, b64_gzip, unb64

DEF_FILE_NAME = "struva_input.def"

LIST_KEYS = (
    "concrete_en1992_1_1", "concrete_en1992_2", "layers", "nonlinear_functions", "subsoils",
    "orthotropy_objects", "selections", "cross_sections", "numerical_cross_sections", "nodes",
    "beams", "cross_links", "arbitrary_profiles", "hinges_on_beam", "sections_on_beam", "planes",
    "open_slabs", "internal_edges", "rigid_arms", "point_supports", "point_supports_line",
    "line_supports_line", "line_supports_surface", "surface_supports", "hinges_on_plane",
    "load_cases", "load_groups", "load_combinations", "nonlinear_load_combinations",
    "result_classes", "point_loads_node", "point_loads", "point_moments_node", "line_loads",
    "line_moments_on_beam", "line_moments_on_plane", "line_force_surface_list", "surface_loads",
    "thermal_loads", "thermal_surface_loads", "free_surface_loads", "free_line_loads",
    "free_point_loads", "integration_strips", "averaging_strips", "sections_on_plane",
)
SETTINGS_KEYS = ("mesh_setup", "solver_setup", "project_data")
DOCUMENT_KEYS = LIST_KEYS + SETTINGS_KEYS


def _tag(name):
    return f"{{{STRUVA_XML_NS}}}{name}"


def _object_form(form, where):
    """(class name, members) of a one-entry object form."""
    if not isinstance(form, dict) or len(form) != 1:
        raise ValueError(f"{where}: an object form must be a mapping with one entry")
    (class_name, members), = form.items()
    if not isinstance(members, dict) or list(members)[:2] != ["object_id", "name"]:
        raise ValueError(f"{where}: the members of {class_name} must start with object_id, name")
    return class_name, members


def _to_bytes(root):
    stream = io.BytesIO()
    ET.ElementTree(root).write(stream, encoding="utf-8", xml_declaration=True)
    return stream.getvalue()


def read_document(data):
    """The model document of a template request."""
    if not isinstance(data, dict) or list(data) != ["input"]:
        raise ValueError("the request must be a mapping with the one member 'input'")
    document = json.loads(gzip.decompress(unb64(data["input"], "input")).decode("utf-8"))
    if not isinstance(document, dict) or tuple(document) != DOCUMENT_KEYS:
        raise ValueError("the model document does not have the expected keys in order")
    return document


def fill(data):
    """Answers a template request with the members "input_file" and "def_file"."""
    document = read_document(data)
    root = ET.Element(_tag("project"))
    ET.SubElement(root, _tag("def"), uri=DEF_FILE_NAME)
    counts = {}
    for key in DOCUMENT_KEYS:
        forms = document[key] if key in LIST_KEYS else [document[key]]
        if not isinstance(forms, list):
            raise ValueError(f"{key}: a list of object forms is expected")
        container = ET.SubElement(root, _tag("container"), t=key)
        table = ET.SubElement(container, _tag("table"), name=key)
        for index, form in enumerate(forms):
            class_name, members = _object_form(form, f"{key}[{index}]")
            counts[class_name] = counts.get(class_name, 0) + 1
            obj = ET.SubElement(table, _tag("obj"), cls=class_name,
                                id=json.dumps(members["object_id"]), nm=json.dumps(members["name"]))
            for name, value in members.items():
                ET.SubElement(obj, _tag("m"), k=name, v=json.dumps(value))
    definition = ET.Element(_tag("definition"), uri=DEF_FILE_NAME)
    for class_name, count in counts.items():
        ET.SubElement(definition, _tag("class"), name=class_name, count=str(count))
    return {"input_file": b64_gzip(_to_bytes(root)), "def_file": b64_gzip(_to_bytes(definition))}


def read_input_xml(data):
    """{document key: [(class name, members)]} and the definition-file name of an input XML."""
    root = ET.fromstring(data)
    if root.tag != _tag("project"):
        raise ValueError("not a struva input document")
    def_element = root.find(_tag("def"))
    objects = {}
    for container in root.findall(_tag("container")):
        forms = objects.setdefault(container.get("t"), [])
        for obj in container.iter(_tag("obj")):
            members = {m.get("k"): json.loads(m.get("v")) for m in obj.findall(_tag("m"))}
            forms.append((obj.get("cls"), members))
    return objects, (def_element.get("uri", "") if def_element is not None else "")


def read_definition(data):
    """The name that a definition file gives itself."""
    root = ET.fromstring(data)
    if root.tag != _tag("definition"):
        raise ValueError("not a struva definition file")
    return root.get("uri", "")
