// The creation pattern shared by the creation methods of `Model`.
#include "creation.hpp"
#include "../runtime/lookup.hpp"
#include <cstdio>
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

const char* doc(std::initializer_list<const char*> lines) {
    static std::deque<std::string> texts;
    std::string s;
    for (const char* line : lines) (s += line) += "\n";
    return texts.emplace_back(std::move(s)).c_str();
}

PyObject* next_id_of(PyObject* l) {
    Py_ssize_t n = PyList_CheckExact(l) ? PyList_GET_SIZE(l) : PyObject_Size(l);
    return n < 0 ? nullptr : PyLong_FromSsize_t(n + 1);
}

PyObject* next_id(PyObject* model, List list) {
    Ref l(read_attr(model, list_attr(list)));
    return l ? next_id_of(l.get()) : nullptr;
}

PyObject* default_name(const char* prefix, PyObject* id) {
    // The usual case, an int id: written into a buffer, without the format machinery.
    if (PyLong_CheckExact(id)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(id, &overflow);
        if (!overflow && !(v == -1 && PyErr_Occurred())) {
            char text[64];
            int n = std::snprintf(text, sizeof text, "%s%lld", prefix, v);
            if (n > 0 && size_t(n) < sizeof text) return PyUnicode_DecodeASCII(text, n, nullptr);
        }
        PyErr_Clear();
    }
    return PyUnicode_FromFormat("%s%S", prefix, id);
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
    signed char known[kMaxParams];
    Truths() { std::memset(known, -1, sizeof known); }
    int of(Call& c, Py_ssize_t i) {
        if (known[i] < 0) {
            int t = PyObject_IsTrue(c.a[i]);
            if (t < 0) return -1;
            known[i] = static_cast<signed char>(t);
        }
        return known[i];
    }
};

int check_edge(PyObject* model, PyObject* edge) {
    if (PyTuple_Check(edge)) {
        Ref plane(PySequence_GetItem(edge, 0));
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
            case Edge: rc = check_edge(model, v); break;
            default: rc = -1; PyErr_SetString(PyExc_SystemError, "unknown reference check");
        }
        if (rc < 0) return nullptr;
    }
    Ref prepared[kPrepared];
    if (how.prepare && how.prepare(c, prepared) < 0) return nullptr;
    // Object id and name.
    Ref oid, name;
    if (plan->needs_id && !(oid = Ref(next_id(model, how.list)))) return nullptr;
    if (plan->has_name && plan->name < 0) {
        if (!(name = Ref(default_name(how.prefix, oid.get())))) return nullptr;
    } else if (plan->has_name) {
        PyObject* given = c.a[plan->name];
        if (how.prefix) {
            int t = truth.of(c, plan->name);
            if (t < 0) return nullptr;
            name = t ? Ref::borrow(given) : Ref(default_name(how.prefix, oid.get()));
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
    Ref cls = global(c, {how.cls});  // remembered while the module namespace is unchanged
    if (!cls) return nullptr;
    Ref obj(PyObject_Vectorcall(cls.get(), stack, size_t(plan->npos), plan->kwnames));
    // The list is read again: the truth of the name or the class may have replaced it.
    if (!obj || append_to(model, how.list, obj.get()) < 0) return nullptr;
    return obj.release();
}

}  // namespace struva_model
