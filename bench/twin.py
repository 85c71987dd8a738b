"""Writes a plain-Python module with the same classes, nested enumerations,
functions, signatures, defaults, annotation texts and docstrings as the object
module (bodies left out), for timing the import against it. Annotations are
texts, as under `from __future__ import annotations`; an enumeration's body binds
its members' annotation texts as a dict."""
import enum
import inspect


def _default(value, owner):
    if isinstance(value, enum.Enum):
        outer, _, inner = type(value).__qualname__.rpartition(".")
        prefix = inner if outer == owner else type(value).__qualname__
        return f"{prefix}.{value.name}"
    return repr(value)


def _signature(f, owner):
    sig = inspect.signature(f)
    parts, star = [], False
    for p in sig.parameters.values():
        if p.kind is p.KEYWORD_ONLY and not star:
            parts.append("*")
            star = True
        text = p.name
        if p.annotation is not p.empty:
            text += f": {p.annotation}"
        if p.default is not p.empty:
            text += f" = {_default(p.default, owner)}"
        parts.append(text)
    ret = f" -> {sig.return_annotation}" if sig.return_annotation is not sig.empty else ""
    return f"({', '.join(parts)}){ret}"


def _function(lines, name, f, owner, decorators):
    for d in decorators:
        lines.append(f"    @{d}")
    lines.append(f"    def {name}{_signature(f, owner)}:")
    if f.__doc__ is not None:
        lines.append(f"        {f.__doc__!r}")
    lines.append("        pass")
    lines.append("")


def source(module):
    lines = [
        "from __future__ import annotations",
        "globals().pop('annotations', None)  # the module's globals: only what it imports and creates",
        "from abc import ABC, abstractmethod",
        "from enum import Enum",
        "from typing import Dict, Tuple, List, Union, Any, Optional, Sequence",
        f"__all__ = {module.__all__!r}",
        "",
    ]
    published = set(module.__all__)
    for name in [n for n in vars(module) if n in published]:  # in creation order
        cls = getattr(module, name)
        base = cls.__bases__[0].__name__ if cls.__bases__ != (object,) else None
        lines.append(f"class {name}({base}):" if base else f"class {name}:")
        if cls.__dict__.get("__doc__") is not None:
            lines.append(f"    {cls.__doc__!r}")
        for key, value in vars(cls).items():
            if isinstance(value, type) and issubclass(value, enum.Enum):
                lines.append(f"    class {key}(Enum):")
                if value.__dict__.get("__doc__") is not None:
                    lines.append(f"        {value.__doc__!r}")
                # The body binds the annotation texts as a dict, then the members.
                annotations = value.__dict__.get("__annotations__")
                if annotations is not None:
                    lines.append(f"        __annotations__ = {dict(annotations)!r}")
                for member in value:
                    lines.append(f"        {member.name} = {member.value!r}")
                lines.append("")
            elif isinstance(value, property):
                decorators = ["property"] + (["abstractmethod"] if getattr(value.fget, "__isabstractmethod__", 0)
                                             else [])
                _function(lines, key, value.fget, name, decorators)
            elif callable(value) and getattr(value, "__module__", None) == module.__name__:
                decorators = ["abstractmethod"] if getattr(value, "__isabstractmethod__", False) else []
                _function(lines, key, value, name, decorators)
        lines.append("    pass")
        lines.append("")
    lines.append("__test__ = {}")
    return "\n".join(lines) + "\n"


def write(module, folder):
    """`folder`/object_twin.py written from `module` (rewritten only when its text changed)."""
    import pathlib
    folder = pathlib.Path(folder)
    folder.mkdir(exist_ok=True)
    path = folder / "object_twin.py"
    text = source(module)
    if not path.exists() or path.read_text() != text:
        path.write_text(text)
    return path
