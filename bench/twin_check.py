"""Lists where a plain-Python twin's declarations differ from the module's: the
module globals in order, and for each class its bases, metaclass, docstring and
namespace in order; for each nested or module-level enumeration its members,
values, aliases, annotations and docstring; for each function its kind,
signature, defaults, annotation texts and docstring (compared after
inspect.cleandoc, as the compiler cleans a docstring written in source).

Run: .venv/bin/python bench/twin_check.py [pelvor|struva|object|drivlo ...]   (all when none given)
Prints the differences and exits with status 1 when there are any.
"""
import annotationlib
import enum
import importlib
import inspect
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
PAIRS = {
    "pelvor": ("kelmora.external.pelvor", "pelvor_plain"),
    "struva": ("kelmora.external.struva.struva", "struva_model_twin"),
    "object": ("kelmora.external.struva.object", "object_twin"),
    "drivlo": ("kelmora.external.drivlo", "drivlo_twin"),
}
# What the interpreter or the metaclasses put in every namespace, beside what the source binds
# (`__slotnames__`: copyreg's cache, added to a class once an instance of it is pickled).
IMPLICIT = {"__module__", "__qualname__", "__dict__", "__weakref__", "__abstractmethods__", "_abc_impl",
            "__firstlineno__", "__static_attributes__", "__classcell__", "__annotate_func__",
            "__annotations_cache__", "__slotnames__"}
MODULE_IMPLICIT = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__cached__",
                   "__builtins__"}


def _doc(obj):
    doc = obj.__dict__.get("__doc__") if isinstance(obj, type) else getattr(obj, "__doc__", None)
    return None if doc is None else inspect.cleandoc(doc)


def _kind(value):
    if isinstance(value, property):
        return "property", value.fget
    if isinstance(value, classmethod):
        return "classmethod", value.__func__
    if isinstance(value, staticmethod):
        return "staticmethod", value.__func__
    if isinstance(value, type):
        return "class", value
    if callable(value) and hasattr(value, "__code__"):
        return "function", value
    return "value", value


def _default(value):
    if isinstance(value, enum.Enum):
        return f"{type(value).__qualname__}.{value.name}"
    return repr(value)


def _function(f):
    sig = inspect.signature(f)
    params = [(p.name, p.kind.name, p.default is p.empty or _default(p.default)) for p in sig.parameters.values()]
    return {
        "parameters": params,
        "__defaults__": None if f.__defaults__ is None else tuple(_default(d) for d in f.__defaults__),
        "__kwdefaults__": None if not f.__kwdefaults__ else {k: _default(v) for k, v in f.__kwdefaults__.items()},
        "__annotations__": list(getattr(f, "__annotations__", {}).items()),
        "__doc__": _doc(f),
        "abstract": bool(getattr(f, "__isabstractmethod__", False)),
        "__qualname__": f.__qualname__,
    }


def _enum(e):
    return {
        "bases": [b.__qualname__ for b in e.__bases__],
        "__qualname__": e.__qualname__,
        "members": [(k, v.name, v.value) for k, v in e.__members__.items()],
        # What the class answers, whether its body bound a dict or annotated its members.
        "__annotations__": list(annotationlib.get_annotations(e).items()),
        "__doc__": _doc(e),
    }


def _class(cls):
    info = {
        "bases": [b.__qualname__ for b in cls.__bases__],
        "metaclass": type(cls).__qualname__,
        "__qualname__": cls.__qualname__,
        "__doc__": _doc(cls),
        "namespace": [k for k in vars(cls) if k not in IMPLICIT and k != "__doc__"],
    }
    for key, value in vars(cls).items():
        if key in IMPLICIT or key == "__doc__":
            continue
        kind, obj = _kind(value)
        if kind == "class" and issubclass(obj, enum.Enum):
            info[f"{key} (enumeration)"] = _enum(obj)
        elif kind == "class":
            info[f"{key} (class)"] = obj.__qualname__
        elif kind == "value":
            info[f"{key} (value)"] = _default(obj) if isinstance(obj, enum.Enum) else repr(obj)
        else:
            info[f"{key} ({kind})"] = _function(obj)
    return info


def _compare(a, b, where, out):
    if isinstance(a, dict) and isinstance(b, dict):
        for key in list(a) + [k for k in b if k not in a]:
            if key not in a or key not in b:
                out.append(f"{where}: {key} only in {'module' if key in a else 'twin'}")
            else:
                _compare(a[key], b[key], f"{where} {key}", out)
    elif a != b:
        out.append(f"{where}:\n    module: {a!r}\n    twin:   {b!r}")


def describe(module):
    names = [k for k in vars(module) if k not in MODULE_IMPLICIT]
    info = {"globals": names, "__doc__": module.__doc__}
    for name in names:
        value = getattr(module, name)
        if isinstance(value, type) and value.__module__ == module.__name__:
            info[name] = _enum(value) if issubclass(value, enum.Enum) else _class(value)
        elif isinstance(value, type(sys)):
            info[name] = f"module {value.__name__}"
        elif isinstance(value, type):
            info[name] = f"class {value.__module__}.{value.__qualname__}"
        else:
            info[name] = repr(value) if isinstance(value, (list, dict, str, int)) else type(value).__name__
    return info


def differences(ours_name, twin_name):
    ours = importlib.import_module(ours_name)
    twin = importlib.import_module(twin_name)
    a, b = describe(ours), describe(twin)
    out = []
    _compare(a, b, twin_name, out)
    return out


def main(keys):
    sys.path[:0] = [str(HERE), str(HERE / "_build")]
    if "object" in keys:
        import twin as twin_writer
        twin_writer.write(importlib.import_module(PAIRS["object"][0]), HERE / "_build")
        importlib.invalidate_caches()
    failed = False
    for key in keys:
        ours, twin = PAIRS[key]
        out = differences(ours, twin)
        print(f"{ours} vs {twin}: {len(out)} difference{'s' * (len(out) != 1)}")
        for line in out:
            print("  " + line)
        failed |= bool(out)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or list(PAIRS)))
