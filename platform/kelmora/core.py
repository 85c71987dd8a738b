"""Files and platform services."""

import io

from .errors import InternalError


class File:
    """A file held by the platform; its content is read as bytes or text."""

    __slots__ = ("_data",)

    def __init__(self):
        self._data = b""

    @classmethod
    def from_data(cls, data):
        """A new file holding ``data`` (bytes, or text stored as UTF-8)."""
        if isinstance(data, str):
            data = data.encode("utf-8")
        elif not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"File data must be bytes or str, not {type(data).__name__}")
        file = cls()
        file._data = bytes(data)
        return file

    def __repr__(self):
        return f"<File ({len(self._data)} bytes)>"

    def open_binary(self):
        """A new readable, seekable binary stream over the content; close it after use."""
        return io.BufferedReader(io.BytesIO(self._data))

    def open(self, encoding="utf-8"):
        """A new readable text stream over the content."""
        return io.TextIOWrapper(self.open_binary(), encoding=encoding)

    def getvalue_binary(self):
        """The whole content as bytes."""
        return self._data

    def getvalue(self, encoding="utf-8"):
        """The whole content as text."""
        return self._data.decode(encoding)


def _post_on_addon_endpoint(path, data, timeout=None):
    """Posts ``data`` to the add-on service at ``path`` and returns its reply mapping.

    Any failure of the service, or an unknown path, is raised as ``InternalError``.
    """
    from . import _local

    service = _local.SERVICES.get(path)
    if service is None:
        raise InternalError(f"No service is available at endpoint '{path}'")
    if timeout is not None and (isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or timeout <= 0):
        raise ValueError(f"Invalid timeout for endpoint '{path}': {timeout!r}")
    try:
        return service(data)
    except Exception as exc:
        raise InternalError(f"Service '{path}' failed: {exc}") from exc
