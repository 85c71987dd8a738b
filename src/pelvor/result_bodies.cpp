// SectionInterface and ResultInterface: result sections and the requests for results.
#include "bodies.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

PyObject* small(long v) { return PyLong_FromLong(v); }  // the interpreter's own small integers

}  // namespace

// SectionInterface.create(start_point, end_point, normal_vector, *, name=None)
PyObject* section_create(Call& c) {
    // The slots follow the signature above: start at a[1], end at a[2], normal at a[3] and the
    // keyword-only name at a[4].
    PyObject *start = c.a[1], *end = c.a[2], *normal = c.a[3];
    // The id is drawn before the name is settled because unique_name is handed it together with
    // the given name, which defaults to None.
    Ref new_id = next_id(c);
    if (!new_id) return nullptr;
    Ref name = unique_name(c, c.a[4], new_id.get(), "Section with name '");
    if (!name) return nullptr;
    // Section._Type.SEGMENT is looked up in the module globals on every call. Its value, not the
    // member itself, goes into the record.
    Ref segment = global(c, {"Section", "_Type", "SEGMENT"});
    Ref segment_value = segment ? value_of(segment.get()) : Ref();
    if (!segment_value) return nullptr;
    // The points are converted in the order start, normal, end rather than the argument order.
    // Each runs only when the one before succeeded, so the single check after the third catches a
    // failure in any of them.
    Ref p = point_of(c, start);
    Ref n = p ? point_of(c, normal) : Ref();
    Ref e = n ? point_of(c, end) : Ref();
    if (!e) return nullptr;
    // These three integers supply every 0, 1 and 2 in both records below.
    Ref zero(small(0)), one(small(1)), two(small(2));
    // The nested ResultBlock record holds the same fixed values on every call. Only the section
    // record around it varies.
    Ref block = mapping({{id<"AnalysisType">(), zero.get()},
                         {id<"CombinationType">(), zero.get()},
                         {id<"EnvelopeUID">(), zero.get()},
                         {id<"LoadCaseId">(), one.get()},
                         {id<"LoadCombinationId">(), one.get()},
                         {id<"LoadLevel">(), one.get()},
                         {id<"MinMaxType">(), two.get()},
                         {id<"ResultType">(), one.get()}});
    if (!block) return nullptr;
    // P is the start point, N the normal and SegmentEndP the end point. Name and SectionType are
    // the only other values that differ between calls.
    Ref section = mapping({{id<"SectionType">(), segment_value.get()},
                           {id<"Name">(), name.get()},
                           {id<"Visible">(), zero.get()},
                           {id<"P">(), p.get()},
                           {id<"N">(), n.get()},
                           {id<"SegmentEndP">(), e.get()},
                           {id<"InAllResultBlocks">(), one.get()},
                           {id<"ResultBlock">(), block.get()},
                           {id<"ForAllResultComponents">(), one.get()},
                           {id<"ResultComponent">(), zero.get()},
                           {id<"DisplayMode">(), zero.get()},
                           {id<"L">(), zero.get()},
                           {id<"R">(), zero.get()},
                           {id<"DiagOnBothSide">(), zero.get()},
                           {id<"DiagInPlane">(), zero.get()}});
    // The record is recorded as "Add" with the section under the key "Section". A failed record
    // returns before any handle exists, so no Section object is made for an unrecorded section.
    Ref params = section ? mapping({{id<"Section">(), section.get()}}) : Ref();
    if (!params || record(c, id<"Add">(), params.get()) < 0) return nullptr;
    // The handle is made from the new id, this interface and the settled name, in that order.
    return make_and_adopt(c, "Section", {new_id.get(), c.self(), name.get()});
}

namespace {

// One instruction per object: self.<list>.add_function(name, {key: object.id}), the
// list and its add_function looked up again for each object before its id is read,
// as the statement reads them (reading an id may run code that replaces either).
PyObject* request_each(Call& c, PyObject* objects, PyObject* list_attr, PyObject* by_case_name,
                       PyObject* by_combination_name, PyObject* key) {
    // by_load_case sits at a[2] in every caller. truth can fail with -1. True selects
    // by_case_name, and False selects the load-combination function name.
    int by_case = truth(c.a[2]);
    if (by_case < 0) return nullptr;
    PyObject* name = by_case ? by_case_name : by_combination_name;
    Ref it(PyObject_GetIter(objects));
    if (!it) return nullptr;
    // PyIter_Next returns null both at the end and on error, so the two cases are told apart by
    // the PyErr_Occurred check after the loop.
    while (PyObject* o = PyIter_Next(it.get())) {
        Ref hold(o);
        // The list and its add_function are found before the object's id is read, once per object.
        Recording r = begin_record(c, list_attr);
        if (!r.list) return nullptr;
        Ref object_id = id_of(o);
        Ref params = object_id ? mapping({{key, object_id.get()}}) : Ref();
        // finish_record is also given list_attr, the attribute name the list was read through.
        if (!params || finish_record(c, r, name, params.get(), list_attr) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

// The argument, or a new list of everything the interface self.<attr> holds now.
Ref chosen_or_all(Call& c, PyObject* given, PyObject* attr) {
    // Any argument other than None is used as given, so an empty list requests nothing rather than
    // everything.
    if (given != Py_None) return Ref::borrow(given);
    Ref list;
    // When the built-ins are not plain, the name `list` is resolved as the module resolves it, and
    // that object is called. Otherwise PySequence_List copies the interface directly. Either way
    // the lookup comes before the attribute read.
    if (!builtins_plain() && !(list = lookup_name(c, id<"list">()))) return Ref();
    Ref interface(read_attr(c.self(), attr));
    if (!interface) return Ref();
    return list ? call_found(list.get(), {interface.get()}) : Ref(PySequence_List(interface.get()));
}

}  // namespace

// nodal_displacements(nodes=None, *, by_load_case=True)
PyObject* nodal_displacements(Call& c) {
    Ref nodes = chosen_or_all(c, c.a[1], id<"_nodes">());
    if (!nodes) return nullptr;
    return request_each(c, nodes.get(), id<"_displacement_instructions">(), id<"NodalDisplacementByLoadCaseId">(),
                        id<"NodalDisplacementByLoadCombinationId">(), id<"NodeId">());
}

// nodal_support_forces(node_supports=None, *, by_load_case=True)
PyObject* nodal_support_forces(Call& c) {
    Ref supports = chosen_or_all(c, c.a[1], id<"_node_supports">());
    if (!supports) return nullptr;
    return request_each(c, supports.get(), id<"_force_instructions">(), id<"NodalSupportForceByLoadCaseId">(),
                        id<"NodalSupportForceByLoadCombinationId">(), id<"NodalSupportId">());
}

// line_forces(members=None, *, by_load_case=True): None asks for every member of the line interface.
PyObject* line_forces(Call& c) {
    Ref members;
    if (c.a[1] != Py_None) {
        members = Ref::borrow(c.a[1]);
    } else {
        Ref list;
        // The `list` name is resolved before self._lines and its _members are read, matching the
        // statement's order.
        if (!builtins_plain() && !(list = lookup_name(c, id<"list">()))) return nullptr;
        Ref lines(read_attr(c.self(), id<"_lines">()));
        Ref map(lines ? read_attr(lines.get(), id<"_members">()) : nullptr);
        if (!map) return nullptr;
        if (list) {
            // With a replaced `list`, values() is called as a method and its result passed to that
            // `list`.
            Ref values(PyObject_CallMethodNoArgs(map.get(), id<"values">()));
            members = values ? call_found(list.get(), {values.get()}) : Ref();
        } else {
            // A new list, also when values() hands out a list of its own.
            Ref values(PyMapping_Values(map.get()));
            // For an exact dict, PyMapping_Values already yields a list held by nobody else, so it
            // is kept. For any other mapping the result is copied.
            members = values && !PyDict_CheckExact(map.get()) ? Ref(PySequence_List(values.get())) : std::move(values);
        }
    }
    if (!members) return nullptr;
    return request_each(c, members.get(), id<"_force_instructions">(), id<"LineForcesByLoadCaseId">(),
                        id<"LineForcesByLoadCombinationId">(), id<"LineId">());
}

namespace {

// For each case, for each section: name, {"Index", "ChainIndex", "LoadCombinationId", ...},
// recorded in the section interface's own instruction list.
PyObject* section_requests(Call& c, PyObject* name) {
    // The arguments are sections at a[1], cases at a[2] and chain_index at a[3]. The chain value
    // is put into each record unconverted.
    PyObject *given = c.a[1], *cases = c.a[2], *chain = c.a[3];
    Ref sections = chosen_or_all(c, given, id<"_sections">());
    if (!sections) return nullptr;
    Ref case_it(PyObject_GetIter(cases));
    if (!case_it) return nullptr;
    Ref one(small(1)), zero(small(0));
    if (!one || !zero) return nullptr;
    // Requests go case by case. A fresh iterator over the sections is made for each case, so two
    // cases and three sections give six add_function calls, all three sections for the first case
    // before any for the second.
    while (PyObject* case_ = PyIter_Next(case_it.get())) {
        Ref hold_case(case_);
        Ref section_it(PyObject_GetIter(sections.get()));
        if (!section_it) return nullptr;
        while (PyObject* section = PyIter_Next(section_it.get())) {
            Ref hold(section);
            // self._sections._instructions.add_function, then the ids, as the statement reads them.
            Ref interface(read_attr(c.self(), id<"_sections">()));
            Ref list(interface ? read_attr(interface.get(), id<"_instructions">()) : nullptr);
            Ref found = list ? add_function_of(list.get()) : Ref();
            if (!found) return nullptr;
            // The section's id is read before the case's id.
            Ref index = id_of(section);
            Ref case_id = index ? id_of(case_) : Ref();
            if (!case_id) return nullptr;
            Ref params = mapping({{id<"Index">(), index.get()},
                                  {id<"ChainIndex">(), chain},
                                  {id<"LoadCombinationId">(), case_id.get()},
                                  {id<"LoadLevelOrModeShapeOrTimeStep">(), one.get()},
                                  {id<"AnalysisType">(), zero.get()}});
            if (!params || call_add_function(list.get(), found.get(), name, params.get()) < 0) return nullptr;
        }
        // This check tells an error ending the inner loop from its normal end before the next case
        // is fetched.
        if (PyErr_Occurred()) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

// list.serialize() of an instruction list.
Ref serialized(PyObject* list) {
    // serialize is called with the list as its only argument, as a bound-method call.
    return Ref(PyObject_VectorcallMethod(id<"serialize">(), &list, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

}  // namespace

// Surface forces and stresses share section_requests and differ only in the function name
// recorded.
PyObject* section_surface_forces(Call& c) {
    return section_requests(c, id<"GetSegmentChainSurfaceForcesByLoadCombinationId">());
}

PyObject* section_surface_stresses(Call& c) {
    return section_requests(c, id<"GetSegmentChainSurfaceStressesByLoadCombinationId">());
}

// _serialize(): {"Forces", "Displacements", "Sections"}, the records of the live lists.
PyObject* results_serialize(Call& c) {
    // The three lists are read from the current attributes in the order Forces, Displacements,
    // Sections. A failure in any one stops the rest.
    Ref forces_list(read_attr(c.self(), id<"_force_instructions">()));
    Ref forces = forces_list ? serialized(forces_list.get()) : Ref();
    if (!forces) return nullptr;
    Ref displacements_list(read_attr(c.self(), id<"_displacement_instructions">()));
    Ref displacements = displacements_list ? serialized(displacements_list.get()) : Ref();
    if (!displacements) return nullptr;
    // The sections' records live on the section interface's own _instructions, not on this object.
    Ref sections(read_attr(c.self(), id<"_sections">()));
    Ref sections_list(sections ? read_attr(sections.get(), id<"_instructions">()) : nullptr);
    Ref sections_record = sections_list ? serialized(sections_list.get()) : Ref();
    if (!sections_record) return nullptr;
    return mapping({{id<"Forces">(), forces.get()},
                    {id<"Displacements">(), displacements.get()},
                    {id<"Sections">(), sections_record.get()}})
        .release();
}

}  // namespace pelvor
