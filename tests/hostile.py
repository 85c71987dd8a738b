"""User code that, run from inside a call of the modules, reads every container the collector tracks, as any
caller's code may: a list or tuple with an empty slot crashes the reader."""
import gc


def walk_containers():
    """Reads every item of every list and tuple that the collector tracks; returns how many were read."""
    count = 0
    for obj in gc.get_objects():
        if type(obj) is list or type(obj) is tuple:
            for _ in obj:
                count += 1
    return count


class Walking:
    """A stored value whose `value`, truth, items and attributes walk the containers before they answer."""

    def __init__(self, value, truth=True):
        self._v, self._truth = value, truth

    @property
    def value(self):
        walk_containers()
        return self._v

    def __bool__(self):
        walk_containers()
        return self._truth

    def __getitem__(self, i):
        walk_containers()
        return self._v[i]

    def __eq__(self, other):
        return self is other

    __hash__ = object.__hash__
