// The root of the model objects and the basic objects: layers, materials,
// non-linear functions, subsoils, orthotropy and selections.
#include "classes.hpp"
#include "../runtime/lookup.hpp"

namespace struva {

namespace {

// The object form: {class name: {"object_id", "name", then the class keys}}.
PyObject* serialize_frame(Call& c) {
    // Builds {class name: inner dict}, where the inner dict starts with "object_id" and "name" and
    // then gains the keys of `_serialize_properties`. Any failed lookup returns nullptr at once.
    // When the class's own table writer applies, it writes straight into the inner dict and no
    // interim dict is made; otherwise the method's result is merged in.
    PyObject* self = c.self();
    Ref cls_name(class_name_of(self));
    if (!cls_name) return nullptr;
    Ref oid(read_attr(self, id<"_object_id">()));
    if (!oid) return nullptr;
    Ref nm(read_attr(self, id<"_name">()));
    if (!nm) return nullptr;
    // Our own table writer, reached as the host reaches it (the object's own
    // attributes first), writes straight into the frame.
    Ref hold_writer = Py_TYPE(self)->tp_getattro == PyObject_GenericGetAttr
                          ? type_lookup(Py_TYPE(self), id<"_serialize_properties">())
                          : Ref();
    PyObject* writer = hold_writer.get();
    // A direct writer is used only when the type attribute is one of this runtime's Function
    // objects whose def body has an into form. Otherwise `into` stays null and the general method
    // call below is used.
    IntoFn into = writer && is_function(writer) ? into_for(reinterpret_cast<Function*>(writer)->def->body) : nullptr;
    // The function must be completed before its keys can be counted or written; a failure here
    // ends the call.
    if (into && complete_function(reinterpret_cast<Function*>(writer)) < 0) return nullptr;
    // Sizing hint for the inner dict: 2 for object_id and name, plus the writer's key count, plus
    // 4 spare unless the into form is write_keys_to. For example, a key_count of 3 with
    // write_keys_to gives 5.
    Py_ssize_t expected = 2;
    if (into) {
        Call call{reinterpret_cast<Function*>(writer), &self};
        expected += key_count(call) + (into == write_keys_to ? 0 : 4);
    }
    // object_id and name go in first, so they lead the insertion order; merged properties with the
    // same keys would overwrite them.
    Ref inner(new_dict(expected));
    if (!inner || PyDict_SetItem(inner.get(), id<"object_id">(), oid.get()) < 0 ||
        PyDict_SetItem(inner.get(), id<"name">(), nm.get()) < 0)
        return nullptr;
    Ref props;
    if (into) {
        // self._serialize_properties() as the call site reads it: the method form,
        // the function found on the class (no bound method made) unless the
        // object's own attributes hold the name.
        PyObject* found = nullptr;
        // A nonzero result means `found` is the unbound function from the type and needs self
        // passed in. Zero means it is already a callable, such as an instance attribute. Either
        // way `found` is a new reference, now owned by `method`.
        const int unbound = _PyObject_GetMethod(self, id<"_serialize_properties">(), &found);
        Ref method(found);
        if (!method) return nullptr;
        // The direct write happens only if the lookup still lands on the same type function. An
        // instance attribute shadowing the name, or any other result, goes through an ordinary
        // call.
        if (unbound && found == writer) {
            // The writer runs as a call of its own would: one level deeper.
            Depth depth;
            // Entering fails when the depth below the caller's is exhausted; nothing has been
            // written yet at that point.
            if (!depth.enter_below(c.depth)) return nullptr;
            Call call{reinterpret_cast<Function*>(writer), &self, &depth};
            const int written = into(call, inner.get());
            // Left before `written` is checked, so the depth is restored on failure too.
            depth.leave();
            if (written < 0) return nullptr;
        } else {
            // An unbound function is called with self; a ready callable is called with no
            // arguments.
            props = Ref(unbound ? PyObject_CallOneArg(found, self) : PyObject_CallNoArgs(found));
            if (!props) return nullptr;
        }
    } else {
        // The general path when the type's lookup is not generic or no direct writer exists. The
        // offset flag lets the callee reuse the slot before `self`.
        props = Ref(PyObject_VectorcallMethod(id<"_serialize_properties">(), &self,
                                              1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        if (!props) return nullptr;
    }
    // `props` stays empty after a direct write, which has already filled `inner`.
    if (props) {
        if (props.get() == Py_None) {
            PyErr_SetString(PyExc_TypeError, "argument after ** must be a mapping, not NoneType");
            return nullptr;
        }
        // A non-dict without keys() makes the update raise AttributeError. That error becomes the
        // TypeError that ** unpacking would give; other errors pass through unchanged.
        if (PyDict_Update(inner.get(), props.get()) < 0) {
            if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
                PyErr_Format(PyExc_TypeError, "'%.200s' object is not a mapping", Py_TYPE(props.get())->tp_name);
            }
            return nullptr;
        }
    }
    // The outer dict has one key, the class name, e.g. {"Layer": {...}}.
    Ref out(PyDict_New());
    if (!out || PyDict_SetItem(out.get(), cls_name.get(), inner.get()) < 0) return nullptr;
    return out.release();
}

// The before-check of Subsoil's constructor, so it runs before anything is stored. It looks up
// Subsoil.C1z.NONLINEAR_FUNCTION from the module globals and refuses c1z equal to it when
// nonlinear_function is None. A failed lookup or comparison returns -1.
int subsoil_check(Call& c) {
    Ref member = global(c, {"Subsoil", "C1z", "NONLINEAR_FUNCTION"});
    if (!member) return -1;
    int eq = equals(c.arg<"c1z">(), member.get());
    if (eq < 0) return -1;
    if (eq && c.arg<"nonlinear_function">() == Py_None)
        return value_error("nonlinear_function must be set with c1z = NONLINEAR_FUNCTION");
    return 0;
}

// The after-check of Orthotropy's constructor: it sets self._type to Orthotropy._Type.STANDARD. It
// returns -1 if the lookup or the set fails.
int orthotropy_type(Call& c) {
    Ref standard = global(c, {"Orthotropy", "_Type", "STANDARD"});
    return standard ? set_attr(c, id<"_type">(), standard.get()) : -1;
}

int selection_check(Call& c) {
    // if len(objects) == 0: raise ...
    int empty;
    // With plain builtins the size is read directly. Otherwise len(objects) comes from len_of and
    // is compared with a new 0 through equals, as `len(objects) == 0` would be.
    if (builtins_plain()) {
        Py_ssize_t n = PyObject_Size(c.arg<"objects">());
        empty = n < 0 ? -1 : n == 0;
    } else {
        Ref n = len_of(c, [&] { return Ref::borrow(c.arg<"objects">()); });
        Ref zero(n ? PyLong_FromLong(0) : nullptr);
        empty = zero ? equals(n.get(), zero.get()) : -1;
    }
    // `empty` is -1 on error, 1 for zero objects (e.g. objects = [] raises the ValueError) and 0
    // otherwise.
    if (empty < 0) return -1;
    return empty ? value_error("Selection must have at least 1 object") : 0;
}

// An init whose constructor never calls the base constructor. It is used for StruvaObject and for
// Material, which has no base.
Def plain_init(const char* doc, std::vector<Param> params) {
    Def d = init(doc, std::move(params));
    d.calls_super = false;
    return d;
}


}  // namespace

// The root class: the storing init keeps object_id and name under _object_id and _name.
// `_serialize_properties` is abstract, and `_serialize` wraps whatever a subclass's writer gives.
const ClassDecl StruvaObject{"StruvaObject", "ABC", nullptr, {
    plain_init(nullptr, {{"object_id", "int", required, Pos, "_object_id"}, {"name", "str", required, Pos, "_name"}}),
    prop("object_id", "int", "_object_id", " ID of the object in STRUVA. "),
    prop("name", "str", "_name", " Name of the object in STRUVA. "),
    Def{"_serialize_properties", {}, "dict", nullptr, Deco::Abstract, not_implemented},
    Def{"_serialize", {}, "dict", nullptr, Deco::None, serialize_frame},
}};

// Each optional key is written only when its attribute is not None.
const ClassDecl Layer{"Layer", "StruvaObject", nullptr, {
    init(notice("create_layer"), {
        object_id,
        name,
        opt("comment", "str", "_comment"),
        opt("structural_model_only", "bool", "_structural_model_only"),
        opt("current_used_activity", "bool", "_current_used_activity"),
    }),
    writer({
        {"comment", "_comment", IfNotNone},
        {"structural_model_only", "_structural_model_only", IfNotNone},
        {"current_used_activity", "_current_used_activity", IfNotNone},
    }),
}};

// Not derived from StruvaObject. Its writer is renamed `_serialize`, so it yields the flat {"id",
// "name"} dict with no class-name frame, read from the attributes object_id and name.
const ClassDecl Material{"Material", nullptr, nullptr, {
    plain_init(notice_text(" Reference to an existing material in the .esa template file in which the xml input file "
                           "will be loaded.\n\n"
                           "        :param object_id: ID of the existing material.\n"
                           "        :param name: name of the existing material.\n"
                           "        "),
               {{"object_id", "int", required, Pos, "object_id"}, {"name", "str", required, Pos, "name"}}),
    [] {
        Def d = writer({{"id", "object_id"}, {"name", "name"}});
        d.name = "_serialize";
        d.returns = "Dict[str, Any]";
        return d;
    }(),
}};

// The three enumeration arguments are written in their Value form. The impulse property returns a
// new list copy of _impulse.
const ClassDecl NonLinearFunction{"NonLinearFunction", "StruvaObject", nullptr, {
    EnumDecl{"Type", {{"TRANSLATION", 0}, {"ROTATION", 1}, {"NONLINEAR_SUBSOIL", 2}}},
    EnumDecl{"Support", {{"RIGID", 0}, {"FREE", 1}, {"FLEXIBLE", 2}}},
    init(notice("create_nonlinear_function"), {
        object_id,
        name,
        {"function_type", "Type", required, Pos, "function_type"},
        {"positive_end", "Support", required, Pos, "positive_end"},
        {"negative_end", "Support", required, Pos, "negative_end"},
        {"impulse", "List[Tuple[float, float]]", required, Pos, "_impulse"},
    }),
    list_prop("impulse", "List[Tuple[float, float]]", "_impulse"),
    writer({
        {"function_type", "function_type", Always, Value},
        {"positive_end", "positive_end", Always, Value},
        {"negative_end", "negative_end", Always, Value},
        {"impulse", "impulse"},
    }),
}};

// subsoil_check runs as the before-check, and the three c1 values are stored ahead of stiffness.
// c1z is written in its Value form and nonlinear_function in its Id form, each only when not None.
const ClassDecl Subsoil{"Subsoil", "StruvaObject", nullptr, {
    EnumDecl{"C1z", {{"FLEXIBLE", 0}, {"NONLINEAR_FUNCTION", 1}}},
    // The three c1 values are stored before the stiffness.
    stored_first({"c1x", "c1y", "c1z"}, init(notice("create_subsoil"), {
        object_id,
        name,
        {"stiffness", "float", required, Pos, "stiffness"},
        opt("c1x", "float", "c1x"),
        opt("c1y", "float", "c1y"),
        opt("c1z", "C1z", "c1z"),
        opt("nonlinear_function", "NonLinearFunction", "_nonlinear_function"),
        opt("c2x", "float", "c2x"),
        opt("c2y", "float", "c2y"),
        opt("is_drained", "bool", "is_drained"),
        opt("water_air_in_clay_subgrade", "bool", "water_air_in_clay_subgrade"),
        opt("specific_weight", "float", "specific_weight"),
        opt("fi", "float", "fi"),
        opt("sigma_oc", "float", "sigma_oc"),
        opt("c", "float", "c"),
        opt("cu", "float", "cu"),
    }, subsoil_check)),
    prop("nonlinear_function", "Optional[NonLinearFunction]", "_nonlinear_function"),
    writer({
        {"stiffness", "stiffness"},
        {"c1x", "c1x", IfNotNone},
        {"c1y", "c1y", IfNotNone},
        {"c1z", "c1z", IfNotNone, Value},
        {"nonlinear_function", "_nonlinear_function", IfNotNone, Id},
        {"c2x", "c2x", IfNotNone},
        {"c2y", "c2y", IfNotNone},
        {"is_drained", "is_drained", IfNotNone},
        {"water_air_in_clay_subgrade", "water_air_in_clay_subgrade", IfNotNone},
        {"specific_weight", "specific_weight", IfNotNone},
        {"fi", "fi", IfNotNone},
        {"sigma_oc", "sigma_oc", IfNotNone},
        {"c", "c", IfNotNone},
        {"cu", "cu", IfNotNone},
    }),
}};

// "_type" is listed as a static attribute because orthotropy_type sets it outside the store
// columns.
const ClassDecl Orthotropy{"Orthotropy", "StruvaObject", nullptr, {
    EnumDecl{"_Type", {{"STANDARD", 3}}},
    init(notice("create_orthotropy"), {
        object_id,
        name,
        {"material", "Material", required, Pos, "_material"},
        {"thickness", "float", required, Pos, "thickness"},
        opt("D11", "float", "D11"),
        opt("D22", "float", "D22"),
        opt("D12", "float", "D12"),
        opt("D33", "float", "D33"),
        opt("D44", "float", "D44"),
        opt("D55", "float", "D55"),
        opt("d11", "float", "d11"),
        opt("d22", "float", "d22"),
        opt("d12", "float", "d12"),
        opt("d33", "float", "d33"),
        opt("kxy", "float", "kxy"),
        opt("kyx", "float", "kyx"),
    }, nullptr, orthotropy_type),
    writer({
        {"type", "_type", Always, Value},
        {"material", "_material"},
        {"thickness", "thickness"},
        {"D11", "D11", IfNotNone, Plain, nullptr, true},
        {"D22", "D22", IfNotNone, Plain, nullptr, true},
        {"D12", "D12", IfNotNone, Plain, nullptr, true},
        {"D33", "D33", IfNotNone, Plain, nullptr, true},
        {"D44", "D44", IfNotNone, Plain, nullptr, true},
        {"D55", "D55", IfNotNone, Plain, nullptr, true},
        {"d11", "d11", IfNotNone, Plain, nullptr, true},
        {"d22", "d22", IfNotNone, Plain, nullptr, true},
        {"d12", "d12", IfNotNone, Plain, nullptr, true},
        {"d33", "d33", IfNotNone, Plain, nullptr, true},
        {"kxy", "kxy", IfNotNone, Plain, nullptr, true},
        {"kyx", "kyx", IfNotNone, Plain, nullptr, true},
    }),
}, {"_type"}};

// selection_check runs as the after-check.
const ClassDecl Selection{"Selection", "StruvaObject", nullptr, {
    init(notice("create_selection"), {
        object_id,
        name,
        {"objects", "List[dict]", required, Pos, "_objects"},
    }, nullptr, selection_check),
    writer({{"objects", "_objects"}}),
}};

}  // namespace struva

namespace struva {
// Listed in creation order, so StruvaObject precedes every class that names it as base.
const Group base_classes{&StruvaObject, &Layer, &Material, &NonLinearFunction, &Subsoil, &Orthotropy, &Selection};
}  // namespace struva
