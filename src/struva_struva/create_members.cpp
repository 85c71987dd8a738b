// Creation of nodes, beams and beam attachments, planes, slabs, edges and strips.
#include "creation.hpp"

namespace struva_model {

namespace {

const Creation node{
    "Node", Nodes,
    {},
    {new_id(), name_arg(), p("x"), p("y"), p("z")},
};

const Creation beam{
    "Beam", Beams,
    {
        {"begin_node", Nodes, "Begin node not defined in current model"},
        {"end_node", Nodes, "End node not defined in current model"},
        {"cross_section", CrossSections, "Cross-section not defined in current model"},
        {"layer", Layers, "Layer not defined in current model", IfGiven},
    },
    {new_id(), name_arg(), p("begin_node"), p("end_node"), p("cross_section"), p("ez"), p("lcs_rotation"),
     p("layer")},
    "B",
};

}  // namespace

Defs members_creators() {
    return {
        creator<node>("create_node", {
            req("name", "str"),
            req("x", "float"),
            req("y", "float"),
            req("z", "float"),
        }, "Node", doc({
            "Create a node.",
            "",
            ":param name: name of the node",
            ":param x: x-coordinate [m]",
            ":param y: y-coordinate [m]",
            ":param z: z-coordinate [m]",
            ":return: the new node",
        })),
        creator<beam>("create_beam", {
            req("begin_node", "Node"),
            req("end_node", "Node"),
            req("cross_section", "CrossSection"),
            kw_opt("name", "str"),
            kw_opt("ez", "float"),
            kw_opt("lcs_rotation", "float"),
            kw_opt("layer", "Layer"),
        }, "Beam", doc({
            "Create a beam between two nodes.",
            "",
            ":param begin_node: node at the start of the beam",
            ":param end_node: node at the end of the beam",
            ":param cross_section: cross-section of the beam",
            ":param name: name of the beam; default 'B{i}'",
            ":param ez: eccentricity in z with respect to the centre line of the beam [m]",
            ":param lcs_rotation: rotation of the local coordinate system [deg]",
            ":param layer: layer to which the beam belongs",
            ":return: the new beam",
        })),
    };
}

}  // namespace struva_model
