// Imports at any level, enumerations with text values, and class statements
// with plain attributes beside their defs.
#include "statement.hpp"
#include "body.hpp"
#include "lookup.hpp"

namespace rt {

namespace {

// Interns each text into a new list, in order. An empty vector gives an empty list, and any
// failure gives an empty Ref with the exception set.
Ref text_list(const std::vector<const char*>& texts) {
    Ref list(PyList_New(0));
    if (!list) return Ref();
    for (const char* t : texts) {
        Ref s(intern(t));
        if (!s || PyList_Append(list.get(), s.get()) < 0) return Ref();
    }
    return list;
}

int run_import(Exec& x, const Import& imp) {
    Ref modname(PyUnicode_FromString(imp.module));
    if (!modname) return -1;
    // With no names the from-list is None, as for an `import` statement; otherwise it is the list
    // of names, as for `from ... import`.
    Ref fromlist = imp.names.empty() ? Ref::borrow(Py_None) : text_list(imp.names);
    if (!fromlist) return -1;
    // The module dict serves as the globals from which the host resolves a relative import when
    // `level` is above zero.
    Ref mod(PyImport_ImportModuleLevelObject(modname.get(), x.dict, x.dict, fromlist.get(), imp.level));
    if (!mod) return -1;
    if (imp.names.empty()) {
        // Each name in `path` is taken from the result as `from ... import` takes it, an attribute
        // or else a registered submodule. The result is then bound under `bind_as`, or else under
        // the module text.
        for (const char* attr : imp.path) {
            Ref key(intern(attr));
            if (!key) return -1;
            mod = from_import(mod.get(), key.get());
            if (!mod) return -1;
        }
        Ref key(intern(imp.bind_as ? imp.bind_as : imp.module));
        return key ? PyDict_SetItem(x.dict, key.get(), mod.get()) : -1;
    }
    // Each name is bound under itself; a failure stops at that name, leaving the names before it
    // bound.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(fromlist.get()); ++i) {
        Ref name = Ref::borrow(PyList_GET_ITEM(fromlist.get(), i));
        Ref v = from_import(mod.get(), name.get());
        if (!v || PyDict_SetItem(x.dict, name.get(), v.get()) < 0) return -1;
    }
    return 0;
}

}  // namespace

int run_imports(Exec& x, const std::vector<Import>& imports) {
    // Stops at the first failing import and leaves the earlier bindings in the module dict.
    for (const Import& imp : imports)
        if (run_import(x, imp) < 0) return -1;
    return 0;
}

int create_text_enum(Exec& x, const TextEnum& e) {
    // Set first, so that an error in any of the steps below is reported at the enumeration's line.
    x.line = e.line;
    Ref bases;
    PyObject* meta;
    if (class_bases(x, "Enum", nullptr, bases, meta) < 0) return -1;
    // A strong reference to the metaclass, held for the rest of the statement.
    Ref hold_meta = Ref::borrow(meta);
    Ref name(intern(e.name));
    if (!name) return -1;
    bool plain = false;
    Ref ns = prepare(meta, name.get(), bases.get(), x.name, name.get(), e.line, e.doc, &plain);
    if (!ns) return -1;
    // A body that binds `__annotations__` as a dict does so first and fills it as the
    // members come; one that annotates its members leaves them to its `__annotate__`.
    const bool as_dict = e.written_as == MemberAnnotations::Dict;
    Ref ann(as_dict ? PyDict_New() : nullptr);
    // The annotation text is the enumeration's name in quotes: for `Color` it is 'Color'.
    Ref text(PyUnicode_FromFormat("'%s'", e.name));
    Ref keys(PyTuple_New(Py_ssize_t(e.members.size())));
    if ((as_dict && !ann) || !text || !keys) return -1;
    if (as_dict && store_dunder(ns.get(), id<"__annotations__">(), ann.get(), plain) < 0) return -1;
    MemberState state;
    // Only plain dict stores run until the first member: `plain` still holds.
    state.decided = plain;
    Py_ssize_t i = 0;
    for (const TextMember& m : e.members) {
        PyObject* key = intern(m.name);
        if (!key) return -1;
        PyTuple_SET_ITEM(keys.get(), i++, key);
        Ref v(code_text(m.value));
        if (!v || (as_dict && PyDict_SetItem(ann.get(), key, text.get()) < 0) ||
            store_member(ns.get(), key, v.get(), plain, state) < 0)
            return -1;
    }
    if (end_enum_body(x, ns.get(), name.get(), keys.get(), text.get(), e.line, e.written_as, plain, state) < 0)
        return -1;
    Ref cls = make_class(meta, name.get(), bases.get(), ns.get());
    if (!cls) return -1;
    // Only a class that is what the statement asked for goes to note_own_enum; anything else the
    // metaclass hands back is still bound under the name.
    if (made_as_asked(cls.get(), meta, name.get(), bases.get()) && note_own_enum(cls.get(), x.dict) < 0) return -1;
    return PyDict_SetItem(x.dict, name.get(), cls.get());
}

int run_class_statement(Exec& x, const ClassStatement& cls, Ref* made) {
    OpenClass c;
    if (open_class(x, cls.line, cls.base, nullptr, cls.name, cls.doc, c) < 0) return -1;
    // Starts from the declared static attributes; each def adds the attributes it stores, and
    // set_static_attributes then sorts them and drops repeats.
    std::vector<const char*> stored = cls.static_attributes;
    // Items are stored in declaration order through the namespace's own __setitem__, as a class
    // body stores them, so a metaclass's namespace sees each one.
    for (const Item& item : cls.items) {
        Ref key, value;
        if (const Attr* a = std::get_if<Attr>(&item)) {
            key = Ref(intern(a->name));
            value = Ref(a->make());
        } else {
            const Def& d = std::get<Method>(item).def;
            add_stores(d, stored);
            key = Ref(intern(d.name));
            value = make_method(x, d, cls.name, cls.line, c.ns.get(), c.cells.get());
        }
        if (!key || !value || PyObject_SetItem(c.ns.get(), key.get(), value.get()) < 0) return -1;
    }
    if (set_static_attributes(c.ns.get(), std::move(stored)) < 0) return -1;
    Ref out = close_class(x, c);
    if (!out) return -1;
    // `made` is optional; close_class binds the class in the module dict either way.
    if (made) *made = std::move(out);
    return 0;
}

}  // namespace rt
