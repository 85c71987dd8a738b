import json

import pytest


@pytest.fixture(scope="session")
def obj():
    """The struva object module."""
    from kelmora.external.struva import object as module

    return module


def to_json(value):
    """Encodes a model object the way the model document does."""
    return json.loads(json.dumps(value, default=lambda o: o._serialize()))


@pytest.fixture(scope="session")
def pv():
    """The pelvor module."""
    import os

    if os.environ.get("PELVOR_TWIN"):  # TEMPORARY: check the tests against the plain twin
        import sys, pathlib
        sys.path.insert(0, str(pathlib.Path(__file__).parent.parent / "bench"))
        import pelvor_plain
        return pelvor_plain
    from kelmora.external import pelvor as module

    return module
