// The creation methods of `Model` as data.
//
// Every creation method runs the same steps: reference checks of the model
// objects it is given, the new object id from the length of its list, a
// default name, the call of the class it constructs, the append and the
// return. A method states these steps as one `Creation` table and is declared
// with `creator<table>(...)`:
//
//     const Creation beam{
//         "Beam", Beams,
//         {   // reference checks, in the order they are made
//             {"begin_node", Nodes, "Begin node not defined in current model"},
//             {"end_node", Nodes, "End node not defined in current model"},
//             {"cross_section", CrossSections, "Cross-section not defined in current model"},
//             {"layer", Layers, "Layer not defined in current model", IfGiven},
//         },
//         // the class call, in the class's order
//         {new_id(), name_arg(), p("begin_node"), p("end_node"), p("cross_section"), p("ez"),
//          p("lcs_rotation"), p("layer")},
//         "B",  // default-name prefix: `name` when true, else "B" and the id
//     };
//     Def d = creator<beam>("create_beam", {...parameters...}, "Beam", "...docstring...");
//
// The table must have static storage (a namespace-scope `const Creation`),
// one table per method. Classes are looked up by their module-level name at
// each call, so replacing a module attribute replaces what the method calls,
// and where the text reads them: a method without a default name reads its
// class before it counts the list (`Cls(len(self._l) + 1, name, ...)`), one
// with a default name counts the list, reads its class and then asks the
// name's truth (`object_id = len(self._l) + 1`,
// `Cls(object_id, name if name else f"B{object_id}", ...)`).
// A method that departs from the pattern either adds a `prepare` step (run
// after the checks, before the id is taken; it may fill `prepared` values that
// the call then passes with `prepared_arg(i)`), or has a body of its own built
// from the helpers at the end of this file.
#pragma once
#include "classes.hpp"

namespace struva_model {

// The object lists of a `Model`, in the order in which its constructor makes them.
enum List : int {
    CrossSections, GeneralCrossSectionElements, ConcreteMaterials, Subsoils, NonlinearFunctions,
    OrthotropyObjects, Selections, Nodes, Beams, CrossLinks, ArbitraryProfileSpans, ArbitraryProfiles,
    HingesOnBeam, HingesOnPlane, SectionsOnBeam, Planes, OpenSlabs, InternalEdges, RigidArms, PointSupports,
    PointSupportsLine, LineSupportsLine, LineSupportsSurface, SurfaceSupports, LoadCases, LoadGroups,
    LoadCombinations, NonlinearLoadCombinations, ResultClasses, PointLoads, PointLoadsNode, PointMomentsNode,
    LineLoads, LineMomentsOnBeam, LineMomentsOnPlane, LineForceSurfaceList, SurfaceLoads, ThermalLoads,
    ThermalSurfaceLoads, FreeSurfaceLoads, FreeLineLoads, FreePointLoads, IntegrationStrips, AveragingStrips,
    SectionsOnPlane,
    kLists,
    Layers = kLists,  // in a reference check: the values of the layer mapping `_layers`
};

// The attribute that holds a list ("_nodes"), or "_layers"; interned, kept for the process.
PyObject* list_attr(List list);
const char* list_attr_text(List list);

// How a reference check treats its parameter.
enum Test {
    One,          // the value must be in the list
    IfGiven,      // tested only when the value is true; a false value passes unchanged
    Each,         // every item of the value, in iteration order, must be in the list (an empty one passes)
    EachIfGiven,  // the same, only when the value is true
    Edge,         // a plane edge: a tuple's first item must be in the planes ("Plane not defined in current
                  // model"), any other value in the internal edges ("InternalEdge not defined in current model");
                  // `list` and `message` are not used
    Truth,        // no check: only the value's truth is taken now, for the steps that use it later
};

// One reference check: a failed one raises ValueError(message).
struct Check {
    const char* param;
    List list;
    const char* message;
    Test test = One;
};

// Where one argument of the class call comes from.
enum Source {
    FromParam,    // the argument of a parameter, unchanged
    NewId,        // the new object id: length of the list + 1
    Name,         // the name parameter, or prefix + id when it is false and the method has a prefix
    ListIfGiven,  // the argument of a parameter when it is true, else a new empty list
    Prepared,     // a value filled in by the method's `prepare` step
};

struct Arg {
    Source source;
    const char* param = nullptr;    // FromParam, ListIfGiven
    const char* keyword = nullptr;  // passed by this keyword; nullptr: by position
    int slot = 0;                   // Prepared
};

inline Arg p(const char* param) { return {FromParam, param}; }                    // by position
inline Arg kw(const char* param) { return {FromParam, param, param}; }            // by keyword, same name
inline Arg kw(const char* keyword, Arg a) { a.keyword = keyword; return a; }      // any source, by keyword
inline Arg new_id() { return {NewId}; }
inline Arg name_arg() { return {Name}; }
inline Arg list_if_given(const char* param) { return {ListIfGiven, param}; }
inline Arg prepared_arg(int slot) { return {Prepared, nullptr, nullptr, slot}; }

inline constexpr int kPrepared = 4;
// A step of a method's own, run after the checks and before the id is taken.
// It fills `prepared[0..kPrepared)` as needed; 0 to go on, -1 with an exception set.
using PrepareFn = int (*)(Call& c, Ref* prepared);

struct Creation {
    const char* cls;              // module-level name of the class constructed
    List list;                    // where the new object is appended
    std::vector<Check> checks;    // in the order they are made
    std::vector<Arg> args;        // the class call, in the class's order
    const char* prefix = nullptr; // default-name prefix; nullptr: the name is passed unchanged
    PrepareFn prepare = nullptr;
    const char* name_param = "name";  // nullptr: no name parameter, the name is always prefix + id
};

// Runs a creation table for one call; `plan` caches what the table resolves once.
struct Plan;
PyObject* run_creation(Call& c, const Creation& how, Plan*& plan);

template <const Creation& C>
PyObject* create(Call& c) {
    static Plan* plan = nullptr;
    return run_creation(c, C, plan);
}

// A creation method: name, parameters after self, return annotation, docstring.
template <const Creation& C>
Def creator(const char* name, std::vector<Param> params, const char* returns, const char* doc) {
    return Def{name, std::move(params), returns, doc, Deco::None, &create<C>};
}

// Parameters: positional or keyword-only, required or with default None.
inline Param req(const char* n, const char* ann) { return {n, ann}; }
inline Param opt(const char* n, const char* ann) { return {n, ann, none}; }
inline Param kw_req(const char* n, const char* ann) { return {n, ann, required, KwOnly}; }
inline Param kw_opt(const char* n, const char* ann) { return {n, ann, none, KwOnly}; }

// ----- helpers for bodies of their own ----------------------------------------

// `value in <list>` for one list of the model (Layers: the layer mapping's values),
// with the host's result: 1 in it, 0 not, -1 on error.
int member_of(PyObject* model, List list, PyObject* value);
// Raises ValueError(message) unless `value` is in the list; 0 or -1.
int require(PyObject* model, List list, PyObject* value, const char* message);
// Raises ValueError(message) at the first item of `values` that is not in the list; 0 or -1.
int require_each(PyObject* model, List list, PyObject* values, const char* message);
// The list's length + 1, as an int object: `len(self.<list>) + 1`.
PyObject* next_id(Call& c, PyObject* model, List list);
// prefix + id in decimal, as text: f"<prefix>{id}".
PyObject* default_name(const char* prefix, PyObject* id);
// Appends to the model's list (as `self.<list>.append(obj)`); 0 or -1.
int append_to(PyObject* model, List list, PyObject* obj);
// The same for the list `l`, already read from the model's attribute.
int append_to_list(PyObject* model, List list, PyObject* l, PyObject* obj);
// The clean-up of a call refused after it appended `obj` to one of the model's
// lists, run as an except clause while the refusal is set, which it raises again:
//     except BaseException:
//         objects = self.<list>
//         for i in range(len(objects) - 1, -1, -1):
//             if objects[i] is obj:
//                 del objects[i]
//                 break
//         raise
// An error of the clean-up is raised instead, with the refusal as its context. -1.
int refused_after_append(Call& c, PyObject* model, List list, PyObject* obj);

}  // namespace struva_model
