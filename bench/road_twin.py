"""Plain-Python twins of the analysis jobs and the output reader, with the same
behaviour, for the road benchmark."""
import base64
import io
import json
import xml.etree.ElementTree as ET
from typing import cast

from kelmora.core import File
from kelmora.errors import ExecutionError, StruvaParsingError
from kelmora.external.external_program import ExternalProgram, _JobContent

NS = "http://www.struva.example/io"
_ERRORS = {
    "Struva execution error: exit status 4": "Error running STRUVA analysis, cannot open project file",
}


class StruvaAnalysis(ExternalProgram):
    _multipart_job_content = True

    def __init__(self, input_file, xml_def_file, struva_model, calculation_setting="LIN", xml_doc_name="output",
                 *, result_type="MODEL", output_document=""):
        super().__init__("struva", version=2)
        self.input_file, self.xml_def_file, self.struva_model = input_file, xml_def_file, struva_model
        self.calculation_setting, self.xml_doc_name = calculation_setting, xml_doc_name
        self._result_type, self._output_document = result_type, output_document

    def _handle_execution_error(self, message):
        text, cls = _ERRORS.get(message, ""), ExecutionError if message in _ERRORS else None
        if cls is not None:
            raise cls(text)

    @staticmethod
    def get_xml_def_name(input_file):
        pos = input_file.tell()
        input_file.seek(0)
        name = ""
        for _, elem in ET.iterparse(input_file):
            if elem.tag == "{" + NS + "}def":
                name = elem.get("uri", "")
        input_file.seek(pos)
        return name

    def _write_job_content(self, w):
        streams = [f.open_binary() if isinstance(f, File) else f for f in
                   (self.input_file, self.xml_def_file, self.struva_model)]
        try:
            name = json.dumps(self.get_xml_def_name(streams[0]), ensure_ascii=False)[1:-1]
            w.write('"files": [')
            w.write('{"filename": "struva_input.xml", "type": "xml", "body": "')
            self._write_file_content_to_file(w, streams[0], base64_encoding=True)
            w.write('"}, ')
            w.write('{"filename": "' + name + '", "type": "def", "body": "')
            self._write_file_content_to_file(w, streams[1], base64_encoding=True)
            w.write('"}, ')
            w.write('{"filename": "struva_model.esa", "type": "esa", "body": "')
            self._write_file_content_to_file(w, streams[2], base64_encoding=True)
            w.write('"}')
            w.write("], ")
            ext = "esa" if self._result_type == "MODEL" else "xml"
            w.write('"calculation_setting": ' + json.dumps(self.calculation_setting) + ", ")
            w.write('"xml_doc_name": ' + json.dumps(self.xml_doc_name) + ", ")
            w.write('"result_type": ' + json.dumps(self._result_type) + ", ")
            w.write('"result_extension": ' + json.dumps(ext) + ", ")
            w.write('"output_document": ' + json.dumps(self._output_document))
        finally:
            for s in streams:
                if not isinstance(s, io.BytesIO):
                    s.close()


class OutputFileParser:
    _NS = {"struva": NS}

    @classmethod
    def get_result(cls, file, table_name, *, parent=None):
        pos = file.tell()
        file.seek(0)
        table = cls._get_table_element(file, table_name, parent)
        obj = table.find("struva:obj", cls._NS)
        if obj is None:
            raise StruvaParsingError(f"No results were found in XML table '{table_name}'.")
        dict_, result = None, {}
        for child in obj:
            dict_ = cls._result_element_to_dict(child)
            try:
                name = child.attrib["h"]
            except KeyError:
                name = cls._tag_without_ns(child)
            result[name] = dict_
        if dict_ is None:
            raise StruvaParsingError(f"No results were found in XML table '{table_name}'.")
        file.seek(pos)
        return result

    @classmethod
    def _get_table_element(cls, file, table_name, parent=None):
        context = iter(ET.iterparse(file, events=("end",)))
        next(context)
        parent_found = False
        for _, elem in context:
            if cls._tag_without_ns(elem) == "table":
                if parent:
                    if elem.get("name") == parent:
                        parent_found = True
                        elem.clear()
                        continue
                    elif parent_found and elem.get("name") == table_name:
                        return elem
                elif elem.get("name") == table_name:
                    return elem
                elem.clear()
        raise StruvaParsingError(f"Cannot find table '{table_name}' in output XML")

    @classmethod
    def _result_element_to_dict(cls, element):
        header = element.find("struva:h", cls._NS)
        if header is None:
            raise StruvaParsingError("No result headers were found in the provided XML table.")
        headers = {}
        for child in header:
            title = child.get("t")
            headers[cls._tag_without_ns(child).replace("h", "p")] = title
        result = {cast(str, child.get("t")): [] for child in header}
        for row in element.findall("struva:row", cls._NS):
            row_dict = dict.fromkeys(headers)
            for child in row:
                row_dict[cls._tag_without_ns(child)] = child.get("v")
            for key, value in row_dict.items():
                result[cast(str, headers[key])].append(value)
        return result

    @staticmethod
    def _tag_without_ns(elem):
        return elem.tag.rpartition("}")[2]


class DrivloAnalysis(ExternalProgram):
    """The drivlo job, for its job content."""

    def __init__(self, input_file):
        self.input_file = input_file
        super().__init__("drivlo", version=1)

    def _generate_job_content(self):
        if isinstance(self.input_file, io.BytesIO):
            content = self.input_file.getvalue()
        else:
            content = self.input_file.getvalue_binary()
        return _JobContent(body=base64.b64encode(content).decode("utf-8"))
