// Calling a function object: binding the arguments to the parameters as the
// host binds a call of a Python def, with the host's error texts, and calls of
// the classes made from declarations, handed straight to their __init__.
#include "function_parts.hpp"
#include "lookup.hpp"
#include <cstdint>
#include <cstring>
#include <frameobject.h>

namespace rt {

namespace {

PyObject* repr_join_missing(Function* f, PyObject** bound, Py_ssize_t start, Py_ssize_t end) {
    Ref names(PyList_New(0));
    if (!names) return nullptr;
    for (Py_ssize_t i = start; i < end; ++i) {
        if (bound[i]) continue;
        Ref r(PyObject_Repr(PyTuple_GET_ITEM(f->varnames, i)));
        if (!r || PyList_Append(names.get(), r.get()) < 0) return nullptr;
    }
    return names.release();
}

void missing_arguments(Function* f, PyObject** bound, Py_ssize_t start, Py_ssize_t end, const char* kind) {
    Ref names(repr_join_missing(f, bound, start, end));
    if (!names) return;
    Py_ssize_t len = PyList_GET_SIZE(names.get());
    Ref text;
    if (len == 1) {
        text = Ref::borrow(PyList_GET_ITEM(names.get(), 0));
    } else if (len == 2) {
        text = Ref(PyUnicode_FromFormat("%U and %U", PyList_GET_ITEM(names.get(), 0), PyList_GET_ITEM(names.get(), 1)));
    } else {
        Ref tail(PyUnicode_FromFormat(", %U, and %U", PyList_GET_ITEM(names.get(), len - 2),
                                      PyList_GET_ITEM(names.get(), len - 1)));
        if (!tail || PyList_SetSlice(names.get(), len - 2, len, nullptr) < 0) return;
        Ref comma(PyUnicode_FromString(", "));
        if (!comma) return;
        Ref head(PyUnicode_Join(comma.get(), names.get()));
        if (!head) return;
        text = Ref(PyUnicode_Concat(head.get(), tail.get()));
    }
    if (!text) return;
    PyErr_Format(PyExc_TypeError, "%U() missing %i required %s argument%s: %U", f->qualname, (int)len, kind,
                 len == 1 ? "" : "s", text.get());
}

PyObject* suggestion_for(Function* f, PyObject* keyword) {
    static PyObject* generate = nullptr;
    if (!generate) {
        Ref mod(PyImport_ImportModule("_suggestions"));
        if (mod) generate = PyObject_GetAttrString(mod.get(), "_generate_suggestions");
        if (!generate) { PyErr_Clear(); return nullptr; }
    }
    Py_ssize_t total = f->argcount + f->kwonlycount;
    Ref candidates(PyList_New(total));
    if (!candidates) { PyErr_Clear(); return nullptr; }
    for (Py_ssize_t i = 0; i < total; ++i)
        PyList_SET_ITEM(candidates.get(), i, Py_NewRef(PyTuple_GET_ITEM(f->varnames, i)));
    PyObject* args[] = {candidates.get(), keyword};
    Ref s(PyObject_Vectorcall(generate, args, 2, nullptr));
    if (!s) { PyErr_Clear(); return nullptr; }
    if (!PyUnicode_Check(s.get())) return nullptr;
    return s.release();
}

// The parameter a keyword names: its position, -1 when none, -2 on error.
// The names are searched by identity from `hint` on first (the parameter
// after the one the previous keyword named: call sites mostly pass them in
// order), then before it; they differ from each other, so the answer is the
// same from wherever the search starts.
Py_ssize_t find_keyword(Function* f, PyObject* keyword, Py_ssize_t hint) {
    Py_ssize_t total = f->argcount + f->kwonlycount;
    PyObject** names = &PyTuple_GET_ITEM(f->varnames, 0);
    for (Py_ssize_t j = hint; j < total; ++j)
        if (names[j] == keyword) return j;
    for (Py_ssize_t j = 0; j < hint && j < total; ++j)
        if (names[j] == keyword) return j;
    for (Py_ssize_t j = 0; j < total; ++j) {
        int cmp = PyObject_RichCompareBool(keyword, names[j], Py_EQ);
        if (cmp > 0) return j;
        if (cmp < 0) return -2;
    }
    return -1;
}

}  // namespace

void too_many_positional(Function* f, Py_ssize_t given, Py_ssize_t kwonly_given, PyObject* defaults) {
    const Py_ssize_t argc = f->argcount;
    const Py_ssize_t defcount = defaults && PyTuple_Check(defaults) ? PyTuple_GET_SIZE(defaults) : 0;
    bool plural;
    Ref sig;
    if (defcount) {
        plural = true;
        sig = Ref(PyUnicode_FromFormat("from %zd to %zd", argc - defcount, argc));
    } else {
        plural = argc != 1;
        sig = Ref(PyUnicode_FromFormat("%zd", argc));
    }
    if (!sig) return;
    Ref kwonly_sig;
    if (kwonly_given)
        kwonly_sig = Ref(PyUnicode_FromFormat(" positional argument%s (and %zd keyword-only argument%s)",
                                              given != 1 ? "s" : "", kwonly_given, kwonly_given != 1 ? "s" : ""));
    else
        kwonly_sig = Ref(PyUnicode_FromString(""));
    if (!kwonly_sig) return;
    PyErr_Format(PyExc_TypeError, "%U() takes %U positional argument%s but %zd%U %s given", f->qualname, sig.get(),
                 plural ? "s" : "", given, kwonly_sig.get(), given == 1 && !kwonly_given ? "was" : "were");
}

namespace {

// The binder's general road (keywords in any order, defaults to fill in, and
// the refusals), for a function whose defaults are built.
[[gnu::noinline]] PyObject* bind_general(Function* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                         const Depth* outer) {
    const Py_ssize_t argc = f->argcount;
    const Py_ssize_t total = argc + f->kwonlycount;
    PyObject* bound[kMaxParams];
    std::memset(bound, 0, sizeof(PyObject*) * size_t(total));
    uint64_t owned = 0;
    PyObject* result = nullptr;
    Ref defaults = Ref::borrow(f->defaults);
    Ref kwdefaults = Ref::borrow(f->kwdefaults);
    const Py_ssize_t n = nargs < argc ? nargs : argc;
    for (Py_ssize_t i = 0; i < n; ++i) bound[i] = args[i];

    if (kwnames) {
        Py_ssize_t kwcount = PyTuple_GET_SIZE(kwnames);
        Py_ssize_t hint = nargs;
        for (Py_ssize_t i = 0; i < kwcount; ++i) {
            PyObject* keyword = PyTuple_GET_ITEM(kwnames, i);
            if (!PyUnicode_Check(keyword)) {
                PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", f->qualname);
                goto done;
            }
            Py_ssize_t j = find_keyword(f, keyword, hint);
            if (j == -2) goto done;
            if (j < 0) {
                Ref s(suggestion_for(f, keyword));
                if (s)
                    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'. Did you mean '%S'?",
                                 f->qualname, keyword, s.get());
                else
                    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", f->qualname,
                                 keyword);
                goto done;
            }
            if (bound[j]) {
                PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'", f->qualname, keyword);
                goto done;
            }
            bound[j] = args[nargs + i];
            hint = j + 1;
        }
    }

    if (nargs > argc) {
        Py_ssize_t kwonly_given = 0;
        for (Py_ssize_t i = argc; i < total; ++i) kwonly_given += bound[i] != nullptr;
        too_many_positional(f, nargs, kwonly_given, defaults.get());
        goto done;
    }

    if (nargs < argc) {
        const Py_ssize_t defcount = defaults ? PyTuple_GET_SIZE(defaults.get()) : 0;
        const Py_ssize_t m = argc - defcount;
        for (Py_ssize_t i = nargs; i < m; ++i) {
            if (!bound[i]) { missing_arguments(f, bound, 0, m, "positional"); goto done; }
        }
        for (Py_ssize_t i = (m > n ? m : n); i < argc; ++i)
            if (!bound[i]) bound[i] = PyTuple_GET_ITEM(defaults.get(), i - m);
    }

    if (f->kwonlycount) {
        bool missing = false;
        // One pass over the keyword defaults, matching keys to parameter names by identity
        // (the usual mapping holds the interned names, in parameter order); what this leaves
        // unbound is looked up below.
        if (kwdefaults && PyDict_CheckExact(kwdefaults.get())) {
            Py_ssize_t pos = 0, next = argc;
            PyObject *key, *value;
            while (PyDict_Next(kwdefaults.get(), &pos, &key, &value)) {
                Py_ssize_t j = next < total && PyTuple_GET_ITEM(f->varnames, next) == key ? next : -1;
                for (Py_ssize_t k = argc; j < 0 && k < total; ++k)
                    if (PyTuple_GET_ITEM(f->varnames, k) == key) j = k;
                if (j < 0) continue;
                next = j + 1;
                if (!bound[j]) {
                    bound[j] = Py_NewRef(value);
                    owned |= uint64_t(1) << j;
                }
            }
        }
        for (Py_ssize_t i = argc; i < total; ++i) {
            if (bound[i]) continue;
            if (kwdefaults) {
                if (PyDict_GetItemRef(kwdefaults.get(), PyTuple_GET_ITEM(f->varnames, i), &bound[i]) < 0) goto done;
                if (bound[i]) { owned |= uint64_t(1) << i; continue; }
            }
            missing = true;
        }
        if (missing) { missing_arguments(f, bound, argc, total, "keyword-only"); goto done; }
    }

    {
        Call c{f, bound};
        result = run_body(c, outer);
    }
done:
    for (Py_ssize_t i = argc; owned && i < total; ++i)
        if (owned & (uint64_t(1) << i)) Py_DECREF(bound[i]);
    return result;
}

// Binds a call to the parameters, as the host binds a call of a Python def,
// and runs the body (a level below `outer`, when given). The caller holds the
// function: the body reads it (its names, constants, defaults) after it has
// run code that may drop every other reference to it.
// Arguments stay borrowed from the caller, defaults from the defaults tuple
// (held for the whole call: a body may run code that rebinds it); only the
// keyword-only defaults, read from a mapping, are owned.
[[gnu::always_inline]] inline PyObject* bind_and_run(PyObject* callable, PyObject* const* args, size_t nargsf,
                                                     PyObject* kwnames, const Depth* outer) {
    Function* f = as_fn(callable);
    if (!f->consts && complete_function(f) < 0) return nullptr;
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t argc = f->argcount;
    // Fast path: exactly the positional parameters, by position.
    if (!kwnames && nargs == argc && f->kwonlycount == 0) {
        Call c{f, args};
        return run_body(c, outer);
    }
    // The same when every keyword-only parameter is given by keyword, in parameter
    // order (names compared by identity: the interned names call sites pass): the
    // arguments then already lie as binding would lay them out.
    if (kwnames && nargs == argc && PyTuple_GET_SIZE(kwnames) == f->kwonlycount) {
        PyObject** names = &PyTuple_GET_ITEM(f->varnames, argc);
        bool in_order = true;
        for (Py_ssize_t i = 0; in_order && i < f->kwonlycount; ++i) in_order = PyTuple_GET_ITEM(kwnames, i) == names[i];
        if (in_order) {
            Call c{f, args};
            return run_body(c, outer);
        }
    }
    if (ensure_defaults(f) < 0) return nullptr;
    // Positional arguments only, the parameters after them all with defaults: the
    // arguments, then the tail of the defaults tuple (held for the call, as below).
    if (!kwnames && f->kwonlycount == 0 && nargs < argc && f->defaults && PyTuple_CheckExact(f->defaults) &&
        nargs >= argc - PyTuple_GET_SIZE(f->defaults)) {
        Ref defaults = Ref::borrow(f->defaults);
        const Py_ssize_t m = argc - PyTuple_GET_SIZE(defaults.get());
        PyObject* bound[kMaxParams];
        for (Py_ssize_t i = 0; i < nargs; ++i) bound[i] = args[i];
        for (Py_ssize_t i = nargs; i < argc; ++i) bound[i] = PyTuple_GET_ITEM(defaults.get(), i - m);
        Call c{f, bound};
        return run_body(c, outer);
    }
    return bind_general(f, args, nargs, kwnames, outer);
}

}  // namespace

PyObject* function_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    Ref hold_function = Ref::borrow(callable);
    return bind_and_run(callable, args, nargsf, kwnames, nullptr);
}

// ----- class calls -------------------------------------------------------------

namespace {

// The arguments of a vectorcall as a tuple and a mapping (nullptr when no keywords).
int as_tuple_and_dict(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Ref& tuple, Ref& kwargs) {
    tuple = Ref(PyTuple_New(nargs));
    if (!tuple) return -1;
    for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(tuple.get(), i, Py_NewRef(args[i]));
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    if (!nkw) return 0;
    kwargs = Ref(PyDict_New());
    if (!kwargs) return -1;
    for (Py_ssize_t i = 0; i < nkw; ++i)
        if (PyDict_SetItem(kwargs.get(), PyTuple_GET_ITEM(kwnames, i), args[nargs + i]) < 0) return -1;
    return 0;
}

// Whether calls of the class can go straight to its __init__ (one of ours):
// the metaclass calls as type does, object.__new__ makes the instance, and it
// would not refuse the class (abstract). Otherwise the host's road is taken,
// refusing the call in its own order: an abstract class, or one that takes no
// arguments, before any keyword that is not a text.
inline bool fits_call(PyTypeObject* tp) {
    return Py_TYPE(tp)->tp_call == PyType_Type.tp_call && tp->tp_new == PyBaseObject_Type.tp_new &&
           !(tp->tp_flags & Py_TPFLAGS_IS_ABSTRACT);
}
bool calls_its_init(PyTypeObject* tp, Ref& init) {
    if (!fits_call(tp)) return false;
    init = type_lookup(tp, id<"__init__">());
    return init && is_function(init.get());
}

// type.__call__ with a tuple and a mapping.
PyObject* host_class_call(PyObject* callable, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Ref tuple, kwargs;
    if (as_tuple_and_dict(args, nargs, kwnames, tuple, kwargs) < 0) return nullptr;
    return Py_TYPE(callable)->tp_call(callable, tuple.get(), kwargs.get());
}

PyObject* class_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames);
PyObject* alloc_and_refit(PyTypeObject* tp, Py_ssize_t nitems);

// The entry is on a class only while calls_its_init() holds for it. The host
// reads the entry before anything of ours runs (turning a mapping of keywords
// into a vectorcall refuses a key that is not a text there, before
// type.__call__ would refuse an abstract class), so it must be off as soon as
// the class stops fitting: a type watcher reports every change of the class,
// and of every class in its MRO (the host reports a class's subclasses with
// it), and takes it off. A watched class is reported only while it has a
// version tag; the entry is put on only with one, and a change takes it, so
// until the entry is on again none is needed.
//
// Taken off, the entry comes back at the next call that finds the class fits
// again: the host's road for the class allocates the instance through
// tp_alloc, which is meanwhile alloc_and_refit() (PyType_GenericAlloc once
// more as the entry is put back).
void take_off(PyTypeObject* tp) {
    tp->tp_vectorcall = nullptr;
    if (tp->tp_alloc == PyType_GenericAlloc) tp->tp_alloc = alloc_and_refit;
}

// Runs no code and cannot fail, as a watcher must; any class the shared
// watcher reports comes here, and only one with our entry is touched.
int on_class_changed(PyTypeObject* tp) {
    if (tp->tp_vectorcall == class_vectorcall) take_off(tp);
    return 0;
}

// Puts the entry on a class that fits (watched, with a version tag, the
// class unchanged while it was looked at); false when it does not.
bool put_on(PyTypeObject* tp) {
    if (tp->tp_vectorcall || !PyType_HasFeature(Py_TYPE(tp), Py_TPFLAGS_HAVE_VECTORCALL) ||
        !watch_type(tp, on_class_changed) || !PyUnstable_Type_AssignVersionTag(tp))
        return false;
    const unsigned int version = tp->tp_version_tag;
    Ref init;
    if (!calls_its_init(tp, init) || tp->tp_version_tag != version) return false;
    tp->tp_vectorcall = class_vectorcall;
    return true;
}

PyObject* alloc_and_refit(PyTypeObject* tp, Py_ssize_t nitems) {
    // Only a class this module took the entry off (a type made from it by
    // PyType_FromSpec may have inherited this allocator, and is not watched),
    // and not while an error is being handled.
    if (tp->tp_alloc == alloc_and_refit && type_watched(tp) && !PyErr_Occurred() && put_on(tp))
        tp->tp_alloc = PyType_GenericAlloc;
    return PyType_GenericAlloc(tp, nitems);
}

// Calls a class the way type.__call__ does (__new__ of object, then __init__),
// handing the arguments straight to our __init__ without a tuple or a dict.
// A class that no longer fits (see calls_its_init) loses this entry: the host
// then calls it as any class, checking the keywords only where type.__call__
// does. (Changes the watcher does not see, e.g. a `__call__` given to the
// metaclass, are found here.)
PyObject* class_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(callable);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    Ref init;
    if (!calls_its_init(tp, init)) {
        take_off(tp);
        return host_class_call(callable, args, nargs, kwnames);
    }
    if (nargs + nkw >= kMaxParams) return host_class_call(callable, args, nargs, kwnames);
    const unsigned int version = tp->tp_version_tag;
    Ref self(tp->tp_alloc(tp, 0));
    if (!self) return nullptr;
    if (tp->tp_version_tag != version || !version) {
        // Code ran while the object was made (the collector) and changed the
        // class: __init__ is found now, as type.__call__ finds it after __new__.
        init = type_lookup(tp, id<"__init__">());
        if (!init || !is_function(init.get())) {
            Ref tuple, kwargs;
            if (as_tuple_and_dict(args, nargs, kwnames, tuple, kwargs) < 0) return nullptr;
            if (tp->tp_init && tp->tp_init(self.get(), tuple.get(), kwargs.get()) < 0) return nullptr;
            return self.release();
        }
    }
    // self, then the arguments. The caller lets the slot before them be used
    // for the call (PY_VECTORCALL_ARGUMENTS_OFFSET): self goes there, and the
    // slot's own value back once the call returns.
    // (init is held here: the binder need not hold it again.)
    PyObject* stack[kMaxParams + 1];
    PyObject** a = stack;
    PyObject* kept = nullptr;
    if (nargsf & PY_VECTORCALL_ARGUMENTS_OFFSET) {
        a = const_cast<PyObject**>(args) - 1;
        kept = *a;
    } else {
        for (Py_ssize_t i = 0; i < nargs + nkw; ++i) stack[i + 1] = args[i];
    }
    a[0] = self.get();
    Ref r(bind_and_run(init.get(), a, size_t(nargs + 1), kwnames, nullptr));
    if (a != stack) a[0] = kept;
    if (!r) return nullptr;
    if (r.get() != Py_None) {
        PyErr_Format(PyExc_TypeError, "__init__() should return None, not '%.200s'", Py_TYPE(r.get())->tp_name);
        return nullptr;
    }
    return self.release();
}

}  // namespace

PyObject* call_function(PyObject* f, PyObject* const* args, size_t nargsf, PyObject* kwnames, const Call* caller) {
    Ref hold_function = Ref::borrow(f);  // before anything runs: a caller may hand it over borrowed
    return bind_and_run(f, args, nargsf, kwnames, caller ? caller->depth : nullptr);
}

void install_class_call(PyObject* cls) {
    // Without a watcher to take it off, no entry.
    (void)put_on(reinterpret_cast<PyTypeObject*>(cls));
}

// ----- the bound arguments ----------------------------------------------------

bool Depth::too_deep(PyThreadState* ts) noexcept {
    if (ts->recursion_headroom) {
        if (ts->py_recursion_remaining >= -50) return false;
        // Past the headroom as well: refused again rather than the host's fatal error.
        PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded");
        return true;
    }
    ++ts->recursion_headroom;
    PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded");
    --ts->recursion_headroom;
    return true;
}

void add_function_entry(const Call& c) {
    PyObject* exc = PyErr_GetRaisedException();
    Ref code(code_of(c.f));
    PyFrameObject* frame =
        code ? PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code.get()), c.f->globals, nullptr)
             : nullptr;
    Ref held(reinterpret_cast<PyObject*>(frame));
    // The arguments as the frame's locals (through the frame's own mapping of them).
    Ref locals(frame ? PyFrame_GetLocals(frame) : nullptr);
    bool made = bool(locals);
    const Py_ssize_t total = c.f->argcount + c.f->kwonlycount;
    for (Py_ssize_t i = 0; made && i < total; ++i)
        made = !c.a[i] || PyObject_SetItem(locals.get(), PyTuple_GET_ITEM(c.f->varnames, i), c.a[i]) == 0;
    PyErr_Clear();  // an entry that cannot be made is left out
    PyErr_SetRaisedException(exc);
    if (made) PyTraceBack_Here(frame);
}

Py_ssize_t Call::index_of(PyObject* name) const {
    Py_ssize_t total = f->argcount + f->kwonlycount;
    PyObject** names = &PyTuple_GET_ITEM(f->varnames, 0);
    for (Py_ssize_t i = 0; i < total; ++i)
        if (names[i] == name) return i;
    for (Py_ssize_t i = 0; i < total; ++i)
        if (PyUnicode_Compare(names[i], name) == 0) return i;
    return -1;
}

PyObject* Call::arg(PyObject* name) const {
    if (!name) return nullptr;
    Py_ssize_t i = index_of(name);
    if (i >= 0) return a[i];
    PyErr_Format(PyExc_SystemError, "%U() has no parameter %R", f->qualname, name);
    return nullptr;
}

}  // namespace rt
