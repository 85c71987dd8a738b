// The creation pattern shared by the creation methods of `Model`.
#include "creation.hpp"
#include "road.hpp"
#include "../runtime/lookup.hpp"
#include <cstring>
#include <deque>
#include <string>

namespace struva_model {

namespace {

const char* const list_names[kLists + 1] = {
    "_cross_sections", "_general_cross_section_elements", "_concrete_materials", "_subsoils",
    "_nonlinear_functions", "_orthotropy_objects", "_selections", "_nodes", "_beams", "_cross_links",
    "_arbitrary_profile_spans", "_arbitrary_profiles", "_hinges_on_beam", "_hinges_on_plane", "_sections_on_beam",
    "_planes", "_open_slabs", "_internal_edges", "_rigid_arms", "_point_supports", "_point_supports_line",
    "_line_supports_line", "_line_supports_surface", "_surface_supports", "_load_cases", "_load_groups",
    "_load_combinations", "_nonlinear_load_combinations", "_result_classes", "_point_loads", "_point_loads_node",
    "_point_moments_node", "_line_loads", "_line_moments_on_beam", "_line_moments_on_plane",
    "_line_force_surface_list", "_surface_loads", "_thermal_loads", "_thermal_surface_loads",
    "_free_surface_loads", "_free_line_loads", "_free_point_loads", "_integration_strips", "_averaging_strips",
    "_sections_on_plane", "_layers",
};

Py_ssize_t param_index(Function* f, const char* name) {
    Py_ssize_t total = f->argcount + f->kwonlycount;
    for (Py_ssize_t i = 1; i < total; ++i)
        if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(f->varnames, i), name) == 0) return i;
    PyErr_Format(PyExc_SystemError, "%U() has no parameter %s", f->qualname, name);
    return -1;
}

}  // namespace

const char* list_attr_text(List list) { return list_names[list]; }

PyObject* list_attr(List list) {
    static PyObject* names[kLists + 1] = {};
    if (!names[list]) names[list] = intern(list_names[list]);
    return names[list];
}

[[gnu::noinline]] PyObject* next_id(Call& c, PyObject* model, List list) {
    return len_plus_one(c, [&] { return Ref(read_attr(model, list_attr(list))); }).release();
}

namespace {

// prefix + v in decimal (with a minus sign when `negative`), for a prefix of ASCII
// text; nullptr without an exception when the text does not fit that form (the
// caller then formats it).
PyObject* ascii_name(const char* prefix, unsigned long long u, bool negative = false) {
    char text[64];
    size_t n = 0;
    for (; prefix[n]; ++n) {
        if (n == 40 || static_cast<unsigned char>(prefix[n]) > 127) return nullptr;
        text[n] = prefix[n];
    }
    char digits[24];
    int nd = 0;
    do {
        digits[nd++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative) text[n++] = '-';
    while (nd) text[n++] = digits[--nd];
    PyObject* s = PyUnicode_New(Py_ssize_t(n), 127);
    if (s) std::memcpy(PyUnicode_1BYTE_DATA(s), text, n);
    return s;
}

}  // namespace

PyObject* default_name(const char* prefix, PyObject* id) {
    // The usual case, an int id: written into a buffer, without the format machinery.
    if (PyLong_CheckExact(id)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(id, &overflow);
        if (!overflow && !(v == -1 && PyErr_Occurred())) {
            const unsigned long long u = static_cast<unsigned long long>(v);
            if (PyObject* s = ascii_name(prefix, v < 0 ? 0ull - u : u, v < 0)) return s;
            if (PyErr_Occurred()) return nullptr;
        }
        PyErr_Clear();
    }
    return format_with(prefix, id);
}

int require(PyObject* model, List list, PyObject* value, const char* message) {
    int in = member_of(model, list, value);
    if (in < 0) return -1;
    return in ? 0 : value_error(message);
}

int require_each(PyObject* model, List list, PyObject* values, const char* message) {
    Ref it(PyObject_GetIter(values));
    if (!it) return -1;
    while (PyObject* item = PyIter_Next(it.get())) {
        Ref hold(item);
        if (require(model, list, item, message) < 0) return -1;
    }
    return PyErr_Occurred() ? -1 : 0;
}

// What a creation table resolves once, on the first call of its method.
struct Plan {
    struct CheckStep {
        Py_ssize_t arg;
        List list;
        const char* message;
        Test test;
    };
    struct ArgStep {
        Source source;
        Py_ssize_t arg;
        int slot;
    };
    std::vector<CheckStep> checks;
    std::vector<ArgStep> args;          // positional ones first, then those by keyword
    Py_ssize_t npos = 0;
    PyObject* kwnames = nullptr;        // tuple, or nullptr
    Py_ssize_t name = -1;               // the name parameter; -1: the name is always the default one
    bool has_name = false;              // the call passes a name
    bool needs_id = false;
};

namespace {

Plan* make_plan(Function* f, const Creation& how) {
    auto* plan = new Plan();
    auto fail = [&]() -> Plan* {
        Py_XDECREF(plan->kwnames);
        delete plan;
        return nullptr;
    };
    for (const Check& ch : how.checks) {
        Py_ssize_t i = param_index(f, ch.param);
        if (i < 0) return fail();
        plan->checks.push_back({i, ch.list, ch.message, ch.test});
    }
    std::vector<const char*> keywords;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Arg& a : how.args) {
            if ((a.keyword != nullptr) != (pass == 1)) continue;
            Py_ssize_t i = -1;
            if (a.source == FromParam || a.source == ListIfGiven) {
                i = param_index(f, a.param);
                if (i < 0) return fail();
            } else if (a.source == Name) {
                if (how.name_param) {
                    i = param_index(f, how.name_param);
                    if (i < 0) return fail();
                } else if (!how.prefix) {
                    PyErr_SetString(PyExc_SystemError, "a name without a parameter needs a prefix");
                    return fail();
                }
                plan->name = i;
                plan->has_name = true;
                plan->needs_id |= how.prefix != nullptr;
            } else if (a.source == NewId) {
                plan->needs_id = true;
            } else if (a.slot < 0 || a.slot >= kPrepared) {
                PyErr_SetString(PyExc_SystemError, "prepared value out of range");
                return fail();
            }
            plan->args.push_back({a.source, i, a.slot});
            if (pass == 1) keywords.push_back(a.keyword);
            else plan->npos++;
        }
    }
    if (plan->args.size() > size_t(kMaxParams)) {
        PyErr_SetString(PyExc_SystemError, "too many arguments for the class call");
        return fail();
    }
    if (!keywords.empty()) {
        plan->kwnames = PyTuple_New(Py_ssize_t(keywords.size()));
        if (!plan->kwnames) return fail();
        for (size_t k = 0; k < keywords.size(); ++k) {
            PyObject* s = intern(keywords[k]);
            if (!s) return fail();
            PyTuple_SET_ITEM(plan->kwnames, Py_ssize_t(k), s);
        }
    }
    return plan;
}

// Truth of an argument, tested once per call.
struct Truths {
    static_assert(kMaxParams <= 64, "one bit per parameter");
    uint64_t known = 0, value = 0;
    int of(Call& c, Py_ssize_t i) {
        const uint64_t bit = uint64_t(1) << i;
        if (!(known & bit)) {
            int t = PyObject_IsTrue(c.a[i]);
            if (t < 0) return -1;
            known |= bit;
            if (t) value |= bit;
        }
        return (value & bit) != 0;
    }
};

// The class a method constructs, read from the module dict at call time
// (remembered as every module global is, while the dict is unchanged).
Ref class_of(Call& c, Plan&, const Creation& how) { return global(c, {how.cls}); }

// isinstance(edge, tuple): the names read as the text reads them, and an
// edge's __class__ honoured as isinstance honours it.
int check_edge(Call& c, PyObject* model, PyObject* edge) {
    int is_tuple = struva::road::isinstance_of(c, edge, "tuple");
    if (is_tuple < 0) return -1;
    if (is_tuple) {
        Ref zero(PyLong_FromLong(0));
        Ref plane(zero ? PyObject_GetItem(edge, zero.get()) : nullptr);
        if (!plane) return -1;
        return require(model, Planes, plane.get(), "Plane not defined in current model");
    }
    return require(model, InternalEdges, edge, "InternalEdge not defined in current model");
}

}  // namespace

PyObject* run_creation(Call& c, const Creation& how, Plan*& plan) {
    if (!plan && !(plan = make_plan(c.f, how))) return nullptr;
    PyObject* model = c.self();
    Truths truth;
    // Reference checks, in order.
    for (const Plan::CheckStep& ch : plan->checks) {
        PyObject* v = c.a[ch.arg];
        if (ch.test == Truth) {
            if (truth.of(c, ch.arg) < 0) return nullptr;
            continue;
        }
        if (ch.test == IfGiven || ch.test == EachIfGiven) {
            int t = truth.of(c, ch.arg);
            if (t < 0) return nullptr;
            if (!t) continue;
        }
        int rc;
        switch (ch.test) {
            case One:
            case IfGiven: rc = require(model, ch.list, v, ch.message); break;
            case Each:
            case EachIfGiven: rc = require_each(model, ch.list, v, ch.message); break;
            case Edge: rc = check_edge(c, model, v); break;
            default: rc = -1; PyErr_SetString(PyExc_SystemError, "unknown reference check");
        }
        if (rc < 0) return nullptr;
    }
    Ref prepared[kPrepared];
    if (how.prepare && how.prepare(c, prepared) < 0) return nullptr;
    // Object id, class and name, read as the text reads them:
    //     obj = Cls(len(self.<list>) + 1, name, ...)          the class, then the count
    //     object_id = len(self.<list>) + 1                    with a default name: the count,
    //     obj = Cls(object_id, name if name else f"P{object_id}", ...)   the class, the name's truth
    // so a missing class is found before the name is asked, and code run by the count or the
    // name's truth that rebinds the class does not change the class of this call.
    Ref oid, cls;
    size_t id = 0;  // len(...) + 1 as the host adds it: sys.maxsize + 1 fits too
    bool counted = false;  // `id` holds the count (the host's own len was called)
    auto take_id = [&]() -> bool {
        if (!builtins_plain()) [[unlikely]]
            return bool(oid = Ref(next_id(c, model, how.list)));
        Ref l(read_attr(model, list_attr(how.list)));
        if (!l) return false;
        Py_ssize_t n = PyList_CheckExact(l.get()) ? PyList_GET_SIZE(l.get()) : PyObject_Size(l.get());
        counted = true;
        return n >= 0 && (oid = Ref(PyLong_FromSize_t(id = size_t(n) + 1)));
    };
    const bool id_first = plan->needs_id && how.prefix;
    if (id_first && !take_id()) return nullptr;
    if (!(cls = class_of(c, *plan, how))) return nullptr;  // remembered while the module namespace is unchanged
    if (plan->needs_id && !id_first && !take_id()) return nullptr;
    Ref name;
    auto make_name = [&]() -> PyObject* {
        PyObject* s = counted ? ascii_name(how.prefix, id) : nullptr;
        return s || PyErr_Occurred() ? s : default_name(how.prefix, oid.get());
    };
    if (plan->has_name && plan->name < 0) {
        if (!(name = Ref(make_name()))) return nullptr;
    } else if (plan->has_name) {
        PyObject* given = c.a[plan->name];
        if (how.prefix) {
            int t = truth.of(c, plan->name);
            if (t < 0) return nullptr;
            name = t ? Ref::borrow(given) : Ref(make_name());
            if (!name) return nullptr;
        } else {
            name = Ref::borrow(given);
        }
    }
    // The class call.
    const size_t nargs = plan->args.size();
    PyObject* stack[kMaxParams];
    Ref made[kPrepared];  // the new empty lists of ListIfGiven arguments
    int nmade = 0;
    for (size_t k = 0; k < nargs; ++k) {
        const Plan::ArgStep& a = plan->args[k];
        switch (a.source) {
            case FromParam: stack[k] = c.a[a.arg]; break;
            case NewId: stack[k] = oid.get(); break;
            case Name: stack[k] = name.get(); break;
            case Prepared: stack[k] = prepared[a.slot] ? prepared[a.slot].get() : Py_None; break;
            case ListIfGiven: {
                int t = truth.of(c, a.arg);
                if (t < 0) return nullptr;
                if (t) {
                    stack[k] = c.a[a.arg];
                } else {
                    if (nmade == kPrepared) {
                        PyErr_SetString(PyExc_SystemError, "too many new lists in one call");
                        return nullptr;
                    }
                    made[nmade] = Ref(PyList_New(0));
                    if (!made[nmade]) return nullptr;
                    stack[k] = made[nmade++].get();
                }
                break;
            }
        }
    }
    Ref obj(PyObject_Vectorcall(cls.get(), stack, size_t(plan->npos), plan->kwnames));
    // The list is read again: the truth of the name or the class may have replaced it.
    if (!obj || append_to(model, how.list, obj.get()) < 0) return nullptr;
    return obj.release();
}

}  // namespace struva_model
