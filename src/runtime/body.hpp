// What the bodies of declared functions share: the common bodies (storing
// constructors, properties, writers) and the helpers that short custom bodies use.
#pragma once
#include "function.hpp"
#include "lookup.hpp"
#include <cstdint>

namespace rt {

// ----- set-up (import time) --------------------------------------------------
PyObject* default_constant(const Default& d);
// The interned names a def's body reads, laid out for the common bodies.
PyObject* body_consts(const Def& d);
// A name as a module global would be found: `ns` first (when given), then the
// module's dict, then `builtins` (a def's own, fixed when it was made; when
// nullptr, those a def made now in that module would read); NameError when
// none holds it.
Ref lookup_name(PyObject* name, PyObject* ns, PyObject* globals, PyObject* builtins = nullptr);
// The same, read by the body of the call `c`: its function's module globals,
// then its built-ins. The NameError, as a def's, has the function's entry in
// its traceback, the bound arguments as its locals.
Ref lookup_name(const Call& c, PyObject* name);
// The host's NameError for a missing global `name`, its `.name` set.
void raise_name_error(PyObject* name);
// The built-ins of a def made in the module whose dict is `globals`, as the
// host fixes them when it makes the def: the module's `__builtins__` (the dict
// of a module given there), else the running frame's. New reference.
PyObject* builtins_of(PyObject* globals);

// A faster entry than the binder for a def whose body allows it, or nullptr.
vectorcallfunc entry_for(const Def& d);

// ----- common bodies ---------------------------------------------------------
// Constructor: checks, base constructor, then every parameter with a `store` column.
PyObject* store_init(Call& c);
// Property: the attribute named by `attr`.
PyObject* get_attr(Call& c);
// Property: a new list with the items of the attribute named by `attr`.
PyObject* get_list_copy(Call& c);
// Writer: a new mapping laid out by `keys`.
PyObject* write_keys(Call& c);
// The same keys, put into the mapping `out`; -1 on error.
int write_keys_to(Call& c, PyObject* out);
// A writer body that can also put its keys into a given mapping: `into`
// writes them into `out` (-1 on error). Registering it lets the object form
// hand the writer its own mapping instead of copying a new one.
using IntoFn = int (*)(Call& c, PyObject* out);
bool writes_into(BodyFn body, IntoFn into);  // true; for use in static initialisers
IntoFn into_for(BodyFn body);                // nullptr when none is registered
// The body of such a writer: a new mapping filled by `into`.
PyObject* write_new(Call& c, IntoFn into);
// How many keys the writer's table has (an upper bound of what it writes).
Py_ssize_t key_count(Call& c);
// A new dict with room for `expected` items.
PyObject* new_dict(Py_ssize_t expected);
// `len(x) + 1` for a length `n` the host gave (0 to sys.maxsize), as the host's int adds
// it: sys.maxsize + 1 too, which no C size holds (an unsigned size does). New reference.
inline PyObject* length_plus_one(Py_ssize_t n) { return PyLong_FromSize_t(size_t(n) + 1); }
// Abstract bodies: NotImplementedError without a message.
PyObject* not_implemented(Call& c);

// ----- helpers for custom bodies ---------------------------------------------
// super().__init__(args...) from the function's defining class; the last
// len(kwnames) of the n arguments go by keyword.
int super_init(Call& c, PyObject* const* args, Py_ssize_t n, PyObject* kwnames = nullptr);
// The same in two steps, for a call whose arguments are computed: `super().__init__`
// is found first (as Python finds it before it reads the arguments), then called.
struct BaseInit {
    Ref init;           // our own __init__ (called with self first), or super().__init__ bound
    bool ours = false;
};
int find_base_init(Call& c, BaseInit& base);
int call_base_init(Call& c, const BaseInit& base, PyObject* const* args, Py_ssize_t n, PyObject* kwnames = nullptr);
// The base-constructor call of `store_init`: super().__init__ with `super_args`.
int call_super_args(Call& c);
// Stores the parameters that have a `store` column.
int store_params(Call& c);
// A module global read at call time, then attributes of it: global(c, {"A", "B", "C"}) is A.B.C.
// The texts must have static storage (literals).
Ref global(Call& c, std::initializer_list<const char*> path);
// The host's `a == b`, as a truth value; -1 on error.
int equals(PyObject* a, PyObject* b);
// The host's `a != b`, as a truth value (not the negation of `a == b`: a class may
// answer the two otherwise); -1 on error.
int differs(PyObject* a, PyObject* b);
// `value in container` as the host tests it; -1 on error.
int contains(PyObject* container, PyObject* value);
// `value in (a, b, ...)` for a tuple display: each item in turn, by identity
// first, then `item == value` with the item on the left, its truth taken;
// 1, 0, or -1 on error. The items are all read before the test, as the
// display builds its tuple first.
int in_items(PyObject* value, std::initializer_list<PyObject*> items);
// A name read by one site of a body as a def reads a global (lookup_name(c, name)),
// what it gave remembered in `k` (borrowed) while the module's dict and its
// built-ins are watched dicts that have not changed since.
Ref read_remembered(const Call& c, Remembered& k, PyObject* name);
// `isinstance(obj, <Cls>)` as the text runs it: the names `isinstance` and then
// `Cls` read as module globals are (the module's dict, then its built-ins),
// the host's own test used when `isinstance` is the built-in one, anything
// else called and its result's truth taken; 1, 0, or -1 on error. What the
// two names gave is remembered as read_remembered() remembers it.
struct InstanceTest {
    Remembered test, type;
};
int isinstance_named(Call& c, InstanceTest& k, PyObject* obj, PyObject* cls);
template <Literal Cls>
int isinstance_of(Call& c, PyObject* obj) {
    static InstanceTest remembered;
    return isinstance_named(c, remembered, obj, id<Cls>());
}
// The same in two steps, where the object is read after the function's name
// (`isinstance(self.x, C)`): the name `isinstance` first, then the test.
Ref isinstance_name(Call& c);
int isinstance_with(Call& c, PyObject* test, PyObject* obj, PyObject* cls);
// ----- built-ins the text calls ------------------------------------------------
// A call of a built-in written in the text (`len(x)`, `str(x)`, `list(x)`) runs
// the host's own directly while builtins_plain() holds. Otherwise the body
// reads the name where the text reads it, before the arguments, with
// lookup_name(c, id<"len">()) (module globals, then built-ins; NameError as a
// def's), and calls what it found with the arguments read since:
// Ref call_found(f, {args...}), the function and arguments held across the call.
Ref call_found(PyObject* f, std::initializer_list<PyObject*> args);
// `len(x)` as a C size: the host's own length while builtins_plain(), else the
// `len` found called and its result taken as the host's index (-1 on error).
// For a statement that uses the length only as a count.
Py_ssize_t length_with(PyObject* len, PyObject* x);
// `len(x) + 1` with the `len` found: the call, then `+ 1` as the host adds it.
Ref length_plus_one_with(PyObject* len, PyObject* x);
// `len(<read()>) + 1` as the text runs it: the name `len` read first, then
// `read()` gives the object (null with an exception on error).
template <class Read>
[[gnu::noinline]] Ref len_plus_one_named(Call& c, Read& read) {
    Ref len = lookup_name(c, id<"len">());
    if (!len) return Ref();
    Ref x = read();
    return x ? length_plus_one_with(len.get(), x.get()) : Ref();
}
template <class Read>
Ref len_plus_one(Call& c, Read read) {
    if (!builtins_plain()) [[unlikely]]
        return len_plus_one_named(c, read);
    Ref x = read();
    if (!x) return Ref();
    PyObject* o = x.get();
    Py_ssize_t n = PyList_CheckExact(o) ? PyList_GET_SIZE(o) : PyObject_Size(o);
    return n < 0 ? Ref() : Ref(length_plus_one(n));
}
// `len(<read()>)` as an int object, read the same way.
template <class Read>
Ref len_of(Call& c, Read read) {
    if (builtins_plain()) {
        Ref x = read();
        if (!x) return Ref();
        Py_ssize_t n = PyObject_Size(x.get());
        return n < 0 ? Ref() : Ref(PyLong_FromSsize_t(n));
    }
    Ref len = lookup_name(c, id<"len">());
    if (!len) return Ref();
    Ref x = read();
    return x ? call_found(len.get(), {x.get()}) : Ref();
}
// The generator that a generator expression of the text makes over `items`,
// for a built-in found by name to be given: `text` is a lambda of one
// parameter returning that expression ("lambda items: (s is not None for s in
// items)"), compiled once (text of static storage) with the module's globals.
Ref generator_of(Call& c, const char* text, PyObject* items);
// `any(<generator>)` and `tuple(<generator>)` with the name read first, then
// `read()` (null with an exception on error) and the generator made over it:
// any's result's truth, and tuple's result as given.
template <class Read>
int any_named(Call& c, const char* text, Read read) {
    Ref any = lookup_name(c, id<"any">());
    Ref items = any ? read() : Ref();
    Ref gen = items ? generator_of(c, text, items.get()) : Ref();
    Ref r = gen ? call_found(any.get(), {gen.get()}) : Ref();
    return r ? PyObject_IsTrue(r.get()) : -1;
}
// `str(x)`, `list(x)`, `tuple(x)` as the text runs them, with `x` already read
// (the name is read before it: only where reading `x` runs no code).
Ref str_of(Call& c, PyObject* x);
Ref list_of_items(Call& c, PyObject* x);
Ref tuple_of_items(Call& c, PyObject* x);
// Sets self.<name> = value; -1 on error.
int set_attr(Call& c, PyObject* name, PyObject* value);
// Raises ValueError with a fixed text and returns -1.
int value_error(const char* text);
// `raise v` as the statement does it: an exception instance is raised, an exception
// class is called without arguments first, anything else is refused with TypeError;
// returns -1.
int raise_value(PyObject* v);
// A new text: `head`, then `value` as an f-string shows it (format(value, ""): a str
// unchanged, str() of plain values, the value's own __format__ otherwise), then `tail`;
// nullptr with the error of that __format__, which the caller lets pass.
PyObject* format_with(const char* head, PyObject* value, const char* tail = "");
// Raises ValueError with a text, the formatted value (as f"{value}") and a tail.
int value_error_with(const char* text, PyObject* value, const char* tail = "");
// Sets self.<attr> = value for each pair, in order; a null value ends it with -1.
int set_attrs(Call& c, std::initializer_list<std::pair<PyObject*, PyObject*>> attr_value);
// A new list of the given items (each borrowed; a null item ends it with nullptr).
PyObject* list_of(std::initializer_list<PyObject*> items);
// A new tuple (list) of the `n` references in `items`, taken over: a container
// is made only once every item is there, so no code ever sees one half filled.
PyObject* tuple_of_refs(Ref* items, Py_ssize_t n);
PyObject* list_of_refs(Ref* items, Py_ssize_t n);
// `key, value = pair`, with the errors of the host's unpacking; -1 on error.
int unpack_pair(PyObject* pair, Ref& key, Ref& value);
// Stores arguments under attribute names in an order of its own: {attribute, parameter} pairs.
int store_in_order(Call& c, std::initializer_list<std::pair<PyObject*, PyObject*>> attr_param);

}  // namespace rt
