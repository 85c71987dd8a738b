"""Local drivlo worker: reads one input file and writes a short output file."""

import hashlib

from .common import WorkerError, b64, unb64

# An input file starting with this prefix makes the worker fail with the rest of
# its first line as message.
FAIL_PREFIX = b"DRIVLO-MESSAGE "


def run(job):
    if set(job) != {"body"}:
        raise WorkerError(f"DRIVLO job content is malformed: members {sorted(job)}")
    try:
        data = unb64(job["body"], "body")
    except ValueError as exc:
        raise WorkerError(f"DRIVLO job content is malformed: {exc}") from None
    if not data.strip():
        raise WorkerError("DRIVLO analysis error")
    if data.startswith(FAIL_PREFIX):
        raise WorkerError(data[len(FAIL_PREFIX):].split(b"\n", 1)[0].decode("utf-8"))
    output = (
        "DRIVLO OUTPUT\n"
        f"input bytes: {len(data)}\n"
        f"input lines: {len(data.splitlines())}\n"
        f"sha256: {hashlib.sha256(data).hexdigest()}\n"
    ).encode("ascii")
    return {"body": b64(output)}
