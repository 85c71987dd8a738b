// Bodies of the model-side interfaces (domains, supports, loads, sections,
// results) and of the analysis job, bound by the declaration tables of their
// classes; and the recording helpers they share.
#pragma once
#include "interface.hpp"

namespace pelvor {

// ----- recording helpers (recording.cpp) --------------------------------------------------
// {"x": 0, "y": 0, "z": 0}: the record of _Point3D(0, 0, 0).
Ref int_zero_point();
// _Point3D.from_tuple(p).serialize(): {"x": p[0], "y": p[1], "z": p[2]}.
Ref point_of(Call& c, PyObject* p);
// A new list of the `id` of every item of an iterable, in iteration order.
Ref ids_of(PyObject* iterable);
// `o.value`
Ref value_of(PyObject* o);
// Truth of a value; -1 on error.
inline int truth(PyObject* o) { return PyObject_IsTrue(o); }
// The name rule of the named creations: `name` when true, else the decimal text
// of `new_id`; refused with ModelError("<taken>" + name + "' already exists") when
// an object of the interface already has it.
Ref unique_name(Call& c, PyObject* name, PyObject* new_id, const char* taken);
// Constructs the handle class `cls` (a module global) with the arguments, appends it
// to self._objects and returns it.
PyObject* make_and_adopt(Call& c, const char* cls, std::initializer_list<PyObject*> args);
// The same with the new id first: cls(len(self._objects) + 1, args...), appended and returned.
PyObject* new_handle(Call& c, const char* cls, std::initializer_list<PyObject*> args);
// a != b as the host compares it (by identity when both classes keep the base comparison).
int unequal(PyObject* a, PyObject* b);

// ----- DomainInterface (domain_bodies.cpp) ---------------------------------------------------
PyObject* domain_create(Call& c);
PyObject* domain_generate_mesh_on_domains(Call& c);
PyObject* domain_set_eccentricity(Call& c);

// ----- NodeSupportInterface, LineSupportInterface (support_bodies.cpp) -------------------------
PyObject* find_node_member(Call& c);
PyObject* create_relative_to_member(Call& c);
PyObject* create_on_member(Call& c);

// ----- LoadCaseInterface, LoadInterface, LoadCombinationInterface (load_bodies.cpp) ---------
PyObject* load_case_create(Call& c);
PyObject* create_domain_linear(Call& c);
PyObject* create_domain_constant(Call& c);
PyObject* create_domain_self_weight(Call& c);
PyObject* create_beam_self_weight(Call& c);
PyObject* load_combination_create(Call& c);

// ----- SectionInterface, ResultInterface (result_bodies.cpp) ----------------------------------
PyObject* section_create(Call& c);
PyObject* nodal_displacements(Call& c);
PyObject* nodal_support_forces(Call& c);
PyObject* line_forces(Call& c);
PyObject* section_surface_forces(Call& c);
PyObject* section_surface_stresses(Call& c);
PyObject* results_serialize(Call& c);

// ----- PelvorAnalysis (analysis_bodies.cpp) ------------------------------------------------------
PyObject* analysis_init(Call& c);
PyObject* generate_job_content(Call& c);
PyObject* get_results(Call& c);
PyObject* get_model_file(Call& c);
PyObject* get_result_file(Call& c);

}  // namespace pelvor
