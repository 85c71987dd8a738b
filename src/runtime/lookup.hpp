// Look-ups the bodies repeat on every call, resolved once and kept while the
// host says they still hold: class look-ups by the classes' version tags,
// module globals by a watcher on the module dict.
#pragma once
#include "ref.hpp"
#include <cstdint>

// The host's method-form attribute read, what `obj.name(...)` does at a call
// site: 1 with the function the class holds, unbound, when it is a method
// descriptor that the object's own attributes do not hide; 0 with the
// attribute as read otherwise (null with the error set). Exported by the host.
extern "C" int _PyObject_GetMethod(PyObject* obj, PyObject* name, PyObject** method);

namespace rt {

namespace detail {
// A direct-mapped table: (version tag, key) -> value, as the host's own method
// cache, and borrowing as it does: the value stays in the dict it was found in.
// The asking class's tag alone does not prove that dict unchanged: while
// `__bases__` is assigned, the class has its new MRO before it is a registered
// subclass of its new bases (a change to one of them gives it no new tag), and
// a failed assignment puts the old MRO back without a new tag. So an entry also
// keeps the MRO it was found in (compared by identity: the class holds it) and
// where in it the owner stands, the class whose dict held the value, with the
// owner's own tag. On a hit the class at that place of the class's current MRO
// (held by it, so alive) must still carry that tag: a tag is never handed out
// twice, and the host gives a class a new one before anything in its own dict
// is released. (The owner is not kept by address: the MRO compared may be
// another tuple in the same memory, when a failed assignment's MRO was freed and
// the next assignment's took its place, and code runs before that one gives the
// class a new tag; the owner may be gone by then.) A tag of 0 is never saved. Keys are compared only: a text
// key is one of the runtime's interned names, kept for the process (see
// type_lookup); a class key (the class an `__init__` follows) is in the MRO.
// Replacing an entry therefore runs no code.
struct RememberedLookup {
    unsigned int version;        // the asking class's tag (never 0 in a used entry)
    unsigned int owner_version;  // the owner's tag (never 0) when a value was found
    PyObject* key;
    PyObject* mro;               // the asking class's MRO then, compared only
    PyObject* value;             // borrowed from the owner's dict; nullptr: nothing found
    Py_ssize_t at;               // the owner's place in `mro`; for next_init without
                                 // a value, where the key stands (-1: not in it)
};
constexpr size_t kEntries = 1024;
extern RememberedLookup g_lookups[kEntries];
extern RememberedLookup g_inits[kEntries];

inline size_t slot_of(unsigned int version, PyObject* key) {
    uintptr_t k = reinterpret_cast<uintptr_t>(key) >> 4;
    return (size_t(version) * 2654435761u ^ k) & (kEntries - 1);
}

// The remembered entry for (type, key) while it still holds, else nullptr. Its
// value is borrowed (valid while no code runs).
inline const RememberedLookup* remembered_entry(const RememberedLookup* table, PyTypeObject* type, PyObject* key) {
    const unsigned int v = type->tp_version_tag;
    if (!v) return nullptr;
    const RememberedLookup& e = table[slot_of(v, key)];
    PyObject* mro = type->tp_mro;
    if (e.version != v || e.key != key || e.mro != mro) return nullptr;
    if (e.value && (e.at >= PyTuple_GET_SIZE(mro) ||
                    reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, e.at))->tp_version_tag != e.owner_version))
        return nullptr;
    return &e;
}

// The remembered answer for (type, key), borrowed (valid while no code runs);
// false when there is none.
inline bool remembered_borrowed(const RememberedLookup* table, PyTypeObject* type, PyObject* key, PyObject*& out) {
    const RememberedLookup* e = remembered_entry(table, type, key);
    if (!e) return false;
    out = e->value;
    return true;
}

Ref type_lookup_missed(PyTypeObject* type, PyObject* name);
int next_init_missed(PyTypeObject* type, PyObject* after, Ref& out);
}  // namespace detail

// What `type` finds for `name` (an interned name of the runtime's, kept for the
// process: id<>() or a text of static storage) along its MRO, as the host's own attribute
// look-up finds it; empty when no class of the MRO holds it or a look-up
// raised (no exception is left set, as the host's look-up leaves none).
// Remembered per class version. Runs no code of its own: only a class-dict
// key's __eq__ can run, as in the host's own look-up.
inline Ref type_lookup(PyTypeObject* type, PyObject* name) {
    PyObject* found;
    return detail::remembered_borrowed(detail::g_lookups, type, name, found) ? Ref::borrow(found)
                                                                             : detail::type_lookup_missed(type, name);
}

// The `__init__` that follows `after` in the MRO of `type`, as super() finds
// it: 1 with `out` set to it (empty when none follows), 0 when `after` is not
// in that MRO, -1 when a class-dict key's __eq__ raised (the error is left
// set, as super() lets it out). Remembered per class version.
inline int next_init(PyTypeObject* type, PyObject* after, Ref& out) {
    if (const detail::RememberedLookup* e = detail::remembered_entry(detail::g_inits, type, after)) {
        out = Ref::borrow(e->value);
        return e->value || e->at >= 0 ? 1 : 0;
    }
    return detail::next_init_missed(type, after, out);
}

// obj.<name> as the host reads it, with the generic look-up called directly
// when the object's class keeps the generic one.
inline PyObject* read_attr(PyObject* obj, PyObject* name) {
    getattrofunc f = Py_TYPE(obj)->tp_getattro;
    return f == PyObject_GenericGetAttr ? PyObject_GenericGetAttr(obj, name) : PyObject_GetAttr(obj, name);
}

// obj.<name> = value as the host stores it; a class with its own __setattr__
// is honoured, the others are stored through the generic setter directly.
inline int store_attr(PyObject* obj, PyObject* name, PyObject* value) {
    setattrofunc f = Py_TYPE(obj)->tp_setattro;
    return f == PyObject_GenericSetAttr ? PyObject_GenericSetAttr(obj, name, value)
                                        : PyObject_SetAttr(obj, name, value);
}

// Whether every key of `d` is an exact str: looking a text up in it then
// compares nothing that runs code.
bool text_keys_only(PyObject* d);

// Whether `dict[name]` is `expected` (compared only; no exception left set). The
// look-up compares keys by equality and may run code.
bool dict_holds(PyObject* dict, PyObject* name, PyObject* expected);

// Whether the weak reference `ref` (or nullptr) refers to `obj` (alive: the
// caller holds it). No exception is left set.
bool weakly_refers(PyObject* ref, PyObject* obj);

// Whether `f` is the C function `name` of the extension module `module` (of
// that module's own definition: no Python code can make one).
bool is_c_function(PyObject* f, const char* module, const char* name);

// obj.__class__.__name__, read directly while neither is redefined.
PyObject* class_name_of(PyObject* obj);

// Records an enumeration class made from declarations for the module whose
// dict is `module_dict`, whose members' values are read without the
// Python-level getter.
int note_own_enum(PyObject* cls, PyObject* module_dict);
// Forgets (and releases) the enumerations recorded for the module whose dict
// is `module_dict`: its set-up failed.
void forget_own_enums(PyObject* module_dict);
// member.value: the stored value of a member of our own enumerations,
// otherwise the host's attribute read.
PyObject* enum_value(PyObject* member);

namespace detail {
extern uint64_t g_epoch;
}

// What a remembered answer was read from, and the proof that it is unchanged,
// checked the way the host lets it be checked, as the host's own caches keep
// theirs. It holds nothing: each thing it names is alive because what was read
// before it holds it, and valid() checks them in the order they were read, each
// only once what holds it is proven unchanged:
//  - each dict read is watched, not held: an event of any kind, for any key, on
//    any watched dict (its deallocation too) makes every snapshot taken before it
//    stale, so while none came, what the dict held then it holds still;
//  - each class read through is checked for its version tag (the host gives a
//    class a new tag whenever it or a class of its MRO changes, and a tag of 0
//    when it no longer can: then nothing is remembered), its MRO, compared by
//    identity (a failed `__bases__` assignment puts the old one back without a
//    new tag), and its metaclass, compared by identity (assigning `__class__` on
//    a class sends no event), with that metaclass's own tag and MRO;
//  - a value found along a class's MRO is proven still there by the tag of the
//    class whose dict held it, at its place in the current MRO (while `__bases__`
//    is assigned the asking class's tag alone does not prove that dict unchanged:
//    see RememberedLookup); a tag is never handed out twice, and the host gives a
//    class a new one before anything in its dict is released;
//  - each value found whose class decides the answer is checked to still have
//    that class (assigning `__class__` sends no event), and that class as above.
// `begin()` is called before the first read that can run code; the first thing
// added after the dicts must be held by one of them (or by the caller).
class Snapshot {
public:
    static constexpr int kClasses = 6;

    void begin();
    // Adds a class read through (or the class of a found value, whose
    // descriptors would change the answer). False when it cannot be watched.
    bool add_class(PyTypeObject* cls);
    // Adds `value`, found as cls.<name> in the dict of a class of cls's MRO
    // (cls the last class added), and its class: the dict's owner must keep its
    // tag, the value its class. False when the look-up cannot be proven so.
    bool add_found(PyTypeObject* cls, PyObject* name, PyObject* value);
    // Adds a value found and its class: the value must keep that class.
    bool add_value(PyObject* value);
    // Adds a dict read (watched). False when it cannot be watched, or when a key
    // that is not an exact str could make a search of it run code.
    bool add_dict(PyObject* dict);
    // Whether nothing it was read from has changed since `begin()`.
    // (The epoch of a snapshot not begun, 0, is never the current one.)
    bool valid() const { return epoch_ == detail::g_epoch && (!nclasses_ || classes_valid()); }
    // Forgets everything; the snapshot is then not valid.
    void clear() { *this = Snapshot(); }

private:
    bool classes_valid() const;
    struct Class {
        PyTypeObject* cls;   // each compared, and read once proven alive
        PyTypeObject* meta;
        PyObject* instance;  // a value that must keep `cls` as its class, or nullptr
        PyObject* mro;       // the MROs of both, compared only
        PyObject* meta_mro;
        unsigned int version;
        unsigned int meta_version;
        unsigned int owner_version;  // the tag of the class at `owner_at` in the MRO,
        Py_ssize_t owner_at;         // when a value was found past the class itself (else 0)
    };
    uint64_t epoch_ = 0;
    int nclasses_ = 0;
    Class classes_[kClasses] = {};
};

// What one site of a body remembers of a read: the places it read from
// (compared only), the value it found, borrowed from where it was found, and
// the snapshot that proves those places unchanged, so the value still held
// there. Nothing is held: once the binding changes, the old value is freed as
// plain Python frees it and the entry is simply stale; a freed module or the
// end of the interpreter finds nothing of a user's kept by it. The value is
// valid while no code runs: a caller holds it for as long as its call uses it.
struct Remembered {
    PyObject* place = nullptr;   // compared only
    PyObject* place2 = nullptr;  // compared only
    PyObject* value = nullptr;   // borrowed
    Snapshot proof;

    // The value while the proof holds for a read from `a` and `b`, else nullptr
    // (nothing kept: the proof was never begun).
    PyObject* find(PyObject* a, PyObject* b = nullptr) const {
        return place == a && place2 == b && proof.valid() ? value : nullptr;
    }
    void keep(PyObject* a, PyObject* b, PyObject* v, const Snapshot& s) {
        place = a;
        place2 = b;
        value = v;
        proof = s;
    }
};

// Whether the built-ins that bodies call are the host's own: each name of
// the runtime's list (len, str, list, tuple, dict, set, int, range, iter, next,
// any, getattr, super: what the bodies call) is, in the built-ins the module's
// defs were made with, the object the host gives it, and no global of the
// module shadows it. (Every def of a module is made with the same built-ins,
// as a def made at its import is; the list is the same for every module, a
// superset of what any one calls.) A body that calls one of them through the
// C API (`len(x)` as PyObject_Size) does so while this holds; otherwise it
// reads the name as a def reads it and calls what it finds. Checked when first
// asked after any event on either dict (no code runs: both must have text keys
// only), and answered with one compare while neither dict changes. Without a
// watcher for both, it never holds.
namespace detail {
enum : int { kBuiltinsUnwatched = 0, kBuiltinsHold = 1, kBuiltinsStale = 2, kBuiltinsShadowed = 3 };
extern int g_builtins_state;
bool builtins_recheck();
}  // namespace detail
inline bool builtins_plain() {
    return detail::g_builtins_state == detail::kBuiltinsHold || detail::builtins_recheck();
}
// Starts watching the module dict `globals` and the built-ins `builtins` its
// defs read, for the check above. Called once the module is set up.
int watch_builtins(PyObject* globals, PyObject* builtins);

// Watches `dict` through the one dict watcher that all modules of this
// runtime share; `hook` is then called for every event of every dict so
// watched, by any of them (it tells its own dicts apart). 1 when watched, 0
// when the host had no watcher to give (no exception is left set).
int watch_dict(PyObject* dict, PyDict_WatchCallback hook);

// Watches `type` through the one type watcher that all modules of this
// runtime share, as watch_dict() does dicts: `hook` is called for every
// class so watched that the host reports changed (with its subclasses when a
// class changes), by any of them. A class watched is reported only while it
// has a version tag. 1 when watched, 0 when the host had no watcher to give
// (no exception is left set).
int watch_type(PyTypeObject* type, PyType_WatchCallback hook);
// Whether `type` is watched through that watcher (by this module or another).
bool type_watched(PyTypeObject* type);

// Watches a dict (a module's namespace, a descriptor's attributes): snapshots
// that read it stay valid until it changes. Never fails: when the host has no
// watcher left, nothing read from it is remembered.
int watch_globals(PyObject* dict);

}  // namespace rt
