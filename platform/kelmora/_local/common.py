"""What the local workers and services share."""

import base64
import gzip

# Namespace of the struva input and output XML documents.
STRUVA_XML_NS = "http://www.struva.example/io"


class WorkerError(Exception):
    """A worker run failed; ``message`` is what the worker reports."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


def b64(data):
    return base64.b64encode(data).decode("ascii")


def b64_gzip(data):
    return b64(gzip.compress(data, mtime=0))


def unb64(text, what):
    if not isinstance(text, str):
        raise ValueError(f"{what} must be Base64 text, not {type(text).__name__}")
    return base64.b64decode(text, validate=True)
