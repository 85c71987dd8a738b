"""Job machinery for external analysis programs that run on workers."""

import base64
import gzip
import io
import json
import time
from abc import ABC

from ..core import File
from ..errors import ExecutionError, InternalError


class _JobContent:
    """The content of one job: named members, given as keywords only."""

    def __init__(self, **members):
        self.__dict__["_members"] = dict(members)

    def __getattr__(self, name):
        try:
            return self.__dict__["_members"][name]
        except KeyError:
            raise AttributeError(name) from None

    def __setattr__(self, name, value):
        raise AttributeError("_JobContent is read-only")

    def __getitem__(self, key):
        return self._members[key]

    def __contains__(self, key):
        return key in self._members

    def __eq__(self, other):
        if not isinstance(other, _JobContent):
            return NotImplemented
        return self._members == other._members

    __hash__ = None

    def __repr__(self):
        return f"_JobContent({', '.join(f'{k}={v!r}' for k, v in self._members.items())})"

    def keys(self):
        return self._members.keys()

    def to_dict(self):
        """The members, in the order they were given."""
        return dict(self._members)


def _get_file_body(entry):
    """A byte stream over the file held by a result entry, or None when it holds none.

    An entry is the Base64 text of the file, its bytes, or a mapping with "body".
    """
    if isinstance(entry, dict):
        entry = entry.get("body")
    if not entry:
        return None
    if isinstance(entry, str):
        return io.BytesIO(base64.b64decode(entry))
    if isinstance(entry, (bytes, bytearray)):
        return io.BytesIO(bytes(entry))
    raise InternalError(f"Result entry holds no file: {type(entry).__name__}")


class _StreamedDict:
    """A reply mapping whose members are Base64 texts, possibly of gzip data."""

    def __init__(self, members):
        self._members = members

    @classmethod
    def from_dict(cls, mapping):
        if not isinstance(mapping, dict):
            raise InternalError(f"Reply is not a mapping: {type(mapping).__name__}")
        return cls(dict(mapping))

    def __getitem__(self, key):
        return self._members[key]

    def __contains__(self, key):
        return key in self._members

    def __iter__(self):
        return iter(self._members)

    def __len__(self):
        return len(self._members)

    def keys(self):
        return self._members.keys()

    def get_value_as_file(self, key, decompress=True):
        """A ``File`` with the member's content, or None when there is no such member."""
        value = self._members.get(key)
        if not value:
            return None
        data = base64.b64decode(value)
        if decompress:
            data = gzip.decompress(data)
        return File.from_data(data)


class ExternalProgram(ABC):
    """Base of analysis jobs that run an external program on a worker of a queue.

    A subclass supplies its job content through ``_generate_job_content()``, or,
    when its class attribute ``_multipart_job_content`` is true, by writing JSON
    members into a text stream in ``_write_job_content(w)``. It may define
    ``_handle_execution_error(message)`` to turn worker messages it knows into
    exceptions of its own; a None return leaves the failure to the platform,
    which raises ``ExecutionError`` with the worker's message.
    """

    _multipart_job_content = False

    def __init__(self, queue_name, *, version):
        if not isinstance(queue_name, str) or not queue_name:
            raise ValueError(f"Invalid queue name: {queue_name!r}")
        if isinstance(version, bool) or not isinstance(version, int):
            raise ValueError(f"Invalid version: {version!r}")
        self.__queue_name = queue_name
        self.__version = version
        self.__result = None

    def execute(self, timeout):
        """Runs the job on a worker and waits for it, for at most ``timeout`` seconds."""
        from .. import _local

        if isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or timeout <= 0:
            raise ValueError(f"Timeout must be a positive number of seconds, not {timeout!r}")
        worker = _local.find_worker(self.__queue_name, self.__version)
        if worker is None:
            raise InternalError(
                f"No worker serves queue '{self.__queue_name}' version {self.__version}")
        self.__result = None
        content = self.__job_content()
        started = time.monotonic()
        try:
            result = worker(content)
        except _local.WorkerError as failure:
            handler = getattr(self, "_handle_execution_error", None)
            if handler is not None:
                handler(failure.message)
            raise ExecutionError(failure.message) from None
        if time.monotonic() - started > timeout:
            raise ExecutionError(f"The job did not finish within {timeout} seconds")
        self.__result = json.dumps(result)

    def __job_content(self):
        """The job content as the worker receives it: sent as JSON text and decoded."""
        if self._multipart_job_content:
            w = io.StringIO()
            w.write("{")
            self._write_job_content(w)
            w.write("}")
            payload = w.getvalue()
        else:
            content = self._generate_job_content()
            if not isinstance(content, _JobContent):
                raise InternalError(
                    f"Job content must be a _JobContent, not {type(content).__name__}")
            try:
                payload = json.dumps(content.to_dict())
            except (TypeError, ValueError) as exc:
                raise InternalError(f"Job content cannot be sent: {exc}") from None
        try:
            return json.loads(payload)
        except ValueError as exc:
            raise InternalError(f"Job content is not well-formed JSON: {exc}") from None

    def _generate_job_content(self):
        raise NotImplementedError

    def _write_job_content(self, w):
        raise NotImplementedError

    def _write_file_content_to_file(self, w, stream, base64_encoding=True):
        """Writes the whole content of a binary stream into ``w`` as the body of a JSON text.

        With ``base64_encoding`` the body is the Base64 text of the content, otherwise
        the content decoded as UTF-8 with JSON escapes. The stream's position is kept.
        """
        if isinstance(stream, io.BytesIO):
            data = stream.getvalue()
        else:
            position = stream.tell()
            stream.seek(0)
            data = stream.read()
            stream.seek(position)
        if base64_encoding:
            w.write(base64.b64encode(data).decode("ascii"))
        else:
            w.write(json.dumps(data.decode("utf-8"))[1:-1])

    def _get_result_content(self):
        """The worker's result mapping of the finished run, as a new mapping."""
        if self.__result is None:
            raise ExecutionError("No results are available: the job has not run successfully")
        return json.loads(self.__result)

    def _get_result(self, key, as_file=False):
        """One file result of the finished run: a ``BytesIO``, a ``File``, or None."""
        body = _get_file_body(self._get_result_content().get(key))
        if body is None:
            return None
        if as_file:
            return File.from_data(body.getvalue())
        return body
