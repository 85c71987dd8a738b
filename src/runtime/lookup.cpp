// Remembered look-ups. A class look-up is kept under the class's version tag
// and its MRO: the host gives a class a new tag whenever it or a registered
// base changes (attributes, bases), and never hands out a tag twice. While
// `__bases__` is assigned that falls short (see RememberedLookup): a value
// found is therefore proven alive by its owner's tag too, never by the asking
// class's tag alone.
#include "lookup.hpp"
#include "ptrmap.hpp"
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace rt {

bool dict_holds(PyObject* dict, PyObject* name, PyObject* expected) {
    PyObject* found = nullptr;
    const int rc = PyDict_GetItemRef(dict, name, &found);
    Py_XDECREF(found);  // only compared: `expected` is held by the caller
    if (rc < 0) PyErr_Clear();
    return rc > 0 && found == expected;
}

namespace detail {
uint64_t g_epoch = 1;
RememberedLookup g_lookups[kEntries];
RememberedLookup g_inits[kEntries];
}  // namespace detail

namespace {

using detail::kEntries;
using detail::slot_of;
using Entry = detail::RememberedLookup;
using detail::g_inits;
using detail::g_lookups;

// The class's version tag, assigning one when it has none; 0 when the host
// has none to give (nothing is then remembered).
inline unsigned int version_of(PyTypeObject* type) {
    unsigned int v = type->tp_version_tag;
    if (v == 0 && PyUnstable_Type_AssignVersionTag(type)) v = type->tp_version_tag;
    return v;
}

// Looks `name` up along `mro` (held by the caller: a key's __eq__ may give the
// class other bases) from `start` as the host's own look-up does, each class's
// dict the one the host reads, static built-in types included. Sets `at` to
// the place of the class whose dict held it. A look-up that raises ends the
// walk with nothing found and the error set. `text_keys`, when given, is
// cleared when a dict searched has a key that is not an exact str (comparing
// it may run code).
int walk(PyObject* mro, Py_ssize_t start, PyObject* name, Ref& found, Py_ssize_t& at, bool* text_keys = nullptr) {
    for (Py_ssize_t i = start; i < PyTuple_GET_SIZE(mro); ++i) {
        Ref dict(PyType_GetDict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i))));
        if (!dict) continue;
        if (text_keys && *text_keys) *text_keys = text_keys_only(dict.get());
        PyObject* v = nullptr;
        const int r = PyDict_GetItemRef(dict.get(), name, &v);
        if (r < 0) return -1;
        if (r) {
            found = Ref(v);
            at = i;
            return 1;
        }
    }
    return 0;
}

// Whether a class's entry `key` may be remembered: the host gives the class a
// new tag before it releases the old value of any other name of its dict, but
// sets these first and gives the new tag after (so their old value, freed on
// the way, could be read under the old tag).
bool tag_guards(PyObject* key) {
    return key != id<"__annotations__">() && key != id<"__annotate__">() && key != id<"__annotate_func__">() &&
           key != id<"__annotations_cache__">() && key != id<"__type_params__">();
}

// `find(mro, found, at, keep)` for `type` (-1: failed, an error set; else what
// it tells), remembered in `table` under the type's version tag and `key` (a
// text key only when it is an exact str the tag guards, compared only) unless
// `find` clears `keep`. A value found is borrowed by the entry: it is
// remembered only while the class whose dict held it (at `at` in the MRO
// walked) has a tag.
template <class Find>
inline int remembered(Entry* table, PyTypeObject* type, PyObject* key, bool text_key, Ref& found, Find find) {
    const unsigned int v = (!text_key || (PyUnicode_CheckExact(key) && tag_guards(key))) ? version_of(type) : 0;
    if (v) {
        const Entry* e = detail::remembered_entry(table, type, key);
        if (e) {
            found = Ref::borrow(e->value);
            return e->value || e->at >= 0 ? 1 : 0;
        }
    }
    if (!type->tp_mro) return 0;
    // A key's __eq__ may give the caller's object another class, releasing this
    // one, or give the class other bases, releasing the MRO walked.
    Ref hold = Ref::borrow(reinterpret_cast<PyObject*>(type));
    Ref mro = Ref::borrow(type->tp_mro);
    Py_ssize_t at = -1;
    bool keep = true;
    const int r = find(mro.get(), found, at, keep);
    if (r < 0 || !keep || !v || v != type->tp_version_tag || mro.get() != type->tp_mro) return r;
    // (No code has run since the value was found: it is in the owner's dict.)
    const unsigned int owner_version =
        found ? version_of(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro.get(), at))) : 0;
    if (found && !owner_version) return r;
    Entry& e = table[slot_of(v, key)];
    e = {v, owner_version, key, mro.get(), found.get(), at};
    return r;
}

// Each of our enumeration classes by address, with a weak reference to it (so that
// the table keeps no class alive, and a class made later at the address of a freed
// one is told apart) and the dict of the module it was made for (compared only),
// until that module's set-up fails.
struct OwnEnum {
    PyObject* ref;          // a weak reference without callback, held
    PyObject* module_dict;  // compared only
};
std::unordered_map<PyTypeObject*, OwnEnum> g_own_enums;

// Whether `type` (alive) is one of our enumeration classes.
bool own_enum(PyTypeObject* type) {
    auto found = g_own_enums.find(type);
    return found != g_own_enums.end() && weakly_refers(found->second.ref, reinterpret_cast<PyObject*>(type));
}

// The dicts snapshots may read (each watched); consulted for every event the shared
// watcher reports. Never destroyed: the host may report a deallocation until the very end.
PtrMap<char>& g_watched = *new PtrMap<char>;

int on_globals_changed(PyDict_WatchEvent event, PyObject* dict, PyObject*, PyObject*) {
    if (event == PyDict_EVENT_DEALLOCATED) {
        if (g_watched.erase(dict)) ++detail::g_epoch;
    } else if (g_watched.contains(dict)) {
        ++detail::g_epoch;
    }
    return 0;
}

// The one dict watcher, and the one type watcher, that every module of this
// runtime shares (the host has only a few of each for all extensions): the
// first module to ask adds it, with a dispatcher of its own, and leaves the
// table of hooks in the interpreter's dict for the others. A table grows as
// hooks are added: it has room for any number. The tables are never freed
// (nor a table outgrown: a dispatch under way may still walk it): the host
// may report the deallocation of a watched dict at any time, until the very end.
template <class Hook>
struct SharedHooks {
    int id = -1;
    int n = 0;
    int room = 0;
    Hook* hooks = nullptr;  // `room` of them, the first `n` used
};
using SharedWatcher = SharedHooks<PyDict_WatchCallback>;
using SharedTypeWatcher = SharedHooks<PyType_WatchCallback>;
constexpr const char* kSharedWatcher = "kelmora.runtime.dict_watcher.2";
constexpr const char* kSharedTypeWatcher = "kelmora.runtime.type_watcher.2";
SharedWatcher* g_shared = nullptr;              // as found (or made) by this module
SharedTypeWatcher* g_shared_types = nullptr;  // likewise

// (The table is read again at each step: a hook may add another.)
int dispatch(PyDict_WatchEvent event, PyObject* dict, PyObject* key, PyObject* value) {
    for (int i = 0; i < g_shared->n; ++i) g_shared->hooks[i](event, dict, key, value);
    return 0;
}

int dispatch_type(PyTypeObject* type) {
    for (int i = 0; i < g_shared_types->n; ++i) g_shared_types->hooks[i](type);
    return 0;
}

template <class Hook>
SharedHooks<Hook>* find_shared(SharedHooks<Hook>*& mine, const char* key, int (*add)(Hook), int (*clear)(int),
                               Hook dispatcher) {
    if (mine) return mine;
    PyObject* interp_dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!interp_dict) return nullptr;
    PyObject* held = nullptr;
    if (PyDict_GetItemStringRef(interp_dict, key, &held) < 0) return nullptr;
    if (held) {
        Ref capsule(held);
        mine = static_cast<SharedHooks<Hook>*>(PyCapsule_GetPointer(capsule.get(), key));
        return mine;
    }
    auto* shared = new SharedHooks<Hook>();
    mine = shared;  // the dispatcher of this module reads it
    shared->id = add(dispatcher);
    Ref capsule(shared->id < 0 ? nullptr : PyCapsule_New(shared, key, nullptr));
    if (!capsule || PyDict_SetItemString(interp_dict, key, capsule.get()) < 0) {
        if (shared->id >= 0) clear(shared->id);
        mine = nullptr;
        delete shared;
        return nullptr;
    }
    return shared;
}

SharedWatcher* shared_watcher() {
    return find_shared(g_shared, kSharedWatcher, PyDict_AddWatcher, PyDict_ClearWatcher, dispatch);
}

SharedTypeWatcher* shared_type_watcher() {
    return find_shared(g_shared_types, kSharedTypeWatcher, PyType_AddWatcher, PyType_ClearWatcher, dispatch_type);
}

// Whether `hook` is in the table, added when it is not (false only when no
// memory is left for it).
template <class Hook>
bool has_hook(SharedHooks<Hook>* shared, Hook hook) {
    if (!shared) return false;
    for (int i = 0; i < shared->n; ++i)
        if (shared->hooks[i] == hook) return true;
    if (shared->n == shared->room) {
        // A larger table, published whole before it is used; the old one stays.
        const int room = shared->room ? 2 * shared->room : 4;
        auto* hooks = new (std::nothrow) Hook[room]();
        if (!hooks) return false;
        for (int i = 0; i < shared->n; ++i) hooks[i] = shared->hooks[i];
        shared->hooks = hooks;
        shared->room = room;
    }
    shared->hooks[shared->n] = hook;
    ++shared->n;
    return true;
}

}  // namespace

// Whether every key of `d` is an exact str: looking a text up in it then
// compares nothing that runs code.
bool text_keys_only(PyObject* d) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(d, &pos, &key, &value))
        if (!PyUnicode_CheckExact(key)) return false;
    return true;
}

namespace detail {

Ref type_lookup_missed(PyTypeObject* type, PyObject* name) {
    Ref found;
    // As the host's own look-up: an error raised on the way is cleared, and nothing is found.
    // Remembered as the host's own cache remembers it, whatever the keys compared.
    if (remembered(g_lookups, type, name, true, found, [name](PyObject* mro, Ref& out, Py_ssize_t& at, bool&) {
            return walk(mro, 0, name, out, at);
        }) < 0)
        PyErr_Clear();
    return found;
}

int next_init_missed(PyTypeObject* type, PyObject* after, Ref& out) {
    // super() searches the dicts at every call: an answer that compared a key
    // which may run code (and answer otherwise next time) is not remembered.
    return remembered(g_inits, type, after, false, out, [after](PyObject* mro, Ref& found, Py_ssize_t& at, bool& keep) {
        Py_ssize_t i = 0, len = PyTuple_GET_SIZE(mro);
        while (i < len && PyTuple_GET_ITEM(mro, i) != after) ++i;
        if (i == len) return 0;
        at = i;  // where `after` stands, when nothing follows it
        return walk(mro, i + 1, id<"__init__">(), found, at, &keep) < 0 ? -1 : 1;
    });
}

}  // namespace detail

bool weakly_refers(PyObject* ref, PyObject* obj) {
    PyObject* alive = nullptr;
    if (!ref || PyWeakref_GetRef(ref, &alive) < 0) return PyErr_Clear(), false;
    Py_XDECREF(alive);  // only compared: the caller holds `obj`
    return alive == obj;
}

bool is_c_function(PyObject* f, const char* module, const char* name) {
    if (!PyCFunction_CheckExact(f)) return false;
    auto* fn = reinterpret_cast<PyCFunctionObject*>(f);
    PyObject* owner = PyCFunction_GET_SELF(f);
    if (!fn->m_ml || !fn->m_ml->ml_name || std::strcmp(fn->m_ml->ml_name, name) != 0 || !owner ||
        !PyModule_Check(owner))
        return false;
    // (A module made without a definition has none; no error is set for it.)
    PyModuleDef* def = PyModule_GetDef(owner);
    if (!def) return false;
    return def->m_name && std::strcmp(def->m_name, module) == 0;
}

PyObject* class_name_of(PyObject* obj) {
    // object's __class__ and type's __name__, as first found (held).
    static PyObject* class_descriptor = type_lookup(&PyBaseObject_Type, id<"__class__">()).release();
    static PyObject* name_descriptor = type_lookup(&PyType_Type, id<"__name__">()).release();
    PyTypeObject* type = Py_TYPE(obj);
    PyTypeObject* meta = Py_TYPE(type);
    if (class_descriptor && name_descriptor && type->tp_getattro == PyObject_GenericGetAttr &&
        meta->tp_getattro == PyType_Type.tp_getattro) {
        // Both answers remembered: read without running any code.
        PyObject *cls_found, *name_found;
        if (detail::remembered_borrowed(detail::g_lookups, type, id<"__class__">(), cls_found) &&
            detail::remembered_borrowed(detail::g_lookups, meta, id<"__name__">(), name_found)) {
            if (cls_found == class_descriptor && name_found == name_descriptor) return PyType_GetName(type);
        } else {
            // The class and its metaclass are held: a class-dict key's __eq__, run by
            // a look-up, may give either another class and release the old one.
            Ref hold_type = Ref::borrow(reinterpret_cast<PyObject*>(type));
            Ref hold_meta = Ref::borrow(reinterpret_cast<PyObject*>(meta));
            if (type_lookup(type, id<"__class__">()).get() == class_descriptor &&
                type_lookup(meta, id<"__name__">()).get() == name_descriptor && Py_TYPE(obj) == type &&
                Py_TYPE(type) == meta)
                return PyType_GetName(type);
        }
    }
    Ref cls(PyObject_GetAttr(obj, id<"__class__">()));
    return cls ? PyObject_GetAttr(cls.get(), id<"__name__">()) : nullptr;
}

namespace {

// Enum's own `value`: a descriptor whose `__get__` (its class's) calls its
// `fget` (an attribute of its own), a def that returns `self._value_`. Read in
// place while the descriptor's class, what that class gives for `__get__`,
// `__set__` and `fget`, the descriptor's attributes and the two defs' code are
// as they were when first read.
struct ValueRoad {
    PyObject* descriptor = nullptr;  // each held
    PyObject* attrs = nullptr;
    PyObject* fget = nullptr;
    PyObject* code = nullptr;
    PyObject* get = nullptr;
    PyObject* get_code = nullptr;
    PyObject* set = nullptr;
    Snapshot snap;
};
ValueRoad g_value;

// What the descriptor's class gives for `__get__`, `__set__` and `fget`: the
// first two must stay the ones first found (a def and any object), the last absent.
bool descriptor_class_as_first(PyTypeObject* cls) {
    const ValueRoad& r = g_value;
    Ref get = type_lookup(cls, id<"__get__">());
    Ref set = type_lookup(cls, id<"__set__">());
    Ref fget = type_lookup(cls, id<"fget">());
    return get.get() == r.get && set.get() == r.set && !fget && cls->tp_descr_get && cls->tp_descr_set;
}

// Whether reading `value` through the descriptor still does what the enum
// module's defs do; decided again after any change to what it was read from.
bool value_road_intact() {
    ValueRoad& r = g_value;
    if (!r.fget) return false;
    if (r.snap.valid())
        return PyFunction_GET_CODE(r.fget) == r.code && PyFunction_GET_CODE(r.get) == r.get_code;
    Snapshot fresh;
    fresh.begin();
    PyTypeObject* cls = Py_TYPE(r.descriptor);
    if (!fresh.add_value(r.descriptor) || !fresh.add_dict(r.attrs)) return false;
    if (!descriptor_class_as_first(cls)) return false;
    PyObject* fget = nullptr;
    if (PyDict_GetItemRef(r.attrs, id<"fget">(), &fget) < 0) {
        PyErr_Clear();
        return false;
    }
    Ref hold(fget);
    if (fget != r.fget || PyFunction_GET_CODE(r.fget) != r.code || PyFunction_GET_CODE(r.get) != r.get_code ||
        !fresh.valid())
        return false;
    r.snap = fresh;
    return true;
}

// Notes Enum's own `value` descriptor, as the first of our enumerations finds it.
void note_value_road(PyTypeObject* type) {
    Ref descriptor = type_lookup(type, id<"value">());
    if (!descriptor) return;
    PyTypeObject* cls = Py_TYPE(descriptor.get());
    Ref get = type_lookup(cls, id<"__get__">());
    Ref set = type_lookup(cls, id<"__set__">());
    if (!get || !PyFunction_Check(get.get()) || !set || type_lookup(cls, id<"fget">())) return;
    Ref attrs(PyObject_GenericGetDict(descriptor.get(), nullptr));
    if (!attrs) return PyErr_Clear();
    PyObject* fget = nullptr;
    if (!PyDict_CheckExact(attrs.get()) || PyDict_GetItemRef(attrs.get(), id<"fget">(), &fget) < 0)
        return PyErr_Clear();
    Ref hold(fget);
    if (!fget || !PyFunction_Check(fget)) return;
    watch_globals(attrs.get());
    ValueRoad& r = g_value;
    r.descriptor = descriptor.release();
    r.attrs = attrs.release();
    r.code = Py_NewRef(PyFunction_GET_CODE(fget));
    r.fget = hold.release();
    r.get_code = Py_NewRef(PyFunction_GET_CODE(get.get()));
    r.get = get.release();
    r.set = set.release();
}

}  // namespace

int note_own_enum(PyObject* cls, PyObject* module_dict) {
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(cls);
    if (!g_value.descriptor) note_value_road(type);
    PyObject* ref = PyWeakref_NewRef(cls, nullptr);
    if (!ref) return PyErr_Clear(), 0;  // not known as ours: read as any enumeration is
    OwnEnum& e = g_own_enums[type];
    PyObject* old = e.ref;  // a class freed before: its dead reference
    e = {ref, module_dict};
    Py_XDECREF(old);
    return 0;
}

void forget_own_enums(PyObject* module_dict) {
    for (auto it = g_own_enums.begin(); it != g_own_enums.end();) {
        if (it->second.module_dict == module_dict) {
            Py_DECREF(it->second.ref);  // a weak reference without callback: no code runs
            it = g_own_enums.erase(it);
        } else {
            ++it;
        }
    }
}

PyObject* enum_value(PyObject* member) {
    // Whether a class is one of ours, read through with the generic look-up,
    // that finds Enum's own `value`: remembered per class version.
    // (The tag and the MRO, by identity, as the look-ups' own entries: a class
    // whose `__bases__` assignment failed has its old MRO back under the same tag.)
    struct Known {
        unsigned int version;
        bool own;
        PyObject* mro;  // compared only
    };
    static Known known[256];
    PyTypeObject* type = Py_TYPE(member);
    unsigned int v = type->tp_version_tag;
    bool own;
    Ref hold;
    if (v && known[v & 255].version == v && known[v & 255].mro == type->tp_mro) {
        own = known[v & 255].own;
    } else {
        hold = Ref::borrow(reinterpret_cast<PyObject*>(type));  // a key's __eq__ may re-class the member
        v = version_of(type);
        PyObject* mro = type->tp_mro;
        own = g_value.descriptor && own_enum(type) && type->tp_getattro == PyObject_GenericGetAttr &&
              type_lookup(type, id<"value">()).get() == g_value.descriptor;
        // Remembered only when the look-up left the class as it found it.
        if (v && v == type->tp_version_tag && mro == type->tp_mro) known[v & 255] = {v, own, mro};
    }
    // (A class given its own __getattribute__ has another tag: `own` is found again.)
    return own && Py_TYPE(member) == type && value_road_intact() ? read_attr(member, id<"_value_">()) : PyObject_GetAttr(member, id<"value">());
}

// ----- snapshots -------------------------------------------------------------

void Snapshot::begin() {
    clear();
    epoch_ = detail::g_epoch;
}

bool Snapshot::add_class(PyTypeObject* cls) {
    if (!epoch_ || nclasses_ == kClasses) return false;
    PyTypeObject* meta = Py_TYPE(cls);
    unsigned int v = version_of(cls), mv = version_of(meta);
    if (!v || !mv) return false;  // the host can no longer tell its changes
    classes_[nclasses_++] = {cls, meta, nullptr, cls->tp_mro, meta->tp_mro, v, mv, 0, 0};
    return true;
}

bool Snapshot::add_found(PyTypeObject* cls, PyObject* name, PyObject* value) {
    if (!nclasses_ || classes_[nclasses_ - 1].cls != cls) return false;
    // Where the host's look-up found it, as the look-up table remembered it
    // (nothing remembered: nothing proven).
    const detail::RememberedLookup* e = detail::remembered_entry(detail::g_lookups, cls, name);
    if (!e || e->value != value) return false;
    Class& c = classes_[nclasses_ - 1];
    c.owner_at = e->at;
    c.owner_version = e->owner_version;
    return add_value(value);
}

bool Snapshot::add_value(PyObject* value) {
    if (!add_class(Py_TYPE(value))) return false;
    classes_[nclasses_ - 1].instance = value;
    return true;
}

bool Snapshot::add_dict(PyObject* dict) {
    if (!epoch_ || !PyDict_Check(dict)) return false;
    const uint64_t before = detail::g_epoch;
    watch_globals(dict);
    // A key of another kind may answer a search otherwise from one read to the next
    // with no event (its __eq__ runs at each): nothing read from such a dict is
    // remembered. (Adding one later is an event.)
    if (!g_watched.contains(dict) || !text_keys_only(dict)) return false;
    if (epoch_ == before) epoch_ = detail::g_epoch;  // watching it now changed nothing read
    return true;
}

bool Snapshot::classes_valid() const {
    // In the order read: each object is touched only once what holds it is proven unchanged.
    for (int i = 0; i < nclasses_; ++i) {
        const Class& c = classes_[i];
        if (c.instance && Py_TYPE(c.instance) != c.cls) return false;
        if (c.cls->tp_version_tag != c.version || c.cls->tp_mro != c.mro || Py_TYPE(c.cls) != c.meta ||
            c.meta->tp_version_tag != c.meta_version || c.meta->tp_mro != c.meta_mro)
            return false;
        if (c.owner_at && (c.owner_at >= PyTuple_GET_SIZE(c.mro) ||
                           reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(c.mro, c.owner_at))->tp_version_tag !=
                               c.owner_version))
            return false;
    }
    return true;
}

int watch_dict(PyObject* dict, PyDict_WatchCallback hook) {
    SharedWatcher* shared = shared_watcher();
    if (!has_hook(shared, hook) || PyDict_Watch(shared->id, dict) < 0) {
        PyErr_Clear();
        return 0;
    }
    return 1;
}

int watch_type(PyTypeObject* type, PyType_WatchCallback hook) {
    SharedTypeWatcher* shared = shared_type_watcher();
    if (!has_hook(shared, hook) || PyType_Watch(shared->id, reinterpret_cast<PyObject*>(type)) < 0) {
        PyErr_Clear();
        return 0;
    }
    return 1;
}

bool type_watched(PyTypeObject* type) {
    return g_shared_types && g_shared_types->id >= 0 && ((type->tp_watched >> g_shared_types->id) & 1);
}

int watch_globals(PyObject* dict) {
    // Without a watcher module globals are simply looked up at every call.
    if (!g_watched.contains(dict) && watch_dict(dict, on_globals_changed)) {
        g_watched.get(dict);  // added
        ++detail::g_epoch;
    }
    return 0;
}

// ----- the built-ins the bodies call -------------------------------------------

namespace {

// The built-ins the bodies call through the C API, each with what the host
// gives for it: a class, or a function of the builtins module.
struct KnownBuiltin {
    const char* name;
    PyTypeObject* type;  // nullptr: a function of the builtins module of that name
};
const KnownBuiltin kCalled[] = {
    {"len", nullptr},        {"any", nullptr},       {"getattr", nullptr},   {"iter", nullptr},
    {"next", nullptr},       {"str", &PyUnicode_Type}, {"list", &PyList_Type}, {"tuple", &PyTuple_Type},
    {"dict", &PyDict_Type},  {"set", &PySet_Type},   {"int", &PyLong_Type},  {"range", &PyRange_Type},
    {"super", &PySuper_Type},
};
constexpr size_t kNCalled = sizeof(kCalled) / sizeof(kCalled[0]);

struct BuiltinsGuard {
    PyObject* globals = nullptr;   // the module dict and its built-ins, compared only:
    PyObject* builtins = nullptr;  // each forgotten when it goes
    PyObject* names[kNCalled] = {};  // interned, held for the process
};
BuiltinsGuard g_guard;

int on_builtins_changed(PyDict_WatchEvent event, PyObject* dict, PyObject*, PyObject*) {
    if (!dict || (dict != g_guard.globals && dict != g_guard.builtins)) return 0;
    if (event == PyDict_EVENT_DEALLOCATED) {
        detail::g_builtins_state = detail::kBuiltinsUnwatched;
        if (dict == g_guard.globals) g_guard.globals = nullptr;
        if (dict == g_guard.builtins) g_guard.builtins = nullptr;
        return 0;
    }
    if (detail::g_builtins_state != detail::kBuiltinsUnwatched) detail::g_builtins_state = detail::kBuiltinsStale;
    return 0;
}

}  // namespace

namespace detail {

int g_builtins_state = kBuiltinsUnwatched;

bool builtins_recheck() {
    if (g_builtins_state != kBuiltinsStale) return false;
    PyObject* globals = g_guard.globals;
    PyObject* builtins = g_guard.builtins;
    // Text keys alone: looking the names up below compares nothing that runs code.
    bool plain = globals && builtins && PyDict_CheckExact(globals) && PyDict_CheckExact(builtins) &&
                 text_keys_only(globals) && text_keys_only(builtins);
    // (Interned names in dicts of text keys: these look-ups neither fail nor
    // touch an exception the caller may be handling.)
    for (size_t i = 0; plain && i < kNCalled; ++i) {
        PyObject* name = g_guard.names[i];
        const KnownBuiltin& k = kCalled[i];
        PyObject* v = PyDict_GetItem(builtins, name);
        plain = v && !PyDict_GetItem(globals, name) &&
                (k.type ? v == reinterpret_cast<PyObject*>(k.type) : is_c_function(v, "builtins", k.name));
    }
    g_builtins_state = plain ? kBuiltinsHold : kBuiltinsShadowed;
    return plain;
}

}  // namespace detail

int watch_builtins(PyObject* globals, PyObject* builtins) {
    detail::g_builtins_state = detail::kBuiltinsUnwatched;
    for (size_t i = 0; i < kNCalled; ++i)
        if (!g_guard.names[i] && !(g_guard.names[i] = PyUnicode_InternFromString(kCalled[i].name))) return -1;
    g_guard.globals = globals;
    g_guard.builtins = builtins;
    if (globals && builtins && PyDict_CheckExact(globals) && PyDict_CheckExact(builtins) &&
        watch_dict(globals, on_builtins_changed) && watch_dict(builtins, on_builtins_changed))
        detail::g_builtins_state = detail::kBuiltinsStale;  // checked when first asked
    return 0;
}

}  // namespace rt
