"""Times the analysis jobs and the output reader against plain-Python twins
(bench/road_twin.py): reading result tables, the definition-name look-up, the
job contents (drivlo's Base64 text among them) and the worker error map; best of interleaved rounds, the cyclic
collector running.

Run: .venv/bin/python bench/bench_road.py
"""
import io
import pathlib
import sys
import timeit

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import road_twin as plain  # noqa: E402
from kelmora.errors import ExecutionError  # noqa: E402
from kelmora.external import drivlo  # noqa: E402
from kelmora.external.struva import struva as ours  # noqa: E402

NS = plain.NS


def table(name, rows, columns=6):
    head = "".join(f'<s:h{i} t="c{i}"/>' for i in range(columns))
    body = "".join("<s:row>" + "".join(f'<s:p{i} v="{r}.{i}"/>' for i in range(columns)) + "</s:row>"
                   for r in range(rows))
    return f'<s:table name="{name}"><s:obj><s:r h="{name}"><s:h>{head}</s:h>{body}</s:r></s:obj></s:table>'


def output_xml():
    tables = [table(f"LC{i}", 1) + table("Reactions", 20) for i in range(100)]
    tables.append(table("Big", 2000))
    return f'<s:project xmlns:s="{NS}"><s:x/>{"".join(tables)}</s:project>'.encode()


def cases(m):
    data = output_xml()
    small = f'<s:project xmlns:s="{NS}"><s:x/>{table("Reactions", 10)}</s:project>'.encode()
    input_xml = f'<s:project xmlns:s="{NS}"><s:def uri="d.def"/>{"<s:o/>" * 2000}</s:project>'.encode()
    files = (io.BytesIO(input_xml), io.BytesIO(b"d" * 10000), io.BytesIO(b"e" * 100000))
    analysis = m.StruvaAnalysis(*files)
    parser = m.OutputFileParser

    def job_content():
        analysis._write_job_content(io.StringIO())

    def known_error():
        try:
            analysis._handle_execution_error("Struva execution error: exit status 4")
        except ExecutionError:
            pass

    drivlo_job = plain.DrivloAnalysis if m is plain else drivlo.DrivloAnalysis
    small_job = drivlo_job(io.BytesIO(b"d" * 100))._generate_job_content
    large_job = drivlo_job(io.BytesIO(b"d" * 100000))._generate_job_content

    return {
        "get_result, 10 rows": lambda: parser.get_result(io.BytesIO(small), "Reactions"),
        "get_result, 2000 rows at end": lambda: parser.get_result(io.BytesIO(data), "Big"),
        "get_result, parent LC57": lambda: parser.get_result(io.BytesIO(data), "Reactions", parent="LC57"),
        "get_xml_def_name, 2000 elements": lambda: m.StruvaAnalysis.get_xml_def_name(files[0]),
        "_write_job_content, 130 kB": job_content,
        "drivlo job content, 100 B": small_job,
        "drivlo job content, 100 kB": large_job,
        "_handle_execution_error known": known_error,
        "_handle_execution_error other": lambda: analysis._handle_execution_error("other"),
    }


def best(peers, number, rounds=7):
    """Microseconds per call of each peer, best of rounds in which the peers take
    turns; timeit pauses the collector, the set-up turns it back on."""
    timers = {k: timeit.Timer(fn, "import gc; gc.enable()") for k, fn in peers.items()}
    times = {k: float("inf") for k in peers}
    labels = list(peers)
    for r in range(rounds):
        shift = r % len(labels)
        for k in labels[shift:] + labels[:shift]:
            times[k] = min(times[k], timers[k].timeit(number) / number * 1e6)
    return times


def main():
    print(f"{'operation':34} {'plain Python':>14} {'extension':>12} {'speed-up':>9}   (collector running)")
    for (name, py), (_, cc) in zip(cases(plain).items(), cases(ours).items()):
        number = 2000 if "handle" in name or "10 rows" in name or "100 B" in name else 20
        t = best({"plain": py, "ours": cc}, number)
        p, c = t["plain"], t["ours"]
        print(f"{name:34} {p:11.1f} us {c:9.1f} us {p / c:8.2f}x")


if __name__ == "__main__":
    main()
