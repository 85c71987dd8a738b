// The model document and the template request that turns it into the struva
// input XML and its definition file.
#include "creation.hpp"
#include "road.hpp"
#include "../runtime/lookup.hpp"
#include "../runtime/handling.hpp"
#include <cmath>
#include <cstring>
#include <vector>

namespace struva_model {

namespace {

// The document's keys after the split ones, each with the list it shows.
struct ListKey {
    const char* key;
    List list;
};
const ListKey list_keys[] = {
    {"nodes", Nodes}, {"beams", Beams}, {"cross_links", CrossLinks}, {"arbitrary_profiles", ArbitraryProfiles},
    {"hinges_on_beam", HingesOnBeam}, {"sections_on_beam", SectionsOnBeam}, {"planes", Planes},
    {"open_slabs", OpenSlabs}, {"internal_edges", InternalEdges}, {"rigid_arms", RigidArms},
    {"point_supports", PointSupports}, {"point_supports_line", PointSupportsLine},
    {"line_supports_line", LineSupportsLine}, {"line_supports_surface", LineSupportsSurface},
    {"surface_supports", SurfaceSupports}, {"hinges_on_plane", HingesOnPlane}, {"load_cases", LoadCases},
    {"load_groups", LoadGroups}, {"load_combinations", LoadCombinations},
    {"nonlinear_load_combinations", NonlinearLoadCombinations}, {"result_classes", ResultClasses},
    {"point_loads_node", PointLoadsNode}, {"point_loads", PointLoads}, {"point_moments_node", PointMomentsNode},
    {"line_loads", LineLoads}, {"line_moments_on_beam", LineMomentsOnBeam},
    {"line_moments_on_plane", LineMomentsOnPlane}, {"line_force_surface_list", LineForceSurfaceList},
    {"surface_loads", SurfaceLoads}, {"thermal_loads", ThermalLoads}, {"thermal_surface_loads", ThermalSurfaceLoads},
    {"free_surface_loads", FreeSurfaceLoads}, {"free_line_loads", FreeLineLoads},
    {"free_point_loads", FreePointLoads}, {"integration_strips", IntegrationStrips},
    {"averaging_strips", AveragingStrips}, {"sections_on_plane", SectionsOnPlane},
};
const ListKey head_keys[] = {
    {"nonlinear_functions", NonlinearFunctions}, {"subsoils", Subsoils},
    {"orthotropy_objects", OrthotropyObjects}, {"selections", Selections},
};

int set(PyObject* doc, const char* key, PyObject* value) {
    return value ? PyDict_SetItemString(doc, key, value) : -1;
}

int set_list(PyObject* self, PyObject* doc, const ListKey& k) {
    Ref l(read_attr(self, list_attr(k.list)));
    return set(doc, k.key, l.get());
}

// A new list of the items of `seq` for which keep(item) is 1.
template <class Keep>
PyObject* picked(PyObject* seq, Keep keep) {
    Ref out(PyList_New(0));
    Ref it(out ? PyObject_GetIter(seq) : nullptr);
    if (!it) return nullptr;
    while (PyObject* item = PyIter_Next(it.get())) {
        Ref hold(item);
        int k = keep(item);
        if (k < 0 || (k && PyList_Append(out.get(), item) < 0)) return nullptr;
    }
    return PyErr_Occurred() ? nullptr : out.release();
}

// The one-keyword names tuple of a call, made once.
template <Literal S>
PyObject* keyword() {
    static PyObject* names = nullptr;
    if (!names && id<S>()) names = PyTuple_Pack(1, id<S>());
    return names;
}

// The hook that the encoder calls for every model object: o._serialize().
PyObject* object_form(PyObject*, PyObject* o) { return PyObject_CallMethodNoArgs(o, id<"_serialize">()); }
PyMethodDef object_form_def = {"default", object_form, METH_O, "default($module, o, /)\n--\n\n"};

// What `json.loads(json.dumps(doc, default=hook))` runs, as the module's
// set-up found it, and checked at every use: while every part is as it was,
// the document is made without the text in between (`Plain` below), which
// gives what those two calls give; once any part differs the two calls are
// made. Everything is held by strong references.
//
// Derived from, and checked against:
// - the module dicts of json, json.encoder, json.decoder and the built-ins:
//   after any change of any kind to any of them (a dict watcher), the short
//   cut is taken again only once every name that the functions below read
//   (json's dumps and loads, and every name of their code) is bound to what it
//   was, and every key of those dicts is a text (another key could equal a
//   name);
// - the class of the json module object;
// - json.dumps, json.loads, JSONEncoder.__init__, .encode, .iterencode,
//   JSONDecoder.decode and .raw_decode: each one's code, defaults and keyword
//   defaults (the objects, and the keyword defaults' items);
// - the classes JSONEncoder and JSONDecoder: their version tags (0: cannot be
//   watched, no short cut) and metaclasses;
// - json's _default_decoder: its class and every item of its attribute dict
//   (the scanner it decodes with among them);
// - the items of the mapping through which that scanner reads NaN, Infinity
//   and -Infinity.
// Not covered (the host reports none of it): a class dict changed through the
// collector behind the class's back; profiling and tracing hooks, which would
// see the calls that the short cut leaves out.
struct Genuine {
    struct Fn {
        PyObject* fn = nullptr;
        PyObject* code = nullptr;
        PyObject* defaults = nullptr;
        PyObject* kwdefaults = nullptr;
        PyObject* kw_items = nullptr;  // tuple of the keyword defaults' keys and values, in order
    };
    PyObject* module = nullptr;
    PyObject* dumps = nullptr;
    PyObject* loads = nullptr;
    PyObject* encoder_cls = nullptr;
    PyObject* decoder_cls = nullptr;
    PyObject* decoder = nullptr;
    PyObject* decoder_items = nullptr;  // tuple of the decoder's attribute dict, keys and values
    PyObject* make_encoder = nullptr;
    PyObject* encode_ascii = nullptr;
    PyObject* scanner_cls = nullptr;
    PyObject* own = nullptr;  // a new instance of the accelerator: its classes and functions as built
    PyObject* key_separator = nullptr;
    PyObject* item_separator = nullptr;
    PyObject* constants = nullptr;
    PyObject* constants_items = nullptr;
    PyObject* nan = nullptr;
    PyObject* inf = nullptr;
    PyObject* minus_inf = nullptr;
    unsigned int encoder_tag = 0, decoder_tag = 0;
    Fn fns[7];
    PyObject* names = nullptr;      // frozenset of the names that matter in the dicts below
    PyObject* dicts[4] = {};        // watched; held
    PyObject* bound[4] = {};        // per dict: name -> value, for the names that matter
    bool ready = false;             // the set-up found everything
    bool changed = true;            // a watched dict changed since the names were last found as they were
};
Genuine genuine;

int on_json_dict_changed(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
    for (PyObject* d : genuine.dicts)
        if (d == dict) genuine.changed = true;
    return 0;
}

// The keys and values of a dict, in order, as one flat tuple; nullptr (and no
// exception) when a key is not an exact text.
PyObject* items_of(PyObject* d) {
    if (!d || !PyDict_CheckExact(d)) return nullptr;
    PyObject* t = PyTuple_New(2 * PyDict_GET_SIZE(d));
    if (!t) return PyErr_Clear(), nullptr;
    Py_ssize_t pos = 0, i = 0;
    PyObject *k, *v;
    while (PyDict_Next(d, &pos, &k, &v)) {
        if (!PyUnicode_CheckExact(k)) return Py_DECREF(t), nullptr;
        PyTuple_SET_ITEM(t, i++, Py_NewRef(k));
        PyTuple_SET_ITEM(t, i++, Py_NewRef(v));
    }
    return t;
}

// Whether the dict holds exactly the items of the tuple, the same objects in the same order.
bool same_items(PyObject* d, PyObject* items) {
    if (!d || !items || !PyDict_CheckExact(d) || 2 * PyDict_GET_SIZE(d) != PyTuple_GET_SIZE(items)) return false;
    Py_ssize_t pos = 0, i = 0;
    PyObject *k, *v;
    while (PyDict_Next(d, &pos, &k, &v)) {
        if (PyTuple_GET_ITEM(items, i) != k || PyTuple_GET_ITEM(items, i + 1) != v) return false;
        i += 2;
    }
    return true;
}

bool same_fn(const Genuine::Fn& f) {
    if (!Py_IS_TYPE(f.fn, &PyFunction_Type)) return false;
    PyObject* kw = PyFunction_GET_KW_DEFAULTS(f.fn);
    return PyFunction_GET_CODE(f.fn) == f.code && PyFunction_GET_DEFAULTS(f.fn) == f.defaults &&
           kw == f.kwdefaults && (!kw || same_items(kw, f.kw_items));
}

bool same_class(PyObject* cls, unsigned int tag) {
    auto* t = reinterpret_cast<PyTypeObject*>(cls);
    return Py_IS_TYPE(cls, &PyType_Type) && t->tp_version_tag != 0 && t->tp_version_tag == tag;
}

// Whether `d` binds the names that matter exactly as `bound` does; no code runs.
bool binds_as(PyObject* d, PyObject* bound, PyObject* names) {
    Py_ssize_t pos = 0, seen = 0;
    PyObject *k, *v;
    while (PyDict_Next(d, &pos, &k, &v)) {
        if (!PyUnicode_CheckExact(k)) return false;
        int matters = PySet_Contains(names, k);
        if (matters < 0) return PyErr_Clear(), false;
        if (!matters) continue;
        PyObject* was = PyDict_GetItemWithError(bound, k);  // exact texts: no code runs
        if (was != v) return PyErr_Clear(), false;
        ++seen;
    }
    return seen == PyDict_GET_SIZE(bound);
}

// A new instance of the interpreter's built-in json accelerator, made from its
// own entry in the table of built-in modules (no import machinery, nothing that
// Python code can replace); nullptr when the accelerator is not built in or
// cannot be made that way.
PyObject* own_accelerator() {
    for (const _inittab* p = PyImport_Inittab; p && p->name; ++p) {
        if (std::strcmp(p->name, "_json") != 0) continue;
        PyObject* made = p->initfunc();
        if (!made || !PyObject_TypeCheck(made, &PyModuleDef_Type)) return PyErr_Clear(), nullptr;
        auto* def = reinterpret_cast<PyModuleDef*>(made);
        Ref spec(PyModule_New("spec"));
        Ref name(spec ? PyUnicode_FromString("_json") : nullptr);
        if (!name || PyObject_SetAttrString(spec.get(), "name", name.get()) < 0) return PyErr_Clear(), nullptr;
        Ref mod(PyModule_FromDefAndSpec(def, spec.get()));
        if (!mod || PyModule_ExecDef(mod.get(), def) < 0) return PyErr_Clear(), nullptr;
        return mod.release();
    }
    return nullptr;
}

// Whether `t` is the accelerator's class that `own` is: the same C code behind
// every slot that making and calling it reaches. A class made in Python, under
// whatever name, or derived from the accelerator's, or given a slot since
// (the accelerator's classes are not frozen), differs in one of them.
bool same_c_class(PyObject* t, PyObject* own) {
    if (!t || !own || !Py_IS_TYPE(t, &PyType_Type) || !Py_IS_TYPE(own, &PyType_Type)) return false;
    auto* a = reinterpret_cast<PyTypeObject*>(t);
    auto* b = reinterpret_cast<PyTypeObject*>(own);
    return a != b && std::strcmp(a->tp_name, b->tp_name) == 0 && a->tp_base == b->tp_base &&
           a->tp_new == b->tp_new && a->tp_init == b->tp_init && a->tp_call == b->tp_call &&
           a->tp_alloc == b->tp_alloc && a->tp_dealloc == b->tp_dealloc && a->tp_getattro == b->tp_getattro &&
           a->tp_basicsize == b->tp_basicsize && a->tp_dictoffset == 0 &&
           ((a->tp_flags ^ b->tp_flags) & ~(Py_TPFLAGS_VALID_VERSION_TAG | Py_TPFLAGS_READYING)) == 0;
}

// Whether `f` is the accelerator's built-in function that `own` is: the same C function.
bool same_c_function(PyObject* f, PyObject* own) {
    if (!f || !own || !PyCFunction_CheckExact(f) || !PyCFunction_CheckExact(own)) return false;
    return f != own && PyCFunction_GET_FUNCTION(f) == PyCFunction_GET_FUNCTION(own) &&
           PyCFunction_GET_FLAGS(f) == PyCFunction_GET_FLAGS(own) && PyModule_Check(PyCFunction_GET_SELF(f));
}

// Whether the encoder, string encoder and scanner class are the accelerator's own.
bool accelerated(PyObject* own, PyObject* make_encoder, PyObject* encode_ascii, PyObject* scanner_cls) {
    PyObject* ns = own ? PyModule_GetDict(own) : nullptr;
    if (!ns) return false;
    PyObject* names[3] = {};
    const char* const keys[3] = {"make_encoder", "encode_basestring_ascii", "make_scanner"};
    for (int i = 0; i < 3; ++i)
        if (PyDict_GetItemStringRef(ns, keys[i], &names[i]) < 0) PyErr_Clear();
    bool same = same_c_class(make_encoder, names[0]) && same_c_function(encode_ascii, names[1]) &&
                same_c_class(scanner_cls, names[2]);
    for (PyObject* n : names) Py_XDECREF(n);
    return same;
}

// The checks above, for the `json` that the module holds now; no code runs.
const Genuine* genuine_json(PyObject* json) {
    Genuine& g = genuine;
    if (!g.ready || json != g.module || !Py_IS_TYPE(json, &PyModule_Type)) return nullptr;
    if (g.changed) {
        for (int i = 0; i < 4; ++i)
            if (!binds_as(g.dicts[i], g.bound[i], g.names)) return nullptr;
        g.changed = false;
    }
    if (!same_class(g.encoder_cls, g.encoder_tag) || !same_class(g.decoder_cls, g.decoder_tag)) return nullptr;
    if (!accelerated(g.own, g.make_encoder, g.encode_ascii, g.scanner_cls)) return nullptr;
    for (const Genuine::Fn& f : g.fns)
        if (!same_fn(f)) return nullptr;
    if (!Py_IS_TYPE(g.decoder, reinterpret_cast<PyTypeObject*>(g.decoder_cls))) return nullptr;
    Ref dict(PyObject_GenericGetDict(g.decoder, nullptr));  // runs no code: the class is JSONDecoder itself
    if (!dict) return PyErr_Clear(), nullptr;
    if (!same_items(dict.get(), g.decoder_items)) return nullptr;
    if (!same_items(g.constants, g.constants_items)) return nullptr;
    return &g;
}

// The document as json.loads(json.dumps(doc, default=hook)) returns it, made
// without the text in between. It follows the encoder step by step: the same
// values in the same order, the same calls of _serialize() in the same order
// (each object once per place where it stands), and on a failure the same
// exception with the same notes. Texts, integers and floats of any class come
// back as plain ones (a text with its surrogate pairs joined as the decoder
// joins them, non-finite floats as the decoder's own NaN and infinity
// values), a tuple or list of any class as a list of what iterating it gives,
// a mapping of any class as a dict of its items with the keys written as text,
// and every other object as the plain form of its _serialize(). Every
// container comes back as a new one, filled item by item: the one it is made
// from is never changed, as whoever made it may still reach it (through the
// collector, say) while later _serialize() methods run. A part nested more
// than kDepth levels deep is handed to the encoder itself (whose own markers
// then start afresh).
struct Plain {
    static constexpr int kDepth = 200;
    const Genuine& json;
    PyObject* hook;
    int depth = 0;
    std::vector<PyObject*> path;  // what the encoder marks while it is inside: containers and hooked objects

    Plain(const Genuine& g, PyObject* h) : json(g), hook(h) { path.reserve(16); }

    // Whether the text comes back changed: with ensure_ascii the encoder
    // writes every surrogate code point as its own \u escape, and the decoder
    // joins a high surrogate escape directly followed by a low one into one
    // code point (a lone surrogate stays as it is). A text of one byte per
    // character holds no surrogate.
    static bool joins(PyObject* s) {
        const int kind = PyUnicode_KIND(s);
        if (kind == PyUnicode_1BYTE_KIND) return false;
        const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
        if (kind == PyUnicode_2BYTE_KIND) {
            const Py_UCS2* d = PyUnicode_2BYTE_DATA(s);
            for (Py_ssize_t i = 0; i + 1 < n; ++i)
                if (Py_UNICODE_IS_HIGH_SURROGATE(d[i]) && Py_UNICODE_IS_LOW_SURROGATE(d[i + 1])) return true;
            return false;
        }
        const Py_UCS4* d = PyUnicode_4BYTE_DATA(s);
        for (Py_ssize_t i = 0; i + 1 < n; ++i)
            if (Py_UNICODE_IS_HIGH_SURROGATE(d[i]) && Py_UNICODE_IS_LOW_SURROGATE(d[i + 1])) return true;
        return false;
    }
    // The text as the decoder gives it back: each pair joined, from left to
    // right (of a high surrogate followed by a pair, the first stays alone).
    static PyObject* joined(PyObject* s) {
        const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
        const int kind = PyUnicode_KIND(s);
        const void* data = PyUnicode_DATA(s);
        std::vector<Py_UCS4> out;
        out.reserve(size_t(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            Py_UCS4 ch = PyUnicode_READ(kind, data, i);
            if (Py_UNICODE_IS_HIGH_SURROGATE(ch) && i + 1 < n) {
                Py_UCS4 low = PyUnicode_READ(kind, data, i + 1);
                if (Py_UNICODE_IS_LOW_SURROGATE(low)) {
                    ch = Py_UNICODE_JOIN_SURROGATES(ch, low);
                    ++i;
                }
            }
            out.push_back(ch);
        }
        return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, out.data(), Py_ssize_t(out.size()));
    }
    // A new reference to a text of any class as the round trip gives it back: a plain text.
    static PyObject* text(PyObject* s) {
        if (joins(s)) return joined(s);
        return PyUnicode_CheckExact(s) ? Py_NewRef(s) : PyUnicode_FromObject(s);
    }

    // A value that comes back as itself.
    static bool same(PyObject* v) {
        PyTypeObject* t = Py_TYPE(v);
        if (t == &PyUnicode_Type) return !joins(v);
        if (v == Py_None || v == Py_True || v == Py_False) return true;
        if (t == &PyFloat_Type) return std::isfinite(PyFloat_AS_DOUBLE(v));
        if (t == &PyLong_Type) {
            int overflow = 0;
            PyLong_AsLongLongAndOverflow(v, &overflow);
            return !overflow;  // a longer one goes through its text, which may be refused
        }
        return false;
    }

    // Adds to the exception being raised the note that the encoder adds at
    // this place: "when serializing %T item %R" (b: the key), "... %T item %zd"
    // (i: the position) or "... %T object". Returns -1.
    static int note(const char* format, PyObject* a, PyObject* b = nullptr, Py_ssize_t i = -1) {
        PyObject* exc = PyErr_GetRaisedException();
        if (!exc) return -1;
        static PyObject* add_note = nullptr;
        if (!add_note)
            add_note = PyObject_GetAttrString(reinterpret_cast<PyObject*>(PyExc_BaseException), "add_note");
        Ref text;
        if (add_note)
            text.reset(b ? PyUnicode_FromFormat(format, a, b)
                         : i >= 0 ? PyUnicode_FromFormat(format, a, i) : PyUnicode_FromFormat(format, a));
        Ref done(text ? PyObject_CallFunctionObjArgs(add_note, exc, text.get(), nullptr) : nullptr);
        if (!done) {
            PyObject* failure = PyErr_GetRaisedException();
            PyException_SetContext(failure, exc);
            PyErr_SetRaisedException(failure);
            return -1;
        }
        PyErr_SetRaisedException(exc);
        return -1;
    }

    static bool all_same(PyObject* const* items, Py_ssize_t n) {
        for (Py_ssize_t i = 0; i < n; ++i)
            if (!same(items[i])) return false;
        return true;
    }
    // Whether every key of the dict is a text of its own class and every value comes back as itself.
    static bool plain_items(PyObject* d) {
        Py_ssize_t pos = 0;
        PyObject *k, *v;
        while (PyDict_Next(d, &pos, &k, &v))
            if (!PyUnicode_CheckExact(k) || joins(k) || !same(v)) return false;
        return true;
    }

    bool on_path(PyObject* v) const {
        for (PyObject* p : path)
            if (p == v) return true;
        return false;
    }
    static PyObject* circular() {
        PyErr_SetString(PyExc_ValueError, "Circular reference detected");
        return nullptr;
    }
    int enter(PyObject* v) {
        if (on_path(v)) return circular(), -1;
        path.push_back(v);
        return 0;
    }

    // A new reference to the plain form of `v`.
    PyObject* of(PyObject* v) {
        if (same(v)) return Py_NewRef(v);
        if (PyUnicode_Check(v)) return text(v);
        if (PyLong_Check(v)) {
            Ref text(PyLong_Type.tp_repr(v));
            return text ? PyLong_FromUnicodeObject(text.get(), 10) : nullptr;
        }
        if (PyFloat_Check(v)) return real(PyFloat_AS_DOUBLE(v));
        if (depth >= kDepth) return handed_over(v);
        ++depth;
        PyObject* r;
        bool list = PyList_Check(v) || PyTuple_Check(v);
        if (list || PyDict_Check(v)) {
            // The encoder's own guard, at the same places: a container is entered within it.
            if (Py_EnterRecursiveCall(" while encoding a JSON object")) {
                r = nullptr;
            } else {
                r = list ? sequence(v) : mapping(v);
                Py_LeaveRecursiveCall();
            }
        } else {
            r = object_form(v);
        }
        --depth;
        return r;
    }
    PyObject* real(double d) {
        if (std::isfinite(d)) return PyFloat_FromDouble(d);
        return Py_NewRef(std::isnan(d) ? json.nan : d > 0 ? json.inf : json.minus_inf);
    }
    // A part too deep for this walk goes to the encoder itself, made as
    // JSONEncoder.iterencode makes it for json.dumps(doc, default=hook), with
    // the markers of everything this walk is inside: the encoder then refuses
    // and notes exactly what it would have, had it walked from the top.
    PyObject* handed_over(PyObject* v) {
        Ref markers(PyDict_New());
        if (!markers) return nullptr;
        for (PyObject* p : path) {
            Ref ident(PyLong_FromVoidPtr(p));
            if (!ident || PyDict_SetItem(markers.get(), ident.get(), p) < 0) return nullptr;
        }
        Ref text(encoded(json, markers.get(), hook, v));
        return text ? PyObject_CallOneArg(json.loads, text.get()) : nullptr;
    }
    // The text of `v` from the encoder as json.dumps makes it, with `markers`.
    static PyObject* encoded(const Genuine& g, PyObject* markers, PyObject* hook, PyObject* v) {
        PyObject* args[] = {markers, hook, g.encode_ascii, Py_None, g.key_separator, g.item_separator,
                            Py_False, Py_False, Py_True};
        Ref encoder(PyObject_Vectorcall(g.make_encoder, args, 9, nullptr));
        Ref zero(encoder ? PyLong_FromLong(0) : nullptr);
        PyObject* call_args[] = {v, zero.get()};
        Ref chunks(zero ? PyObject_Vectorcall(encoder.get(), call_args, 2, nullptr) : nullptr);
        if (!chunks) return nullptr;
        if (PyTuple_CheckExact(chunks.get()) && PyTuple_GET_SIZE(chunks.get()) == 1 &&
            PyUnicode_CheckExact(PyTuple_GET_ITEM(chunks.get(), 0)))
            return Py_NewRef(PyTuple_GET_ITEM(chunks.get(), 0));
        return PyUnicode_Join(id<"">(), chunks.get());
    }

    PyObject* sequence(PyObject* s) {
        // The encoder reads a list or tuple of its own class directly and any
        // other through its iterator; a list is read afresh at each position,
        // so a change made meanwhile shows as it would in the encoder's walk.
        Ref fast(PySequence_Fast(s, "_iterencode_list needs a sequence"));
        if (!fast) return nullptr;
        if (!PySequence_Fast_GET_SIZE(fast.get())) return PyList_New(0);
        // A non-empty sequence that the walk is inside already is refused, however plain its items are now.
        if (on_path(s)) return circular();
        if (all_same(PySequence_Fast_ITEMS(fast.get()), PySequence_Fast_GET_SIZE(fast.get())))
            return PySequence_List(fast.get());  // nothing in it runs code: a copy as it stands
        path.push_back(s);
        Ref out(PyList_New(0));
        for (Py_ssize_t i = 0; out && i < PySequence_Fast_GET_SIZE(fast.get()); ++i) {
            Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(fast.get(), i));
            Ref w(of(item.get()));
            if (!w) {
                note("when serializing %T item %zd", s, nullptr, i);
                out.reset();
            } else if (PyList_Append(out.get(), w.get()) < 0) {
                out.reset();
            }
        }
        path.pop_back();
        return out.release();
    }

    // A mapping key as the encoder writes it: a new reference to a text.
    static PyObject* key_text(PyObject* k) {
        if (PyUnicode_Check(k)) return text(k);
        if (PyFloat_Check(k)) {
            double d = PyFloat_AS_DOUBLE(k);
            if (std::isfinite(d)) return PyFloat_Type.tp_repr(k);
            return PyUnicode_FromString(std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity");
        }
        if (k == Py_True || k == Py_False || k == Py_None)
            return PyUnicode_FromString(k == Py_True ? "true" : k == Py_False ? "false" : "null");
        if (PyLong_Check(k)) return PyLong_Type.tp_repr(k);
        PyErr_Format(PyExc_TypeError, "keys must be str, int, float, bool or None, not %.100s", Py_TYPE(k)->tp_name);
        return nullptr;
    }
    // One item into `out`; 0 or -1.
    int item(PyObject* d, PyObject* out, PyObject* k, PyObject* v) {
        Ref key(key_text(k));
        if (!key) return -1;
        Ref w(of(v));
        if (!w) return note("when serializing %T item %R", d, k);
        return PyDict_SetItem(out, key.get(), w.get());
    }
    PyObject* mapping(PyObject* d) {
        bool exact = PyDict_CheckExact(d);
        if (!PyDict_GET_SIZE(d)) return PyDict_New();
        if (on_path(d)) return circular();
        if (exact && plain_items(d)) return PyDict_Copy(d);  // nothing in it runs code: a copy as it stands
        path.push_back(d);
        Ref out(PyDict_New());
        if (!out) {
        } else if (exact) {
            // Key and value are held while their item is written: a _serialize()
            // it calls may change or empty the mapping, and the walk then goes
            // on as the encoder's own walk over the same mapping does.
            Py_ssize_t pos = 0;
            PyObject *k, *v;
            while (PyDict_Next(d, &pos, &k, &v)) {
                Ref hold_k = Ref::borrow(k), hold_v = Ref::borrow(v);
                if (item(d, out.get(), k, v) < 0) {
                    out.reset();
                    break;
                }
            }
        } else {
            // A mapping of another class is read through its items().
            Ref items(PyMapping_Items(d));
            if (!items) out.reset();
            for (Py_ssize_t i = 0; out && i < PyList_GET_SIZE(items.get()); ++i) {
                Ref pair = Ref::borrow(PyList_GET_ITEM(items.get(), i));
                if (!PyTuple_Check(pair.get()) || PyTuple_GET_SIZE(pair.get()) != 2) {
                    PyErr_SetString(PyExc_ValueError, "items must return 2-tuples");
                    out.reset();
                } else if (item(d, out.get(), PyTuple_GET_ITEM(pair.get(), 0), PyTuple_GET_ITEM(pair.get(), 1)) < 0) {
                    out.reset();
                }
            }
        }
        path.pop_back();
        return out.release();
    }

    PyObject* object_form(PyObject* o) {
        if (enter(o) < 0) return nullptr;
        Ref form(PyObject_CallMethodNoArgs(o, id<"_serialize">()));
        PyObject* r = nullptr;
        // The form is encoded within the encoder's guard; a refusal of the guard itself gets no note.
        if (form && !Py_EnterRecursiveCall(" while encoding a JSON object")) {
            r = of(form.get());
            Py_LeaveRecursiveCall();
            if (!r) note("when serializing %T object", o);
        }
        path.pop_back();
        return r;
    }
};

PyObject* serialize(Call& c) {
    PyObject* self = c.self();
    Ref doc(PyDict_New());
    if (!doc) return nullptr;
    // Concrete material updates, by Eurocode part. As in a comprehension, the
    // list is read for each key and the part's member looked up for each update.
    for (auto [key, part] : {std::pair{"concrete_en1992_1_1", "GENERAL"}, std::pair{"concrete_en1992_2", "BRIDGES"}}) {
        Ref concrete(read_attr(self, list_attr(ConcreteMaterials)));
        Ref l(concrete ? picked(concrete.get(), [&](PyObject* m) {
            Ref ec(read_attr(m, id<"ec_part">()));
            Ref member = ec ? global(c, {"Concrete", "ECPart", part}) : Ref();
            return member ? equals(ec.get(), member.get()) : -1;
        }) : nullptr);
        if (set(doc.get(), key, l.get()) < 0) return nullptr;
    }
    Ref layers(read_attr(self, id<"layers">()));
    if (set(doc.get(), "layers", layers.get()) < 0) return nullptr;
    for (const ListKey& k : head_keys)
        if (set_list(self, doc.get(), k) < 0) return nullptr;
    // Cross-sections: the numerical ones under a key of their own.
    for (int numerical = 0; numerical < 2; ++numerical) {
        Ref sections(read_attr(self, list_attr(CrossSections)));
        Ref l(sections ? picked(sections.get(), [&](PyObject* s) {
            int is = struva::road::isinstance_of(c, s, "NumericalCrossSection");
            return is < 0 ? -1 : is == numerical;
        }) : nullptr);
        if (set(doc.get(), numerical ? "numerical_cross_sections" : "cross_sections", l.get()) < 0) return nullptr;
    }
    for (const ListKey& k : list_keys)
        if (set_list(self, doc.get(), k) < 0) return nullptr;
    for (auto [key, attr] : {std::pair{"mesh_setup", "_mesh_setup"}, std::pair{"solver_setup", "_solver_setup"},
                             std::pair{"project_data", "_project_data"}}) {
        Ref v(PyObject_GetAttrString(self, attr));
        if (set(doc.get(), key, v.get()) < 0) return nullptr;
    }
    // Every object in its own form, through the encoder, then back to plain
    // values: `json.loads(json.dumps(doc, default=hook))`, where json.loads is
    // read before json.dumps is read and called.
    Ref json = global(c, {"json"});
    Ref loads(json ? PyObject_GetAttr(json.get(), id<"loads">()) : nullptr);
    if (!loads) return nullptr;
    json = global(c, {"json"});
    Ref dumps(json ? PyObject_GetAttr(json.get(), id<"dumps">()) : nullptr);
    Ref hook(dumps ? PyCFunction_New(&object_form_def, nullptr) : nullptr);
    if (!hook) return nullptr;
    const Genuine* g = genuine_json(json.get());
    if (g && dumps.get() == g->dumps && loads.get() == g->loads) {
        // The collector keeps running: a _serialize() sees it as its caller left it.
        Ref plain(Plain(*g, hook.get()).of(doc.get()));
        if (!plain) return nullptr;
        // The _serialize() methods ran in between: the decoding step is the
        // json.loads read above, run as things stand now. When anything it
        // reads differs, the text is made from the plain document (which runs
        // no code) and handed to it.
        if (genuine_json(g->module) == g) return plain.release();
        Ref markers(PyDict_New());
        Ref text(markers ? Plain::encoded(*g, markers.get(), hook.get(), plain.get()) : nullptr);
        return text ? PyObject_CallOneArg(loads.get(), text.get()) : nullptr;
    }
    PyObject* default_kw = keyword<"default">();
    if (!default_kw) return nullptr;
    PyObject* args[] = {doc.get(), hook.get()};
    Ref text(PyObject_Vectorcall(dumps.get(), args, 1, default_kw));
    return text ? PyObject_CallOneArg(loads.get(), text.get()) : nullptr;
}

// text.encode("utf-8") / data.decode("utf-8")
PyObject* utf8(PyObject* v, bool encode) {
    if (encode && PyUnicode_CheckExact(v)) return PyUnicode_AsUTF8String(v);
    if (!encode && PyBytes_CheckExact(v)) return PyUnicode_DecodeUTF8(PyBytes_AS_STRING(v), PyBytes_GET_SIZE(v), nullptr);
    Ref codec(PyUnicode_FromString("utf-8"));
    return codec ? PyObject_CallMethodOneArg(v, encode ? id<"encode">() : id<"decode">(), codec.get()) : nullptr;
}

PyObject* call1(Call& c, std::initializer_list<const char*> path, PyObject* arg) {
    Ref f = global(c, path);
    return f ? PyObject_CallOneArg(f.get(), arg) : nullptr;
}

// gzip.decompress(base64.b64decode(result[key])): both functions are read
// before the member is fetched, the outer one first.
PyObject* unpacked(Call& c, PyObject* result, PyObject* key) {
    Ref decompress = global(c, {"gzip", "decompress"});
    Ref decode = decompress ? global(c, {"base64", "b64decode"}) : Ref();
    Ref member(decode ? PyObject_GetItem(result, key) : nullptr);
    Ref raw(member ? PyObject_CallOneArg(decode.get(), member.get()) : nullptr);
    return raw ? PyObject_CallOneArg(decompress.get(), raw.get()) : nullptr;
}

PyObject* generate_xml_input(Call& c) {
    Ref doc(PyObject_CallMethodNoArgs(c.self(), id<"_serialize">()));
    // base64.b64encode(gzip.compress(json.dumps(doc).encode("utf-8"))): the
    // three functions are read, outermost first, before any of them runs.
    Ref encode = doc ? global(c, {"base64", "b64encode"}) : Ref();
    Ref compress = encode ? global(c, {"gzip", "compress"}) : Ref();
    Ref dumps = compress ? global(c, {"json", "dumps"}) : Ref();
    Ref text(dumps ? PyObject_CallOneArg(dumps.get(), doc.get()) : nullptr);
    Ref data(text ? utf8(text.get(), true) : nullptr);
    Ref packed(data ? PyObject_CallOneArg(compress.get(), data.get()) : nullptr);
    Ref b64(packed ? PyObject_CallOneArg(encode.get(), packed.get()) : nullptr);
    Ref input(b64 ? utf8(b64.get(), false) : nullptr);
    Ref body(input ? PyDict_New() : nullptr);
    if (!body || PyDict_SetItem(body.get(), id<"input">(), input.get()) < 0) return nullptr;
    // The template request; a failure of the service is reported in the model's words.
    Ref post = global(c, {"_post_on_addon_endpoint"});
    Ref path(post ? PyUnicode_FromString("fillstruvatemplate/v10/jobs/") : nullptr);
    Ref timeout(path ? PyLong_FromLong(60) : nullptr);
    if (!timeout) return nullptr;
    PyObject* timeout_kw = keyword<"timeout">();
    if (!timeout_kw) return nullptr;
    PyObject* post_args[] = {path.get(), body.get(), timeout.get()};
    Ref reply(PyObject_Vectorcall(post.get(), post_args, 2, timeout_kw));
    if (!reply) {
        // except InternalError as err: raise Exception("...") from err
        Handling handler;
        Ref internal = global(c, {"InternalError"});
        int matches = internal ? struva::road::except_matches(handler.caught(), internal.get()) : -1;
        if (matches <= 0) {
            if (matches == 0) handler.reraise();
            return nullptr;
        }
        Ref text(PyUnicode_FromString("Input file could not be generated, please check your model"));
        Ref failure(text ? PyObject_CallOneArg(PyExc_Exception, text.get()) : nullptr);
        if (!failure) return nullptr;
        PyException_SetCause(failure.get(), Py_NewRef(handler.caught()));
        PyErr_SetObject(PyExc_Exception, failure.get());
        return nullptr;
    }
    Ref result(call1(c, {"_StreamedDict", "from_dict"}, reply.get()));
    if (!result) return nullptr;
    int as_file = PyObject_IsTrue(c.arg<"as_file">());
    if (as_file < 0) return nullptr;
    PyObject* keys[] = {id<"input_file">(), id<"def_file">()};
    Ref files[2];
    if (as_file) {
        PyObject* decompress_kw = keyword<"decompress">();
        if (!decompress_kw) return nullptr;
        for (int i = 0; i < 2; ++i) {
            PyObject* args[] = {result.get(), keys[i], Py_True};
            files[i] = Ref(PyObject_VectorcallMethod(id<"get_value_as_file">(), args,
                                                     2 | PY_VECTORCALL_ARGUMENTS_OFFSET, decompress_kw));
            if (!files[i]) return nullptr;
        }
        static const char* const missing[] = {"Could not generate xml input file", "Could not generate def-file"};
        for (int i = 0; i < 2; ++i) {
            int t = PyObject_IsTrue(files[i].get());
            if (t < 0) return nullptr;
            if (!t) return value_error(missing[i]), nullptr;
        }
    } else {
        Ref contents[2];
        for (int i = 0; i < 2; ++i) {
            contents[i] = Ref(unpacked(c, result.get(), keys[i]));
            if (!contents[i]) return nullptr;
        }
        for (int i = 0; i < 2; ++i) {
            files[i] = Ref(call1(c, {"BytesIO"}, contents[i].get()));
            if (!files[i]) return nullptr;
        }
    }
    return PyTuple_Pack(2, files[0].get(), files[1].get());
}

}  // namespace

namespace {

// Whether what the set-up found is what a host that nobody changed yet has:
// the encoder, string encoder and scanner of the C accelerator (compared by
// their C code with a new instance of the accelerator: the accelerator's own
// module may have been changed before json took them from it), the scanner
// made with the decoder's defaults, the separators and keyword defaults of
// json.dumps and json.loads as the library defines them, the functions' code
// from the library's own files, and the three decoded constants. Only then is
// the short cut ever taken (a json changed before the module was imported
// takes the encoder's road for good).
bool as_found_in_a_fresh_host(PyObject* own, PyObject* json, PyObject* encoder_mod, PyObject* decoder_mod, Ref* fns,
                              PyObject* make_encoder, PyObject* encode_ascii, PyObject* scanner, PyObject* key_sep,
                              PyObject* item_sep, PyObject* const* constants) {
    if (!accelerated(own, make_encoder, encode_ascii, reinterpret_cast<PyObject*>(Py_TYPE(scanner)))) return false;
    struct Member {
        const char* name;
        PyObject* expected;
    };
    const Member members[] = {{"strict", Py_True}, {"object_hook", Py_None}, {"object_pairs_hook", Py_None},
                              {"parse_float", reinterpret_cast<PyObject*>(&PyFloat_Type)},
                              {"parse_int", reinterpret_cast<PyObject*>(&PyLong_Type)}};
    for (const Member& m : members) {
        Ref v(PyObject_GetAttrString(scanner, m.name));
        if (!v) return PyErr_Clear(), false;
        if (v.get() != m.expected) return false;
    }
    if (!PyUnicode_Check(key_sep) || !PyUnicode_Check(item_sep) || PyUnicode_CompareWithASCIIString(key_sep, ": ") ||
        PyUnicode_CompareWithASCIIString(item_sep, ", "))
        return false;
    // json.dumps and json.loads: every keyword default as the library has it.
    const Member dumps_kw[] = {{"skipkeys", Py_False}, {"ensure_ascii", Py_True}, {"check_circular", Py_True},
                               {"allow_nan", Py_True}, {"cls", Py_None}, {"indent", Py_None},
                               {"separators", Py_None}, {"default", Py_None}, {"sort_keys", Py_False}};
    const Member loads_kw[] = {{"cls", Py_None}, {"object_hook", Py_None}, {"parse_float", Py_None},
                               {"parse_int", Py_None}, {"parse_constant", Py_None}, {"object_pairs_hook", Py_None}};
    auto kwdefaults_are = [](PyObject* f, const Member* kw, size_t n) {
        // Held: a key of another class compared by the look-ups may replace the function's defaults.
        Ref d = Ref::borrow(PyFunction_GET_KW_DEFAULTS(f));
        if (!d || !PyDict_CheckExact(d.get()) || PyDict_GET_SIZE(d.get()) != Py_ssize_t(n)) return false;
        for (size_t i = 0; i < n; ++i) {
            PyObject* v = nullptr;
            if (PyDict_GetItemStringRef(d.get(), kw[i].name, &v) <= 0) return PyErr_Clear(), false;
            Py_DECREF(v);
            if (v != kw[i].expected) return false;
        }
        return true;
    };
    if (!kwdefaults_are(fns[0].get(), dumps_kw, 9) || !kwdefaults_are(fns[1].get(), loads_kw, 6)) return false;
    // The code of each function from the file of its own module, whose namespace it reads.
    PyObject* homes[7] = {json, json, encoder_mod, encoder_mod, encoder_mod, decoder_mod, decoder_mod};
    for (int i = 0; i < 7; ++i) {
        if (!PyModule_CheckExact(homes[i]) || PyFunction_GET_GLOBALS(fns[i].get()) != PyModule_GetDict(homes[i]))
            return false;
        Ref file(PyModule_GetFilenameObject(homes[i]));
        Ref code_file(file ? PyObject_GetAttrString(PyFunction_GET_CODE(fns[i].get()), "co_filename") : nullptr);
        if (!code_file) return PyErr_Clear(), false;
        if (!PyUnicode_Check(code_file.get()) || PyUnicode_Compare(file.get(), code_file.get()) != 0) return false;
    }
    double nan = PyFloat_AS_DOUBLE(constants[0]), inf = PyFloat_AS_DOUBLE(constants[1]),
           minus_inf = PyFloat_AS_DOUBLE(constants[2]);
    return std::isnan(nan) && std::isinf(inf) && inf > 0 && std::isinf(minus_inf) && minus_inf < 0;
}

}  // namespace

void remember_json(PyObject* json) {
    Genuine& g = genuine;
    if (g.module || !json || !PyModule_CheckExact(json)) return;
    // Whatever cannot be found leaves the short cut off: every document then
    // takes the encoder's road.
    auto attr = [](PyObject* o, const char* name) -> PyObject* {
        return o ? PyObject_GetAttrString(o, name) : nullptr;
    };
    // Taken from the loaded modules, not imported: the set-up makes no import
    // that the module's text does not make (an import hook would see it).
    auto loaded = [](const char* name) -> PyObject* {
        Ref key(PyUnicode_FromString(name));
        return key ? PyImport_GetModule(key.get()) : nullptr;
    };
    Ref encoder_mod(loaded("json.encoder"));
    Ref decoder_mod(encoder_mod ? loaded("json.decoder") : nullptr);
    Ref builtins(decoder_mod ? loaded("builtins") : nullptr);
    Ref dumps(attr(builtins ? json : nullptr, "dumps"));
    Ref loads(attr(dumps ? json : nullptr, "loads"));
    Ref enc_cls(attr(loads ? json : nullptr, "JSONEncoder"));
    Ref dec_cls(attr(enc_cls ? decoder_mod.get() : nullptr, "JSONDecoder"));
    Ref decoder(attr(dec_cls ? json : nullptr, "_default_decoder"));
    Ref make_encoder(attr(decoder ? encoder_mod.get() : nullptr, "c_make_encoder"));
    Ref encode_ascii(attr(make_encoder ? encoder_mod.get() : nullptr, "encode_basestring_ascii"));
    Ref key_sep(attr(encode_ascii ? enc_cls.get() : nullptr, "key_separator"));
    Ref item_sep(attr(key_sep ? enc_cls.get() : nullptr, "item_separator"));
    Ref scanner(attr(item_sep ? decoder.get() : nullptr, "scan_once"));
    Ref parse_constant(attr(scanner.get(), "parse_constant"));
    Ref constants(attr(parse_constant.get(), "__self__"));
    Ref decoder_dict(decoder ? PyObject_GenericGetDict(decoder.get(), nullptr) : nullptr);
    if (!constants || !decoder_dict || make_encoder.get() == Py_None || !PyType_Check(enc_cls.get()) ||
        !PyType_Check(dec_cls.get()) || !PyDict_CheckExact(constants.get())) {
        PyErr_Clear();
        return;
    }
    PyObject* values[3] = {};
    int found = 0;
    const char* const tokens[3] = {"NaN", "Infinity", "-Infinity"};
    while (found < 3 && PyDict_GetItemStringRef(constants.get(), tokens[found], &values[found]) > 0 &&
           PyFloat_CheckExact(values[found]))
        ++found;
    struct Method {
        bool encoder;
        const char* name;
    };
    const Method methods[5] = {{true, "__init__"}, {true, "encode"}, {true, "iterencode"}, {false, "decode"},
                               {false, "raw_decode"}};
    Ref fns[7];
    fns[0] = Ref::borrow(dumps.get());
    fns[1] = Ref::borrow(loads.get());
    for (int i = 0; found == 3 && i < 5; ++i) {
        PyObject* cls = methods[i].encoder ? enc_cls.get() : dec_cls.get();
        Ref ns(PyType_GetDict(reinterpret_cast<PyTypeObject*>(cls)));
        PyObject* f = nullptr;
        if (ns && PyDict_GetItemStringRef(ns.get(), methods[i].name, &f) > 0) fns[2 + i] = Ref(f);
    }
    bool ok = found == 3;
    for (Ref& f : fns) ok = ok && f && Py_IS_TYPE(f.get(), &PyFunction_Type);
    auto* enc_type = reinterpret_cast<PyTypeObject*>(enc_cls.get());
    auto* dec_type = reinterpret_cast<PyTypeObject*>(dec_cls.get());
    ok = ok && PyUnstable_Type_AssignVersionTag(enc_type) && PyUnstable_Type_AssignVersionTag(dec_type);
    // The tags the checks below are made under; a class changed meanwhile leaves the short cut off.
    const unsigned int enc_tag = ok ? enc_type->tp_version_tag : 0, dec_tag = ok ? dec_type->tp_version_tag : 0;
    Ref own(ok ? own_accelerator() : nullptr);
    ok = ok && as_found_in_a_fresh_host(own.get(), json, encoder_mod.get(), decoder_mod.get(), fns, make_encoder.get(),
                                        encode_ascii.get(), scanner.get(), key_sep.get(), item_sep.get(), values);
    ok = ok && enc_tag && dec_tag && enc_type->tp_version_tag == enc_tag && dec_type->tp_version_tag == dec_tag;
    Ref decoder_items(ok ? items_of(decoder_dict.get()) : nullptr);
    Ref constants_items(decoder_items ? items_of(constants.get()) : nullptr);
    if (!constants_items) {
        for (PyObject* v : values) Py_XDECREF(v);
        PyErr_Clear();
        return;
    }
    for (int i = 0; i < 7; ++i) {
        Genuine::Fn& f = g.fns[i];
        PyObject* kw = PyFunction_GET_KW_DEFAULTS(fns[i].get());
        f.kw_items = kw ? items_of(kw) : nullptr;
        if (kw && !f.kw_items) {
            for (PyObject* v : values) Py_XDECREF(v);
            PyErr_Clear();
            return;  // what was filled in stays held, and `changed` keeps the short cut off
        }
        f.fn = fns[i].release();
        f.code = Py_NewRef(PyFunction_GET_CODE(f.fn));
        f.defaults = Py_XNewRef(PyFunction_GET_DEFAULTS(f.fn));
        f.kwdefaults = Py_XNewRef(kw);
    }
    g.encoder_tag = enc_tag;
    g.decoder_tag = dec_tag;
    g.module = Py_NewRef(json);
    g.dumps = dumps.release();
    g.loads = loads.release();
    g.encoder_cls = enc_cls.release();
    g.decoder_cls = dec_cls.release();
    g.decoder = decoder.release();
    g.decoder_items = decoder_items.release();
    g.make_encoder = make_encoder.release();
    g.encode_ascii = encode_ascii.release();
    g.scanner_cls = Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(scanner.get())));
    g.own = own.release();
    g.key_separator = key_sep.release();
    g.item_separator = item_sep.release();
    g.constants = constants.release();
    g.constants_items = constants_items.release();
    g.nan = values[0], g.inf = values[1], g.minus_inf = values[2];
    // The names that matter: json's dumps and loads, and every name that the
    // code of the functions (and of the functions made inside them) reads.
    Ref names(PySet_New(nullptr));
    if (!names || PySet_Add(names.get(), id<"dumps">()) < 0 || PySet_Add(names.get(), id<"loads">()) < 0)
        return PyErr_Clear();
    std::vector<PyObject*> codes;
    for (const Genuine::Fn& f : g.fns) codes.push_back(f.code);
    while (!codes.empty()) {
        PyObject* code = codes.back();
        codes.pop_back();
        Ref co_names(PyObject_GetAttrString(code, "co_names"));
        Ref consts(co_names ? PyObject_GetAttrString(code, "co_consts") : nullptr);
        if (!consts || !PyTuple_Check(co_names.get()) || !PyTuple_Check(consts.get())) return PyErr_Clear();
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(co_names.get()); ++i)
            if (PySet_Add(names.get(), PyTuple_GET_ITEM(co_names.get(), i)) < 0) return PyErr_Clear();
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(consts.get()); ++i)
            if (PyCode_Check(PyTuple_GET_ITEM(consts.get(), i))) codes.push_back(PyTuple_GET_ITEM(consts.get(), i));
    }
    g.names = PyFrozenSet_New(names.get());
    if (!g.names) return PyErr_Clear();
    PyObject* watched[4] = {PyModule_GetDict(json), PyModule_GetDict(encoder_mod.get()),
                            PyModule_GetDict(decoder_mod.get()), PyModule_GetDict(builtins.get())};
    for (int i = 0; i < 4; ++i) {
        Ref bound(PyDict_New());
        if (!bound) return PyErr_Clear();
        Py_ssize_t pos = 0;
        PyObject *k, *v;
        while (PyDict_Next(watched[i], &pos, &k, &v)) {
            if (!PyUnicode_CheckExact(k)) return;  // a key that could equal a name: the short cut stays off
            int matters = PySet_Contains(g.names, k);
            if (matters < 0 || (matters && PyDict_SetItem(bound.get(), k, v) < 0)) return PyErr_Clear();
        }
        if (!watch_dict(watched[i], on_json_dict_changed)) return;  // cannot be watched: the short cut stays off
        g.dicts[i] = Py_NewRef(watched[i]);
        g.bound[i] = bound.release();
    }
    // What was read before the watching began (an import or an attribute read may run
    // code) is still what the watched dicts and classes hold; otherwise the short cut stays off.
    const struct {
        int dict;
        const char* name;
        PyObject* held;
    } reads[] = {{0, "dumps", g.dumps},
                 {0, "loads", g.loads},
                 {0, "JSONEncoder", g.encoder_cls},
                 {0, "_default_decoder", g.decoder},
                 {1, "c_make_encoder", g.make_encoder},
                 {1, "encode_basestring_ascii", g.encode_ascii},
                 {2, "JSONDecoder", g.decoder_cls}};
    for (const auto& r : reads)
        if (PyDict_GetItemString(watched[r.dict], r.name) != r.held) return;  // text keys only: no code runs
    auto* enc = reinterpret_cast<PyTypeObject*>(g.encoder_cls);
    if (_PyType_Lookup(enc, id<"key_separator">()) != g.key_separator ||
        _PyType_Lookup(enc, id<"item_separator">()) != g.item_separator)
        return;
    g.ready = true;
    g.changed = false;
}

Defs document_defs() {
    return {
        Def{"generate_xml_input", {{"as_file", "bool", boolean(false)}},
            "Union[Tuple[BytesIO, BytesIO], Tuple[File, File]]",
                "Return the input XML of the struva model and the corresponding definition file.\n"
                "\n"
                ":param as_file: true to get File objects, false (the default) to get BytesIO streams\n"
                ":return: the input XML file and the corresponding definition file\n", Deco::None, generate_xml_input},
        Def{"_serialize", {}, "dict", nullptr, Deco::None, serialize},
    };
}

}  // namespace struva_model
