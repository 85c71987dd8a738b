"""Runs a small drivlo input file through the drivlo worker and prints its output file."""
import io

from kelmora.external.drivlo import DrivloAnalysis

INPUT_FILE = b"""\
* two-span beam, prepared for drivlo
NODE 1 0.0 0.0
NODE 2 4.0 0.0
NODE 3 8.0 0.0
BEAM 1 1 2 IPE300
BEAM 2 2 3 IPE300
SUPPORT 1 2 3
LOAD 1 LINE -12.5
"""


def main():
    analysis = DrivloAnalysis(io.BytesIO(INPUT_FILE))
    analysis.execute(timeout=10)
    text = analysis.get_output_file().getvalue().decode("utf-8")
    print(text, end="" if text.endswith("\n") else "\n")


if __name__ == "__main__":
    main()
