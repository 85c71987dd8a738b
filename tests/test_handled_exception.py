"""Code that runs inside an except clause (or a finally clause left by an exception)
of the output reader, the template request and the job content runs with the caught
exception as the one being handled, as the plain twin (bench/struva_model_twin.py)
runs it: an error raised there, by Python code or by the host's own C code, carries
it as its context, a bare `raise` raises it again, and once the clause is left the
handled exception is the caller's again, also inside a generator."""
import io
import sys
import xml.etree.ElementTree as ET

import pytest

import kelmora.external.struva.struva as ours
from kelmora import _local
from kelmora.core import File
from kelmora.errors import InternalError

from twins import own_copy

NS = ours.OutputFileParser._NS["struva"]
# One table; its result element has no "h" attribute, so it is named by _tag_without_ns.
XML = (f'<root xmlns="{NS}"><a/><table name="T"><obj><r><h><h0 t="A"/></h>'
       f'<row><p0 v="1"/></row></r></obj></table></root>').encode()


@pytest.fixture(scope="module")
def twin():
    return own_copy("struva_model_twin.py", "struva_model_twin_handled")


def described(e, depth=0):
    """An exception with its cause and context, as type names and arguments."""
    if e is None or depth > 5:
        return None
    return (type(e).__name__, e.args, e.__suppress_context__,
            described(e.__cause__, depth + 1), described(e.__context__, depth + 1))


def outcome(call):
    """What the call gives: its value or its exception, and the handled exception after it."""
    try:
        value = ("returned", call())
    except BaseException as e:
        value = ("raised", described(e))
    return value, repr(sys.exception())


def local(elem):
    return elem.tag.rpartition("}")[2]


def no_name(elem):
    raise LookupError("no name")


def bare_raise(elem):
    raise


class ReadFails:
    """A `_tag_without_ns` whose read fails once the result element is being named."""

    def __get__(self, obj, owner):
        if owner.armed:
            raise RuntimeError("read refused")
        return local


# What `_tag_without_ns` does when it names the result element: None keeps the class's own step.
NAMING = {
    "python_error": no_name,
    "host_error": int,                    # int(elem): the host's TypeError, raised in C
    "key_error": lambda elem: {}["inner"],
    "bare_raise": bare_raise,             # raises the exception being handled
    "sees_handled": lambda elem: repr(sys.exception()),
    "read_fails": ReadFails(),
}


def reader(module, naming):
    class Reader(module.OutputFileParser):
        armed = False

        @classmethod
        def _result_element_to_dict(cls, element):
            result = super()._result_element_to_dict(element)
            Reader.armed = True  # next: the result element's name
            return result

    if isinstance(naming, ReadFails):
        Reader._tag_without_ns = naming
    else:
        Reader._tag_without_ns = staticmethod(lambda elem: naming(elem) if Reader.armed else local(elem))
    return lambda: Reader.get_result(io.BytesIO(XML), "T")


def in_caller_except(call):
    def run():
        try:
            raise ZeroDivisionError("the caller's")
        except ZeroDivisionError:
            return outcome(call)
    return lambda: run()


def in_generator(call):
    """The call made in a generator while its caller handles an exception; then what the
    generator sees as handled when resumed outside any except clause."""
    def gen():
        yield outcome(call)
        yield repr(sys.exception())

    def run():
        g = gen()
        try:
            raise ZeroDivisionError("the caller's")
        except ZeroDivisionError:
            first = next(g)
        return first, next(g)
    return lambda: run()


def both(twin, case, monkeypatch):
    results = []
    for module in (ours, twin):
        with monkeypatch.context() as patch:
            results.append(case(module, patch))
    return results


# ----- the reader: `except KeyError: name = cls._tag_without_ns(child)` -------------------------

READER_CASES = {
    **{f"naming_{key}": (lambda key: lambda m, p: outcome(reader(m, NAMING[key])))(key) for key in NAMING},
    **{f"caller_except_{key}": (lambda key: lambda m, p: in_caller_except(reader(m, NAMING[key]))())(key)
       for key in ("python_error", "host_error", "sees_handled")},
    **{f"generator_{key}": (lambda key: lambda m, p: in_generator(reader(m, NAMING[key]))())(key)
       for key in ("python_error", "sees_handled")},
    # The clause's class is read from the module's namespace when the clause is entered.
    "clause_class_not_an_exception": lambda m, p: (p.setattr(m, "KeyError", 5, raising=False),
                                                   outcome(reader(m, NAMING["sees_handled"])))[1],
    "clause_class_other": lambda m, p: (p.setattr(m, "KeyError", TypeError, raising=False),
                                        outcome(reader(m, NAMING["sees_handled"])))[1],
    "clause_class_tuple": lambda m, p: (p.setattr(m, "KeyError", (TypeError, LookupError), raising=False),
                                        outcome(reader(m, NAMING["sees_handled"])))[1],
}


@pytest.mark.parametrize("name", READER_CASES)
def test_reader_naming_runs_as_its_except_clause(twin, monkeypatch, name):
    ours_result, twin_result = both(twin, READER_CASES[name], monkeypatch)
    assert ours_result == twin_result


def test_reader_naming_error_has_the_key_error_as_context():
    value, after = outcome(reader(ours, NAMING["python_error"]))
    assert value == ("raised", ("LookupError", ("no name",), False, None,
                                ("KeyError", ("h",), False, None, None)))
    assert after == "None"


def test_unknown_cell_key_error_has_the_callers_exception_as_context(twin):
    elem = ET.fromstring(f'<r xmlns="{NS}"><h><h0 t="A"/></h><row><x0 v="1"/></row></r>')
    results = [in_caller_except(lambda: m.OutputFileParser._result_element_to_dict(elem))() for m in (ours, twin)]
    assert results[0] == results[1]
    assert results[0][0][1][:2] == ("KeyError", ("x0",))
    assert results[0][0][1][4][:2] == ("ZeroDivisionError", ("the caller's",))


# ----- the template request: `except InternalError as e: raise Exception(...) from e` ----------

def request(module, patch, error):
    def post(path, body, timeout):
        raise error
    patch.setattr(module, "_post_on_addon_endpoint", post)
    return lambda: module.Model().generate_xml_input()


REQUEST_CASES = {
    "internal_error": lambda m, p: outcome(request(m, p, InternalError("down"))),
    "other_error": lambda m, p: outcome(request(m, p, KeyError("x"))),
    "caller_except": lambda m, p: in_caller_except(request(m, p, InternalError("down")))(),
    "generator": lambda m, p: in_generator(request(m, p, InternalError("down")))(),
    "clause_class_not_an_exception": lambda m, p: (p.setattr(m, "InternalError", (InternalError, int)),
                                                   outcome(request(m, p, InternalError("down"))))[1],
    "clause_class_missing": lambda m, p: (p.delattr(m, "InternalError"),
                                          outcome(request(m, p, InternalError("down"))))[1],
}


@pytest.mark.parametrize("name", REQUEST_CASES)
def test_template_request_failure_runs_as_its_except_clause(twin, monkeypatch, name):
    ours_result, twin_result = both(twin, REQUEST_CASES[name], monkeypatch)
    assert ours_result == twin_result


# ----- the job content: the streams are closed in a `finally` clause --------------------------

class Closing(io.BufferedReader):
    """A stream from a platform file whose close runs the given step."""

    def __init__(self, data, step):
        super().__init__(io.BytesIO(data))
        self.step = step

    def close(self):
        super().close()
        self.step()


class Opened(File):
    __slots__ = ("step",)

    def open_binary(self):
        return Closing(self.getvalue_binary(), self.step)


def job(module, step):
    data = f'<s:project xmlns:s="{_local.STRUVA_XML_NS}"><s:def uri="d.def"/></s:project>'.encode()
    made = Opened.from_data(data)
    made.step = step
    analysis = module.StruvaAnalysis(made, io.BytesIO(b"d"), io.BytesIO(b"e"))

    class Failing(io.StringIO):
        def write(self, text):
            raise OSError("disk full")
    return lambda: analysis._write_job_content(Failing())


def raise_handled():
    raise


CLOSE_CASES = {
    "bare_raise": lambda m, p: outcome(job(m, raise_handled)),
    "python_error": lambda m, p: outcome(job(m, lambda: {}["closing"])),
    "generator": lambda m, p: in_generator(job(m, lambda: None))(),
    "generator_error": lambda m, p: in_generator(job(m, lambda: {}["closing"]))(),
}


@pytest.mark.parametrize("name", CLOSE_CASES)
def test_closing_runs_as_its_finally_clause(twin, monkeypatch, name):
    ours_result, twin_result = both(twin, CLOSE_CASES[name], monkeypatch)
    assert ours_result == twin_result
