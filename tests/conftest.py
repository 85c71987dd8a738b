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
    from kelmora.external import pelvor as module

    return module
