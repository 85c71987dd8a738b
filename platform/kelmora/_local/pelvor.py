"""Local pelvor worker: checks the recorded instructions and reports the requested results."""

import json

from .common import WorkerError, b64, unb64

MODEL_KEYS = ("References", "Materials", "Nodes", "CrossSections", "Lines", "Domains",
              "NodesSupports", "LineSupports", "LoadCases", "Loads", "LoadCombinations",
              "Calculation")
RESULT_KEYS = ("LoadCombinations", "LoadCases", "Forces", "Displacements", "Sections")
REQUEST_KEYS = ("Forces", "Displacements", "Sections")
# command: (run an analysis, return the model file)
COMMANDS = {"Run": (True, False), "RunReturnModel": (True, True), "CreateModel": (False, True)}


def _malformed(what):
    return WorkerError(f"PELVOR job content is malformed: {what}")


def _functions(record, where):
    """The (name, parameters) pairs of an instruction record."""
    if (not isinstance(record, dict) or list(record) != ["Functions", "Properties"]
            or not all(isinstance(v, list) for v in record.values())):
        raise _malformed(f"{where} is no instruction record")
    pairs = record["Functions"] + record["Properties"]
    if not all(isinstance(p, list) and len(p) == 2 and isinstance(p[0], str) for p in pairs):
        raise _malformed(f"{where} holds an instruction that is no (name, value) pair")
    return [tuple(p) for p in record["Functions"]]


def run(job):
    members = list(job)
    if members not in (["Model", "Results", "command"],
                       ["Model", "Results", "command", "report_template"]):
        raise _malformed(f"members {members}")
    model, results, command = job["Model"], job["Results"], job["command"]
    if command not in COMMANDS:
        raise _malformed(f"unknown command {command!r}")
    if not isinstance(model, dict) or tuple(model) != MODEL_KEYS:
        raise _malformed("Model must hold the twelve instruction records in order")
    if not isinstance(results, dict) or tuple(results) != RESULT_KEYS:
        raise _malformed("Results must hold LoadCombinations, LoadCases, Forces, Displacements, Sections")
    instructions = {key: _functions(model[key], key) for key in MODEL_KEYS}
    requests = {key: _functions(results[key], key) for key in REQUEST_KEYS}
    try:
        template = unb64(job["report_template"], "report_template") if "report_template" in job else None
    except ValueError as exc:
        raise _malformed(exc) from None
    analyse, return_model = COMMANDS[command]
    if analyse and not any(name == "LinearAnalysis" for name, _ in instructions["Calculation"]):
        raise WorkerError("PELVOR analysis error: no analysis requested")
    cases = {"LoadCombinations": results["LoadCombinations"], "LoadCases": results["LoadCases"]}
    result = {}
    for key in REQUEST_KEYS:
        result[key] = {
            str(number): {"Function": name, "Parameters": parameters, **cases}
            for number, (name, parameters) in enumerate(requests[key], 1)
        } if analyse else {}
    model_file = None
    if return_model:
        header = f"PELVOR MODEL\nreport template bytes: {len(template or b'')}\n"
        model_file = b64(header.encode("ascii") + json.dumps(model).encode("utf-8"))
    result_file = None
    if analyse:
        result_file = b64(b"PELVOR RESULTS\n" + json.dumps(result).encode("utf-8"))
    result["ModelFile"] = model_file
    result["ResultFile"] = result_file
    return result
