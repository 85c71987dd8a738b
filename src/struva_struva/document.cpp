// The model document and the template request that turns it into the struva
// input XML and its definition file.
#include "creation.hpp"
#include "../runtime/lookup.hpp"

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

// The document as json.loads(json.dumps(doc, default=hook)) returns it, made
// without the text in between: the same plain values in the same order, with
// tuples as lists and every other object replaced by the plain form of its
// _serialize(). A mapping or list that nobody else holds (one just made by a
// _serialize(), whose only reference is ours or its container's) is turned
// plain in place; anything else that may be shared is copied. Whatever the
// encoder would treat in a way of its own (a subclass of a plain type, a key
// that is not text, a cycle, an error on the way) stops this road; the caller
// then takes the encoder's.
struct Plain {
    int depth = 0;

    static bool scalar(PyObject* v) {
        PyTypeObject* t = Py_TYPE(v);
        return v == Py_None || v == Py_True || v == Py_False || t == &PyUnicode_Type || t == &PyLong_Type ||
               t == &PyFloat_Type;
    }
    // A new reference to the plain form of `v`; `mine`: nobody else can reach `v`.
    PyObject* of(PyObject* v, bool mine) {
        if (scalar(v)) return Py_NewRef(v);
        if (++depth > 200) return nullptr;
        PyTypeObject* t = Py_TYPE(v);
        PyObject* r = t == &PyDict_Type   ? (mine ? dict_in_place(v) : dict_copy(v))
                      : t == &PyList_Type ? (mine ? list_in_place(v) : sequence_copy(v, false))
                      : t == &PyTuple_Type ? sequence_copy(v, mine)
                                           : object_form(v);
        --depth;
        return r;
    }
    PyObject* dict_in_place(PyObject* d) {
        Py_ssize_t pos = 0;
        PyObject *k, *v;
        while (PyDict_Next(d, &pos, &k, &v)) {
            if (!PyUnicode_CheckExact(k)) return nullptr;
            if (scalar(v)) continue;
            Ref w(of(v, Py_REFCNT(v) == 1));
            if (!w) return nullptr;
            if (w.get() != v && PyDict_SetItem(d, k, w.get()) < 0) return nullptr;
        }
        return Py_NewRef(d);
    }
    PyObject* dict_copy(PyObject* d) {
        Ref out(PyDict_New());
        if (!out) return nullptr;
        Py_ssize_t pos = 0, size = PyDict_GET_SIZE(d);
        PyObject *k, *v;
        while (PyDict_Next(d, &pos, &k, &v)) {
            if (!PyUnicode_CheckExact(k)) return nullptr;
            Ref hold_k = Ref::borrow(k), hold_v = Ref::borrow(v);
            Ref w(of(v, false));
            if (!w || PyDict_GET_SIZE(d) != size || PyDict_SetItem(out.get(), k, w.get()) < 0) return nullptr;
        }
        return out.release();
    }
    PyObject* list_in_place(PyObject* l) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(l); ++i) {
            PyObject* item = PyList_GET_ITEM(l, i);
            if (scalar(item)) continue;
            PyObject* w = of(item, Py_REFCNT(item) == 1);
            if (!w) return nullptr;
            if (w == item) Py_DECREF(w);
            else PyList_SetItem(l, i, w);
        }
        return Py_NewRef(l);
    }
    PyObject* sequence_copy(PyObject* seq, bool mine) {
        bool list = PyList_Check(seq);
        Py_ssize_t n = list ? PyList_GET_SIZE(seq) : PyTuple_GET_SIZE(seq);
        Ref out(PyList_New(n));
        if (!out) return nullptr;
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (list && PyList_GET_SIZE(seq) != n) return nullptr;
            PyObject* item = list ? PyList_GET_ITEM(seq, i) : PyTuple_GET_ITEM(seq, i);
            bool item_mine = mine && Py_REFCNT(item) == 1;
            Ref hold = Ref::borrow(item);
            PyObject* w = of(item, item_mine);
            if (!w) return nullptr;
            PyList_SET_ITEM(out.get(), i, w);
        }
        return out.release();
    }
    PyObject* object_form(PyObject* o) {
        Ref form(PyObject_CallMethodNoArgs(o, id<"_serialize">()));
        return form ? of(form.get(), Py_REFCNT(form.get()) == 1) : nullptr;
    }
};

// json.dumps and json.loads as the module found them at set-up.
bool genuine_json(PyObject* dumps, PyObject* loads) {
    static PyObject* real[2] = {};
    if (!real[0]) {
        Ref json(PyImport_ImportModule("json"));
        Ref d(json ? PyObject_GetAttrString(json.get(), "dumps") : nullptr);
        Ref l(d ? PyObject_GetAttrString(json.get(), "loads") : nullptr);
        if (!l) {
            PyErr_Clear();
            return false;
        }
        real[0] = d.release(), real[1] = l.release();
    }
    return dumps == real[0] && loads == real[1];
}

PyObject* serialize(Call& c) {
    PyObject* self = c.self();
    Ref doc(PyDict_New());
    if (!doc) return nullptr;
    // Concrete material updates, by Eurocode part.
    Ref concrete(read_attr(self, list_attr(ConcreteMaterials)));
    if (!concrete) return nullptr;
    for (auto [key, part] : {std::pair{"concrete_en1992_1_1", "GENERAL"}, std::pair{"concrete_en1992_2", "BRIDGES"}}) {
        Ref member = global(c, {"Concrete", "ECPart", part});
        if (!member) return nullptr;
        Ref l(picked(concrete.get(), [&](PyObject* m) {
            Ref ec(read_attr(m, id<"ec_part">()));
            return ec ? equals(ec.get(), member.get()) : -1;
        }));
        if (set(doc.get(), key, l.get()) < 0) return nullptr;
    }
    Ref layers(read_attr(self, id<"layers">()));
    if (set(doc.get(), "layers", layers.get()) < 0) return nullptr;
    for (const ListKey& k : head_keys)
        if (set_list(self, doc.get(), k) < 0) return nullptr;
    // Cross-sections: the numerical ones under a key of their own.
    Ref sections(read_attr(self, list_attr(CrossSections)));
    if (!sections) return nullptr;
    for (int numerical = 0; numerical < 2; ++numerical) {
        Ref cls = global(c, {"NumericalCrossSection"});
        if (!cls) return nullptr;
        Ref l(picked(sections.get(), [&](PyObject* s) {
            int is = PyObject_IsInstance(s, cls.get());
            return is < 0 ? -1 : is == numerical;
        }));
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
    Ref dumps = global(c, {"json", "dumps"});
    if (dumps) {
        Ref loads = global(c, {"json", "loads"});
        if (!loads) return nullptr;
        if (genuine_json(dumps.get(), loads.get())) {
            // The document holds no cycles; the collector is held back while it
            // is made, as its passes over a large model would cost more than
            // making it.
            int collecting = PyGC_Disable();
            PyObject* plain = Plain{}.of(doc.get(), false);
            if (collecting) PyGC_Enable();
            if (plain) return plain;
            PyErr_Clear();
        }
    }
    Ref hook(dumps ? PyCFunction_New(&object_form_def, nullptr) : nullptr);
    if (!hook) return nullptr;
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
        for (int i = 0; i < 2; ++i) {
            Ref member(PyObject_GetItem(result.get(), keys[i]));
            Ref content(member ? unpacked(c, member.get()) : nullptr);
            files[i] = content ? Ref(call1(c, {"BytesIO"}, content.get())) : Ref();
            if (!files[i]) return nullptr;
        }
    }
    return PyTuple_Pack(2, files[0].get(), files[1].get());
}

}  // namespace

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
