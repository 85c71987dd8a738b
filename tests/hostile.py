"""User code that, run from inside a call of the modules, reads or changes what the collector
shows, as any caller's code may: a container made at its full length and filled slot by slot,
or walked with borrowed items while such code runs, shows up as a crash (under the sanitizer
build at once); an ordinary exception is an answer like any other.

`walk()` reads every container; `Walking(value)` is a stored value whose reads walk first;
`Hostile(value)` stands for an argument: each protocol a call may use on it (attribute reads,
subscription, iteration, truth, numbers, comparisons, hashing, formatting) first "strikes",
walking every container and emptying the lists and dicts that the collector shows holding the
argument, then answers as `value` would.
"""
import gc


def walk():
    """Reads every item of every list, tuple and dict the collector tracks; returns how many
    items were read."""
    count = 0
    for o in gc.get_objects():
        t = type(o)
        if t is list or t is tuple:
            for item in o:
                type(item)
                count += 1
        elif t is dict:
            for key, value in list(o.items()):
                type(key), type(value)
                count += 1
    return count


class Walking:
    """A stored value whose `value`, truth, items and attributes walk the containers before they answer."""

    def __init__(self, value, truth=True):
        self._v, self._truth = value, truth

    @property
    def value(self):
        walk()
        return self._v

    def __bool__(self):
        walk()
        return self._truth

    def __getitem__(self, i):
        walk()
        return self._v[i]

    def __eq__(self, other):
        return self is other

    __hash__ = object.__hash__


class Hostile:
    strikes = 3  # per argument: the first uses strike, later ones only answer
    armed = False  # strikes only while set (making the arguments uses them too)

    def __init__(self, value, spare=()):
        object.__setattr__(self, "_value", value)
        object.__setattr__(self, "_left", self.strikes)
        object.__setattr__(self, "_spare", spare)  # containers not to empty (ids)

    def _strike(self):
        if not Hostile.armed or self._left <= 0:
            return self._value
        object.__setattr__(self, "_left", self._left - 1)
        walk()
        for holder in gc.get_referrers(self):
            if type(holder) in (list, dict) and id(holder) not in self._spare:
                holder.clear()
        walk()
        return self._value

    def __getattr__(self, name):
        return getattr(self._strike(), name)

    def __getitem__(self, key):
        return self._strike()[key]

    def __iter__(self):
        return iter(self._strike())

    def __len__(self):
        return len(self._strike())

    def __bool__(self):
        return bool(self._strike())

    def __float__(self):
        return float(self._strike())

    def __index__(self):
        return self._strike().__index__()

    def __int__(self):
        return int(self._strike())

    def __hash__(self):
        return hash(self._strike())

    def __eq__(self, other):
        return self._strike() == other

    def __ne__(self, other):
        return self._strike() != other

    def __lt__(self, other):
        return self._strike() < other

    def __le__(self, other):
        return self._strike() <= other

    def __gt__(self, other):
        return self._strike() > other

    def __ge__(self, other):
        return self._strike() >= other

    def __format__(self, spec):
        return format(self._strike(), spec)

    def __str__(self):
        return str(self._strike())

    def __repr__(self):
        return repr(self._strike())


def deep(value, spare=()):
    """A hostile stand-in for `value`, with the items of a list, tuple or dict hostile too."""
    if type(value) is list:
        value = [deep(v, spare) for v in value]
    elif type(value) is tuple:
        value = tuple(deep(v, spare) for v in value)
    elif type(value) is dict:
        value = {deep(k, spare): deep(v, spare) for k, v in value.items()}
    return Hostile(value, spare)
