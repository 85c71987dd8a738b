// Recording helpers shared by the model-side interfaces.
#include "bodies.hpp"
#include "fast.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

Ref point_of(Call& c, PyObject* p) { return point_record(c, p); }

Ref add_function_of(PyObject* instructions) {
    if (Py_TYPE(instructions) == reinterpret_cast<PyTypeObject*>(fast::classes.InstructionList) &&
        fast::holds(fast::classes.InstructionList, false)) {
        // The attribute look-up finds the class's own add_function first (a plain
        // function), then looks at the list's own attributes, which may run code (a key
        // of the mapping compared): one set there is what it gives; otherwise the
        // function it found before, whatever that code changed since.
        Ref own(PyObject_GenericGetDict(instructions, nullptr));
        if (!own) return Ref();
        PyObject* found = nullptr;
        if (PyDict_GetItemRef(own.get(), id<"add_function">(), &found) < 0) return Ref();
        if (found) return Ref(found);
        return Ref::borrow(in_place());
    }
    return Ref(PyObject_GetAttr(instructions, id<"add_function">()));
}

PyObject* attributes_of(PyObject* o) {
    PyObject** slot = _PyObject_GetDictPtr(o);
    return slot ? *slot : nullptr;
}

namespace {

// Where an interface's instructions go, remembered while nothing it was read from
// changes. Nothing is held: each mapping is watched, so that any change to it, its
// release included, forgets the entry first; the objects it names are held by them.
struct Recorder {
    PyObject* self = nullptr;         // compared only
    PyObject* attr = nullptr;         // the interned name of the list attribute
    PyTypeObject* type = nullptr;     // compared only, with its version tag (never 0)
    PyObject* mro = nullptr;          // and its MRO (a failed `__bases__` assignment puts
                                      // the old one back under the same tag), compared only
    unsigned int tag = 0;
    PyObject* self_dict = nullptr;    // watched
    PyObject* list = nullptr;         // held by self_dict
    PyObject* list_dict = nullptr;    // watched
    PyObject* functions = nullptr;    // held by list_dict
};
constexpr size_t kRecorders = 32;  // a power of two
Recorder g_recorders[kRecorders];

Recorder& recorder_of(PyObject* self, PyObject* attr) {
    const uintptr_t h = (reinterpret_cast<uintptr_t>(self) >> 4) ^ (reinterpret_cast<uintptr_t>(attr) >> 3);
    return g_recorders[h & (kRecorders - 1)];
}

int on_recorder_dict(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
    for (Recorder& r : g_recorders)
        if (r.self && (r.self_dict == dict || r.list_dict == dict)) r = Recorder{};
    return 0;
}

// d[key] when `d` holds it (borrowed: `d` holds it); lookups of text keys only.
PyObject* own_item(PyObject* d, PyObject* key) {
    PyObject* v = nullptr;
    if (PyDict_GetItemRef(d, key, &v) <= 0) return PyErr_Clear(), nullptr;
    Py_DECREF(v);
    return v;
}

}  // namespace

PyObject* remembered_functions(PyObject* self, PyObject* attr, PyObject** list) {
    Recorder& r = recorder_of(self, attr);
    if (r.self != self || r.attr != attr) return nullptr;
    PyTypeObject* tp = Py_TYPE(self);
    if (tp != r.type || !r.tag || tp->tp_version_tag != r.tag || tp->tp_mro != r.mro ||
        attributes_of(self) != r.self_dict)
        return nullptr;
    auto list_type = reinterpret_cast<PyTypeObject*>(fast::classes.InstructionList);
    if (Py_TYPE(r.list) != list_type || !fast::holds(fast::classes.InstructionList, false) ||
        attributes_of(r.list) != r.list_dict)
        return nullptr;
    if (list) *list = r.list;
    return r.functions;
}

void remember_functions(PyObject* self, PyObject* attr) {
    Recorder& r = recorder_of(self, attr);
    r = Recorder{};
    // The class is held while it is looked in (a key of its mapping compared on the
    // way may give `self` another class) and while its tag is read at the end.
    Ref hold_type = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    PyTypeObject* tp = Py_TYPE(self);
    auto list_type = reinterpret_cast<PyTypeObject*>(fast::classes.InstructionList);
    if (tp->tp_getattro != PyObject_GenericGetAttr || !PyUnstable_Type_AssignVersionTag(tp)) return;
    // The tag the look-up is made under: a key of the class's mapping compared on the
    // way may change the class (its tag is then 0, or another), and the MRO it reads.
    const unsigned int tag = tp->tp_version_tag;
    PyObject* mro = tp->tp_mro;
    if (!tag || _PyType_Lookup(tp, attr) || Py_TYPE(self) != tp) return;
    // Each mapping is watched before it is read; what a change meanwhile would have
    // forgotten is checked once more at the end.
    PyObject* self_dict = attributes_of(self);
    if (!self_dict || !PyDict_CheckExact(self_dict) || rt::watch_dict(self_dict, on_recorder_dict) != 1 ||
        !text_keys_only(self_dict))
        return;
    // Held to the end: making the list's mapping below may run code that gives `self`
    // another mapping, and a new one made at the freed one's address would pass for it.
    Ref hold_self_dict = Ref::borrow(self_dict);
    PyObject* list = own_item(self_dict, attr);
    // Held from here: the class look-up and making the list's mapping may let go of it.
    Ref hold_list = Ref::borrow(list);
    if (!list || Py_TYPE(list) != list_type || !fast::holds(fast::classes.InstructionList, false) ||
        _PyType_Lookup(list_type, id<"_functions">()))
        return;
    PyObject* list_dict = attributes_of(list);
    if (!list_dict || !PyDict_CheckExact(list_dict) || rt::watch_dict(list_dict, on_recorder_dict) != 1 ||
        !text_keys_only(list_dict) || own_item(list_dict, id<"add_function">()))
        return;
    PyObject* functions = own_item(list_dict, id<"_functions">());
    if (!functions || !PyList_CheckExact(functions) || Py_TYPE(self) != tp || attributes_of(self) != self_dict ||
        own_item(self_dict, attr) != list || attributes_of(list) != list_dict)
        return;
    if (tp->tp_version_tag != tag || tp->tp_mro != mro) return;
    r = Recorder{self, attr, tp, mro, tag, self_dict, list, list_dict, functions};
}

PyObject* in_place() {
    static PyObject* marker = nullptr;  // kept for the process
    if (!marker) marker = PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&PyBaseObject_Type));
    return marker;
}

int call_add_function(PyObject* instructions, PyObject* found, PyObject* name, PyObject* parameters) {
    if (found != in_place()) {
        PyObject* a[] = {name, parameters};
        Ref r(PyObject_Vectorcall(found, a, 2, nullptr));
        return r ? 0 : -1;
    }
    // self._functions.append((name, parameters))
    Ref functions(read_attr(instructions, id<"_functions">()));
    return functions ? append_pair_to(functions.get(), name, parameters) : -1;
}

int append_pair_to(PyObject* list, PyObject* a, PyObject* b) {
    Ref hold = Ref::borrow(list);  // making the pair may run code that lets go of the list
    Ref pair(PyTuple_Pack(2, a, b));
    if (!pair) return -1;
    if (PyList_CheckExact(list)) return PyList_Append(list, pair.get());
    Ref r(PyObject_CallMethodOneArg(list, id<"append">(), pair.get()));
    return r ? 0 : -1;
}

Ref ids_of(PyObject* iterable) {
    Ref out(PyList_New(0));
    if (!out) return Ref();
    Ref it(PyObject_GetIter(iterable));
    if (!it) return Ref();
    while (PyObject* item = PyIter_Next(it.get())) {
        Ref hold(item);
        Ref v = id_of(item);
        if (!v || PyList_Append(out.get(), v.get()) < 0) return Ref();
    }
    if (PyErr_Occurred()) return Ref();
    return out;
}

Ref value_of(PyObject* o) {
    // `member.value`: read in place for the module's own enumerations while their
    // `value` is Enum's own (the runtime keeps that rule); looked up otherwise.
    return Ref(enum_value(o));
}

Ref unique_name(Call& c, PyObject* name, PyObject* new_id, const char* taken) {
    int t = truth(name);
    if (t < 0) return Ref();
    Ref chosen(t ? Ref::borrow(name) : str_of(c, new_id));
    if (!chosen) return Ref();
    // The names of the objects made so far, in creation order, then membership.
    Ref objects(read_attr(c.self(), id<"_objects">()));
    if (!objects) return Ref();
    Ref names(PyList_New(0));
    if (!names) return Ref();
    Ref it(PyObject_GetIter(objects.get()));
    if (!it) return Ref();
    while (PyObject* o = PyIter_Next(it.get())) {
        Ref hold(o);
        // A handle of the module as set up keeps its name in `_name`, which its `name` returns.
        Ref n(fast::reads_name(Py_TYPE(o)) ? PyObject_GenericGetAttr(o, id<"_name">()) : read_attr(o, id<"name">()));
        if (!n || PyList_Append(names.get(), n.get()) < 0) return Ref();
    }
    if (PyErr_Occurred()) return Ref();
    int in = PySequence_Contains(names.get(), chosen.get());
    if (in < 0) return Ref();
    if (in) return model_error_with(c, taken, chosen.get(), "' already exists"), Ref();
    return chosen;
}

PyObject* make_and_adopt(Call& c, const char* cls, std::initializer_list<PyObject*> args) {
    return adopt(c, make(c, cls, args));
}

PyObject* new_handle(Call& c, const char* cls, std::initializer_list<PyObject*> args) {
    // id_ = len(self._objects) + 1; handle = Cls(id_, ...); self._objects.append(handle):
    // the count first, then the class, the object list read again to append to.
    Ref new_id = next_id(c);
    if (!new_id) return nullptr;
    HandleClass type = class_for(c, cls);
    if (!type.type) return nullptr;
    PyObject* stack[8] = {new_id.get()};
    size_t n = 1;
    for (PyObject* a : args) {
        if (n == 8) return PyErr_SetString(PyExc_SystemError, "too many handle arguments"), nullptr;
        stack[n++] = a;
    }
    return adopt(c, construct_with(type, stack, n));
}

int unequal(PyObject* a, PyObject* b) {
    const auto plain = PyBaseObject_Type.tp_richcompare;
    if (Py_TYPE(a)->tp_richcompare == plain && Py_TYPE(b)->tp_richcompare == plain) return a != b;
    Ref r(PyObject_RichCompare(a, b, Py_NE));
    return r ? PyObject_IsTrue(r.get()) : -1;
}

}  // namespace pelvor
