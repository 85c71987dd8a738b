// DomainInterface: domains from lines, meshes on domains, eccentricities.
#include "bodies.hpp"
#include "fast.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

// Returns a new reference on each call; create() wraps it once and shares that one zero among
// RefZId, RefXId and Characteristics.
PyObject* int_zero() { return PyLong_FromLong(0); }  // the interpreter's own small integer

// Flag of a fit option: 1 when given (not None), else 0.
PyObject* given_flag(PyObject* option) { return PyLong_FromLong(option != Py_None); }

// Value of an option that is written when true and as 0.0 otherwise.
Ref true_or_zero(PyObject* option) {
    // Any value the host counts as false is written as 0.0, None included. For example, None gives
    // 0.0, 0 gives 0.0 and 0.25 gives 0.25.
    int t = truth(option);
    if (t < 0) return Ref();
    // A true option is passed through as it came, so an int 3 stays the int 3. Only false values
    // are replaced by the float zero.
    return Ref::borrow(t ? option : float_zero());
}

}  // namespace

// create(lines, *, surface_type, thickness, material)
PyObject* domain_create(Call& c) {
    // Slot 0 holds the interface itself (see c.self() below). Slots 1 to 4 follow the parameter
    // order declared for create in domains.cpp.
    PyObject *lines = c.a[1], *surface_type = c.a[2], *thickness = c.a[3], *material = c.a[4];
    // The ids are listed in iteration order and are not checked here: an empty list of lines is
    // recorded as an empty LineIds.
    Ref line_ids = ids_of(lines);
    if (!line_ids) return nullptr;
    Ref surface = value_of(surface_type);
    if (!surface) return nullptr;
    Ref material_id = id_of(material);
    if (!material_id) return nullptr;
    Ref zero(int_zero());
    Ref elastic = zero_point_record(c, true);
    // Each record is built only if the one before it succeeded. A failure leaves every later Ref
    // empty, so the single test on `resistance` catches a failure in any of the three.
    Ref nonlinear = elastic ? int_zero_point() : Ref();  // a dict display
    Ref resistance = nonlinear ? zero_point_record(c, true) : Ref();
    if (!resistance) return nullptr;
    Ref attributes = mapping({{id<"Thickness">(), thickness},
                              {id<"SurfaceType">(), surface.get()},
                              {id<"RefZId">(), zero.get()},
                              {id<"RefXId">(), zero.get()},
                              {id<"MaterialId">(), material_id.get()},
                              {id<"ElasticFoundation">(), elastic.get()},
                              {id<"NonLinearity">(), nonlinear.get()},
                              {id<"Resistance">(), resistance.get()},
                              {id<"Characteristics">(), zero.get()}});
    if (!attributes) return nullptr;
    Ref params = mapping({{id<"LineIds">(), line_ids.get()}, {id<"SurfaceAttr">(), attributes.get()}});
    // The Add instruction is recorded before the handle is made, so a failed record creates no
    // Domain.
    if (!params || record(c, id<"Add">(), params.get()) < 0) return nullptr;
    // new_handle calls Domain(len(self._objects) + 1, self). For example, with two objects already
    // adopted, the new domain gets id 3.
    return new_handle(c, "Domain", {c.self()});
}

// generate_mesh_on_domains(domains, mesh_geometry, mesh_size, *, mesh_type, fit_to_point_loads,
//                          fit_to_line_loads, fit_to_surface_loads, quad_mesh_quality)
PyObject* domain_generate_mesh_on_domains(Call& c) {
    PyObject *domains = c.a[1], *geometry = c.a[2], *size = c.a[3], *mesh_type = c.a[4];
    PyObject *point = c.a[5], *line = c.a[6], *surface = c.a[7], *quality = c.a[8];
    Ref one(PyLong_FromLong(1)), six(PyLong_FromLong(6));
    // The check is 1 <= quality and quality <= 6, using the host's comparison. A value that cannot
    // be compared with an int returns -1, and the host's error propagates. The second comparison
    // runs only when the first one holds.
    int in = PyObject_RichCompareBool(one.get(), quality, Py_LE);
    if (in > 0) in = PyObject_RichCompareBool(quality, six.get(), Py_LE);
    if (in < 0) return nullptr;
    // Examples: 7 passes the first comparison, fails the second and raises this ModelError; 0
    // fails at the first comparison.
    if (!in) return model_error(c, "'quad_mesh_quality' must be in range 1-6"), nullptr;

    Ref type_value = value_of(mesh_type);
    if (!type_value) return nullptr;
    // The flag and the value test different things. The flag only asks "not None", while the value
    // uses truth. So 0.0 gives flag 1 with value 0.0, and None gives flag 0 with value 0.0.
    Ref point_flag(given_flag(point)), point_value = true_or_zero(point);
    if (!point_value) return nullptr;
    Ref line_flag(given_flag(line)), line_value = true_or_zero(line);
    if (!line_value) return nullptr;
    Ref surface_flag(given_flag(surface)), surface_value = true_or_zero(surface);
    if (!surface_value) return nullptr;
    Ref geometry_value = value_of(geometry);
    if (!geometry_value) return nullptr;
    // mesh_size and quad_mesh_quality are written exactly as passed.
    Ref parameters = mapping({{id<"MeshSize">(), size},
                              {id<"MeshType">(), type_value.get()},
                              {id<"IsFitToPointLoad">(), point_flag.get()},
                              {id<"FitToPointLoadValue">(), point_value.get()},
                              {id<"IsFitToLineLoad">(), line_flag.get()},
                              {id<"FitToLineLoadValue">(), line_value.get()},
                              {id<"IsFitToSurfaceLoad">(), surface_flag.get()},
                              {id<"FitToSurfaceLoadValue">(), surface_value.get()},
                              {id<"MeshGeometryType">(), geometry_value.get()},
                              {id<"QuadMeshQuality">(), quality}});
    if (!parameters) return nullptr;
    // The domain ids are read only after every option has been checked and converted, so an option
    // error is raised before any iteration of `domains`.
    Ref domain_ids = ids_of(domains);
    if (!domain_ids) return nullptr;
    Ref params = mapping({{id<"MeshParameters">(), parameters.get()}, {id<"DomainIds">(), domain_ids.get()}});
    if (!params || record(c, id<"GenerateMeshOnSelectedDomains">(), params.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

namespace {

// `kind == kinds.<member>` for the members in order, each read just before its
// comparison, stopping at the first that is equal; 1, 0, or -1 on error.
int equals_one_of(PyObject* kinds, PyObject* kind, std::initializer_list<PyObject*> members) {
    for (PyObject* m : members) {
        Ref member(read_attr(kinds, m));
        if (!member) return -1;
        // A nonzero result means either "equal" (1) or an error (-1), and both end the loop.
        // Members after the first match are never read.
        if (int r = equals(kind, member.get())) return r;
    }
    return 0;
}

// ModelError(f"'<name>' must be set for eccentricity_type = {kind.name}"); returns -1.
int not_set(Call& c, const char* name, PyObject* kind) {
    char head[64];
    // The prefix is at most 63 characters. The longest name passed here, "ecc_1", leaves room to
    // spare.
    PyOS_snprintf(head, sizeof head, "'%s' must be set for eccentricity_type = ", name);
    // The prefix is followed by `kind.name`. For example, TWO_WAY without ecc_3 gives "'ecc_3'
    // must be set for eccentricity_type = TWO_WAY".
    return model_error_with(c, head, kind, "", id<"name">());
}

}  // namespace

// set_eccentricity(domain, eccentricity_type, *, ecc_1, p1, ecc_2, p2, ecc_3, p3)
PyObject* domain_set_eccentricity(Call& c) {
    PyObject *domain = c.a[1], *kind = c.a[2];
    PyObject *ecc_1 = c.a[3], *p1 = c.a[4], *ecc_2 = c.a[5], *p2 = c.a[6], *ecc_3 = c.a[7], *p3 = c.a[8];
    // kinds = Domain.EccentricityType; three groups in turn, each compared and then
    // its values checked, the first missing one raising.
    Ref kinds = global(c, {"Domain", "EccentricityType"});
    if (!kinds) return nullptr;
    // The requirements add up: CONSTANT needs ecc_1; ONE_WAY and TWO_WAY also need ecc_2, p1 and
    // p2; TWO_WAY adds ecc_3 and p3. Any other kind needs none of them.
    int r = equals_one_of(kinds.get(), kind, {id<"CONSTANT">(), id<"ONE_WAY">(), id<"TWO_WAY">()});
    if (r < 0) return nullptr;
    // Only None counts as missing, so 0.0 passes this check. The first missing name in check order
    // is the one reported.
    if (r && ecc_1 == Py_None) return not_set(c, "ecc_1", kind), nullptr;
    if ((r = equals_one_of(kinds.get(), kind, {id<"ONE_WAY">(), id<"TWO_WAY">()})) < 0) return nullptr;
    if (r) {
        if (ecc_2 == Py_None) return not_set(c, "ecc_2", kind), nullptr;
        if (p1 == Py_None) return not_set(c, "p1", kind), nullptr;
        if (p2 == Py_None) return not_set(c, "p2", kind), nullptr;
    }
    if ((r = equals_one_of(kinds.get(), kind, {id<"TWO_WAY">()})) < 0) return nullptr;
    if (r) {
        if (ecc_3 == Py_None) return not_set(c, "ecc_3", kind), nullptr;
        if (p3 == Py_None) return not_set(c, "p3", kind), nullptr;
    }

    Ref index = id_of(domain);
    if (!index) return nullptr;
    Ref kind_value = value_of(kind);
    if (!kind_value) return nullptr;
    // Values left unset are None, which is false, so they are written as 0.0.
    Ref exc1 = true_or_zero(ecc_1);
    Ref exc2 = exc1 ? true_or_zero(ecc_2) : Ref();
    Ref exc3 = exc2 ? true_or_zero(ecc_3) : Ref();
    if (!exc3) return nullptr;
    // zero = (0.0, 0.0, 0.0); "P1": _Point3D.from_tuple(p1 if p1 else zero).serialize(), ...
    static PyObject* origin = nullptr;  // the constant, kept for the process
    // The tuple is built once and reused. If building it fails, `origin` stays null and the next
    // call tries again.
    if (!origin && (!float_zero() || !(origin = PyTuple_Pack(3, float_zero(), float_zero(), float_zero()))))
        return nullptr;
    Ref point1 = point_record_or(c, p1, origin);
    Ref point2 = point1 ? point_record_or(c, p2, origin) : Ref();
    Ref point3 = point2 ? point_record_or(c, p3, origin) : Ref();
    if (!point3) return nullptr;
    Ref zero(PyLong_FromLong(0));
    Ref excentricity = mapping({{id<"ExcentricityType">(), kind_value.get()},
                                {id<"exc1">(), exc1.get()},
                                {id<"exc2">(), exc2.get()},
                                {id<"exc3">(), exc3.get()},
                                {id<"P1">(), point1.get()},
                                {id<"P2">(), point2.get()},
                                {id<"P3">(), point3.get()},
                                {id<"GroupID">(), zero.get()}});
    if (!excentricity) return nullptr;
    Ref params = mapping({{id<"Index">(), index.get()}, {id<"DomainExcentricity">(), excentricity.get()}});
    // The instruction is keyed by the domain's id, and the call returns None without adopting any
    // handle.
    if (!params || record(c, id<"SetExcentricity">(), params.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace pelvor
