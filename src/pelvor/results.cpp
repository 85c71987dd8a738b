// The section interface and the result interface.
#include "bodies.hpp"
#include "classes.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

// One annotation text shared by the three point parameters of create.
const char* const tuple3 = "Tuple[float, float, float]";

// The section interface is declared with base "_Interface". Its single method create takes three
// required points and a keyword-only name defaulting to None, returns a Section, and runs
// section_create.
const ClassDecl SectionInterface{"SectionInterface", "_Interface", interface_doc("sections"),
    with_container("Section", {
        Def{"create", {{"start_point", tuple3}, {"end_point", tuple3}, {"normal_vector", tuple3},
                       {"name", "str", none, KwOnly}},
            "Section",
            method_doc("Create a section.",
                       {":param start_point: (x, y, z) position [m] of the start point.",
                        ":param end_point: (x, y, z) position [m] of the end point.",
                        ":param normal_vector: (x, y, z) components of the section plane's normal vector.",
                        ":param name: name of the section (default: automatic)."}),
            Deco::None, section_create},
    })};

// The four interfaces are stored first, then two fresh _InstructionList objects for forces and
// displacements. No list is made for sections: their requests go to the section interface's own
// _instructions. A failure stops before any later attribute is set.
PyObject* results_init(Call& c) {
    if (set_attrs(c, {{id<"_nodes">(), c.a[1]}, {id<"_node_supports">(), c.a[2]}, {id<"_lines">(), c.a[3]},
                      {id<"_sections">(), c.a[4]}}) < 0)
        return nullptr;
    Ref forces = make(c, "_InstructionList", {});
    if (!forces || store_attr(c.self(), id<"_force_instructions">(), forces.get()) < 0) return nullptr;
    Ref displacements = make(c, "_InstructionList", {});
    if (!displacements || store_attr(c.self(), id<"_displacement_instructions">(), displacements.get()) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// Builds the shared shape of the three object requests. The object parameter defaults to None,
// meaning every object of its interface, and the keyword-only by_load_case defaults to True, which
// picks the by-load-case function name.
Def object_request(const char* name, const char* param, const char* annotation, const char* first,
                   const char* line, BodyFn body) {
    return Def{name, {{param, annotation, none}, {"by_load_case", "bool", boolean(true), KwOnly}}, "None",
               method_doc(first, {line, ":param by_load_case: if True, the results are requested for all load cases, "
                                        "otherwise for all load combinations."}),
               Deco::None, body};
}

// sections and cases are declared without defaults, and chain_index defaults to 1. The body
// receives them at a[1] to a[3].
Def section_request(const char* name, const char* first, BodyFn body) {
    return Def{name, {{"sections", "List[Section]"}, {"cases", "List[LoadCombination]"},
                      {"chain_index", "int", integer(1)}},
               "None",
               method_doc(first, {":param sections: sections to request the results for (None: all sections).",
                                  ":param cases: load combinations to request the results for.",
                                  ":param chain_index: index of the segment chain (default: 1)."}),
               Deco::None, body};
}

// The result interface has neither base nor documentation. The closing list names the six
// attributes that results_init sets, and results_serialize reads the two instruction lists among
// them.
const ClassDecl ResultInterface{"ResultInterface", nullptr, nullptr, {
    Def{"__init__", {{"nodes", "NodeInterface"}, {"node_supports", "NodeSupportInterface"},
                     {"lines", "LineInterface"}, {"sections", "SectionInterface"}},
        "None", nullptr, Deco::None, results_init},
    object_request("nodal_displacements", "nodes", "List[Node]", "Request nodal displacements.",
                   ":param nodes: nodes to request the displacements for (default: all nodes).",
                   nodal_displacements),
    object_request("nodal_support_forces", "node_supports", "List[NodeSupport]", "Request nodal support forces.",
                   ":param node_supports: node supports to request the forces for (default: all node supports).",
                   nodal_support_forces),
    object_request("line_forces", "members", "List[Member]", "Request line forces.",
                   ":param members: members to request the forces for (default: all members).",
                   line_forces),
    section_request("section_surface_forces", "Request surface forces on sections.", section_surface_forces),
    section_request("section_surface_stresses", "Request surface stresses on sections.",
                    section_surface_stresses),
    Def{"_serialize", {}, "dict", nullptr, Deco::None, results_serialize},
}, {
    "_nodes", "_node_supports", "_lines", "_sections", "_force_instructions", "_displacement_instructions"
}};

}  // namespace

// The two declarations are grouped in that order, the section interface before the result
// interface that takes one.
const Group section_result_classes{&SectionInterface, &ResultInterface};

}  // namespace pelvor
