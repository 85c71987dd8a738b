// Nodes, beams, cross links and arbitrary profiles.
#include "classes.hpp"

namespace struva {

namespace {

// A required positional parameter whose value is stored under the attribute `store`, which may
// differ from its name; for example, begin_node is kept as _begin_node.
Param stored(const char* n, const char* ann, const char* store) { return {n, ann, required, Pos, store}; }

// Where the alignment of a haunch is explained.
#define HAUNCH_ALIGNMENT_PAGE "https://docs.example.com/struva/arbitrary-profiles/haunch-alignment"

}  // namespace

// The coordinates are stored and written as the plain attributes x, y and z, with no conversion.
const ClassDecl Node{"Node", "StruvaObject", nullptr, {
    init(notice("create_node"), {
        object_id,
        name,
        stored("x", "float", "x"),
        stored("y", "float", "y"),
        stored("z", "float", "z"),
    }),
    writer({
        {"x", "x"},
        {"y", "y"},
        {"z", "z"},
    }),
}};

// The nodes, cross section and layer are written by id. ez and lcs_rotation are written only when
// not None, and ez is taken from the raw _ez, not from the ez property, which maps a false value
// to 0.0.
const ClassDecl Beam{"Beam", "StruvaObject", nullptr, {
    init(notice("create_beam"), {
        object_id,
        name,
        stored("begin_node", "Node", "_begin_node"),
        stored("end_node", "Node", "_end_node"),
        stored("cross_section", "CrossSection", "_cross_section"),
        opt("ez", "float", "_ez"),
        opt("lcs_rotation", "float", "lcs_rotation"),
        opt("layer", "Layer", "_layer"),
    }),
    prop("begin_node", "Node", "_begin_node"),
    prop("end_node", "Node", "_end_node"),
    prop("cross_section", "CrossSection", "_cross_section"),
    // The stored eccentricity; 0.0 when it is false.
    py_prop("ez", "float",
            "def ez(self):\n"
            "    return self._ez if self._ez else 0.0\n"),
    writer({
        {"begin_node", "_begin_node", Always, Id},
        {"end_node", "_end_node", Always, Id},
        {"cross_section", "_cross_section", Always, Id},
        {"ez", "_ez", IfNotNone},
        {"lcs_rotation", "lcs_rotation", IfNotNone},
        {"layer", "_layer", IfNotNone, Id},
    }),
}};

// Both beams are public attributes, written by their ids.
const ClassDecl CrossLink{"CrossLink", "StruvaObject", nullptr, {
    init(notice("create_cross_link"), {
        object_id,
        name,
        stored("beam_1", "Beam", "beam_1"),
        stored("beam_2", "Beam", "beam_2"),
    }),
    writer({
        {"beam_1", "beam_1", Always, Id},
        {"beam_2", "beam_2", Always, Id},
    }),
}};

// No base class is named, so the constructor takes no object_id or name.
const ClassDecl ArbitraryProfileSpan{"ArbitraryProfileSpan", nullptr, nullptr, {
    EnumDecl{"TypeOfCss", {{"PRISMATIC", 0}, {"PARAM_HAUNCH", 1}, {"TWO_CSS", 2}}, enum_doc({
        {"PRISMATIC", "The cross-section of the span is constant."},
        {"PARAM_HAUNCH", "A standard haunch is inserted into the span."},
        {"TWO_CSS", "Two cross-sections corresponding to the two end-points of the span are defined."},
        {nullptr, "The cross-section varies over the span from one section to the other."},
    })},
    EnumDecl{"Alignment", {
        {"DEFAULT", 0},
        {"CENTER_LINE", 1},
        {"TOP_SURFACE", 2},
        {"BOTTOM_SURFACE", 3},
        {"LEFT_SURFACE", 4},
        {"RIGHT_SURFACE", 5},
        {"TOP_LEFT", 6},
        {"TOP_RIGHT", 7},
        {"BOTTOM_LEFT", 8},
        {"BOTTOM_RIGHT", 9},
    }, enum_doc({
        {"DEFAULT", "see \"Default\" at " HAUNCH_ALIGNMENT_PAGE},
        {"CENTER_LINE", "see \"Centre line\" at " HAUNCH_ALIGNMENT_PAGE},
        {"TOP_SURFACE", "see \"Top surface\" at " HAUNCH_ALIGNMENT_PAGE},
        {"BOTTOM_SURFACE", "see \"Bottom surface\" at " HAUNCH_ALIGNMENT_PAGE},
        {"LEFT_SURFACE", "see \"Left surface\" at " HAUNCH_ALIGNMENT_PAGE},
        {"RIGHT_SURFACE", "see \"Right surface\" at " HAUNCH_ALIGNMENT_PAGE},
        {"TOP_LEFT", nullptr},
        {"TOP_RIGHT", nullptr},
        {"BOTTOM_LEFT", nullptr},
        {"BOTTOM_RIGHT", nullptr},
    })},
    [] {
        Def d = init(notice("create_arbitrary_profile_span"), {
            stored("length", "float", "length"),
            stored("type_of_css", "TypeOfCss", "type_of_css"),
            stored("cross_section_start", "CrossSection", "_cross_section_start"),
            stored("cross_section_end", "CrossSection", "_cross_section_end"),
            stored("alignment", "Alignment", "alignment"),
        });
        // Turns off the base constructor call, matching the null base above.
        d.calls_super = false;
        return d;
    }(),
    prop("cross_section_start", "CrossSection", "_cross_section_start"),
    prop("cross_section_end", "CrossSection", "_cross_section_end"),
    [] {
        Def d = writer({
            {"length", "length"},
            {"type_of_css", "type_of_css", Always, Value},
            {"cross_section_start", "_cross_section_start", Always, Id},
            {"cross_section_end", "_cross_section_end", Always, Id},
            {"alignment", "alignment", Always, Value},
        });
        // Renames the writer, so it is exposed as _serialize.
        d.name = "_serialize";
        return d;
    }(),
}};

// Beam and cross section are written by id and c_def as its value; spans are written from _spans
// with no conversion mode and are exposed through list_prop.
const ClassDecl ArbitraryProfile{"ArbitraryProfile", "StruvaObject", nullptr, {
    CDef(enum_doc({{"ABSOLUTE", "absolute"}, {"RELATIVE", "relative"}})),
    init(notice("create_arbitrary_profile"), {
        object_id,
        name,
        stored("beam", "Beam", "_beam"),
        stored("c_def", "CDef", "c_def"),
        stored("cross_section", "CrossSection", "_cross_section"),
        stored("spans", "List[ArbitraryProfileSpan]", "_spans"),
    }),
    prop("beam", "Beam", "_beam"),
    prop("cross_section", "CrossSection", "_cross_section"),
    list_prop("spans", "List[ArbitraryProfileSpan]", "_spans"),
    writer({
        {"beam", "_beam", Always, Id},
        {"spans", "_spans"},
        {"c_def", "c_def", Always, Value},
        {"cross_section", "_cross_section", Always, Id},
    }),
}};

// Node precedes Beam and CrossLink, and ArbitraryProfileSpan precedes ArbitraryProfile.
const Group members_classes{&Node, &Beam, &CrossLink, &ArbitraryProfileSpan, &ArbitraryProfile};

}  // namespace struva
