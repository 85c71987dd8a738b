// Remembered look-ups. A class look-up is kept under the class's version tag:
// the host gives a class a new tag whenever it or a class of its MRO changes
// (attributes, bases), and never hands out a tag twice, so a remembered result
// stays right, and the borrowed objects stay alive, while the tag matches.
#include "lookup.hpp"
#include <cstdint>
#include <unordered_set>

namespace rt {

namespace {

// A direct-mapped table: (version tag, key) -> value, as the host's own method cache.
struct Entry {
    unsigned int version;
    PyObject* key;
    PyObject* value;
};
constexpr size_t kEntries = 1024;
Entry g_lookups[kEntries];
Entry g_inits[kEntries];

inline size_t slot_of(unsigned int version, PyObject* key) {
    uintptr_t k = reinterpret_cast<uintptr_t>(key) >> 4;
    return (size_t(version) * 2654435761u ^ k) & (kEntries - 1);
}

// The class's version tag, assigning one when it has none; 0 when the host
// has none to give (nothing is then remembered).
inline unsigned int version_of(PyTypeObject* type) {
    unsigned int v = type->tp_version_tag;
    if (v == 0 && PyUnstable_Type_AssignVersionTag(type)) v = type->tp_version_tag;
    return v;
}

// Looks `name` up in the dicts of the MRO without raising: the keys are strings.
PyObject* walk(PyObject* mro, Py_ssize_t start, PyObject* name) {
    for (Py_ssize_t i = start; i < PyTuple_GET_SIZE(mro); ++i) {
        PyObject* dict = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i))->tp_dict;
        if (!dict) continue;
        PyObject* v = nullptr;
        if (PyDict_GetItemRef(dict, name, &v) < 0) { PyErr_Clear(); continue; }
        if (v) { Py_DECREF(v); return v; }  // still held by the dict
    }
    return nullptr;
}

// `find(mro)` for `type`, remembered in `table` under the type's version tag
// and `key`.
template <class Find>
inline PyObject* remembered(Entry* table, PyTypeObject* type, PyObject* key, Find find) {
    unsigned int v = version_of(type);
    if (v) {
        Entry& e = table[slot_of(v, key)];
        if (e.version == v && e.key == key) return e.value;
    }
    PyObject* mro = type->tp_mro;
    if (!mro) return nullptr;
    PyObject* found = find(mro);
    if (v && v == type->tp_version_tag) table[slot_of(v, key)] = {v, key, found};
    return found;
}

std::unordered_set<PyTypeObject*> g_own_enums;  // each held by a strong reference
PyObject* g_value_descriptor = nullptr;         // Enum's own `value`

uint64_t g_epoch = 1;

std::unordered_set<PyObject*> g_watched;

int on_globals_changed(PyDict_WatchEvent event, PyObject* dict, PyObject*, PyObject*) {
    if (event == PyDict_EVENT_DEALLOCATED) {
        if (g_watched.erase(dict)) ++g_epoch;
    } else if (g_watched.count(dict)) {
        ++g_epoch;
    }
    return 0;
}

// The one dict watcher that every module of this runtime shares (the host
// has only a few for all extensions): the first module to ask adds it, with
// a dispatcher of its own, and leaves the table of hooks in the interpreter's
// dict for the others. The table is never freed: the host may report the
// deallocation of a watched dict at any time, until the very end.
struct SharedWatcher {
    static constexpr int kHooks = 16;
    int id = -1;
    int n = 0;
    PyDict_WatchCallback hooks[kHooks] = {};
};
constexpr const char* kSharedWatcher = "kelmora.runtime.dict_watcher";
SharedWatcher* g_shared = nullptr;  // as found (or made) by this module

int dispatch(PyDict_WatchEvent event, PyObject* dict, PyObject* key, PyObject* value) {
    for (int i = 0; i < g_shared->n; ++i) g_shared->hooks[i](event, dict, key, value);
    return 0;
}

SharedWatcher* shared_watcher() {
    if (g_shared) return g_shared;
    PyObject* interp_dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!interp_dict) return nullptr;
    PyObject* held = nullptr;
    if (PyDict_GetItemStringRef(interp_dict, kSharedWatcher, &held) < 0) return nullptr;
    if (held) {
        Ref capsule(held);
        g_shared = static_cast<SharedWatcher*>(PyCapsule_GetPointer(capsule.get(), kSharedWatcher));
        return g_shared;
    }
    auto* shared = new SharedWatcher();
    g_shared = shared;  // the dispatcher of this module reads it
    shared->id = PyDict_AddWatcher(dispatch);
    Ref capsule(shared->id < 0 ? nullptr : PyCapsule_New(shared, kSharedWatcher, nullptr));
    if (!capsule || PyDict_SetItemString(interp_dict, kSharedWatcher, capsule.get()) < 0) {
        if (shared->id >= 0) PyDict_ClearWatcher(shared->id);
        g_shared = nullptr;
        delete shared;
        return nullptr;
    }
    return shared;
}

}  // namespace

PyObject* type_lookup(PyTypeObject* type, PyObject* name) {
    return remembered(g_lookups, type, name, [name](PyObject* mro) { return walk(mro, 0, name); });
}

PyObject* next_init(PyTypeObject* type, PyObject* after) {
    return remembered(g_inits, type, after, [after](PyObject* mro) -> PyObject* {
        Py_ssize_t i = 0, len = PyTuple_GET_SIZE(mro);
        while (i < len && PyTuple_GET_ITEM(mro, i) != after) ++i;
        return i < len ? walk(mro, i + 1, id<"__init__">()) : nullptr;
    });
}

PyObject* class_name_of(PyObject* obj) {
    static PyObject* class_descriptor = nullptr;
    static PyObject* name_descriptor = nullptr;
    if (!class_descriptor) {
        class_descriptor = type_lookup(&PyBaseObject_Type, id<"__class__">());
        name_descriptor = type_lookup(&PyType_Type, id<"__name__">());
    }
    PyTypeObject* type = Py_TYPE(obj);
    if (class_descriptor && name_descriptor && type->tp_getattro == PyObject_GenericGetAttr &&
        type_lookup(type, id<"__class__">()) == class_descriptor &&
        Py_TYPE(type)->tp_getattro == PyType_Type.tp_getattro &&
        type_lookup(Py_TYPE(type), id<"__name__">()) == name_descriptor)
        return PyType_GetName(type);
    Ref cls(PyObject_GetAttr(obj, id<"__class__">()));
    return cls ? PyObject_GetAttr(cls.get(), id<"__name__">()) : nullptr;
}

int note_own_enum(PyObject* cls) {
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls);
    if (!g_value_descriptor) {
        PyObject* d = type_lookup(type, id<"value">());
        if (!d) return 0;
        g_value_descriptor = Py_NewRef(d);
    }
    if (g_own_enums.insert(type).second) Py_INCREF(cls);
    return 0;
}

PyObject* enum_value(PyObject* member) {
    // Whether a class is one of ours with Enum's own `value`, remembered per class version.
    struct Known {
        unsigned int version;
        bool own;
    };
    static Known known[256];
    PyTypeObject* type = Py_TYPE(member);
    unsigned int v = type->tp_version_tag;
    bool own;
    if (v && known[v & 255].version == v) {
        own = known[v & 255].own;
    } else {
        own = g_value_descriptor && g_own_enums.count(type) && type_lookup(type, id<"value">()) == g_value_descriptor;
        v = type->tp_version_tag;  // assigned by the look-up when it had none
        if (v) known[v & 255] = {v, own};
    }
    return own ? read_attr(member, id<"_value_">()) : PyObject_GetAttr(member, id<"value">());
}

int watch_dict(PyObject* dict, PyDict_WatchCallback hook) {
    SharedWatcher* shared = shared_watcher();
    bool known = false;
    for (int i = 0; shared && i < shared->n; ++i) known |= shared->hooks[i] == hook;
    if (shared && !known && shared->n < SharedWatcher::kHooks) {
        shared->hooks[shared->n++] = hook;
        known = true;
    }
    if (!known || PyDict_Watch(shared->id, dict) < 0) {
        PyErr_Clear();
        return 0;
    }
    return 1;
}

int watch_globals(PyObject* dict) {
    // Without a watcher module globals are simply looked up at every call.
    if (!g_watched.count(dict) && watch_dict(dict, on_globals_changed)) {
        g_watched.insert(dict);
        ++g_epoch;
    }
    return 0;
}

bool is_watched(PyObject* dict) { return g_watched.count(dict) != 0; }

uint64_t globals_epoch() { return g_epoch; }

}  // namespace rt
