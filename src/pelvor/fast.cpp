#include "fast.hpp"
#include "../runtime/function.hpp"
#include "../runtime/lookup.hpp"
#include "../runtime/ptrmap.hpp"
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace pelvor::fast {

bool on = false;
bool released = false;
Classes classes;

namespace {

// Handle classes whose constructors store their arguments, in parameter
// order, after Object.__init__ has stored the id as `_id`.
struct Recipe {
    const char* name;
    std::vector<const char*> attrs;
    PyObject* cls = nullptr;
    std::vector<PyObject*> names;  // interned attrs
};

std::vector<Recipe>& recipes() {
    static std::vector<Recipe> r{
        {"Node", {"_id", "_x", "_y", "_z"}},
        {"Material", {"_id", "_name"}},
        {"CrossSection", {"_id", "_name"}},
        {"Line", {"_id", "_interface", "_node1", "_node2"}},
        {"Domain", {"_id", "_interface"}},
        {"NodeSupport", {"_id"}},
        {"LineSupport", {"_id"}},
        {"LoadCase", {"_id", "_name"}},
        {"Load", {"_id"}},
        {"LoadCombination", {"_id", "_name"}},
        {"Section", {"_id", "_interface", "_name"}},
    };
    return r;
}

// A place that must still hold the value it held at set-up: the function of a
// property or class method found on a kept class to be the module's own.
// `property.__init__` or `classmethod.__init__` called again on the descriptor gives it
// another function without changing any class, so the function it holds now is
// compared with the one found (read at the offset the host's own `fget` / `__func__`
// member reads; descriptor and function are held for the process).
struct Slot {
    PyObject** where;
    PyObject* value;
};

// A class the short cuts read, with what it was at set-up.
struct Entry {
    PyTypeObject* cls;        // held by `classes` or the recipes
    unsigned int tag;         // its version tag then (never 0)
    PyTypeObject* meta;       // Py_TYPE(cls) then (a strong reference, kept for the process)
    unsigned int meta_tag;    // its tag then (never 0; one that cannot change, `type`'s, stays)
    std::vector<Slot> functions;
    bool handle = false;      // a handle class (its `id` returns `_id`)
    bool named = false;       // and its `name` returns `_name`
};
std::vector<Entry> g_entries;

// A function found by ours() on a class while the module is set up: the place
// that holds it, in `holder` (a descriptor or a function), both held.
struct Found {
    PyObject* cls;
    Slot slot;
    PyObject* holder;
};
// Every reference start() keeps: the classes, their metaclasses and the functions and
// descriptors found on them. Released at the interpreter's end by let_go().
std::vector<PyObject*> g_kept;

// What start() found, released unless it keeps them.
struct FoundList {
    std::vector<Found> items;
    FoundList() = default;
    FoundList(const FoundList&) = delete;
    FoundList& operator=(const FoundList&) = delete;
    ~FoundList() {
        std::vector<Found> gone;
        gone.swap(items);
        for (const Found& f : gone) {
            Py_DECREF(f.slot.value);
            Py_DECREF(f.holder);
        }
    }
    // Kept with the classes (see let_go()): no longer released here.
    void keep() {
        for (const Found& f : items) {
            g_kept.push_back(f.slot.value);
            g_kept.push_back(f.holder);
        }
        items.clear();
    }
};

// At the interpreter's end the host clears the module namespace, and a plain module's
// classes then go with it (the collector frees them), and what a user put in them. So
// that ours go too, everything kept is let go at the first event of that clearing,
// which the watcher reports before the change. Letting go there must free nothing (that
// would run code in the middle of the change): a reference that is the last one is kept.
// (A class refers to itself, through its MRO: it is never the last.) From then on the
// pointers kept may name freed memory: nothing uses them.
void let_go() {
    released = true;
    on = false;
    std::vector<PyObject*> gone;
    gone.swap(g_kept);
    for (PyObject* o : gone)
        if (Py_REFCNT(o) > 1) Py_DECREF(o);
}

// Where the host's member `name` of `tp` keeps its object; -1 when it is not a plain
// object member (then the short cuts are not taken).
Py_ssize_t member_offset(PyTypeObject* tp, const char* name) {
    PyObject* key = intern(name);
    PyObject* d = key ? _PyType_Lookup(tp, key) : nullptr;
    Py_XDECREF(key);
    if (!d || Py_TYPE(d) != &PyMemberDescr_Type) return PyErr_Clear(), -1;
    PyMemberDef* m = reinterpret_cast<PyMemberDescrObject*>(d)->d_member;
    if (!m || (m->type != Py_T_OBJECT_EX && m->type != _Py_T_OBJECT)) return -1;
    return m->offset;
}

PyObject* g_namespace = nullptr;  // the module namespace watched (borrowed; the module is kept)

int on_namespace_change(PyDict_WatchEvent event, PyObject* dict, PyObject* key, PyObject*) {
    // The watcher is shared: only this module's namespace counts.
    if (dict != g_namespace) return 0;
    // The host's own clearing at the end runs with no Python code on the thread. A
    // change made by code a finalizer runs is left alone: that code may have been called
    // by a body in the middle of a short cut that still uses a class it read.
    if (!released && Py_IsFinalizing()) {
        PyThreadState* ts = PyThreadState_GetUnchecked();
        if (ts && !ts->current_frame) let_go();
    }
    // A new name changes no lookup the bodies make, nor do the module's own dunder
    // entries (an import sets __spec__, __loader__ and the like again); anything else may.
    if (event == PyDict_EVENT_ADDED) return 0;
    // Only an exact text is what it looks like: any other key may equal any name.
    if (key && PyUnicode_CheckExact(key) && PyUnicode_GetLength(key) > 2 && PyUnicode_READ_CHAR(key, 0) == '_' &&
        PyUnicode_READ_CHAR(key, 1) == '_')
        return 0;
    on = false;
    return 0;
}

int on_class_change(PyTypeObject*) {
    on = false;
    return 0;
}

// The module global `name` (held): 1 when it is there, 0 when it is not (code
// run during the set-up may have removed it), -1 on error.
int item(Exec& x, const char* name, Ref& out) {
    PyObject* v = nullptr;
    const int r = PyDict_GetItemStringRef(x.dict, name, &v);
    out = Ref(v);
    return r;
}

// A function the host compiled (a getter written out in Python) runs whatever code object
// it holds now: `__code__` can be set. Its code is compared with the one it had.
void keep_code(FoundList& found, PyObject* cls, PyObject* f) {
    if (!PyFunction_Check(f)) return;
    auto* fn = reinterpret_cast<PyFunctionObject*>(f);
    found.items.push_back({cls, Slot{&fn->func_code, Py_NewRef(fn->func_code)}, Py_NewRef(f)});
}

// Whether `name`, looked up on `cls`, is a function this module made: itself, or the
// getter of a property or the function of a class method.
bool ours(Exec& x, FoundList& kept, PyObject* cls, const char* name) {
    Ref key(intern(name));
    if (!key) return PyErr_Clear(), false;
    PyObject* found = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), key.get());
    if (!found) return false;
    Ref hold = Ref::borrow(found);  // what it found, held while its function is read
    Ref f = Ref::borrow(found);
    // Exactly the built-in kinds: a subclass (a replaced `property`, say) may read otherwise.
    const bool is_property = Py_IS_TYPE(found, &PyProperty_Type);
    if (is_property || Py_IS_TYPE(found, &PyClassMethod_Type)) {
        const Py_ssize_t offset = is_property ? member_offset(&PyProperty_Type, "fget")
                                              : member_offset(&PyClassMethod_Type, "__func__");
        if (offset < 0) return false;
        f = Ref(PyObject_GetAttrString(found, is_property ? "fget" : "__func__"));
        if (!f) return PyErr_Clear(), false;
        if (*reinterpret_cast<PyObject**>(reinterpret_cast<char*>(found) + offset) != f.get()) return false;
        const bool own = is_function(f.get()) ? reinterpret_cast<Function*>(f.get())->globals == x.dict
                                              : rt::is_made_getter(f.get(), x.dict);
        if (own) {
            kept.items.push_back({cls, Slot{reinterpret_cast<PyObject**>(reinterpret_cast<char*>(found) + offset),
                                            Py_NewRef(f.get())},
                                  Py_NewRef(found)});
            keep_code(kept, cls, f.get());
        }
        return own;
    }
    if (is_function(f.get())) return reinterpret_cast<Function*>(f.get())->globals == x.dict;
    if (!rt::is_made_getter(f.get(), x.dict)) return false;
    keep_code(kept, cls, f.get());
    return true;
}

// Whether a class kept here is what the class statement would have made of the
// module's declaration: the short cuts compare types with it, make its instances
// in place and read their attributes directly, which is only right for a heap type
// of the module's own functions whose metaclass, allocation and attribute access
// are the ordinary ones. A metaclass may return anything at all; then the bodies
// look up and call, as the plain statements do.
bool made_as_expected(Exec& x, FoundList& kept, PyObject* cls, std::initializer_list<const char*> own) {
    if (!PyType_Check(cls)) return false;
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(cls);
    if (!PyType_HasFeature(tp, Py_TPFLAGS_HEAPTYPE) || Py_TYPE(cls)->tp_call != PyType_Type.tp_call ||
        tp->tp_new != PyBaseObject_Type.tp_new || tp->tp_getattro != PyObject_GenericGetAttr ||
        tp->tp_setattro != PyObject_GenericSetAttr ||
        !(PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT) || tp->tp_dictoffset != 0))
        return false;
    for (const char* name : own)
        if (!ours(x, kept, cls, name)) return false;
    return true;
}

// A handle class: made as expected, derived from Object alone, its constructor
// and `id` (and `name`, when it keeps one) the module's.
bool handle_as_expected(Exec& x, FoundList& kept, PyObject* cls, PyObject* object, bool named) {
    if (!made_as_expected(x, kept, cls, {"__init__", "id"}) || (named && !ours(x, kept, cls, "name"))) return false;
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(cls);
    PyObject* mro = tp->tp_mro;
    PyObject* base_mro = reinterpret_cast<PyTypeObject*>(object)->tp_mro;
    return tp->tp_base == reinterpret_cast<PyTypeObject*>(object) && mro && base_mro &&
           PyTuple_GET_SIZE(mro) == PyTuple_GET_SIZE(base_mro) + 1 && PyTuple_GET_ITEM(mro, 1) == object;
}

}  // namespace

int start(Exec& x) {
    // Nothing is kept until everything has been found as declared: a set-up that
    // fails here, or finds a class not made as declared, leaves the short cuts off
    // and keeps nothing of the module.
    const char* const names[] = {"_Point3D", "CircleArc", "_InstructionList", "Object", "Node", "Line", "Member"};
    Ref found[std::size(names)];
    for (size_t i = 0; i < std::size(names); ++i) {
        const int r = item(x, names[i], found[i]);
        if (r <= 0) return r;  // a class removed while the module was set up: no short cuts
    }
    std::vector<Recipe>& all_recipes = recipes();
    std::vector<Ref> recipe_classes(all_recipes.size());
    std::vector<std::vector<Ref>> recipe_names(all_recipes.size());
    for (size_t i = 0; i < all_recipes.size(); ++i) {
        const int r = item(x, all_recipes[i].name, recipe_classes[i]);
        if (r <= 0) return r;
        for (const char* a : all_recipes[i].attrs) {
            Ref n(intern(a));
            if (!n) return -1;
            recipe_names[i].push_back(std::move(n));
        }
    }
    Classes c;
    c.Point3D = found[0].get(), c.CircleArc = found[1].get(), c.InstructionList = found[2].get();
    c.Object = found[3].get(), c.Node = found[4].get(), c.Line = found[5].get(), c.Member = found[6].get();
    // Anything not made as declared: no short cuts, the classes and values are not kept.
    FoundList kept;
    bool expected = made_as_expected(x, kept, c.Point3D, {"__init__", "from_tuple", "serialize"}) &&
                    made_as_expected(x, kept, c.CircleArc, {"__init__", "_serialize"}) &&
                    made_as_expected(x, kept, c.InstructionList, {"__init__", "add_function", "serialize"}) &&
                    made_as_expected(x, kept, c.Object, {"__init__", "id"}) &&
                    handle_as_expected(x, kept, c.Member, c.Object, false);
    for (size_t i = 0; i < all_recipes.size(); ++i)
        expected = expected && handle_as_expected(x, kept, recipe_classes[i].get(), c.Object,
                                                  all_recipes[i].attrs.back() == std::string_view("_name"));
    if (!expected) return 0;
    // The tags as they are now, each class and metaclass looked up once so that it has
    // one; a class the host gives none cannot be checked: no short cuts.
    std::vector<PyObject*> all{c.Point3D, c.CircleArc, c.InstructionList, c.Object, c.Line, c.Member};
    for (const Ref& cls : recipe_classes) all.push_back(cls.get());
    std::vector<Entry> entries;
    std::vector<Ref> metas;  // held while the entries are made; kept with them
    Ref probe(intern("__call__"));
    if (!probe) return -1;
    for (PyObject* cls : all) {
        PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(cls);
        // The metaclass is held while the look-ups run: a key of the class's mapping
        // compared on the way may give the class another one.
        Ref hold_meta = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(cls)));
        PyTypeObject* meta = Py_TYPE(cls);
        (void)_PyType_Lookup(tp, probe.get());
        (void)_PyType_Lookup(meta, probe.get());
        if (Py_TYPE(cls) != meta || tp->tp_version_tag == 0 || meta->tp_version_tag == 0) return 0;
        Entry e{tp, tp->tp_version_tag, meta, meta->tp_version_tag, {}};
        for (const Found& f : kept.items) {
            bool known = false;
            for (const Slot& k : e.functions) known |= k.where == f.slot.where;
            if (f.cls == cls && !known) e.functions.push_back(f.slot);
        }
        e.handle = cls == c.Member;
        for (size_t i = 0; i < all_recipes.size(); ++i)
            if (recipe_classes[i].get() == cls) {
                e.handle = true;
                e.named = all_recipes[i].attrs.back() == std::string_view("_name");
            }
        metas.push_back(std::move(hold_meta));
        entries.push_back(std::move(e));
    }
    // Without a free watcher the short cuts stay off; the bodies work all the same.
    int type_watcher = PyType_AddWatcher(on_class_change);
    if (type_watcher < 0) {
        PyErr_Clear();
        return 0;
    }
    // The classes, and their metaclass when it can change: a `__call__` given to it
    // later changes what calling the classes does.
    for (PyObject* cls : all) {
        PyObject* meta = reinterpret_cast<PyObject*>(Py_TYPE(cls));
        if (PyType_Watch(type_watcher, cls) < 0 ||
            (PyType_HasFeature(Py_TYPE(cls), Py_TPFLAGS_HEAPTYPE) && PyType_Watch(type_watcher, meta) < 0)) {
            PyErr_Clear();
            PyType_ClearWatcher(type_watcher);
            return 0;
        }
    }
    if (!rt::watch_dict(x.dict, on_namespace_change)) {
        PyType_ClearWatcher(type_watcher);
        return 0;
    }
    // Kept until the interpreter's end (let_go()): nothing below can fail.
    g_namespace = x.dict;
    for (Ref& f : found) g_kept.push_back(f.release());
    classes = c;
    for (size_t i = 0; i < all_recipes.size(); ++i) {
        all_recipes[i].cls = recipe_classes[i].get();
        g_kept.push_back(recipe_classes[i].release());
        for (Ref& n : recipe_names[i]) all_recipes[i].names.push_back(n.release());  // interned, for the process
    }
    for (Ref& m : metas) g_kept.push_back(m.release());
    kept.keep();
    g_entries = std::move(entries);
    on = classes_hold();
    return 0;
}

namespace {

// The entry of a kept class, through a small table of positions by address in front
// of the search (a position is used only while it names that class); a class not kept
// is searched for each time.
const Entry* entry_of(PyTypeObject* tp) {
    static size_t recent[32] = {};
    const size_t slot = (reinterpret_cast<uintptr_t>(tp) >> 4) & 31;
    const size_t known = recent[slot];
    if (known < g_entries.size() && g_entries[known].cls == tp) return &g_entries[known];
    for (size_t i = 0; i < g_entries.size(); ++i)
        if (g_entries[i].cls == tp) return recent[slot] = i, &g_entries[i];
    return nullptr;
}

// The metaclass is compared before its tag is read: a class given another one (which
// may have freed the old one, were it not held) fails here first.
bool entry_holds(const Entry& e, bool called) {
    if (e.cls->tp_version_tag != e.tag) return false;
    for (const Slot& s : e.functions)
        if (*s.where != s.value) return false;
    if (called && (Py_TYPE(e.cls) != e.meta || e.meta->tp_version_tag != e.meta_tag)) return false;
    return true;
}

}  // namespace

bool classes_hold() {
    for (const Entry& e : g_entries)
        if (!entry_holds(e, true)) return on = false;
    return true;
}

bool holds(PyObject* cls, bool called) {
    if (!on) return false;
    const Entry* e = entry_of(reinterpret_cast<PyTypeObject*>(cls));
    if (e && entry_holds(*e, called)) return true;
    return on = false;
}

bool reads_id(PyTypeObject* tp) {
    if (!on) return false;
    const Entry* e = entry_of(tp);
    if (!e || !e->handle) return false;
    return entry_holds(*e, false) || (on = false);
}

bool reads_name(PyTypeObject* tp) {
    if (!on) return false;
    const Entry* e = entry_of(tp);
    if (!e || !e->named) return false;
    return entry_holds(*e, false) || (on = false);
}

PyObject* handle_class(const char* name) {
    if (!on) return nullptr;
    static auto* by_text = new rt::PtrMap<PyObject*>;  // recipe classes (kept), by the address of their names
    bool added = false;
    PyObject*& found = by_text->get(name, &added);
    if (added) {
        for (Recipe& r : recipes())
            if (std::strcmp(r.name, name) == 0) found = r.cls;
    }
    PyObject* cls = found;
    return cls && holds(cls, true) ? cls : nullptr;
}

Ref construct(PyObject* cls, PyObject* const* args, size_t n) {
    const Recipe* recipe = nullptr;
    for (const Recipe& r : recipes())
        if (r.cls == cls) recipe = &r;
    if (!recipe || recipe->names.size() != n) {
        PyErr_SetString(PyExc_SystemError, "no recipe for this handle");
        return Ref();
    }
    PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(cls);
    Ref empty(PyTuple_New(0));
    if (!empty) return Ref();
    Ref obj(tp->tp_new(tp, empty.get(), nullptr));
    if (!obj) return Ref();
    for (size_t i = 0; i < n; ++i)
        if (!args[i] || PyObject_GenericSetAttr(obj.get(), recipe->names[i], args[i]) < 0) return Ref();
    return obj;
}

}  // namespace pelvor::fast
