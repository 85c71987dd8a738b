"""What the pelvor tests share: the zero point record, records with typed numbers and an interface's functions."""

F0 = {"x": 0.0, "y": 0.0, "z": 0.0}


def typed(value):
    """A record with every number paired with its type, so 0 and 0.0 differ."""
    if isinstance(value, dict):
        return {k: typed(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return type(value)(typed(v) for v in value)
    return (type(value).__name__, value)


def functions(interface):
    """The functions an interface has recorded."""
    return interface._serialize()["Functions"]
