"""Times the import of the three modules with a plain-Python twin, each in fresh
interpreters, against that twin read from its bytecode (written here first; each
timed import is checked to have read it, see fresh_import.py), the cases taking
turns, the cyclic collector running:

- kelmora.external.pelvor against bench/pelvor_plain.py;
- kelmora.external.struva.struva against bench/struva_model_twin.py;
- kelmora.external.struva.object against the twin bench/twin.py writes from it.

Two modes: cold (nothing imported before the timed import) and after the
modules that our module imports (imported untimed first, in both cases, with
`__future__`, which the twins' `from __future__ import annotations` imports:
about 0.13 ms), which leaves each side's own set-up. Each fresh interpreter
reaches the timed import at a random point of the collector's cycle
(fresh_import._PHASE): with a fixed point, one collection falling inside or
outside the timed import decides a comparison of the after mode.

Run: .venv/bin/python bench/bench_import.py [--imports N] [--only pelvor|struva|object]
"""
import argparse
import pathlib
import sys

import fresh_import

HERE = pathlib.Path(__file__).resolve().parent
BUILD = HERE / "_build"

MODULES = {
    "pelvor": ("kelmora.external.pelvor", "pelvor_plain",
               "import base64, abc, typing, enum, io, kelmora.core, kelmora.errors, "
               "kelmora.external.external_program"),
    "struva": ("kelmora.external.struva.struva", "struva_model_twin",
               "import base64, gzip, json, xml.etree.ElementTree, enum, io, typing, kelmora.core, kelmora.errors, "
               "kelmora.geometry, kelmora.external.external_program, kelmora.external.struva.object"),
    "object": ("kelmora.external.struva.object", "object_twin", "import abc, enum, typing, kelmora.external.struva"),
}


def object_twin():
    """bench/_build/object_twin.py, written from the object module by twin.py."""
    sys.path.insert(0, str(HERE))
    import importlib
    import twin
    return twin.write(importlib.import_module(MODULES["object"][0]), BUILD)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--imports", type=int, default=21)
    parser.add_argument("--only", choices=list(MODULES))
    parser.add_argument("--mode", choices=["cold", "after", "both"], default="both")
    args = parser.parse_args()
    env = fresh_import.env_with_path(HERE, BUILD)
    sources = {"pelvor": HERE / "pelvor_plain.py", "struva": HERE / "struva_model_twin.py"}
    if args.only in (None, "object"):
        sources["object"] = object_twin()
    modes = [m for m in ("cold", "after") if args.mode in (m, "both")]
    print(f"median of {args.imports} fresh interpreters each, interleaved, collector running; "
          f"twins read from bytecode")
    print(f"{'module':8} {'mode':6} {'ours':>9} {'twin':>9} {'twin/ours':>9}")
    for key, (ours, plain, deps) in MODULES.items():
        if args.only and key != args.only:
            continue
        fresh_import.write_bytecode(sources[key])
        if key == "pelvor":
            fresh_import.write_bytecode(HERE / "pelvor_plain_enums.py")  # what the twin imports beside it
        for mode in modes:
            t = fresh_import.median_imports({"ours": ours, "twin": plain}, args.imports, env,
                                            deps + ", __future__" if mode == "after" else "")
            print(f"{key:8} {mode:6} {t['ours'] * 1e3:7.2f}ms {t['twin'] * 1e3:7.2f}ms {t['twin'] / t['ours']:8.2f}x",
                  flush=True)


if __name__ == "__main__":
    main()
