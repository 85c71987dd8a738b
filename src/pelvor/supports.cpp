// The node support and line support interfaces.
#include "bodies.hpp"
#include "classes.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

// Runs the base constructor with no arguments, then stores the first bound argument after the
// object (`lines`) as `_lines`. It returns None, or nullptr with the exception left set.
PyObject* node_supports_init(Call& c) {
    // The base constructor runs before the store. If it fails, `_lines` is never set, and `lines`
    // is not passed on to it.
    if (super_init(c, nullptr, 0) < 0) return nullptr;
    if (store_attr(c.self(), id<"_lines">(), c.a[1]) < 0) return nullptr;
    Py_RETURN_NONE;
}

// Keyword-only float parameter defaulting to 0.0. It is reused for the resistance parameters, so
// those also default to 0.0.
Param stiffness(const char* name) { return {name, "float", real(0.0), KwOnly}; }
// Keyword-only parameter whose default is the computed expression
// `LineSupport.NonLinearity.LINEAR`, not a literal.
Param non_linearity(const char* name) {
    return {name, "LineSupport.NonLinearity", computed("LineSupport.NonLinearity.LINEAR"), KwOnly};
}

// Node-support interface deriving from `_Interface`, with `NodeSupport` as its container type. Its
// constructor is a custom body, and `create_relative_to_member` takes the node positionally and
// all eighteen spring settings by keyword only.
const ClassDecl NodeSupportInterface{"NodeSupportInterface", "_Interface", interface_doc("node_supports"),
    with_container("NodeSupport", {
        [] {
            // The Def is built inside a lambda so that `calls_super` can be set after
            // construction. The custom body calls the base constructor itself through `super_init`
            // rather than through the store-only constructor path.
            Def d{"__init__", {{"lines", "LineInterface"}}, nullptr, nullptr, Deco::None, node_supports_init};
            // Marks the constructor as calling the base one. The base-argument check in
            // `body_consts` applies only to `store_init` bodies, so it does not test this def.
            d.calls_super = true;
            return d;
        }(),
        Def{"_find_node_member", {{"node", "Node"}}, "Member", nullptr, Deco::None, find_node_member},
        Def{"create_relative_to_member",
            {{"node", "Node"}, stiffness("stiffness_x"), stiffness("stiffness_y"), stiffness("stiffness_z"),
             stiffness("stiffness_xx"), stiffness("stiffness_yy"), stiffness("stiffness_zz"),
             stiffness("resistance_x"), stiffness("resistance_y"), stiffness("resistance_z"),
             stiffness("resistance_xx"), stiffness("resistance_yy"), stiffness("resistance_zz"),
             non_linearity("non_linearity_x"), non_linearity("non_linearity_y"), non_linearity("non_linearity_z"),
             non_linearity("non_linearity_xx"), non_linearity("non_linearity_yy"),
             non_linearity("non_linearity_zz")},
            "NodeSupport",
            method_doc("Create a nodal support relative to the member on which the node lies.",
                       {":param node: node to support, must be an end point of a member of type beam or rib.",
                        ":param stiffness_x: translational stiffness in local x-direction [kN/m].",
                        ":param stiffness_y: translational stiffness in local y-direction [kN/m].",
                        ":param stiffness_z: translational stiffness in local z-direction [kN/m].",
                        ":param stiffness_xx: rotational stiffness around local x-direction [kNm/rad].",
                        ":param stiffness_yy: rotational stiffness around local y-direction [kNm/rad].",
                        ":param stiffness_zz: rotational stiffness around local z-direction [kNm/rad].",
                        ":param resistance_x: translational resistance in local x-direction [kN/m].",
                        ":param resistance_y: translational resistance in local y-direction [kN/m].",
                        ":param resistance_z: translational resistance in local z-direction [kN/m].",
                        ":param resistance_xx: rotational resistance around local x-direction [kNm/m].",
                        ":param resistance_yy: rotational resistance around local y-direction [kNm/m].",
                        ":param resistance_zz: rotational resistance around local z-direction [kNm/m].",
                        ":param non_linearity_x: translational non-linearity in local x-direction.",
                        ":param non_linearity_y: translational non-linearity in local y-direction.",
                        ":param non_linearity_z: translational non-linearity in local z-direction.",
                        ":param non_linearity_xx: rotational non-linearity around local x-direction.",
                        ":param non_linearity_yy: rotational non-linearity around local y-direction.",
                        ":param non_linearity_zz: rotational non-linearity around local z-direction."}),
            Deco::None, create_relative_to_member},
    }), {"_lines"}};

// Line-support interface with a single creation method. `member` and the three stiffnesses `k_x`,
// `k_y` and `k_z` are required, with no defaults. The non-linearities default to LINEAR and the
// resistances to 0.0, all keyword-only.
const ClassDecl LineSupportInterface{"LineSupportInterface", "_Interface", interface_doc("line_supports"),
    with_container("LineSupport", {
        Def{"create_on_member",
            {{"member", "Member"}, {"k_x", "float"}, {"k_y", "float"}, {"k_z", "float"},
             non_linearity("non_linearity_x"), non_linearity("non_linearity_y"), non_linearity("non_linearity_z"),
             stiffness("resistance_fx"), stiffness("resistance_fy"), stiffness("resistance_fz")},
            "LineSupport",
            method_doc("Create a line support on a member of type beam.",
                       {":param member: member of type beam to support.",
                        ":param k_x: stiffness in local x-direction [kN/m/m].",
                        ":param k_y: stiffness in local y-direction [kN/m/m].",
                        ":param k_z: stiffness in local z-direction [kN/m/m].",
                        ":param non_linearity_x: non-linearity in local x-direction.",
                        ":param non_linearity_y: non-linearity in local y-direction.",
                        ":param non_linearity_z: non-linearity in local z-direction.",
                        ":param resistance_fx: resistance in local x-direction [kN/m].",
                        ":param resistance_fy: resistance in local y-direction [kN/m].",
                        ":param resistance_fz: resistance in local z-direction [kN/m]."}),
            Deco::None, create_on_member},
    })};

}  // namespace

// Both declarations sit in an anonymous namespace, so this group is the only way other files can
// reach them.
const Group support_classes{&NodeSupportInterface, &LineSupportInterface};

}  // namespace pelvor
