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


class _Forwarding(type):
    def __getattr__(cls, name):
        if name in cls.refused:
            raise LookupError(name)
        return getattr(cls.real, name)


def stand_in(real, refused=()):
    """A class to put in place of the module class `real`: every attribute is read from `real` through code of
    its own (a metaclass __getattr__), and those named in `refused` raise LookupError(name)."""
    return _Forwarding(real.__name__, (), {"real": real, "refused": frozenset(refused)})
