// LoadCaseInterface, LoadInterface and LoadCombinationInterface.
#include "bodies.hpp"

namespace pelvor {

namespace {

// seq[i], as the subscription `seq[i]` reads it.
Ref item(PyObject* seq, Py_ssize_t i) {
    // Exact tuples and lists with an index inside their size return the stored item borrowed. Any
    // other object, a subclass or an index past the end goes through PyObject_GetItem with a new
    // int index, so an overridden __getitem__ still runs and a short sequence raises there.
    if (PyTuple_CheckExact(seq) && i < PyTuple_GET_SIZE(seq)) return Ref::borrow(PyTuple_GET_ITEM(seq, i));
    if (PyList_CheckExact(seq) && i < PyList_GET_SIZE(seq)) return Ref::borrow(PyList_GET_ITEM(seq, i));
    Ref index(PyLong_FromSsize_t(i));
    return index ? Ref(PyObject_GetItem(seq, index.get())) : Ref();
}

// Sets out[keys[k]] = seq[k] for the three keys; -1 on error.
int three_items(PyObject* out, PyObject* seq, PyObject* k0, PyObject* k1, PyObject* k2) {
    // Keys are filled in order and the loop stops at the first failure, leaving earlier keys
    // already set in out. Example: seq (1.0, 2.0) with P1, P2, P3 stores P1=1.0 and P2=2.0, then
    // fails on index 2. Items past the third are never read.
    PyObject* keys[] = {k0, k1, k2};
    for (Py_ssize_t i = 0; i < 3; ++i) {
        Ref v = item(seq, i);
        if (!v || PyDict_SetItem(out, keys[i], v.get()) < 0) return -1;
    }
    return 0;
}

// Records the instruction, then makes Load(len(self._objects) + 1).
PyObject* record_load(Call& c, PyObject* name, PyObject* params) {
    // Callers pass params straight from mapping() or data(), which may be null after an error, so
    // the null check comes first. The Load handle is made only once the instruction is recorded.
    if (!params || record(c, name, params) < 0) return nullptr;
    return new_handle(c, "Load", {});
}

// The same for a statement that reads ids in its parameters: the method read before them.
PyObject* record_load(Call& c, Recording& r, PyObject* name, PyObject* params) {
    // Takes a Recording already opened by begin_record, so the instruction is finished through
    // finish_record instead of record.
    if (!params || finish_record(c, r, name, params) < 0) return nullptr;
    return new_handle(c, "Load", {});
}

// The "Data" level around a mapping.
Ref data(Ref inner) { return inner ? mapping({{id<"Data">(), inner.get()}}) : Ref(); }

}  // namespace

// LoadCaseInterface.create(name=None)
PyObject* load_case_create(Call& c) {
    // The new id is taken before the name because unique_name receives it along with the given
    // name, which may be None.
    Ref new_id = next_id(c);
    if (!new_id) return nullptr;
    Ref name = unique_name(c, c.a[1], new_id.get(), "Load case with name '");
    if (!name) return nullptr;
    Recording r = begin_record(c);
    if (!r.list) return nullptr;
    // The load case type is always _Type.STANDARD; only its value goes into the parameters.
    Ref standard = global(c, {"LoadCase", "_Type", "STANDARD"});
    Ref type_value = standard ? value_of(standard.get()) : Ref();
    if (!type_value) return nullptr;
    Ref params = mapping({{id<"Name">(), name.get()}, {id<"LoadCaseType">(), type_value.get()}});
    if (!params || finish_record(c, r, id<"Add">(), params.get()) < 0) return nullptr;
    // The LoadCase object is built from the same id and name only after the "Add" instruction
    // succeeds.
    return make_and_adopt(c, "LoadCase", {new_id.get(), name.get()});
}

// create_domain_linear(load_case, domain, load, *, component, point_1, point_2, point_3,
//                      distribution_type, load_on_hole)
PyObject* create_domain_linear(Call& c) {
    // Argument slots follow the declared parameter order: 1 load_case, 2 domain, 3 load, 4
    // component, 5 to 7 point_1 to point_3, 8 distribution_type and 9 load_on_hole.
    PyObject *load_case = c.a[1], *domain = c.a[2], *load = c.a[3], *component = c.a[4];
    PyObject *distribution = c.a[8], *on_hole = c.a[9];
    // differs starts at 1 and takes unequal()'s result for each axis: below 0 on error, 0 on a
    // match and above 0 otherwise. The loop stops at the first match or error. Example: for
    // Axis.Y, X gives 1 and Y gives 0, so the check passes. A value matching none of the three
    // leaves differs positive.
    int differs = 1;
    for (const char* axis : {"X", "Y", "Z"}) {
        Ref member = global(c, {"Load", "Axis", axis});
        if (!member) return nullptr;
        differs = unequal(component, member.get());
        if (differs <= 0) break;
    }
    if (differs < 0) return nullptr;
    if (differs) return model_error(c, "'component' must be one of (X, Y, Z)"), nullptr;

    Ref out(PyDict_New());  // grown key by key: text keys, the table a dict display of them has
    if (!out) return nullptr;
    PyObject* d = out.get();
    Ref case_id = id_of(load_case);
    if (!case_id || PyDict_SetItem(d, id<"LoadCaseId">(), case_id.get()) < 0) return nullptr;
    Ref domain_id = id_of(domain);
    if (!domain_id || PyDict_SetItem(d, id<"DomainId">(), domain_id.get()) < 0) return nullptr;
    Ref distribution_value = value_of(distribution);
    if (!distribution_value || PyDict_SetItem(d, id<"DistributionType">(), distribution_value.get()) < 0)
        return nullptr;
    // LoadDistributionType is always LINEAR here, while DistributionType comes from the caller's
    // argument.
    Ref linear = global(c, {"Load", "_LoadDistributionType", "LINEAR"});
    Ref linear_value = linear ? value_of(linear.get()) : Ref();
    if (!linear_value || PyDict_SetItem(d, id<"LoadDistributionType">(), linear_value.get()) < 0) return nullptr;
    Ref component_value = value_of(component);
    if (!component_value || PyDict_SetItem(d, id<"Component">(), component_value.get()) < 0) return nullptr;
    // Keys are set in the order they appear in the record: load magnitudes P1 to P3, then the
    // coordinates of the three points.
    if (three_items(d, load, id<"P1">(), id<"P2">(), id<"P3">()) < 0 ||
        three_items(d, c.a[5], id<"x1">(), id<"y1">(), id<"z1">()) < 0 ||
        three_items(d, c.a[6], id<"x2">(), id<"y2">(), id<"z2">()) < 0 ||
        three_items(d, c.a[7], id<"x3">(), id<"y3">(), id<"z3">()) < 0)
        return nullptr;
    // WindowLoad is the inverse of load_on_hole: True gives 0, and False (the default) gives 1.
    int hole = truth(on_hole);
    if (hole < 0) return nullptr;
    Ref window(PyLong_FromLong(hole ? 0 : 1));
    if (!window || PyDict_SetItem(d, id<"WindowLoad">(), window.get()) < 0) return nullptr;
    // The whole dict is wrapped under "Data". A null from data() is caught inside record_load.
    return record_load(c, id<"AddDomainLinear">(), data(std::move(out)).get());
}

// create_domain_constant(load_case, domain, load, *, distribution_type, system)
PyObject* create_domain_constant(Call& c) {
    // No argument is checked here. The ids and enum values are read straight into the dict, and
    // the record is made only after all of them succeed.
    Ref out(PyDict_New());  // grown key by key: text keys, the table a dict display of them has
    if (!out) return nullptr;
    PyObject* d = out.get();
    Ref case_id = id_of(c.a[1]);
    if (!case_id || PyDict_SetItem(d, id<"LoadCaseId">(), case_id.get()) < 0) return nullptr;
    Ref domain_id = id_of(c.a[2]);
    if (!domain_id || PyDict_SetItem(d, id<"DomainId">(), domain_id.get()) < 0) return nullptr;
    // The load tuple's three items become qx, qy and qz in order.
    if (three_items(d, c.a[3], id<"qx">(), id<"qy">(), id<"qz">()) < 0) return nullptr;
    Ref distribution = value_of(c.a[4]);
    if (!distribution || PyDict_SetItem(d, id<"DistributionType">(), distribution.get()) < 0) return nullptr;
    Ref system = value_of(c.a[5]);
    if (!system || PyDict_SetItem(d, id<"SystemGLR">(), system.get()) < 0) return nullptr;
    return record_load(c, id<"AddDomainConstant">(), data(std::move(out)).get());
}

// create_domain_self_weight(load_case, domain): the domain first.
PyObject* create_domain_self_weight(Call& c) {
    // The record is opened before any id is read. The domain's id is read before the load case's,
    // and the case id is read only if the domain id succeeded, so one null check covers both.
    Recording r = begin_record(c);
    if (!r.list) return nullptr;
    Ref domain_id = id_of(c.a[2]);
    Ref case_id = domain_id ? id_of(c.a[1]) : Ref();
    if (!case_id) return nullptr;
    Ref params = mapping({{id<"DomainId">(), domain_id.get()}, {id<"LoadCaseId">(), case_id.get()}});
    return record_load(c, r, id<"AddDomainSelfWeight">(), params.get());
}

// create_beam_self_weight(load_case, member): the member first.
PyObject* create_beam_self_weight(Call& c) {
    // Same order as the domain self-weight: the member's id is read first and stored under LineId.
    Recording r = begin_record(c);
    if (!r.list) return nullptr;
    Ref line_id = id_of(c.a[2]);
    Ref case_id = line_id ? id_of(c.a[1]) : Ref();
    if (!case_id) return nullptr;
    Ref params = mapping({{id<"LineId">(), line_id.get()}, {id<"LoadCaseId">(), case_id.get()}});
    return record_load(c, r, id<"AddBeamSelfWeight">(), params.get());
}

// LoadCombinationInterface.create(combination_type, load_case_factors, *, name=None)
PyObject* load_combination_create(Call& c) {
    // Slot 3 is the keyword-only name.
    PyObject *combination_type = c.a[1], *factors = c.a[2];
    Ref new_id = next_id(c);
    if (!new_id) return nullptr;
    Ref name = unique_name(c, c.a[3], new_id.get(), "Load combination with name '");
    if (!name) return nullptr;
    Ref type_value = value_of(combination_type);
    if (!type_value) return nullptr;
    // "Factors": list(load_case_factors.values()): the name read first.
    Ref list;
    // Only when builtins_plain() is false is the name "list" looked up and called. Otherwise
    // PySequence_List builds the list directly.
    if (!builtins_plain() && !(list = lookup_name(c, id<"list">()))) return nullptr;
    PyObject* self = factors;
    // values() and then keys() are called on the same mapping, so each factor lines up with its
    // load case by position. Example: {lc1: 1.35, lc2: 1.5} gives Factors [1.35, 1.5] and the ids
    // of lc1 and lc2.
    Ref values(PyObject_VectorcallMethod(id<"values">(), &self, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    Ref factor_list(!values ? Ref() : list ? call_found(list.get(), {values.get()}) : Ref(PySequence_List(values.get())));
    if (!factor_list) return nullptr;
    Ref keys(PyObject_VectorcallMethod(id<"keys">(), &self, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    Ref case_ids = keys ? ids_of(keys.get()) : Ref();
    if (!case_ids) return nullptr;
    Ref params = mapping({{id<"Name">(), name.get()},
                          {id<"CombinationType">(), type_value.get()},
                          {id<"Factors">(), factor_list.get()},
                          {id<"LoadCaseIds">(), case_ids.get()}});
    // The combination is created with the reserved id and name only after the "Add" record
    // succeeds.
    if (!params || record(c, id<"Add">(), params.get()) < 0) return nullptr;
    return make_and_adopt(c, "LoadCombination", {new_id.get(), name.get()});
}

}  // namespace pelvor
