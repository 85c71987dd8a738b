"""The struva road: builds a small portal frame, has the platform generate the
struva input XML and its definition file, runs the analysis on the platform's
local struva worker and prints a result table of the output XML."""
import sys

from kelmora.core import File
from kelmora.external.struva import object as o
from kelmora.external.struva.struva import CalcSetting, Model, OutputFileParser, ResultType, StruvaAnalysis

# The struva project into which the input XML is loaded: an existing .esa file.
PROJECT = b"STRUVA PROJECT frame.esa\n"


def build_frame():
    """A portal frame of two columns and a beam, fixed at its feet, with one load case."""
    model = Model()
    section = model.create_rectangular_cross_section("R 300x500", o.Material(1, "C30/37"), 0.3, 0.5)
    feet = [model.create_node("N1", 0.0, 0.0, 0.0), model.create_node("N4", 6.0, 0.0, 0.0)]
    heads = [model.create_node("N2", 0.0, 0.0, 4.0), model.create_node("N3", 6.0, 0.0, 4.0)]
    model.create_beam(feet[0], heads[0], section, name="Column left")
    beam = model.create_beam(heads[0], heads[1], section, name="Beam")
    model.create_beam(heads[1], feet[1], section, name="Column right")
    rigid = (o.PointSupport.Freedom.RIGID,) * 6
    for number, node in enumerate(feet, 1):
        model.create_point_support(f"Sn{number}", node, o.PointSupport.Type.STANDARD, rigid, (0.0,) * 6,
                                   o.PointSupport.CSys.GLOBAL)
    group = model.create_load_group("LG1", o.LoadGroup.LoadOption.PERMANENT)
    dead = model.create_permanent_load_case("LC1", "Dead load", group, o.LoadCase.PermanentLoadType.STANDARD)
    model.create_line_load("LL1", dead, beam, o.LineLoad.Type.FORCE, o.LineLoad.Distribution.UNIFORM, -10.0, -10.0,
                           o.LineLoad.Direction.Z, 0.0, 1.0, o.LineLoad.CDef.RELATIVE, o.LineLoad.CSys.GLOBAL,
                           o.LineLoad.Origin.FROM_START, 0.0, 0.0)
    return model


def main(out=sys.stdout):
    model = build_frame()
    input_xml, def_file = model.generate_xml_input()
    analysis = StruvaAnalysis(input_xml, def_file, File.from_data(PROJECT), CalcSetting.LIN,
                              result_type=ResultType.MODEL)
    analysis.execute(60)
    output = analysis.get_xml_output_file()
    table = OutputFileParser.get_result(output, "Reactions", parent="LC1")
    for title, columns in table.items():
        print(f"{title} (load case LC1)", file=out)
        names = list(columns)
        print("  " + " | ".join(f"{n:>9}" for n in names), file=out)
        for row in zip(*columns.values()):
            print("  " + " | ".join(f"{v:>9}" for v in row), file=out)
    updated = analysis.get_updated_esa_model()
    print(f"updated project file: {len(updated.getvalue())} bytes", file=out)


if __name__ == "__main__":
    main()
