// NodeSupportInterface and LineSupportInterface: supports on beam members.
#include "bodies.hpp"

namespace pelvor {

namespace {

// A new mapping of the keys, each the matching value or its `value` when `values` is set.
Ref components(std::initializer_list<PyObject*> keys, PyObject* const* args, bool values) {
    Ref out(PyDict_New());
    if (!out) return Ref();
    size_t i = 0;
    for (PyObject* key : keys) {
        Ref v = values ? value_of(args[i]) : Ref::borrow(args[i]);
        if (!v || PyDict_SetItem(out.get(), key, v.get()) < 0) return Ref();
        ++i;
    }
    return out;
}

// Whether `member._type` equals one of the members of Member._Type named; -1 on error.
int member_type_is(Call& c, PyObject* member, std::initializer_list<const char*> kinds) {
    Ref type(PyObject_GetAttr(member, id<"_type">()));
    if (!type) return -1;
    for (const char* kind : kinds) {
        Ref wanted = remembered(c, {"Member", "_Type", kind});
        if (!wanted) return -1;
        int eq = equals(type.get(), wanted.get());
        if (eq) return eq;
    }
    return 0;
}

}  // namespace

// _find_node_member(node): the one member whose line starts or ends at `node`.
PyObject* find_node_member(Call& c) {
    PyObject* node = c.a[1];
    Ref lines(PyObject_GetAttr(c.self(), id<"_lines">()));
    if (!lines) return nullptr;
    Ref members_map(PyObject_GetAttr(lines.get(), id<"_members">()));
    if (!members_map) return nullptr;
    // The end nodes of every member's line, start then end, in the mapping's order.
    Ref members(PyMapping_Values(members_map.get()));
    if (!members) return nullptr;
    const Py_ssize_t n = PyList_GET_SIZE(members.get());
    Ref ends(PyList_New(2 * n));
    if (!ends) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref line(PyObject_GetAttr(PyList_GET_ITEM(members.get(), i), id<"_line">()));
        if (!line) return nullptr;
        PyObject* start = PyObject_GetAttr(line.get(), id<"_node1">());
        if (!start) return nullptr;
        PyList_SET_ITEM(ends.get(), 2 * i, start);
        PyObject* end = PyObject_GetAttr(line.get(), id<"_node2">());
        if (!end) return nullptr;
        PyList_SET_ITEM(ends.get(), 2 * i + 1, end);
    }
    Py_ssize_t count = PySequence_Count(ends.get(), node);
    if (count < 0) return nullptr;
    if (count == 0) return model_error(c, "node is not part of a member (line)"), nullptr;
    if (count > 1)
        return model_error(c, "cannot create a nodal support on a node that is part of 2 or more members"), nullptr;
    Py_ssize_t position = PySequence_Index(ends.get(), node);
    if (position < 0) return nullptr;
    // A fresh list of the members, read again from the mapping.
    Ref fresh(PyMapping_Values(members_map.get()));
    if (!fresh) return nullptr;
    return PySequence_GetItem(fresh.get(), position / 2);
}

// create_relative_to_member(node, *, stiffness_x.._zz, resistance_x.._zz, non_linearity_x.._zz)
PyObject* create_relative_to_member(Call& c) {
    PyObject* node = c.a[1];
    PyObject* a[] = {c.self(), node};
    Ref member(PyObject_VectorcallMethod(id<"_find_node_member">(), a, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!member) return nullptr;
    int kind = member_type_is(c, member.get(), {"BEAM", "RIB"});
    if (kind < 0) return nullptr;
    if (!kind)
        return model_error(c, "node is not part of a member of one of following types: (beam, rib)"), nullptr;

    const auto keys = {id<"x">(), id<"y">(), id<"z">(), id<"xx">(), id<"yy">(), id<"zz">()};
    Ref stiffnesses = components(keys, c.a + 2, false);
    if (!stiffnesses) return nullptr;
    Ref nonlinearity = components(keys, c.a + 14, true);
    if (!nonlinearity) return nullptr;
    Ref resistances = components(keys, c.a + 8, false);
    if (!resistances) return nullptr;
    Ref node_id = fast_id(node);
    if (!node_id) return nullptr;
    Ref beam_id = fast_id(member.get());
    if (!beam_id) return nullptr;
    Ref params = mapping({{id<"Stiffnesses">(), stiffnesses.get()},
                          {id<"NonLinearity">(), nonlinearity.get()},
                          {id<"Resistances">(), resistances.get()},
                          {id<"NodeId">(), node_id.get()},
                          {id<"BeamId">(), beam_id.get()}});
    if (!params || record(c, id<"AddNodalBeamRelative">(), params.get()) < 0) return nullptr;
    Ref new_id = next_id(c);
    if (!new_id) return nullptr;
    return make_and_adopt(c, "NodeSupport", {new_id.get()});
}

// create_on_member(member, k_x, k_y, k_z, *, non_linearity_x.._z, resistance_fx.._fz)
PyObject* create_on_member(Call& c) {
    PyObject* member = c.a[1];
    int beam = member_type_is(c, member, {"BEAM"});
    if (beam < 0) return nullptr;
    if (!beam) return model_error(c, "member must be of type 'beam'"), nullptr;

    Ref beam_id = fast_id(member);
    if (!beam_id) return nullptr;
    const auto keys = {id<"x">(), id<"y">(), id<"z">()};
    Ref stiffnesses = components(keys, c.a + 2, false);
    if (!stiffnesses) return nullptr;
    Ref nonlinearity = components(keys, c.a + 5, true);
    if (!nonlinearity) return nullptr;
    Ref resistances = components(keys, c.a + 8, false);
    if (!resistances) return nullptr;
    Ref params = mapping({{id<"BeamId">(), beam_id.get()},
                          {id<"StiffnessesXYZ">(), stiffnesses.get()},
                          {id<"NonLinearityXYZ">(), nonlinearity.get()},
                          {id<"ResistancesXYZ">(), resistances.get()}});
    if (!params || record(c, id<"AddBeamElasticFoundation">(), params.get()) < 0) return nullptr;
    Ref new_id = next_id(c);
    if (!new_id) return nullptr;
    return make_and_adopt(c, "LineSupport", {new_id.get()});
}

}  // namespace pelvor
