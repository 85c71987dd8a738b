// The model document and the template request that turns it into the struva
// input XML and its definition file.
#include "creation.hpp"
#include "../runtime/lookup.hpp"
#include <cmath>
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

// The json module with its dumps and loads as the module's set-up found them,
// and the three values that json.loads gives for the encoder's tokens NaN,
// Infinity and -Infinity.
struct Genuine {
    PyObject* module = nullptr;
    PyObject* dumps = nullptr;
    PyObject* loads = nullptr;
    PyObject* nan = nullptr;
    PyObject* inf = nullptr;
    PyObject* minus_inf = nullptr;
};
Genuine genuine;

// The genuine functions when `json` is that module with its own dumps and
// loads still in place, else nullptr.
const Genuine* genuine_json(PyObject* json) {
    if (!genuine.module || json != genuine.module) return nullptr;
    PyObject* dict = PyModule_GetDict(json);
    PyObject* dumps = PyDict_GetItemWithError(dict, id<"dumps">());
    PyObject* loads = dumps ? PyDict_GetItemWithError(dict, id<"loads">()) : nullptr;
    if (dumps == genuine.dumps && loads == genuine.loads) return &genuine;
    PyErr_Clear();
    return nullptr;
}

// The document as json.loads(json.dumps(doc, default=hook)) returns it, made
// without the text in between. It follows the encoder step by step: the same
// values in the same order, the same calls of _serialize() in the same order
// (each object once per place where it stands), and on a failure the same
// exception with the same notes. Texts, integers and floats of any class come
// back as plain ones (non-finite floats as the decoder's own NaN and infinity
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

    // A value that comes back as itself.
    static bool same(PyObject* v) {
        PyTypeObject* t = Py_TYPE(v);
        if (t == &PyUnicode_Type || v == Py_None || v == Py_True || v == Py_False) return true;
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
            if (!PyUnicode_CheckExact(k) || !same(v)) return false;
        return true;
    }

    int enter(PyObject* v) {
        for (PyObject* p : path)
            if (p == v) return PyErr_SetString(PyExc_ValueError, "Circular reference detected"), -1;
        path.push_back(v);
        return 0;
    }

    // A new reference to the plain form of `v`.
    PyObject* of(PyObject* v) {
        if (same(v)) return Py_NewRef(v);
        if (PyUnicode_Check(v)) return PyUnicode_FromObject(v);
        if (PyLong_Check(v)) {
            Ref text(PyLong_Type.tp_repr(v));
            return text ? PyLong_FromUnicodeObject(text.get(), 10) : nullptr;
        }
        if (PyFloat_Check(v)) return real(PyFloat_AS_DOUBLE(v));
        if (depth >= kDepth) return handed_over(v);
        ++depth;
        PyObject* r = PyList_Check(v) || PyTuple_Check(v) ? sequence(v)
                      : PyDict_Check(v)                   ? mapping(v)
                                                          : object_form(v);
        --depth;
        return r;
    }
    PyObject* real(double d) {
        if (std::isfinite(d)) return PyFloat_FromDouble(d);
        return Py_NewRef(std::isnan(d) ? json.nan : d > 0 ? json.inf : json.minus_inf);
    }
    PyObject* handed_over(PyObject* v) {
        PyObject* args[] = {v, hook};
        PyObject* kw = keyword<"default">();
        Ref text(kw ? PyObject_Vectorcall(json.dumps, args, 1, kw) : nullptr);
        return text ? PyObject_CallOneArg(json.loads, text.get()) : nullptr;
    }

    PyObject* sequence(PyObject* s) {
        // The encoder reads a list or tuple of its own class directly and any
        // other through its iterator; a list is read afresh at each position,
        // so a change made meanwhile shows as it would in the encoder's walk.
        Ref fast(PySequence_Fast(s, "_iterencode_list needs a sequence"));
        if (!fast) return nullptr;
        if (!PySequence_Fast_GET_SIZE(fast.get())) return PyList_New(0);
        if (all_same(PySequence_Fast_ITEMS(fast.get()), PySequence_Fast_GET_SIZE(fast.get())))
            return PySequence_List(fast.get());  // nothing in it runs code: a copy as it stands
        if (enter(s) < 0) return nullptr;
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
        if (PyUnicode_CheckExact(k)) return Py_NewRef(k);
        if (PyUnicode_Check(k)) return PyUnicode_FromObject(k);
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
        if (exact && plain_items(d)) return PyDict_Copy(d);  // nothing in it runs code: a copy as it stands
        if (enter(d) < 0) return nullptr;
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
        PyObject* r = form ? of(form.get()) : nullptr;
        if (form && !r) note("when serializing %T object", o);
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
            Ref cls = global(c, {"NumericalCrossSection"});
            int is = cls ? PyObject_IsInstance(s, cls.get()) : -1;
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
    // Every object in its own form, through the encoder, then back to plain values.
    Ref json = global(c, {"json"});
    Ref hook(json ? PyCFunction_New(&object_form_def, nullptr) : nullptr);
    if (!hook) return nullptr;
    if (const Genuine* g = genuine_json(json.get())) {
        // The document holds no cycles; the collector is held back while it
        // is made, as its passes over a large model would cost more than
        // making it.
        int collecting = PyGC_Disable();
        PyObject* plain = Plain(*g, hook.get()).of(doc.get());
        if (collecting) PyGC_Enable();
        return plain;
    }
    Ref dumps(PyObject_GetAttr(json.get(), id<"dumps">()));
    if (!dumps) return nullptr;
    PyObject* default_kw = keyword<"default">();
    if (!default_kw) return nullptr;
    PyObject* args[] = {doc.get(), hook.get()};
    Ref text(PyObject_Vectorcall(dumps.get(), args, 1, default_kw));
    if (!text) return nullptr;
    Ref loads = global(c, {"json", "loads"});
    return loads ? PyObject_CallOneArg(loads.get(), text.get()) : nullptr;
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

// gzip.decompress(base64.b64decode(member))
PyObject* unpacked(Call& c, PyObject* member) {
    Ref raw(call1(c, {"base64", "b64decode"}, member));
    return raw ? call1(c, {"gzip", "decompress"}, raw.get()) : nullptr;
}

// What an except clause accepts: an exception class or a tuple of them.
bool valid_except(PyObject* cls) {
    if (!PyTuple_Check(cls)) return PyExceptionClass_Check(cls);
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(cls); ++i)
        if (!PyExceptionClass_Check(PyTuple_GET_ITEM(cls, i))) return false;
    return true;
}

PyObject* generate_xml_input(Call& c) {
    Ref doc(PyObject_CallMethodNoArgs(c.self(), id<"_serialize">()));
    Ref text(doc ? call1(c, {"json", "dumps"}, doc.get()) : nullptr);
    Ref data(text ? utf8(text.get(), true) : nullptr);
    Ref packed(data ? call1(c, {"gzip", "compress"}, data.get()) : nullptr);
    Ref b64(packed ? call1(c, {"base64", "b64encode"}, packed.get()) : nullptr);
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
        PyObject* caught = PyErr_GetRaisedException();
        Ref internal = global(c, {"InternalError"});
        if (!internal) {
            PyObject* name_error = PyErr_GetRaisedException();
            PyException_SetContext(name_error, caught);
            PyErr_SetRaisedException(name_error);
            return nullptr;
        }
        if (!valid_except(internal.get())) {
            PyErr_SetString(PyExc_TypeError, "catching classes that do not inherit from BaseException is not allowed");
            PyObject* refused = PyErr_GetRaisedException();
            PyException_SetContext(refused, caught);
            PyErr_SetRaisedException(refused);
            return nullptr;
        }
        if (!PyErr_GivenExceptionMatches(caught, internal.get())) {
            PyErr_SetRaisedException(caught);
            return nullptr;
        }
        Ref failure(PyObject_CallOneArg(PyExc_Exception, Ref(PyUnicode_FromString(
            "Input file could not be generated, please check your model")).get()));
        if (!failure) {
            Py_DECREF(caught);
            return nullptr;
        }
        PyException_SetContext(failure.get(), Py_NewRef(caught));
        PyException_SetCause(failure.get(), caught);
        PyErr_SetRaisedException(failure.release());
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
            Ref member(PyObject_GetItem(result.get(), keys[i]));
            contents[i] = member ? Ref(unpacked(c, member.get())) : Ref();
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

void remember_json(PyObject* json) {
    if (genuine.module || !json || !PyModule_CheckExact(json)) return;
    Ref decoder(PyImport_ImportModule("json.decoder"));
    Ref d(decoder ? PyObject_GetAttrString(json, "dumps") : nullptr);
    Ref l(d ? PyObject_GetAttrString(json, "loads") : nullptr);
    Ref constants(l ? PyObject_GetAttrString(decoder.get(), "_CONSTANTS") : nullptr);
    PyObject* values[3] = {};
    int found = 0;
    if (constants && PyDict_Check(constants.get())) {
        const char* const tokens[3] = {"NaN", "Infinity", "-Infinity"};
        while (found < 3 && PyDict_GetItemStringRef(constants.get(), tokens[found], &values[found]) > 0 &&
               PyFloat_CheckExact(values[found]))
            ++found;
    }
    if (found < 3) {
        for (PyObject* v : values) Py_XDECREF(v);
        PyErr_Clear();  // no genuine json: every document takes the encoder's road
        return;
    }
    genuine = {Py_NewRef(json), d.release(), l.release(), values[0], values[1], values[2]};
}

Defs document_defs() {
    return {
        Def{"generate_xml_input", {{"as_file", "bool", boolean(false)}},
            "Union[Tuple[BytesIO, BytesIO], Tuple[File, File]]", doc({
                "Return the input XML of the struva model and the corresponding definition file.",
                "",
                ":param as_file: true to get File objects, false (the default) to get BytesIO streams",
                ":return: the input XML file and the corresponding definition file",
            }), Deco::None, generate_xml_input},
        Def{"_serialize", {}, "dict", nullptr, Deco::None, serialize},
    };
}

}  // namespace struva_model
