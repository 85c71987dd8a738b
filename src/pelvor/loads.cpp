// The load case, load and load combination interfaces.
#include "bodies.hpp"
#include "classes.hpp"

namespace pelvor {

namespace {

// This annotation text is shared by the load vector and each of the three reference points.
const char* const tuple3 = "Tuple[float, float, float]";

// create takes one optional name, with a default of None, that load_case_create reads from slot 1.
const ClassDecl LoadCaseInterface{"LoadCaseInterface", "_Interface", interface_doc("load_cases"),
    with_container("LoadCase", {
        Def{"create", {{"name", "str", none}}, "LoadCase",
            method_doc("Create a load case.", {":param name: name of the load case (default: automatic)."}),
            Deco::None, load_case_create},
    })};

// This parameter doc line is reused by all four load-creation methods.
const char* const load_case_line = ":param load_case: load case of the load.";

// The parameter order in each Def fixes the argument slots its body reads. For
// create_domain_linear, moving a parameter would shift component away from slot 4 or load_on_hole
// away from slot 9. The defaults for distribution_type and system are computed from enum members,
// and component and the three points are required keyword-only arguments.
const ClassDecl LoadInterface{"LoadInterface", "_Interface", interface_doc("loads"),
    with_container("Load", {
        Def{"create_domain_linear",
            {{"load_case", "LoadCase"}, {"domain", "Domain"}, {"load", tuple3},
             {"component", "Load.Axis", required, KwOnly}, {"point_1", tuple3, required, KwOnly},
             {"point_2", tuple3, required, KwOnly}, {"point_3", tuple3, required, KwOnly},
             {"distribution_type", "Load.DistributionType", computed("Load.DistributionType.GLOBAL"), KwOnly},
             {"load_on_hole", "bool", boolean(false), KwOnly}},
            "Load",
            method_doc("Create a linear distributed load on a domain.",
                       {load_case_line, ":param domain: domain on which the load is applied.",
                        ":param load: magnitudes [kN] of the load at point_1, point_2 and point_3.",
                        ":param component: direction of the load.",
                        ":param point_1: (x, y, z) position [m] of reference point 1.",
                        ":param point_2: (x, y, z) position [m] of reference point 2.",
                        ":param point_3: (x, y, z) position [m] of reference point 3.",
                        ":param distribution_type: distribution type of the load.",
                        ":param load_on_hole: if False, loads disappear on holes."}),
            Deco::None, create_domain_linear},
        Def{"create_domain_constant",
            {{"load_case", "LoadCase"}, {"domain", "Domain"}, {"load", tuple3},
             {"distribution_type", "Load.SurfaceDistributionType",
              computed("Load.SurfaceDistributionType.SURFACE"), KwOnly},
             {"system", "Load.System", computed("Load.System.GLOBAL"), KwOnly}},
            "Load",
            method_doc("Create a constant distributed load on a domain.",
                       {load_case_line, ":param domain: domain on which the load is applied.",
                        ":param load: (x, y, z) components [kN] of the load.",
                        ":param distribution_type: distribution type of the load.",
                        ":param system: coordinate system of the load."}),
            Deco::None, create_domain_constant},
        Def{"create_domain_self_weight", {{"load_case", "LoadCase"}, {"domain", "Domain"}}, "Load",
            method_doc("Create the self-weight of a domain.",
                       {load_case_line, ":param domain: domain of which the self-weight is applied."}),
            Deco::None, create_domain_self_weight},
        Def{"create_beam_self_weight", {{"load_case", "LoadCase"}, {"member", "Member"}}, "Load",
            method_doc("Create the self-weight of a beam.",
                       {load_case_line, ":param member: member of which the self-weight is applied."}),
            Deco::None, create_beam_self_weight},
    })};

// name is keyword-only but still lands in slot 3, after combination_type and load_case_factors.
const ClassDecl LoadCombinationInterface{"LoadCombinationInterface", "_Interface",
                                         interface_doc("load_combinations"),
    with_container("LoadCombination", {
        Def{"create",
            {{"combination_type", "LoadCombination.Type"}, {"load_case_factors", "Dict[LoadCase, float]"},
             {"name", "str", none, KwOnly}},
            "LoadCombination",
            method_doc("Create a load combination from the given load cases and factors.",
                       {":param combination_type: load combination type.",
                        ":param load_case_factors: factorised load cases: {load case: factor}.",
                        ":param name: name of the load combination (default: automatic)."}),
            Deco::None, load_combination_create},
    })};

}  // namespace

// The three declarations are gathered into one group.
const Group load_classes{&LoadCaseInterface, &LoadInterface, &LoadCombinationInterface};

}  // namespace pelvor
