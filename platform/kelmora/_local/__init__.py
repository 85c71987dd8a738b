"""Local workers and services that answer the platform's jobs and requests.

They run in-process and synchronously, keyed like their remote counterparts:
workers by queue name and version, services by endpoint path.

- Template service "fillstruvatemplate/v10/jobs/": takes {"input": Base64 of the
  gzip-compressed JSON model document} and answers {"input_file", "def_file"}, each
  Base64 of gzip data. The input XML (namespace ``STRUVA_XML_NS``) names its
  definition file in ``<def uri="struva_input.def"/>``.
- struva (version 2): checks the three files and options of the job and answers
  {"output_xml"} plus "esa_model" (result type MODEL) or "engineering_report"
  (ENGINEERING_REPORT). The output XML holds the tables "Nodes", "Load cases" and,
  per load case, a table named after the load case followed by its "Reactions" (the
  resultant of the case's force line loads and nodal point loads, shared equally by
  the point supports).
  Failures use the struva exit-status messages: 4 empty project file, 5 unknown
  calculation setting or result type, 7 input XML or definition file unreadable or
  named differently, 8 report name not found in the project file; a project file
  starting with "STRUVA-EXIT <status>" fails with that status.
- pelvor (version 1): answers "Forces", "Displacements", "Sections" (one entry per
  request), "ModelFile" and "ResultFile" (Base64 text, or None when not produced).
- drivlo (version 1): answers {"body": Base64 of the output file}; an empty input
  fails with "DRIVLO analysis error", an input starting with "DRIVLO-MESSAGE <text>"
  fails with that text.
"""

from . import drivlo, pelvor, struva, template
from .common import STRUVA_XML_NS, WorkerError

WORKERS = {
    ("struva", 2): struva.run,
    ("pelvor", 1): pelvor.run,
    ("drivlo", 1): drivlo.run,
}

SERVICES = {
    "fillstruvatemplate/v10/jobs/": template.fill,
}


def find_worker(queue_name, version):
    """The worker function for a queue and version, or None."""
    return WORKERS.get((queue_name, version))


__all__ = ["STRUVA_XML_NS", "SERVICES", "WORKERS", "WorkerError", "find_worker"]
