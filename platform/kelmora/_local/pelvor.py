"""Local pelvor worker: checks the recorded instructions and reports the requested results.

Every result request gets one entry, numbered from "1" in request order, that names
the request and holds one row per case it asks for: per load case for the "...ByLoadCaseId"
requests, per load combination for the others (the section requests name their
combination themselves). The rows carry the result components of their kind with the
value 0.0: the stand-in runs no analysis. A request that names an object the model does
not define fails the run.
"""

import json

from .common import WorkerError, b64, unb64

MODEL_KEYS = ("References", "Materials", "Nodes", "CrossSections", "Lines", "Domains",
              "NodesSupports", "LineSupports", "LoadCases", "Loads", "LoadCombinations",
              "Calculation")
RESULT_KEYS = ("LoadCombinations", "LoadCases", "Forces", "Displacements", "Sections")
REQUEST_KEYS = ("Forces", "Displacements", "Sections")
# command: (run an analysis, return the model file)
COMMANDS = {"Run": (True, False), "RunReturnModel": (True, True), "CreateModel": (False, True)}

# request name (without its "ByLoadCaseId"/"ByLoadCombinationId" end): the parameter that
# names the object, what it names, the result components of a row
REQUESTS = {
    "NodalDisplacement": ("NodeId", "node", ("Ux", "Uy", "Uz", "Fix", "Fiy", "Fiz")),
    "NodalSupportForce": ("NodalSupportId", "node support", ("Rx", "Ry", "Rz", "Mx", "My", "Mz")),
    "LineForces": ("LineId", "beam", ("N", "Vy", "Vz", "Mx", "My", "Mz")),
    "GetSegmentChainSurfaceForces": ("Index", "section", ("nx", "ny", "nxy", "mx", "my", "mxy", "vx", "vy")),
    "GetSegmentChainSurfaceStresses": ("Index", "section", ("sx", "sy", "txy", "s1", "s2")),
}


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


def _defined(instructions, sections):
    """The ids each kind of object has in the model: 1 .. number of its "Add" instructions
    (beams: the "LineIndex" of every "DefineAsBeam")."""
    def count(key, name="Add"):
        return set(range(1, 1 + sum(1 for n, _ in instructions[key] if n == name)))
    return {
        "node": count("Nodes"),
        "node support": count("NodesSupports", "AddNodalBeamRelative"),
        "beam": {p.get("LineIndex") for n, p in instructions["Lines"] if n == "DefineAsBeam"},
        "section": set(range(1, 1 + sum(1 for n, _ in sections if n == "Add"))),
    }


def _rows(components, key, ids):
    return [{key: case, **dict.fromkeys(components, 0.0)} for case in ids]


def _answer(name, parameters, defined, cases):
    """The entry of one request, or None for an instruction that is no request."""
    for prefix, (param, kind, components) in REQUESTS.items():
        if not name.startswith(prefix):
            continue
        end = name[len(prefix):]
        if not isinstance(parameters, dict) or parameters.get(param) not in defined[kind]:
            raise WorkerError(f"PELVOR analysis error: {name} names no {kind} of the model: {parameters!r:.80}")
        if kind == "section":
            combination = parameters.get("LoadCombinationId")
            if combination not in cases["LoadCombinations"]:
                raise WorkerError(f"PELVOR analysis error: {name} names no load combination: {combination!r}")
            rows = _rows(components, "LoadCombinationId", [combination])
        elif end == "ByLoadCaseId":
            rows = _rows(components, "LoadCaseId", cases["LoadCases"])
        elif end == "ByLoadCombinationId":
            rows = _rows(components, "LoadCombinationId", cases["LoadCombinations"])
        else:
            break
        return {"Function": name, "Parameters": parameters, "Results": rows}
    raise WorkerError(f"PELVOR analysis error: unknown result request {name!r}")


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
    defined = _defined(instructions, requests["Sections"])
    result = {}
    for key in REQUEST_KEYS:
        entries = {}
        if analyse:
            for name, parameters in requests[key]:
                if key == "Sections" and name == "Add":
                    continue  # a section definition, not a request
                entries[str(len(entries) + 1)] = _answer(name, parameters, defined, cases)
        result[key] = entries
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
