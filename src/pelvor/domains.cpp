// The domain interface: surface domains from lines, their meshes and eccentricities.
#include "bodies.hpp"
#include "classes.hpp"

namespace pelvor {

namespace {

// The annotation text shared by p1, p2 and p3.
const char* const tuple3 = "Tuple[float, float, float]";

// Each Def ties a method name to its parameters (annotation text, default, keyword-only marker),
// return annotation, docstring, decorator and body. The parameter order fixes the c.a indexes the
// bodies in domain_bodies.cpp read, starting from 1, so moving an entry here means changing those
// indexes too. The defaults shape the bodies' cases: fit options default to None, so their flags
// are 0; quad_mesh_quality defaults to 2, inside the 1-6 range the body enforces; and create's
// three keyword-only parameters are required.
const ClassDecl DomainInterface{"DomainInterface", "_Interface", interface_doc("domains"),
    with_container("Domain", {
        Def{"create",
            {{"lines", "List[Line]"}, {"surface_type", "Domain.SurfaceType", required, KwOnly},
             {"thickness", "float", required, KwOnly}, {"material", "Material", required, KwOnly}},
            "Domain",
            method_doc("Create a domain from the given lines, which must form a closed loop.",
                       {":param lines: lines which form a closed loop.",
                        ":param surface_type: finite element surface type.",
                        ":param thickness: thickness of the surface [m].",
                        ":param material: material of the surface."}),
            Deco::None, domain_create},
        Def{"generate_mesh_on_domains",
            {{"domains", "List[Domain]"}, {"mesh_geometry", "Domain.MeshGeometry"}, {"mesh_size", "float"},
             {"mesh_type", "Domain.MeshType", computed("Domain.MeshType.UNIFORM"), KwOnly},
             {"fit_to_point_loads", "float", none, KwOnly}, {"fit_to_line_loads", "float", none, KwOnly},
             {"fit_to_surface_loads", "float", none, KwOnly}, {"quad_mesh_quality", "int", integer(2), KwOnly}},
            "None",
            method_doc("Generate a mesh on one or more domains.",
                       {":param domains: domains to generate the mesh on.",
                        ":param mesh_geometry: mesh geometry type.",
                        ":param mesh_size: average mesh size [m].",
                        ":param mesh_type: contour division method (default: uniform).",
                        ":param fit_to_point_loads: fit the mesh to point loads (default: off).",
                        ":param fit_to_line_loads: fit the mesh to line loads (default: off).",
                        ":param fit_to_surface_loads: fit the mesh to surface loads (default: off).",
                        ":param quad_mesh_quality: smoothing quality, 1 to 6 (default: 2)."}),
            Deco::None, domain_generate_mesh_on_domains},
        Def{"set_eccentricity",
            {{"domain", "Domain"}, {"eccentricity_type", "Domain.EccentricityType"}, {"ecc_1", "float", none, KwOnly},
             {"p1", tuple3, none, KwOnly}, {"ecc_2", "float", none, KwOnly}, {"p2", tuple3, none, KwOnly},
             {"ecc_3", "float", none, KwOnly}, {"p3", tuple3, none, KwOnly}},
            "None",
            method_doc("Set the eccentricity of a domain.",
                       {":param domain: domain to set the eccentricity of.",
                        ":param eccentricity_type: type of eccentricity.",
                        ":param ecc_1: eccentricity [m] at reference point 1.",
                        ":param p1: (x, y, z) position [m] of reference point 1.",
                        ":param ecc_2: eccentricity [m] at reference point 2.",
                        ":param p2: (x, y, z) position [m] of reference point 2.",
                        ":param ecc_3: eccentricity [m] at reference point 3.",
                        ":param p3: (x, y, z) position [m] of reference point 3."}),
            Deco::None, domain_set_eccentricity},
    })};

}  // namespace

// The group exported through classes.hpp; it holds this single class.
const Group domain_classes{&DomainInterface};

}  // namespace pelvor
