#include "body.hpp"
#include "lookup.hpp"
#include <cstring>
#include <string>
#include <vector>
#include <string_view>
#include <unordered_map>

namespace rt {

namespace {
enum Slot { kStores, kSuper, kKeys, kAttr, kSuperNames, kStoreOrder, kSlots };
PyObject* slot(Call& c, Slot s) { return PyTuple_GET_ITEM(c.f->consts, s); }
}  // namespace

PyObject* body_consts(const Def& d) {
    // Stores, aligned with the parameters as the code object orders them.
    const Py_ssize_t n = Py_ssize_t(d.params.size()) + 1;
    Ref stores(PyTuple_New(n));
    if (!stores) return nullptr;
    PyTuple_SET_ITEM(stores.get(), 0, Py_NewRef(Py_None));
    Py_ssize_t npos = 1;
    for (const Param& p : d.params) npos += p.kind == Pos;
    Py_ssize_t ipos = 1, ikw = npos;
    for (const Param& p : d.params) {
        PyObject* v = p.store ? intern(p.store) : Py_NewRef(Py_None);
        if (!v) return nullptr;
        PyTuple_SET_ITEM(stores.get(), p.kind == Pos ? ipos++ : ikw++, v);
    }
    // Positions of the base-constructor arguments.
    Ref supers(PyTuple_New(Py_ssize_t(d.super_args.size())));
    if (!supers) return nullptr;
    Py_ssize_t k = 0;
    for (const char* name : d.super_args) {
        Py_ssize_t pos = -1, ip = 1, ik = npos;
        for (const Param& p : d.params) {
            Py_ssize_t here = p.kind == Pos ? ip++ : ik++;
            if (std::string_view(p.name) == name) pos = here;
        }
        if (pos < 0 && d.calls_super && d.body == store_init) {
            PyErr_Format(PyExc_SystemError, "%s: no parameter %s for the base constructor", d.name, name);
            return nullptr;
        }
        PyObject* v = PyLong_FromSsize_t(pos);
        if (!v) return nullptr;
        PyTuple_SET_ITEM(supers.get(), k++, v);
    }
    // Writer keys: (key, attr, test) each.
    Ref keys(PyTuple_New(Py_ssize_t(d.keys.size())));
    if (!keys) return nullptr;
    k = 0;
    for (const Key& key : d.keys) {
        PyObject* t = Py_BuildValue("(NNN)", intern(key.key), intern(key.attr),
                                    key.test ? intern(key.test) : Py_NewRef(Py_None));
        if (!t) return nullptr;
        PyTuple_SET_ITEM(keys.get(), k++, t);
    }
    PyObject* attr = d.attr ? intern(d.attr) : Py_NewRef(Py_None);
    if (!attr) return nullptr;
    PyObject* super_names = Py_NewRef(Py_None);
    if (d.super_by_keyword) {
        Py_SETREF(super_names, PyTuple_New(Py_ssize_t(d.super_args.size())));
        if (!super_names) return nullptr;
        for (size_t i = 0; i < d.super_args.size(); ++i) {
            PyObject* n = intern(d.super_args[i]);
            if (!n) { Py_DECREF(super_names); return nullptr; }
            PyTuple_SET_ITEM(super_names, Py_ssize_t(i), n);
        }
    }
    // The order of the stores, as positions among the bound arguments, when it is not theirs.
    PyObject* order = Py_NewRef(Py_None);
    if (d.stores_first.size()) {
        std::string at;
        for (const char* first : d.stores_first) {
            Py_ssize_t ip = 1, ik = npos, pos = -1;
            for (const Param& p : d.params) {
                Py_ssize_t here = p.kind == Pos ? ip++ : ik++;
                if (std::string_view(p.name) == first) pos = here;
            }
            if (pos < 0) {
                Py_DECREF(order);
                Py_DECREF(super_names);
                Py_DECREF(attr);
                PyErr_Format(PyExc_SystemError, "%s: no parameter %s to store first", d.name, first);
                return nullptr;
            }
            at.push_back(char(pos));
        }
        for (Py_ssize_t i = 1; i < n; ++i)
            if (at.find(char(i)) == std::string::npos) at.push_back(char(i));
        Py_SETREF(order, PyBytes_FromStringAndSize(at.data(), Py_ssize_t(at.size())));
        if (!order) {
            Py_DECREF(super_names);
            Py_DECREF(attr);
            return nullptr;
        }
    }
    return Py_BuildValue("(NNNNNN)", stores.release(), supers.release(), keys.release(), attr, super_names, order);
}

PyObject* builtins_of(PyObject* globals) {
    PyObject* b = nullptr;
    if (PyDict_GetItemRef(globals, id<"__builtins__">(), &b) < 0) return nullptr;
    if (b && PyModule_Check(b)) {
        PyObject* d = PyModule_GetDict(b);
        Py_SETREF(b, Py_NewRef(d));
    }
    return b ? b : Py_XNewRef(PyEval_GetBuiltins());
}

void raise_name_error(PyObject* name) {
    // As the host raises it for LOAD_GLOBAL: the text, chained to what is being
    // handled, then the name, which the traceback's suggestions read.
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    PyObject* exc = PyErr_GetRaisedException();
    if (PyErr_GivenExceptionMatches(exc, PyExc_NameError) && PyObject_SetAttr(exc, id<"name">(), name) < 0)
        PyErr_Clear();
    PyErr_SetRaisedException(exc);
}

namespace {

// lookup_name, telling whether the name was missing (the NameError raised here).
Ref find_name(PyObject* name, PyObject* ns, PyObject* globals, PyObject* builtins, bool& missing) {
    missing = false;
    PyObject* v = nullptr;
    if (ns) {
        if (PyMapping_GetOptionalItem(ns, name, &v) < 0) return Ref();
        if (v) return Ref(v);
    }
    if (PyDict_GetItemRef(globals, name, &v) < 0) return Ref();
    if (v) return Ref(v);
    Ref own;
    if (!builtins) {
        own = Ref(builtins_of(globals));
        if (!own) return Ref();
        builtins = own.get();
    }
    // A mapping that is not a dict is read as the host reads one given as built-ins.
    if ((PyDict_CheckExact(builtins) ? PyDict_GetItemRef(builtins, name, &v)
                                     : PyMapping_GetOptionalItem(builtins, name, &v)) < 0)
        return Ref();
    if (v) return Ref(v);
    missing = true;
    raise_name_error(name);
    return Ref();
}

}  // namespace

Ref lookup_name(PyObject* name, PyObject* ns, PyObject* globals, PyObject* builtins) {
    bool missing;
    return find_name(name, ns, globals, builtins, missing);
}

Ref lookup_name(const Call& c, PyObject* name) {
    bool missing;
    Ref v = find_name(name, nullptr, c.f->globals, c.f->builtins, missing);
    if (missing) add_function_entry(c);
    return v;
}

// ----- base constructor ------------------------------------------------------

namespace {

// The base constructor as super() gives it, from what super() would find: the
// `__init__` found after `cls` (bound as super() binds it), or, when none
// follows, super's own attribute.
int bind_base_init(PyObject* cls, PyObject* self, BaseInit& base) {
    if (!base.init) {
        PyObject* sargs[] = {cls, self};
        Ref sup(PyObject_Vectorcall(reinterpret_cast<PyObject*>(&PySuper_Type), sargs, 2, nullptr));
        base.init = sup ? Ref(PyObject_GenericGetAttr(sup.get(), id<"__init__">())) : Ref();
        return base.init ? 0 : -1;
    }
    base.ours = is_function(base.init.get());
    if (base.ours) return 0;
    if (descrgetfunc get = Py_TYPE(base.init.get())->tp_descr_get)
        base.init = Ref(get(base.init.get(), self, reinterpret_cast<PyObject*>(Py_TYPE(self))));
    return base.init ? 0 : -1;
}

// The code of a def whose frame is the one a constructor's `super()` runs in:
// its first argument the object, its `__class__` cell the defining class.
PyObject* super_frame_code() {
    static PyObject* code = nullptr;  // kept for the process
    if (code) return code;
    Ref outer = compiled_code(
        "def __init__(__class__):\n"
        "    def __init__(self, found, /):\n"
        "        __class__\n"
        "        return found()\n"
        "    return __init__\n",
        "<base constructor>");
    if (!outer) return nullptr;
    PyObject* consts = reinterpret_cast<PyCodeObject*>(outer.get())->co_consts;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(consts); ++i)
        if (PyCode_Check(PyTuple_GET_ITEM(consts, i))) return code = Py_NewRef(PyTuple_GET_ITEM(consts, i));
    PyErr_SetString(PyExc_SystemError, "no inner def in the base constructor's text");
    return nullptr;
}

// `super()` of a def when the name `super` holds another callable: called without
// arguments, as the host calls it, from a frame that holds what the def's own
// frame would: the object first and the defining class in a `__class__` cell,
// where super (or a class deriving from it) finds them, never the caller's.
Ref call_replaced_super(Call& c, PyObject* found) {
    PyObject* code = super_frame_code();
    if (!code) return Ref();
    Ref cell(PyCell_New(c.f->defining_class));
    Ref closure(cell ? PyTuple_Pack(1, cell.get()) : nullptr);
    Ref f(closure ? PyFunction_New(code, c.f->globals) : nullptr);
    if (!f || PyFunction_SetClosure(f.get(), closure.get()) < 0) return Ref();
    PyObject* args[] = {c.self(), found};
    return Ref(PyObject_Vectorcall(f.get(), args, 2, nullptr));
}

}  // namespace

int find_base_init(Call& c, BaseInit& base) {
    if (!builtins_plain()) {
        // `super` is a name the text reads first: what it finds, unless the host's
        // own super, is called as the host calls it for `super()`: without arguments,
        // from a frame of the def's class and object (call_replaced_super).
        Ref named = lookup_name(c, id<"super">());
        if (!named) return -1;
        if (named.get() != reinterpret_cast<PyObject*>(&PySuper_Type)) {
            if (!c.f->defining_class) {
                PyErr_SetString(PyExc_RuntimeError, "super(): empty __class__ cell");
                return -1;
            }
            Ref sup(call_replaced_super(c, named.get()));
            base.init = sup ? Ref(PyObject_GetAttr(sup.get(), id<"__init__">())) : Ref();
            base.ours = false;
            return base.init ? 0 : -1;
        }
    }
    PyObject* cls = c.f->defining_class;
    if (!cls) {
        // The class statement's cell stayed empty (its metaclass made no class).
        PyErr_SetString(PyExc_RuntimeError, "super(): empty __class__ cell");
        return -1;
    }
    PyObject* self = c.self();
    // The next __init__ along type(self).__mro__, found once per version of the
    // class; each class dict is searched once, as super() searches it. (A class
    // as `self` is searched through its own MRO by super(), when it derives from
    // `cls`: super() itself is asked then.)
    if (!PyType_Check(self)) {
        const int r = next_init(Py_TYPE(self), cls, base.init);
        if (r < 0) return -1;
        if (r > 0) return bind_base_init(cls, self, base);
    }
    // `cls` is not in that MRO (super() itself refuses), or `self` is a class.
    PyObject* sargs[] = {cls, self};
    Ref sup(PyObject_Vectorcall(reinterpret_cast<PyObject*>(&PySuper_Type), sargs, 2, nullptr));
    base.init = sup ? Ref(PyObject_GetAttr(sup.get(), id<"__init__">())) : Ref();
    return base.init ? 0 : -1;
}

int call_base_init(Call& c, const BaseInit& base, PyObject* const* args, Py_ssize_t n, PyObject* kwnames) {
    const Py_ssize_t npos = n - (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
    if (n > kMaxParams) {
        PyErr_SetString(PyExc_SystemError, "too many arguments for the base constructor");
        return -1;
    }
    PyObject* stack[kMaxParams + 1];
    stack[0] = c.self();
    for (Py_ssize_t j = 0; j < n; ++j) stack[j + 1] = args[j];
    Ref r(base.ours ? call_function(base.init.get(), stack, size_t(npos + 1), kwnames, &c)
                    : PyObject_Vectorcall(base.init.get(), stack + 1, size_t(npos) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                          kwnames));
    return r ? 0 : -1;
}

int super_init(Call& c, PyObject* const* args, Py_ssize_t n, PyObject* kwnames) {
    // (The arguments are read already, and reading them ran no code.)
    BaseInit base;
    return find_base_init(c, base) < 0 ? -1 : call_base_init(c, base, args, n, kwnames);
}

int call_super_args(Call& c) {
    const Py_ssize_t n = c.f->nsuper;
    // self, then the arguments: as the base constructor of ours is called.
    PyObject* stack[kMaxParams + 1];
    PyObject* self = c.self();
    stack[0] = self;
    for (Py_ssize_t i = 0; i < n; ++i) {
        signed char at = c.f->super_at[i];
        if (at < 0) {
            PyErr_Format(PyExc_SystemError, "%U(): no parameter for the base constructor", c.f->qualname);
            return -1;
        }
        stack[i + 1] = c.a[at];
    }
    PyObject* names = slot(c, kSuperNames);
    PyObject* kwnames = names == Py_None ? nullptr : names;
    // The common case, as find_base_init() and call_base_init() take it: the
    // host's own `super`, and the __init__ after the defining class in the
    // MRO of type(self) remembered (nothing compared again) and one of ours.
    PyObject* cls = c.f->defining_class;
    if (builtins_plain() && cls && !PyType_Check(self)) {
        const detail::RememberedLookup* e = detail::remembered_entry(detail::g_inits, Py_TYPE(self), cls);
        if (e && e->value && is_function(e->value)) {
            const Py_ssize_t npos = n - (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
            Ref r(call_function(e->value, stack, size_t(npos + 1), kwnames, &c));
            return r ? 0 : -1;
        }
    }
    return super_init(c, stack + 1, n, kwnames);
}

// The stores of a constructor that declares which come first, in that order.
[[gnu::noinline]] static int store_params_in_order(Call& c, PyObject* stores, PyObject* order) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(order));
    for (Py_ssize_t k = 0, n = PyBytes_GET_SIZE(order); k < n; ++k) {
        PyObject* name = PyTuple_GET_ITEM(stores, at[k]);
        if (name != Py_None && store_attr(c.self(), name, c.a[at[k]]) < 0) return -1;
    }
    return 0;
}

// Every parameter with a store column, in parameter order unless the def declares another.
[[gnu::always_inline]] static inline int store_all(Call& c) {
    PyObject* stores = slot(c, kStores);
    PyObject* order = slot(c, kStoreOrder);
    if (order != Py_None) [[unlikely]]
        return store_params_in_order(c, stores, order);
    Py_ssize_t n = PyTuple_GET_SIZE(stores);
    for (Py_ssize_t i = 1; i < n; ++i) {
        PyObject* name = PyTuple_GET_ITEM(stores, i);
        if (name != Py_None && store_attr(c.self(), name, c.a[i]) < 0) return -1;
    }
    return 0;
}

int store_params(Call& c) { return store_all(c); }

// ----- common bodies ---------------------------------------------------------

PyObject* store_init(Call& c) {
    const Def& d = *c.f->def;
    if (d.before && d.before(c) < 0) return nullptr;
    if (d.calls_super && call_super_args(c) < 0) return nullptr;
    if (d.after && d.after(c) < 0) return nullptr;
    if (store_all(c) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* get_attr(Call& c) { return read_attr(c.self(), slot(c, kAttr)); }

// The entry of a property that returns an attribute: called with the object
// alone, it reads the attribute without binding a call.
static PyObject* get_attr_entry(PyObject* callable, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    Function* f = reinterpret_cast<Function*>(callable);
    if (kwnames || PyVectorcall_NARGS(nargsf) != 1 || f->argcount != 1 || f->kwonlycount)
        return call_function(callable, args, nargsf, kwnames);
    if (!f->consts && complete_function(f) < 0) return nullptr;
    Ref hold_function = Ref::borrow(callable);  // the read may run code that drops it
    Depth depth;
    if (!depth.enter()) return nullptr;
    PyObject* r = read_attr(args[0], PyTuple_GET_ITEM(f->consts, kAttr));
    depth.leave();
    return r;
}

vectorcallfunc entry_for(const Def& d) { return d.body == get_attr && d.params.empty() ? get_attr_entry : nullptr; }

PyObject* get_list_copy(Call& c) {
    // return list(self.<attr>): the name read first.
    if (!builtins_plain()) {
        Ref list = lookup_name(c, id<"list">());
        Ref v(list ? read_attr(c.self(), slot(c, kAttr)) : nullptr);
        return v ? call_found(list.get(), {v.get()}).release() : nullptr;
    }
    Ref v(read_attr(c.self(), slot(c, kAttr)));
    return v ? PySequence_List(v.get()) : nullptr;
}

PyObject* not_implemented(Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    return nullptr;
}

static PyObject* written(Call& c, PyObject* v, As as) {
    switch (as) {
        case Plain: return Py_NewRef(v);
        case Value: return enum_value(v);
        case Id: return read_attr(v, id<"object_id">());
        case ListCopy: return list_of_items(c, v).release();  // list(self.<attr>)
        case Ids: {
            if (PyList_CheckExact(v) || PyTuple_CheckExact(v)) {
                // Item by item as the list's own iterator reads it: the length is read at each step.
                Ref out(PyList_New(0));
                if (!out) return nullptr;
                Ref hold_seq = Ref::borrow(v);
                for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(v); ++i) {
                    Ref item = Ref::borrow(PySequence_Fast_GET_ITEM(v, i));
                    Ref oid(read_attr(item.get(), id<"object_id">()));
                    if (!oid || PyList_Append(out.get(), oid.get()) < 0) return nullptr;
                }
                return out.release();
            }
            Ref out(PyList_New(0));
            Ref it(PyObject_GetIter(v));
            if (!out || !it) return nullptr;
            while (PyObject* item = PyIter_Next(it.get())) {
                Ref hold(item);
                Ref oid(read_attr(item, id<"object_id">()));
                if (!oid || PyList_Append(out.get(), oid.get()) < 0) return nullptr;
            }
            if (PyErr_Occurred()) return nullptr;
            return out.release();
        }
    }
    return nullptr;
}

PyObject* new_dict(Py_ssize_t expected) {
    return expected > 5 ? _PyDict_NewPresized(expected) : PyDict_New();
}

namespace {
std::vector<std::pair<BodyFn, IntoFn>>& writers_into() {
    static std::vector<std::pair<BodyFn, IntoFn>> known{{write_keys, write_keys_to}};
    return known;
}
}  // namespace

bool writes_into(BodyFn body, IntoFn into) {
    writers_into().emplace_back(body, into);
    return true;
}

IntoFn into_for(BodyFn body) {
    for (auto [b, into] : writers_into())
        if (b == body) return into;
    return nullptr;
}

PyObject* write_new(Call& c, IntoFn into) {
    Ref out(new_dict(key_count(c) + 4));
    if (!out || into(c, out.get()) < 0) return nullptr;
    return out.release();
}

Py_ssize_t key_count(Call& c) { return PyTuple_GET_SIZE(slot(c, kKeys)); }

int write_keys_to(Call& c, PyObject* out) {
    const Def& d = *c.f->def;
    PyObject* keys = slot(c, kKeys);
    PyObject* self = c.self();
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(keys); ++i) {
        PyObject* k = PyTuple_GET_ITEM(keys, i);
        const Key& rule = d.keys[size_t(i)];
        // A key tested on an attribute of its own reads that one first, and
        // reads the written value only once the test lets the key in.
        Ref v;
        if (rule.by_getattr && !builtins_plain()) {
            // value = getattr(self, key)
            Ref getattr = lookup_name(c, id<"getattr">());
            if (!getattr || !(v = call_found(getattr.get(), {self, PyTuple_GET_ITEM(k, 1)}))) return -1;
        } else if (!rule.test) {
            v = Ref(read_attr(self, PyTuple_GET_ITEM(k, 1)));
        }
        if (!v && !rule.test) return -1;
        if (rule.when != Always) {
            Ref tested = rule.test ? Ref(read_attr(self, PyTuple_GET_ITEM(k, 2))) : Ref::borrow(v.get());
            if (!tested) return -1;
            int skip;
            if (rule.when == IfNotNone) {
                skip = tested.get() == Py_None;
            } else {
                int t = PyObject_IsTrue(tested.get());
                if (t < 0) return -1;
                skip = !t;
            }
            if (skip) continue;
        }
        if (rule.test && !(v = Ref(read_attr(self, PyTuple_GET_ITEM(k, 1))))) return -1;
        if (rule.as == Plain) {
            if (PyDict_SetItem(out, PyTuple_GET_ITEM(k, 0), v.get()) < 0) return -1;
            continue;
        }
        Ref w(written(c, v.get(), rule.as));
        if (!w || PyDict_SetItem(out, PyTuple_GET_ITEM(k, 0), w.get()) < 0) return -1;
    }
    return 0;
}

PyObject* write_keys(Call& c) {
    Ref out(new_dict(PyTuple_GET_SIZE(slot(c, kKeys))));
    if (!out || write_keys_to(c, out.get()) < 0) return nullptr;
    return out.release();
}

// ----- helpers ----------------------------------------------------------------

// Interned text of a string with static storage, looked up by its address.
static PyObject* static_name(const char* text) {
    static std::unordered_map<const char*, PyObject*> names;
    auto it = names.find(text);
    if (it != names.end()) return it->second;
    PyObject* s = intern(text);
    if (s) names.emplace(text, s);
    return s;
}

namespace {

// A module global and attributes of it, remembered while nothing it was read
// from changes: the module dict (watched), each class read through and the
// class of the value found (version tags, metaclasses), the value itself
// borrowed from the dict that holds it.
struct GlobalPath {
    static constexpr size_t kMax = 4;
    const char* texts[kMax] = {};
    size_t n = 0;
    Remembered read;  // from the module dict
};
constexpr size_t kPaths = 256;
GlobalPath g_paths[kPaths];

// Every bit of each text's address counts: a text the compiler stores as the
// tail of a longer one ("Beam" in "HingeOnBeam") lies within the same eight bytes.
size_t path_slot(std::initializer_list<const char*> path) {
    uint64_t h = 0;
    for (const char* t : path) h = (h ^ uint64_t(reinterpret_cast<uintptr_t>(t))) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 56) & (kPaths - 1);
}

bool same_path(const GlobalPath& g, std::initializer_list<const char*> path) {
    if (g.n != path.size()) return false;
    size_t i = 0;
    for (const char* t : path)
        if (g.texts[i++] != t) return false;
    return true;
}

// Whether cls.<name> is what the classes' dicts hold, with nothing computed on
// the way: no descriptor of the metaclass and no __get__ on the value found.
bool plain_class_read(PyTypeObject* cls, PyObject* name, PyObject* value) {
    PyTypeObject* meta = Py_TYPE(cls);
    if (meta->tp_getattro != PyType_Type.tp_getattro) return false;
    if (type_lookup(meta, name)) return false;
    if (Py_TYPE(value)->tp_descr_get) return false;
    return type_lookup(cls, name).get() == value;
}

}  // namespace

Ref global(Call& c, std::initializer_list<const char*> path) {
    PyObject* globals = c.f->globals;
    GlobalPath& cached = g_paths[path_slot(path)];
    if (same_path(cached, path))
        if (PyObject* found = cached.read.find(globals)) return Ref::borrow(found);
    auto it = path.begin();
    PyObject* first = static_name(*it);
    if (!first) return Ref();
    // The snapshot is taken before the first read: any read may run code
    // (a key's __eq__) that changes what the path finds.
    Snapshot fresh;
    fresh.begin();
    // Only a global held by the module dict itself is remembered (the dict is watched).
    bool remember = path.size() <= GlobalPath::kMax && fresh.add_dict(globals);
    PyObject* held = nullptr;
    if (PyDict_GetItemRef(globals, first, &held) < 0) return Ref();
    remember = remember && held;
    Ref obj = held ? Ref(held) : lookup_name(c, first);
    for (++it; obj && it != path.end(); ++it) {
        PyObject* attr = static_name(*it);
        if (!attr) return Ref();
        // A class read through is noted before it is read.
        PyTypeObject* cls = remember && PyType_Check(obj.get()) ? reinterpret_cast<PyTypeObject*>(obj.get()) : nullptr;
        remember = cls && fresh.add_class(cls);
        Ref next(PyObject_GetAttr(obj.get(), attr));
        // What was found counts only as the entry of a class's dict, whose class has
        // no __get__ (noted: one added later changes what the read gives).
        if (remember && next)
            remember = plain_class_read(cls, attr, next.get()) && fresh.add_found(cls, attr, next.get());
        obj = std::move(next);
    }
    if (obj && remember && fresh.valid()) {
        size_t i = 0;
        for (const char* t : path) cached.texts[i++] = t;
        cached.n = path.size();
        cached.read.keep(globals, nullptr, obj.get(), fresh);
    }
    return obj;
}

int equals(PyObject* a, PyObject* b) {
    Ref r(PyObject_RichCompare(a, b, Py_EQ));
    return r ? PyObject_IsTrue(r.get()) : -1;
}

int differs(PyObject* a, PyObject* b) {
    Ref r(PyObject_RichCompare(a, b, Py_NE));
    return r ? PyObject_IsTrue(r.get()) : -1;
}

int contains(PyObject* container, PyObject* value) { return PySequence_Contains(container, value); }

namespace {

// The built-in isinstance, once found to be one (held: the host's own, compared by identity).
bool builtin_isinstance(PyObject* test) {
    static PyObject* builtin = nullptr;
    if (test == builtin) return true;
    if (!is_c_function(test, "builtins", "isinstance")) return false;
    Py_XSETREF(builtin, Py_NewRef(test));
    return true;
}

// The host's isinstance beyond the exact-type check: it may run code (a class's
// __instancecheck__, an object's __class__) that rebinds what the caller read,
// so both are held.
[[gnu::noinline]] int host_isinstance(PyObject* obj, PyObject* type) {
    Ref hold_obj = Ref::borrow(obj), hold_type = Ref::borrow(type);
    return PyObject_IsInstance(obj, type);
}

int run_test(PyObject* test, bool builtin, PyObject* obj, PyObject* type) {
    if (builtin) return Py_IS_TYPE(obj, reinterpret_cast<PyTypeObject*>(type)) ? 1 : host_isinstance(obj, type);
    // The call may run code that rebinds what was read: both held.
    Ref hold_test = Ref::borrow(test), hold_type = Ref::borrow(type), hold_obj = Ref::borrow(obj);
    PyObject* args[] = {obj, type};
    Ref r(PyObject_Vectorcall(test, args, 2, nullptr));
    return r ? PyObject_IsTrue(r.get()) : -1;
}

// The name as the call `c` reads it (lookup_name), remembered in `k` when both
// namespaces are watched dicts that nothing changed while it was read.
[[gnu::noinline]] Ref read_anew(const Call& c, Remembered& k, PyObject* name) {
    if (!name) return Ref();
    PyObject* globals = c.f->globals;
    PyObject* builtins = c.f->builtins;
    // The snapshot is taken before the read: a read may run code (a key's __eq__).
    // (Built-ins that are no dict give what their own look-up makes: not remembered.)
    Snapshot fresh;
    fresh.begin();
    const bool remember =
        builtins && PyDict_CheckExact(builtins) && fresh.add_dict(globals) && fresh.add_dict(builtins);
    Ref v = lookup_name(c, name);
    if (v && remember && fresh.valid()) k.keep(globals, builtins, v.get(), fresh);
    return v;
}

}  // namespace

Ref read_remembered(const Call& c, Remembered& k, PyObject* name) {
    if (PyObject* v = k.find(c.f->globals, c.f->builtins)) return Ref::borrow(v);
    return read_anew(c, k, name);
}

int isinstance_named(Call& c, InstanceTest& k, PyObject* obj, PyObject* cls) {
    PyObject* globals = c.f->globals;
    PyObject* builtins = c.f->builtins;
    PyObject* test = k.test.find(globals, builtins);
    PyObject* type = test ? k.type.find(globals, builtins) : nullptr;
    if (type) return run_test(test, builtin_isinstance(test), obj, type);
    // Read anew, in the text's order; the object is held while the reads run code.
    Ref hold = Ref::borrow(obj);
    Ref found_test = read_anew(c, k.test, id<"isinstance">());
    Ref found_type = found_test ? read_anew(c, k.type, cls) : Ref();
    if (!found_type) return -1;
    return run_test(found_test.get(), builtin_isinstance(found_test.get()), obj, found_type.get());
}

Ref isinstance_name(Call& c) {
    static Remembered k;
    return read_remembered(c, k, id<"isinstance">());
}

int isinstance_with(Call& c, PyObject* test, PyObject* obj, PyObject* cls) {
    // Reading the class may run code: what the test needs is held.
    Ref hold_test = Ref::borrow(test), hold_obj = Ref::borrow(obj);
    Ref type = cls ? lookup_name(c, cls) : Ref();
    return type ? run_test(test, builtin_isinstance(test), obj, type.get()) : -1;
}

int in_items(PyObject* value, std::initializer_list<PyObject*> items) {
    for (PyObject* item : items) {
        int r = PyObject_RichCompareBool(item, value, Py_EQ);
        if (r != 0) return r;
    }
    return 0;
}

Ref call_found(PyObject* f, std::initializer_list<PyObject*> args) {
    PyObject* stack[8];
    size_t n = 0;
    for (PyObject* a : args) {
        if (!a || n == 8) {
            for (size_t i = 0; i < n; ++i) Py_DECREF(stack[i]);
            if (a) PyErr_SetString(PyExc_SystemError, "too many arguments");
            return Ref();
        }
        stack[n++] = Py_NewRef(a);
    }
    Ref hold = Ref::borrow(f);
    Ref r(PyObject_Vectorcall(f, stack, n, nullptr));
    for (size_t i = 0; i < n; ++i) Py_DECREF(stack[i]);
    return r;
}

Py_ssize_t length_with(PyObject* len, PyObject* x) {
    Ref r = call_found(len, {x});
    return r ? PyNumber_AsSsize_t(r.get(), PyExc_OverflowError) : -1;
}

Ref length_plus_one_with(PyObject* len, PyObject* x) {
    Ref r = call_found(len, {x});
    if (!r) return Ref();
    Ref one(PyLong_FromLong(1));
    return one ? Ref(PyNumber_Add(r.get(), one.get())) : Ref();
}

namespace {

template <Literal Name>
Ref call_builtin(Call& c, PyObject* x, PyObject* (*direct)(PyObject*)) {
    if (builtins_plain()) return Ref(direct(x));
    Ref hold = Ref::borrow(x);  // the look-up may run code
    Ref f = lookup_name(c, id<Name>());
    return f ? call_found(f.get(), {x}) : Ref();
}

PyObject* str_direct(PyObject* x) { return PyUnicode_CheckExact(x) ? Py_NewRef(x) : PyObject_Str(x); }

}  // namespace

Ref generator_of(Call& c, const char* text, PyObject* items) {
    struct Made {
        PyObject* globals;  // compared only
        PyObject* fn;       // held
    };
    static std::unordered_map<const char*, Made> made;
    PyObject* globals = c.f->globals;
    Made& m = made[text];
    if (!m.fn || m.globals != globals) {
        Ref code(Py_CompileString(text, c.f->source ? c.f->source : "<string>", Py_eval_input));
        if (!code) return Ref();
        Ref fn(PyEval_EvalCode(code.get(), globals, globals));
        if (!fn) return Ref();
        PyObject* old = m.fn;
        m = {globals, fn.release()};
        Py_XDECREF(old);
    }
    Ref fn = Ref::borrow(m.fn);
    return call_found(fn.get(), {items});
}

Ref str_of(Call& c, PyObject* x) { return call_builtin<"str">(c, x, str_direct); }
Ref list_of_items(Call& c, PyObject* x) { return call_builtin<"list">(c, x, PySequence_List); }
Ref tuple_of_items(Call& c, PyObject* x) { return call_builtin<"tuple">(c, x, PySequence_Tuple); }

int set_attr(Call& c, PyObject* name, PyObject* value) {
    return name ? store_attr(c.self(), name, value) : -1;
}

int value_error(const char* text) {
    // Each text is made into a string once, and reused while the text at that address is the same.
    static std::unordered_map<const char*, PyObject*> messages;
    PyObject*& message = messages[text];
    const char* held = message ? PyUnicode_AsUTF8(message) : nullptr;
    if (!held || std::strcmp(held, text) != 0) {
        PyObject* fresh = PyUnicode_FromString(text);
        if (!fresh) return -1;
        Py_XSETREF(message, fresh);
    }
    PyErr_SetObject(PyExc_ValueError, message);
    return -1;
}

int raise_value(PyObject* v) {
    if (PyExceptionClass_Check(v)) {
        Ref instance(PyObject_CallNoArgs(v));
        if (!instance) return -1;
        if (!PyExceptionInstance_Check(instance.get())) {
            PyErr_Format(PyExc_TypeError, "calling %R should have returned an instance of BaseException, not %R", v,
                         reinterpret_cast<PyObject*>(Py_TYPE(instance.get())));
            return -1;
        }
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.get())), instance.get());
        return -1;
    }
    if (!PyExceptionInstance_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
        return -1;
    }
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(v)), v);
    return -1;
}

PyObject* format_with(const char* head, PyObject* value, const char* tail) {
    Ref s(PyObject_Format(value, nullptr));
    return s ? PyUnicode_FromFormat("%s%U%s", head, s.get(), tail) : nullptr;
}

int value_error_with(const char* text, PyObject* value, const char* tail) {
    Ref message(format_with(text, value, tail));
    if (message) PyErr_SetObject(PyExc_ValueError, message.get());
    return -1;
}

int set_attrs(Call& c, std::initializer_list<std::pair<PyObject*, PyObject*>> attr_value) {
    for (auto [attr, value] : attr_value)
        if (!attr || !value || store_attr(c.self(), attr, value) < 0) return -1;
    return 0;
}

PyObject* list_of(std::initializer_list<PyObject*> items) {
    for (PyObject* item : items)
        if (!item) return nullptr;
    PyObject* out = PyList_New(Py_ssize_t(items.size()));
    if (!out) return nullptr;
    Py_ssize_t i = 0;
    for (PyObject* item : items) PyList_SET_ITEM(out, i++, Py_NewRef(item));
    return out;
}

PyObject* tuple_of_refs(Ref* items, Py_ssize_t n) {
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!items[i]) return nullptr;
    PyObject* out = PyTuple_New(n);
    if (!out) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(out, i, items[i].release());
    return out;
}

PyObject* list_of_refs(Ref* items, Py_ssize_t n) {
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!items[i]) return nullptr;
    PyObject* out = PyList_New(n);
    if (!out) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) PyList_SET_ITEM(out, i, items[i].release());
    return out;
}

int store_in_order(Call& c, std::initializer_list<std::pair<PyObject*, PyObject*>> attr_param) {
    // The parameters' positions, remembered per def and list; each is checked
    // against the parameter name before use, so a shared entry only costs a look-up.
    struct Positions {
        const Def* def;
        PyObject* first;
        int8_t at[kMaxParams];
    };
    static Positions remembered[64];
    const size_t n = attr_param.size();
    PyObject* first = n ? attr_param.begin()->first : nullptr;
    Positions& p = remembered[(reinterpret_cast<uintptr_t>(c.f->def) >> 4 ^ reinterpret_cast<uintptr_t>(first) >> 4 ^ n) & 63];
    if (p.def != c.f->def || p.first != first) {
        p.def = c.f->def;
        p.first = first;
        std::memset(p.at, -1, sizeof p.at);
    }
    PyObject** names = &PyTuple_GET_ITEM(c.f->varnames, 0);
    const Py_ssize_t nnames = PyTuple_GET_SIZE(c.f->varnames);
    size_t i = 0;
    for (auto [attr, param] : attr_param) {
        PyObject* v;
        // A store may run code that calls another constructor sharing this
        // entry: a position is used only when it names this parameter here.
        int8_t at = i < size_t(kMaxParams) && p.def == c.f->def && p.first == first ? p.at[i] : -1;
        if (at >= 0 && at < nnames && names[at] == param) {
            v = c.a[at];
        } else {
            v = c.arg(param);
            if (v && i < size_t(kMaxParams) && p.def == c.f->def && p.first == first)
                p.at[i] = int8_t(c.index_of(param));
        }
        if (!attr || !v || store_attr(c.self(), attr, v) < 0) return -1;
        ++i;
    }
    return 0;
}

int unpack_pair(PyObject* pair, Ref& key, Ref& value) {
    if (PyTuple_CheckExact(pair) && PyTuple_GET_SIZE(pair) == 2) {
        key = Ref::borrow(PyTuple_GET_ITEM(pair, 0));
        value = Ref::borrow(PyTuple_GET_ITEM(pair, 1));
        return 0;
    }
    Ref it(PyObject_GetIter(pair));
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !Py_TYPE(pair)->tp_iter && !PySequence_Check(pair)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(pair)->tp_name);
        }
        return -1;
    }
    Ref* slots[] = {&key, &value};
    for (int i = 0; i < 2; ++i) {
        *slots[i] = Ref(PyIter_Next(it.get()));
        if (!*slots[i]) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            return -1;
        }
    }
    Ref extra(PyIter_Next(it.get()));
    if (!extra) return PyErr_Occurred() ? -1 : 0;
    if (PyList_CheckExact(pair) || PyTuple_CheckExact(pair) || PyDict_CheckExact(pair))
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected 2, got %zd)",
                     PyDict_CheckExact(pair) ? PyDict_Size(pair) : Py_SIZE(pair));
    else
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
    return -1;
}

}  // namespace rt
