// The interface base, its container protocol, creation methods run from their
// tables, and the helpers that creation bodies share.
#include "classes.hpp"
#include "fast.hpp"
#include "../runtime/lookup.hpp"
#include <deque>
#include <vector>
#include <unordered_map>

namespace pelvor {

const char* keep(std::string text) {
    static std::deque<std::string> texts;
    return texts.emplace_back(std::move(text)).c_str();
}

const char* const handle_doc = "\n    Do not use this __init__ directly, but create the object from :class:`Model`\n    ";

const char* interface_doc(const char* attr) {
    return keep(std::string("\n    Do not use this __init__ directly, but use :attr:`Model.") + attr + "`\n    ");
}

const char* method_doc(const char* first, std::initializer_list<const char*> lines) {
    std::string s = std::string(" ") + first + "\n\n";
    for (const char* l : lines) s += std::string("        ") + l + "\n";
    return keep(s + "        ");
}

Def prop(const char* name, const char* returns, const char* attr, const char* doc) {
    Def d{name, {}, returns, doc, Deco::Property, get_attr};
    d.attr = attr;
    return d;
}

Def handle_init(std::vector<Param> params) {
    Def d{"__init__", std::move(params)};
    d.body = store_init;
    d.calls_super = true;
    d.super_args = {"id_"};
    return d;
}

// ----- helpers ----------------------------------------------------------------------

Ref next_id(Call& c) {
    return len_plus_one(c, [&] { return Ref(read_attr(c.self(), id<"_objects">())); });
}

namespace {

// The keys of a record of six or more, laid out once: a dict of them (in order, each
// with None), private to this module and never changed, whose copy has the table a
// dict display of those keys has (text keys only, room for all of them). A copy with
// the values put in place is the record; made key by key, a dict this large would
// either grow on the way or, presized, get a table for keys of any kind.
constexpr size_t kMaxShapeKeys = 24;
struct Shape {
    size_t n;
    PyObject* keys[kMaxShapeKeys];  // interned, as the bodies' keys are
    PyObject* dict;                 // held for the process
};

PyObject* shape_of(PyObject* const* keys, size_t n) {
    static auto* shapes = new std::vector<Shape>;
    for (const Shape& s : *shapes) {
        if (s.n != n || s.keys[0] != keys[0]) continue;
        bool same = true;
        for (size_t i = 1; i < n && same; ++i) same = s.keys[i] == keys[i];
        if (same) return s.dict;
    }
    Shape s{n, {}, nullptr};
    Ref dict(PyDict_New());
    if (!dict) return PyErr_Clear(), nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (!PyUnicode_CheckExact(keys[i]) || PyDict_SetItem(dict.get(), keys[i], Py_None) < 0)
            return PyErr_Clear(), nullptr;
    }
    if (PyDict_GET_SIZE(dict.get()) != Py_ssize_t(n)) return nullptr;  // a key twice: made key by key
    for (size_t i = 0; i < n; ++i) s.keys[i] = Py_NewRef(keys[i]);
    s.dict = dict.release();
    shapes->push_back(s);
    return s.dict;
}

}  // namespace

Ref mapping_of(PyObject* const* keys, PyObject* const* values, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!keys[i] || !values[i]) return Ref();
    PyObject* shape = n >= 6 && n <= kMaxShapeKeys ? shape_of(keys, n) : nullptr;
    Ref out(shape ? PyDict_Copy(shape) : PyDict_New());
    if (!out) return Ref();
    for (size_t i = 0; i < n; ++i)
        if (PyDict_SetItem(out.get(), keys[i], values[i]) < 0) return Ref();
    return out;
}

Ref mapping(std::initializer_list<std::pair<PyObject*, PyObject*>> items) {
    PyObject* keys[kMaxShapeKeys];
    PyObject* values[kMaxShapeKeys];
    size_t n = 0;
    for (auto [k, v] : items) {
        if (!k || !v) return Ref();
        if (n == kMaxShapeKeys) {
            PyErr_SetString(PyExc_SystemError, "too many keys for a record");
            return Ref();
        }
        keys[n] = k;
        values[n++] = v;
    }
    return mapping_of(keys, values, n);
}

Recording begin_record(Call& c, PyObject* attr) {
    if (!attr) attr = id<"_instructions">();
    PyObject* known = nullptr;
    if (remembered_functions(c.self(), attr, &known)) return {Ref::borrow(known), Ref::borrow(in_place())};
    Recording r{Ref(read_attr(c.self(), attr)), Ref()};
    if (r.list) r.found = add_function_of(r.list.get());
    if (!r.found) r.list = Ref();
    return r;
}

int finish_record(Call& c, Recording& r, PyObject* name, PyObject* parameters, PyObject* attr) {
    if (!attr) attr = id<"_instructions">();
    if (r.found.get() == in_place()) {
        // The class's own add_function reads self._functions now: as remembered while
        // the same list is remembered, else read.
        PyObject* now = nullptr;
        PyObject* functions = remembered_functions(c.self(), attr, &now);
        if (functions && now == r.list.get()) return append_pair_to(functions, name, parameters);
    }
    if (call_add_function(r.list.get(), r.found.get(), name, parameters) < 0) return -1;
    if (r.found.get() == in_place()) remember_functions(c.self(), attr);
    return 0;
}

int record(Call& c, PyObject* name, PyObject* parameters) {
    Recording r = begin_record(c);
    return r.list ? finish_record(c, r, name, parameters) : -1;
}

Ref make(Call& c, const char* cls, std::initializer_list<PyObject*> args) {
    PyObject* stack[8];
    size_t n = 0;
    for (PyObject* a : args) {
        if (!a || n == 8) return Ref();
        stack[n++] = a;
    }
    HandleClass type = class_for(c, cls);
    return type.type ? construct_with(type, stack, n) : Ref();
}

HandleClass class_for(Call& c, const char* cls) {
    if (PyObject* known = fast::handle_class(cls)) return {Ref::borrow(known), true};
    return {global(c, {cls}), false};
}

Ref construct_with(const HandleClass& cls, PyObject* const* args, size_t n) {
    // Made in place without its constructor, whose `super()` is a name read.
    if (cls.kept && fast::holds(cls.type.get(), true) && builtins_plain())
        return fast::construct(cls.type.get(), args, n);
    return Ref(PyObject_Vectorcall(cls.type.get(), args, n, nullptr));
}

PyObject* adopt(Call& c, Ref handle) {
    if (!handle) return nullptr;
    Ref objects(read_attr(c.self(), id<"_objects">()));
    if (!objects) return nullptr;
    int rc = PyList_CheckExact(objects.get()) ? PyList_Append(objects.get(), handle.get()) : [&] {
        Ref r(PyObject_CallMethodOneArg(objects.get(), id<"append">(), handle.get()));
        return r ? 0 : -1;
    }();
    return rc < 0 ? nullptr : handle.release();
}

PyObject* float_zero() {
    static PyObject* zero = nullptr;
    if (!zero) zero = PyFloat_FromDouble(0.0);
    return zero;
}

namespace {

// {"x": zero, "y": zero, "z": zero} for the float or the integer zero: copied from a
// record made once, private to this module and never changed, which gives the same
// dict as making it key by key, in a single step.
Ref zero_xyz(bool floats) {
    static PyObject* made[2] = {nullptr, nullptr};  // kept for the process
    PyObject*& record = made[floats ? 1 : 0];
    if (!record) {
        Ref int_zero(floats ? nullptr : PyLong_FromLong(0));
        PyObject* z = floats ? float_zero() : int_zero.get();
        if (!z) return Ref();
        Ref fresh = mapping({{id<"x">(), z}, {id<"y">(), z}, {id<"z">(), z}});
        if (!fresh) return Ref();
        record = fresh.release();
    }
    return Ref(PyDict_Copy(record));
}

}  // namespace

Ref float_point() { return zero_xyz(true); }
Ref int_zero_point() { return zero_xyz(false); }

Ref id_of(PyObject* obj) {
    if (fast::reads_id(Py_TYPE(obj))) return Ref(PyObject_GenericGetAttr(obj, id<"_id">()));
    return Ref(read_attr(obj, id<"id">()));
}

int model_error(Call& c, PyObject* text) {
    if (!text) return -1;
    Ref cls = global(c, {"ModelError"});
    if (!cls) return -1;
    Ref exc(PyObject_CallOneArg(cls.get(), text));
    return exc ? raise_value(exc.get()) : -1;
}

int model_error(Call& c, const char* text) {
    Ref t(PyUnicode_FromString(text));
    return t ? model_error(c, t.get()) : -1;
}

int model_error_with(Call& c, const char* head, PyObject* value, const char* tail, PyObject* attr) {
    Ref cls = global(c, {"ModelError"});
    if (!cls) return -1;
    Ref shown = attr ? Ref(read_attr(value, attr)) : Ref::borrow(value);
    Ref text(shown ? format_with(head, shown.get(), tail) : nullptr);
    Ref exc(text ? PyObject_CallOneArg(cls.get(), text.get()) : nullptr);
    return exc ? raise_value(exc.get()) : -1;
}

Ref point_record(Call& c, PyObject* p) {
    if (fast::holds(fast::classes.Point3D, true)) return point_from_tuple(c, p);
    Ref cls = global(c, {"_Point3D"});
    if (!cls) return Ref();
    PyObject* a[] = {cls.get(), p};
    Ref point(PyObject_VectorcallMethod(id<"from_tuple">(), a, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!point) return Ref();
    PyObject* s = point.get();
    return Ref(PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

Ref zero_point_record(Call& c, bool floats) {
    if (fast::holds(fast::classes.Point3D, true)) return zero_xyz(floats);
    Ref int_zero(floats ? nullptr : PyLong_FromLong(0));
    PyObject* zero = floats ? float_zero() : int_zero.get();
    if (!zero) return Ref();
    Ref cls = global(c, {"_Point3D"});
    if (!cls) return Ref();
    PyObject* a[] = {zero, zero, zero};
    Ref point(PyObject_Vectorcall(cls.get(), a, 3, nullptr));
    if (!point) return Ref();
    PyObject* s = point.get();
    return Ref(PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

static Ref read_path(PyObject* holder, PyObject* attr, PyObject* attr2) {
    Ref p(read_attr(holder, attr));
    return p && attr2 ? Ref(read_attr(p.get(), attr2)) : std::move(p);
}

Ref point_record_of_attr(Call& c, PyObject* holder, PyObject* attr, PyObject* attr2) {
    if (fast::holds(fast::classes.Point3D, true)) {
        Ref p = read_path(holder, attr, attr2);
        return p ? point_from_tuple(c, p.get()) : Ref();
    }
    Ref cls = global(c, {"_Point3D"});
    if (!cls) return Ref();
    Ref from_tuple(PyObject_GetAttr(cls.get(), id<"from_tuple">()));
    if (!from_tuple) return Ref();
    Ref p = read_path(holder, attr, attr2);
    Ref point(p ? PyObject_CallOneArg(from_tuple.get(), p.get()) : nullptr);
    if (!point) return Ref();
    PyObject* s = point.get();
    return Ref(PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

Ref point_record_or(Call& c, PyObject* p, PyObject* zero) {
    if (fast::holds(fast::classes.Point3D, true)) {
        int t = PyObject_IsTrue(p);
        if (t < 0) return Ref();
        // The zero tuple's items are floats: what the class as set up makes of them.
        if (!t && fast::holds(fast::classes.Point3D, true)) return float_point();
        return point_from_tuple(c, t ? p : zero);
    }
    Ref cls = global(c, {"_Point3D"});
    if (!cls) return Ref();
    Ref from_tuple(PyObject_GetAttr(cls.get(), id<"from_tuple">()));
    if (!from_tuple) return Ref();
    int t = PyObject_IsTrue(p);
    if (t < 0) return Ref();
    Ref point(PyObject_CallOneArg(from_tuple.get(), t ? p : zero));
    if (!point) return Ref();
    PyObject* s = point.get();
    return Ref(PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

Ref point_from_tuple(Call& c, PyObject* p) {
    // `_Point3D.from_tuple` as set up: it reads the three items, then makes the point.
    Ref i0(PyLong_FromLong(0)), i1(PyLong_FromLong(1)), i2(PyLong_FromLong(2));
    if (!i0 || !i1 || !i2) return Ref();
    Ref x(PyObject_GetItem(p, i0.get()));
    if (!x) return Ref();
    Ref y(PyObject_GetItem(p, i1.get()));
    if (!y) return Ref();
    Ref z(PyObject_GetItem(p, i2.get()));
    if (!z) return Ref();
    if (fast::holds(fast::classes.Point3D, true)) return mapping({{id<"x">(), x.get()}, {id<"y">(), y.get()}, {id<"z">(), z.get()}});
    // The reads changed the module: from_tuple goes on as written, with the class it
    // was called on (or, once that was let go at the interpreter's end, the one bound now).
    Ref cls = fast::released ? global(c, {"_Point3D"}) : Ref::borrow(fast::classes.Point3D);
    if (!cls) return Ref();
    PyObject* a[] = {x.get(), y.get(), z.get()};
    Ref point(PyObject_Vectorcall(cls.get(), a, 3, nullptr));
    if (!point) return Ref();
    PyObject* s = point.get();
    return Ref(PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// ----- creation methods from their tables ---------------------------------------------

namespace {

PyObject* intern_keys(const Creation& C) {
    if (C.keys) return C.keys;
    // Collected first, the tuple made whole.
    std::vector<Ref> names;
    names.emplace_back(intern(C.instruction));
    for (const Field& f : C.fields) names.emplace_back(intern(f.key));
    for (const Ref& n : names)
        if (!n) return nullptr;
    Ref t(PyTuple_New(Py_ssize_t(names.size())));
    if (!t) return nullptr;
    for (size_t i = 0; i < names.size(); ++i) PyTuple_SET_ITEM(t.get(), Py_ssize_t(i), Py_NewRef(names[i].get()));
    C.keys = t.release();
    return C.keys;
}

// The name rule: `name` when true, else the decimal text of the id; refused
// when a created object already has it.
Ref unique_name(Call& c, const Creation& C, PyObject* new_id) {
    PyObject* given = c.arg<"name">();
    if (!given) return Ref();
    int t = PyObject_IsTrue(given);
    if (t < 0) return Ref();
    Ref name(t ? Ref::borrow(given) : str_of(c, new_id));
    if (!name) return Ref();
    Ref objects(read_attr(c.self(), id<"_objects">()));
    if (!objects) return Ref();
    Ref names(PyList_New(0));
    Ref it(names ? PyObject_GetIter(objects.get()) : nullptr);
    if (!it) return Ref();
    while (PyObject* o = PyIter_Next(it.get())) {
        Ref hold(o);
        Ref n(fast::reads_name(Py_TYPE(o)) ? PyObject_GenericGetAttr(o, id<"_name">())
                                                            : read_attr(o, id<"name">()));
        if (!n || PyList_Append(names.get(), n.get()) < 0) return Ref();
    }
    if (PyErr_Occurred()) return Ref();
    int taken = PySequence_Contains(names.get(), name.get());
    if (taken < 0) return Ref();
    if (taken) return model_error_with(c, C.naming, name.get(), "' already exists"), Ref();
    return name;
}

// Position of a parameter in the bound arguments; -1 when there is none.
Py_ssize_t position(Call& c, const char* name) {
    if (!name) return -1;
    Ref n(intern(name));
    if (!n) return -2;
    Py_ssize_t total = c.f->argcount + c.f->kwonlycount;
    for (Py_ssize_t i = 0; i < total; ++i)
        if (PyTuple_GET_ITEM(c.f->varnames, i) == n.get()) return i;
    PyErr_Format(PyExc_SystemError, "%U() has no parameter %s", c.f->qualname, name);
    return -2;
}

constexpr Py_ssize_t kTheName = -3;  // the handle argument "name": the name rule's name

// The argument positions a creation reads: two per field, then one per handle argument.
// Laid out once for the first function that runs the creation and kept unchanged (a
// body reading them runs code that may call the creation again); another function
// gets its own layout in `local` for the call.
const Py_ssize_t* positions(const std::vector<Py_ssize_t>& at) {
    static const Py_ssize_t none = -1;  // a creation that reads no argument
    return at.empty() ? &none : at.data();
}

const Py_ssize_t* lay_out(Call& c, const Creation& C, std::vector<Py_ssize_t>& local) {
    if (C.laid_out_for == c.f) return positions(C.at);
    std::vector<Py_ssize_t> at;
    for (const Field& f : C.fields) {
        for (const char* p : {f.from, f.alt}) {
            Py_ssize_t i = position(c, p);
            if (i == -2) return nullptr;
            at.push_back(i);
        }
    }
    for (const char* a : C.args) {
        Py_ssize_t i = std::string_view(a) == "name" ? kTheName : position(c, a);
        if (i == -2) return nullptr;
        at.push_back(i);
    }
    if (C.laid_out_for) {
        local = std::move(at);
        return positions(local);
    }
    C.at = std::move(at);
    C.laid_out_for = c.f;
    return positions(C.at);
}

Ref field_value(Call& c, const Field& f, PyObject* from, PyObject* alt, PyObject* name) {
    switch (f.src) {
        case Arg: return Ref::borrow(from);
        case ArgId: return id_of(from);
        case ArgValue: return Ref(enum_value(from));
        case ArgOr: return Ref::borrow(from != Py_None ? from : alt);
        case ArgIfTrue: {
            int t = PyObject_IsTrue(from);
            if (t < 0) return Ref();
            return t ? Ref::borrow(from) : Ref(PyUnicode_FromStringAndSize("", 0));
        }
        case TheName: return Ref::borrow(name);
        case Int0: return Ref(PyLong_FromLong(0));
        case Float0: return Ref::borrow(float_zero());
        case Empty: return Ref(PyUnicode_FromStringAndSize("", 0));
    }
    return Ref();
}

}  // namespace

PyObject* run_creation(Call& c, const Creation& C) {
    PyObject* keys = intern_keys(C);
    std::vector<Py_ssize_t> local;
    const Py_ssize_t* at = keys ? lay_out(c, C, local) : nullptr;
    if (!at) return nullptr;
    // A named creation takes its id first, for the name rule; the others
    // record first and count the object list afterwards.
    Ref new_id;
    Ref name;
    if (C.naming) {
        new_id = next_id(c);
        if (!new_id) return nullptr;
        name = unique_name(c, C, new_id.get());
        if (!name) return nullptr;
    }
    if (C.check && C.check(c) < 0) return nullptr;
    // self._instructions.add_function(<name>, {<fields>}): the method read before the fields.
    Recording r = begin_record(c);
    if (!r.list) return nullptr;
    Ref params(PyDict_New());
    if (!params) return nullptr;
    for (size_t i = 0; i < C.fields.size(); ++i) {
        const Field& f = C.fields[i];
        if (f.src == TheName && !name) {
            name = Ref::borrow(c.arg<"name">());
            if (!name) return nullptr;
        }
        PyObject* from = at[2 * i] >= 0 ? c.a[at[2 * i]] : nullptr;
        PyObject* alt = at[2 * i + 1] >= 0 ? c.a[at[2 * i + 1]] : nullptr;
        Ref v = field_value(c, f, from, alt, name.get());
        if (!v || PyDict_SetItem(params.get(), PyTuple_GET_ITEM(keys, Py_ssize_t(i) + 1), v.get()) < 0)
            return nullptr;
    }
    if (finish_record(c, r, PyTuple_GET_ITEM(keys, 0), params.get()) < 0) return nullptr;
    if (!C.handle) Py_RETURN_NONE;
    // id_ = len(self._objects) + 1 (unless the name rule took it); Cls(id_, ...): the count,
    // then the class.
    if (!new_id && !(new_id = next_id(c))) return nullptr;
    HandleClass cls = class_for(c, C.handle);
    if (!cls.type) return nullptr;
    PyObject* stack[8] = {new_id.get()};
    size_t n = 1;
    const Py_ssize_t* arg_at = at + 2 * C.fields.size();
    for (size_t k = 0; k < C.args.size() && n < 8; ++k) {
        PyObject* v = arg_at[k] != kTheName ? c.a[arg_at[k]] : name ? name.get() : c.arg<"name">();
        if (!v) return nullptr;
        stack[n++] = v;
    }
    return adopt(c, construct_with(cls, stack, n));
}

// ----- the interface base and its container protocol ------------------------------------

namespace {

PyObject* interface_init(Call& c) {
    Ref list = make(c, "_InstructionList", {});
    if (!list || store_attr(c.self(), id<"_instructions">(), list.get()) < 0) return nullptr;
    Ref objects(PyList_New(0));
    if (!objects || store_attr(c.self(), id<"_objects">(), objects.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* interface_serialize(Call& c) {
    Ref list(read_attr(c.self(), id<"_instructions">()));
    if (!list) return nullptr;
    PyObject* s = list.get();
    return PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

// Each reads self._objects at call time and calls the list method of the same name.
PyObject* call_objects(Call& c, PyObject* method, PyObject* arg) {
    Ref objects(read_attr(c.self(), id<"_objects">()));
    if (!objects) return nullptr;
    PyObject* a[] = {objects.get(), arg};
    return PyObject_VectorcallMethod(method, a, (arg ? 2 : 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

PyObject* objects_contains(Call& c) {
    Ref objects(read_attr(c.self(), id<"_objects">()));
    if (!objects) return nullptr;
    if (!PyList_CheckExact(objects.get())) return call_objects(c, id<"__contains__">(), c.a[1]);
    int r = PySequence_Contains(objects.get(), c.a[1]);
    return r < 0 ? nullptr : PyBool_FromLong(r);
}

PyObject* objects_getitem(Call& c) {
    Ref objects(read_attr(c.self(), id<"_objects">()));
    if (!objects) return nullptr;
    if (!PyList_CheckExact(objects.get())) return call_objects(c, id<"__getitem__">(), c.a[1]);
    return PyObject_GetItem(objects.get(), c.a[1]);
}

PyObject* objects_iter(Call& c) {
    Ref objects(read_attr(c.self(), id<"_objects">()));
    if (!objects) return nullptr;
    if (!PyList_CheckExact(objects.get())) return call_objects(c, id<"__iter__">(), nullptr);
    return PyObject_GetIter(objects.get());
}

PyObject* objects_len(Call& c) {
    Ref objects(read_attr(c.self(), id<"_objects">()));
    if (!objects) return nullptr;
    if (!PyList_CheckExact(objects.get())) return call_objects(c, id<"__len__">(), nullptr);
    return PyLong_FromSsize_t(PyList_GET_SIZE(objects.get()));
}

std::vector<Member> container_defs(const char* getitem_returns, const char* iter_returns, BodyFn contains,
                                   BodyFn getitem, BodyFn iter, BodyFn len, Deco deco) {
    return {
        Def{"__contains__", {{"o", "object"}}, "bool", nullptr, deco, contains},
        Def{"__getitem__", {{"i", "int"}}, getitem_returns, nullptr, deco, getitem},
        Def{"__iter__", {}, iter_returns, nullptr, deco, iter},
        Def{"__len__", {}, "int", nullptr, deco, len},
    };
}

std::vector<Member> interface_members() {
    std::vector<Member> m{Def{"__init__", {}, "None", nullptr, Deco::None, interface_init}};
    for (Member& d : container_defs(nullptr, nullptr, not_implemented, not_implemented, not_implemented,
                                    not_implemented, Deco::Abstract))
        m.push_back(std::move(d));
    m.push_back(Def{"_serialize", {}, "dict", nullptr, Deco::None, interface_serialize});
    return m;
}

const ClassDecl Interface{"_Interface", "ABC", nullptr, interface_members(), {"_instructions", "_objects"}};

}  // namespace

std::vector<Member> with_container(const char* item, std::vector<Member> rest) {
    std::vector<Member> m = container_defs(item, keep(std::string("Iterator[") + item + "]"), objects_contains,
                                           objects_getitem, objects_iter, objects_len, Deco::None);
    for (Member& r : rest) m.push_back(std::move(r));
    return m;
}

const Group interface_base_classes{&Interface};

}  // namespace pelvor
