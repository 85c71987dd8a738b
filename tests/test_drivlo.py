"""The drivlo module: its set-up, the declaration of DrivloAnalysis, and the job
run end to end on the local drivlo worker, compared with the same class written
in Python."""
import base64
import io
import pydoc
import textwrap
import typing

import pytest

from fresh import run_python

from kelmora import _local
from kelmora.core import File
from kelmora.errors import ExecutionError
from kelmora.external import drivlo
from kelmora.external import external_program

DrivloAnalysis = drivlo.DrivloAnalysis
KNOWN = "DRIVLO analysis error"
KNOWN_TEXT = "Cannot complete DRIVLO analysis, please check generated input file"


def python_twin():
    """DrivloAnalysis as plain Python, with our docstrings."""
    ns = {"__name__": "kelmora.external.drivlo"}
    exec(textwrap.dedent('''
        import base64
        from io import BytesIO
        from typing import Optional, Union
        from kelmora.external.external_program import ExternalProgram, _JobContent, _get_file_body
        from kelmora.core import File
        from kelmora.errors import ExecutionError

        class DrivloAnalysis(ExternalProgram):
            def __init__(self, input_file: 'Union[BytesIO, File]'):
                self.input_file = input_file
                super().__init__("drivlo", version=1)

            def _handle_execution_error(self, message: 'str') -> 'None':
                exception_map = {"DRIVLO analysis error": (
                    "Cannot complete DRIVLO analysis, please check generated input file", ExecutionError)}
                exception_str, exception = exception_map.get(message, ("", None))
                if exception is None:
                    return None
                raise exception(exception_str)

            def _generate_job_content(self) -> '_JobContent':
                if isinstance(self.input_file, BytesIO):
                    content = self.input_file.getvalue()
                else:
                    content = self.input_file.getvalue_binary()
                return _JobContent(body=base64.b64encode(content).decode("utf-8"))

            def get_output_file(self, *, as_file: 'bool' = False) -> 'Optional[Union[BytesIO, File]]':
                file_content = self._get_result_content()["body"]
                body = _get_file_body(file_content)
                if body and as_file:
                    return File.from_data(body.getvalue())
                return body
    '''), ns)
    twin = ns["DrivloAnalysis"]
    twin.__doc__ = DrivloAnalysis.__doc__
    for name in "__init__", "get_output_file":
        getattr(twin, name).__doc__ = getattr(DrivloAnalysis, name).__doc__
    return twin


Twin = python_twin()


def outcome(call):
    """What a call gives: its result, or the class and text of what it raises."""
    try:
        return "ok", call()
    except Exception as e:
        return type(e), str(e)


# ----- module set-up -------------------------------------------------------------

def test_module_namespace_in_order():
    names = [k for k in vars(drivlo) if not (k.startswith("__") and k.endswith("__"))]
    assert names == ["base64", "BytesIO", "Optional", "Union", "ExternalProgram", "_JobContent", "_get_file_body",
                     "File", "ExecutionError", "DrivloAnalysis"]
    assert drivlo.base64 is base64 and drivlo.BytesIO is io.BytesIO
    assert drivlo.Optional is typing.Optional and drivlo.Union is typing.Union
    assert drivlo.ExternalProgram is external_program.ExternalProgram
    assert drivlo._JobContent is external_program._JobContent
    assert drivlo._get_file_body is external_program._get_file_body
    assert drivlo.File is File and drivlo.ExecutionError is ExecutionError
    assert drivlo.__all__ == ["DrivloAnalysis"] and type(drivlo.__all__) is list
    assert drivlo.__doc__ is None and not hasattr(drivlo, "__test__")


def test_class_declaration():
    assert DrivloAnalysis.__bases__ == (external_program.ExternalProgram,)
    assert type(DrivloAnalysis) is type(external_program.ExternalProgram)
    assert DrivloAnalysis.__module__ == "kelmora.external.drivlo" and DrivloAnalysis.__qualname__ == "DrivloAnalysis"
    own = [k for k in vars(DrivloAnalysis) if k not in ("__module__", "__qualname__", "__firstlineno__", "__doc__",
                                                          "__static_attributes__", "__dict__", "__weakref__",
                                                          "__abstractmethods__", "_abc_impl")]
    assert own == ["__init__", "_handle_execution_error", "_generate_job_content", "get_output_file"]
    assert "_multipart_job_content" not in vars(DrivloAnalysis)
    assert DrivloAnalysis._handle_execution_error.__doc__ is None
    assert DrivloAnalysis._generate_job_content.__doc__ is None


@pytest.mark.parametrize("name", ["__init__", "_handle_execution_error", "_generate_job_content", "get_output_file"])
def test_methods_match_python(name):
    import inspect
    ours, twin = getattr(DrivloAnalysis, name), getattr(Twin, name)
    assert str(inspect.signature(ours)) == str(inspect.signature(twin))
    assert ours.__defaults__ == twin.__defaults__ and ours.__kwdefaults__ == twin.__kwdefaults__
    assert list(ours.__annotations__.items()) == list(twin.__annotations__.items())
    assert ours.__qualname__ == f"DrivloAnalysis.{name}" and ours.__module__ == "kelmora.external.drivlo"


def test_help_matches_python():
    assert pydoc.render_doc(DrivloAnalysis, renderer=pydoc.plaintext) == \
        pydoc.render_doc(Twin, renderer=pydoc.plaintext)


def test_module_is_set_up_once_and_alone():
    run = run_python('''
        import sys
        import kelmora.external.drivlo as first
        cls = first.DrivloAnalysis
        print(sorted(n for n in sys.modules if n.startswith("kelmora.external.")))
        del sys.modules["kelmora.external.drivlo"]
        import kelmora.external.drivlo as second
        print(first is second, second.DrivloAnalysis is cls)
        import _interpreters
        other = _interpreters.create(_interpreters.new_config("legacy"))
        failure = _interpreters.run_string(other, "import kelmora.external.drivlo")
        _interpreters.destroy(other)
        print(failure.type.__name__, failure.msg)
    ''')
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [
        "['kelmora.external.drivlo', 'kelmora.external.external_program']",
        "True True",
        "ImportError Interpreter change detected - this module can only be loaded into one interpreter per process.",
    ]


# ----- the job ---------------------------------------------------------------------

class Stream(io.BytesIO):
    pass


class Bytelike:
    """Not a byte stream: read through getvalue_binary(), which gives what it was given."""

    def __init__(self, value):
        self.value = value

    def getvalue_binary(self):
        return self.value


class OwnBuffer(bytes):
    """Bytes that hand out other bytes through the buffer protocol."""

    def __buffer__(self, flags):
        return memoryview(b"through the buffer")


class RefusedBuffer(bytes):
    def __buffer__(self, flags):
        raise LookupError("no buffer")


def at_end(data):
    stream = io.BytesIO(data)
    stream.seek(0, io.SEEK_END)
    return stream


@pytest.mark.parametrize("make", [
    lambda: io.BytesIO(b""),
    lambda: at_end(b"DRIVLO input\r\n\x00\xff"),
    lambda: Stream(b"ab"),
    lambda: File.from_data(b"abcd"),
    lambda: Bytelike(bytearray(b"abcde")),
    lambda: Bytelike(memoryview(b"abcdef")),
    lambda: Bytelike(type("Bytes", (bytes,), {})(b"own")),
    lambda: Bytelike(OwnBuffer(b"own bytes")),
    lambda: Bytelike(RefusedBuffer(b"own bytes")),
    lambda: Bytelike("text"),
    lambda: Bytelike(None),
    lambda: 42,
    lambda: None,
], ids=["empty", "position-at-end", "subclass", "file", "bytearray", "memoryview", "bytes-subclass",
       "bytes-with-own-buffer", "bytes-refusing-its-buffer", "text", "none", "int", "None"])
def test_job_content_matches_python(make):
    ours, twin = DrivloAnalysis(make()), Twin(make())
    before = ours.input_file.tell() if isinstance(ours.input_file, io.BytesIO) else None
    got, expected = outcome(ours._generate_job_content), outcome(twin._generate_job_content)
    assert got == expected
    if got[0] == "ok":
        assert list(got[1].keys()) == ["body"] and type(got[1].body) is str
    if before is not None:
        assert ours.input_file.tell() == before


class FakeBase64:
    """Stands in for the module base64 with an encoder of its own."""

    def __init__(self, encoded):
        self.b64encode = lambda content: encoded


def stream_job(cls):
    return cls(io.BytesIO(b"x"))._generate_job_content()


def file_job(cls):
    return cls(File.from_data(b"yz"))._generate_job_content()


def known_message(cls):
    return cls(io.BytesIO())._handle_execution_error(KNOWN)


@pytest.mark.parametrize("name, value, call", [
    ("base64", FakeBase64(b"own encoder"), stream_job),
    ("base64", FakeBase64(b"own encoder"), file_job),
    ("base64", FakeBase64("text, not bytes"), stream_job),
    ("base64", None, file_job),
    ("ExecutionError", None, known_message),
    ("ExecutionError", ValueError, known_message),
    ("ExecutionError", lambda text: text, known_message),
    ("ExecutionError", lambda text: KeyError, known_message),
])
def test_module_names_read_at_each_call_match_python(monkeypatch, name, value, call):
    before = outcome(lambda: call(Twin))
    monkeypatch.setitem(Twin._generate_job_content.__globals__, name, value)
    monkeypatch.setattr(drivlo, name, value)
    assert outcome(lambda: call(DrivloAnalysis)) == outcome(lambda: call(Twin)) != before


def test_standard_encoder_replaced_in_its_module(monkeypatch):
    monkeypatch.setattr(base64, "b64encode", lambda content: b"replaced")
    assert DrivloAnalysis(io.BytesIO(b"x"))._generate_job_content().body == "replaced"


@pytest.mark.parametrize("install", [
    # a wrapper that copies the original's name and module
    "base64.b64encode = functools.wraps(base64.b64encode)(lambda s, *a: (seen.append(s), original(s))[1])",
    # a function of the module's namespace with code of another
    "base64.seen, base64.original = seen, original; base64.b64encode = types.FunctionType("
    "(lambda s: (seen.append(s), original(s))[1]).__code__, vars(base64), 'b64encode')",
])
def test_encoder_in_place_before_the_first_job_is_called(install):
    # In a fresh process: the first job is the first to ask which encoder is the standard one.
    run = run_python(f"""
        import base64, functools, io, types
        seen, original = [], base64.b64encode
        {install}
        from kelmora.external.drivlo import DrivloAnalysis
        print(DrivloAnalysis(io.BytesIO(b"x"))._generate_job_content().body, seen)
        base64.b64encode = original
        print(DrivloAnalysis(io.BytesIO(b"y"))._generate_job_content().body, seen)
    """)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["eA== [b'x']", "eQ== [b'x']"]


@pytest.mark.parametrize("change", [
    "",
    # the same function with other code, though it does the same
    "base64.b64encode.__code__ = (lambda s, altchars=None: binascii.b2a_base64(s, newline=False)).__code__",
    "base64.b64encode.__defaults__ = (b'-_',)",
    "base64.b64encode.__kwdefaults__ = {}",
    # another module object with binascii's own function
    "base64.binascii = types.ModuleType('binascii'); base64.binascii.b2a_base64 = binascii.b2a_base64",
    "base64.binascii = types.SimpleNamespace(b2a_base64=binascii.b2a_base64)",
    "binascii.b2a_base64 = lambda s, newline: b'own'",
    "binascii.b2a_base64 = functools.partial(original, newline=False)",
], ids=["unchanged", "code", "defaults", "kwdefaults", "other-module", "not-a-module", "own-b2a", "wrapped-b2a"])
def test_standard_encoder_encodes_in_place_until_changed(change):
    # A profiler sees each call of a Python function: the first job never calls
    # the library's b64encode, the second calls it once anything it reads is changed.
    run = run_python(f"""
        import base64, binascii, functools, io, sys, types
        from kelmora.external.drivlo import DrivloAnalysis
        original = binascii.b2a_base64
        calls = []
        def job(data):
            calls.clear()
            sys.setprofile(lambda frame, event, arg: event == "call" and frame.f_globals is vars(base64)
                           and calls.append(frame.f_code.co_name))
            body = DrivloAnalysis(io.BytesIO(data))._generate_job_content().body
            sys.setprofile(None)
            return body + (f" called {{calls}}" if calls else " in place")
        print(job(b"x"))
        {change}
        print(job(b"y"))
        print(base64.b64encode(b"y").decode())
    """)
    assert run.returncode == 0, run.stderr
    first, got, python = run.stdout.splitlines()
    assert first == "eA== in place"
    name = "<lambda>" if "__code__" in change else "b64encode"
    assert got == (f"{python} called ['{name}']" if change else "eQ== in place")


def test_job_content_is_read_when_the_job_runs():
    stream = io.BytesIO()
    job = DrivloAnalysis(input_file=stream)
    assert job.input_file is stream
    stream.write(b"written later")
    assert job._generate_job_content().body == base64.b64encode(b"written later").decode()


@pytest.mark.parametrize("message", [KNOWN, KNOWN.lower(), KNOWN + " ", "", "disk full", None, 1, ["unhashable"]])
def test_worker_error_hook_matches_python(message):
    job = DrivloAnalysis(io.BytesIO())
    got = outcome(lambda: job._handle_execution_error(message))
    assert got == outcome(lambda: Twin(io.BytesIO())._handle_execution_error(message))
    assert got == ((ExecutionError, KNOWN_TEXT) if message == KNOWN else got)


def test_constructor_keeps_the_input_before_the_base_constructor():
    seen = []

    class Failing(external_program.ExternalProgram):
        def __init__(self, *args, **kwargs):
            seen.append((args, kwargs, self.input_file))
            raise RuntimeError("base failed")

    class Job(DrivloAnalysis, Failing):
        pass

    data = io.BytesIO(b"x")
    with pytest.raises(RuntimeError, match="base failed"):
        Job(data)
    assert seen == [(("drivlo",), {"version": 1}, data)]


@pytest.mark.parametrize("call, expected", [
    (lambda: DrivloAnalysis(), "DrivloAnalysis.__init__() missing 1 required positional argument: 'input_file'"),
    (lambda: DrivloAnalysis(1, 2), "DrivloAnalysis.__init__() takes 2 positional arguments but 3 were given"),
    (lambda: DrivloAnalysis(input_file=1, input_file2=2),
     "DrivloAnalysis.__init__() got an unexpected keyword argument 'input_file2'. Did you mean 'input_file'?"),
    (lambda: DrivloAnalysis(1, input_file=2), "DrivloAnalysis.__init__() got multiple values for argument 'input_file'"),
    (lambda: DrivloAnalysis(1).get_output_file(True),
     "DrivloAnalysis.get_output_file() takes 1 positional argument but 2 were given"),
    (lambda: DrivloAnalysis(1)._handle_execution_error(),
     "DrivloAnalysis._handle_execution_error() missing 1 required positional argument: 'message'"),
])
def test_refused_calls(call, expected):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == expected


def run_job(data, **options):
    job = DrivloAnalysis(io.BytesIO(data))
    job.execute(10)
    return job, job.get_output_file(**options)


def test_run_on_the_worker():
    job, output = run_job(b"line 1\nline 2\n")
    assert type(output) is io.BytesIO
    assert output.getvalue().startswith(b"DRIVLO OUTPUT\ninput bytes: 14\ninput lines: 2\n")
    for as_file in True, 1:
        as_file_output = job.get_output_file(as_file=as_file)
        assert type(as_file_output) is File and as_file_output.getvalue_binary() == output.getvalue()
    again = job.get_output_file()
    assert again is not output and again.getvalue() == output.getvalue()


@pytest.mark.parametrize("data, text, handled", [
    (b"", KNOWN_TEXT, True),
    (b"DRIVLO-MESSAGE disk full\nmore", "disk full", False),
    (b"DRIVLO-MESSAGE DRIVLO analysis error \n", "DRIVLO analysis error ", False),
])
def test_worker_failures(data, text, handled):
    with pytest.raises(ExecutionError) as e:
        run_job(data)
    assert str(e.value) == text
    # A known message is raised by the job while the platform handles the worker's failure.
    assert isinstance(e.value.__context__, _local.WorkerError)
    assert e.value.__suppress_context__ != handled


@pytest.mark.parametrize("result, as_file, expected", [
    ({}, False, (KeyError, "'body'")),
    ({"body": None}, False, ("ok", None)),
    ({"body": None}, True, ("ok", None)),
    ({"body": ""}, True, ("ok", None)),
])
def test_output_without_a_body(result, as_file, expected):
    job = DrivloAnalysis(io.BytesIO())
    job._get_result_content = lambda: result
    assert outcome(lambda: job.get_output_file(as_file=as_file)) == expected


@pytest.mark.parametrize("call", [
    lambda cls, h: cls(h(io.BytesIO(b"abc")))._generate_job_content(),
    lambda cls, h: cls(h(File.from_data(b"abc")))._generate_job_content(),
    lambda cls, h: cls(Bytelike(h(b"abc")))._generate_job_content(),
    lambda cls, h: cls(io.BytesIO())._handle_execution_error(h(KNOWN)),
    lambda cls, h: cls(io.BytesIO())._handle_execution_error(h("other")),
    lambda cls, h: with_result(cls, {"body": h(File.from_data(b"out").getvalue_binary())}).get_output_file(
        as_file=h(True)),
    lambda cls, h: with_result(cls, h({"body": None})).get_output_file(),
])
def test_arguments_that_strike_through_the_collector_match_python(call):
    from hostile import Hostile, deep

    def hostile_outcome(cls):
        Hostile.armed = True
        try:
            return outcome(lambda: call(cls, deep))
        finally:
            Hostile.armed = False

    got, expected = hostile_outcome(DrivloAnalysis), hostile_outcome(Twin)
    assert got[0] == expected[0]
    assert type(got[1]) is type(expected[1])


def with_result(cls, result):
    job = cls(io.BytesIO())
    job._get_result_content = lambda: result
    return job


# ----- leak cases -----------------------------------------------------------------

def _round_trip():
    job, _ = run_job(b"line 1\n")
    job.get_output_file(as_file=True)


def _failures():
    for data in b"", b"DRIVLO-MESSAGE disk full":
        outcome(lambda: run_job(data))
    job = DrivloAnalysis(io.BytesIO())
    for message in KNOWN, "other", ["unhashable"]:
        outcome(lambda: job._handle_execution_error(message))
    job._get_result_content = dict
    outcome(job.get_output_file)


def _job_contents():
    for value in io.BytesIO(b"abc"), File.from_data(b"abc"), Bytelike(bytearray(b"ab")), Bytelike("text"), 42:
        outcome(DrivloAnalysis(value)._generate_job_content)


def _refused_calls():
    for args, kwargs in ((), {}), ((1, 2), {}), ((1,), {"input_file": 2}), ((), {"input_file2": 1}):
        outcome(lambda: DrivloAnalysis(*args, **kwargs))
    outcome(lambda: DrivloAnalysis(1).get_output_file(True))


def _replaced_names():
    for name, value, call in (("base64", FakeBase64(b"own"), stream_job), ("base64", FakeBase64("text"), file_job),
                              ("ExecutionError", None, known_message),
                              ("ExecutionError", lambda text: KeyError, known_message)):
        saved = getattr(drivlo, name)
        setattr(drivlo, name, value)
        try:
            outcome(lambda: call(DrivloAnalysis))
        finally:
            setattr(drivlo, name, saved)


LEAK_CASES = [_round_trip, _failures, _job_contents, _refused_calls, _replaced_names]


ENCODER_CHANGES = [
    # the standard encoder's default alphabet changed
    "base64.b64encode.__defaults__ = (b'-_',)",
    # its code replaced
    "base64.b64encode.__code__ = (lambda s, altchars=None: b'CODE').__code__",
    # what its body reads, replaced in its module
    "base64.binascii = types.SimpleNamespace(b2a_base64=lambda s, newline: b'BIN')",
    # the class of the module its body reads through, changed (no mapping sees it)
    "class Hooked(types.ModuleType):\n"
    "            def __getattribute__(self, name):\n"
    "                return (lambda s, newline: b'HOOKED') if name == 'b2a_base64' else super().__getattribute__(name)\n"
    "        base64.binascii.__class__ = Hooked",
    # the module replaced where it is imported from and where both jobs read it
    "fake = types.ModuleType('base64'); fake.b64encode = lambda s: b'FAKE'; "
    "sys.modules['base64'] = fake; drivlo.base64 = twin.base64 = fake",
]


@pytest.mark.parametrize("change", ENCODER_CHANGES)
def test_a_changed_standard_encoder_is_called_as_python_calls_it(change):
    # In a fresh process: a first job, then the change, then a job of each class.
    run = run_python(f"""
        import base64, io, sys, types
        from kelmora.external import drivlo
        twin = types.ModuleType("twin")
        exec("import base64\\ndef content(data):\\n    return base64.b64encode(data).decode('utf-8')", vars(twin))
        data = b"\\xfb\\xff data"
        job = drivlo.DrivloAnalysis(io.BytesIO(data))
        print(job._generate_job_content().body == twin.content(data))
        {change}
        print(job._generate_job_content().body, twin.content(data))
    """)
    assert run.returncode == 0, run.stderr
    first, second = run.stdout.splitlines()
    ours, twin = second.split()
    assert first == "True" and ours == twin != base64.b64encode(b"\xfb\xff data").decode()


def test_a_look_alike_encoder_module_in_place_before_the_import_is_called():
    # A module named base64 with a def named b64encode, not loaded from the standard library.
    run = run_python("""
        import io, sys, types
        fake = types.ModuleType("base64")
        exec("def b64encode(s, altchars=None):\\n    return b'LOOKALIKE'", vars(fake))
        sys.modules["base64"] = fake
        from kelmora.external import drivlo
        print(drivlo.DrivloAnalysis(io.BytesIO(b"x"))._generate_job_content().body)
    """)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "LOOKALIKE\n"
