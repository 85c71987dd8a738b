// Modules set up in phases: the create and exec steps, the guards against a
// second set-up, and the import-time procedure that creates the declared classes.
#pragma once
#include "decl.hpp"

namespace rt {

struct ModuleDecl;

// State of the import-time procedure, passed to the steps of a module.
struct Exec {
    PyObject* module;
    PyObject* dict;
    PyObject* name;        // the module's full name
    PyObject* property;    // the built-in `property`, looked up once
    const ModuleDecl* decl;
    int line = 0;          // the statement now running, for the traceback entry
    PyObject* builtins = nullptr;  // what the module's defs read as built-ins (held by the module's dict)
};

using StepFn = int (*)(Exec&);

struct ModuleDecl {
    const char* name;        // full name, e.g. "kelmora.external.struva.object"
    const char* short_name;  // the last part, for messages
    const char* source;      // source file named by code objects and traceback entries
    std::vector<ImportDecl> imports;  // ".name" is relative to the package; no names: `import name`
    std::vector<const char*> all;  // __all__; empty: no __all__
    std::vector<const ClassDecl*> classes;
    StepFn extra = nullptr;  // runs after the classes, before __test__
    bool test_dict = true;   // binds __test__ to a new empty dict last
    // With a create step that hands back the set-up module object: a later
    // import, also after removal from sys.modules, gets that same object and
    // runs nothing again. Without one the host creates each module object,
    // and a set-up for a second one is refused.
    bool reuse_module = false;
    // How a from-list name that the imported module lacks is reported: the
    // host's ImportError (text, name, path), or ImportError "cannot import
    // name <name>" alone.
    enum class ImportText { Host, NameOnly };
    ImportText import_text = ImportText::Host;
};

// The PyInit_ body: hands the host the module definition for `decl`.
PyObject* module_init(PyModuleDef* def, const ModuleDecl* decl);

// Creates one declared class and binds it in the module dict.
int create_class(Exec& x, const ClassDecl& cls);

// The pieces of a class statement, shared by the ways of declaring classes.
// The bases named by the module globals `base` and `base2` (either may be
// nullptr) and the metaclass the class statement would pick.
int class_bases(Exec& x, const char* base, const char* base2, Ref& bases, PyObject*& meta);
// The namespace for a class of metaclass `meta`: __prepare__(name, bases), or a
// new dict for a plain class; with __module__, __qualname__, __firstlineno__
// (`line`) and __doc__ set, as a class body begins.
// `plain_dunders` (when given) receives stores_dunders_plainly of it.
Ref prepare(PyObject* meta, PyObject* name, PyObject* bases, PyObject* module_name, PyObject* qualname, int line,
            const char* doc, bool* plain_dunders = nullptr);
// Whether storing a dunder name into class namespace `ns` through its own
// __setitem__ does what storing it into the dict does: `ns` is a dict, or
// exactly enum.EnumDict with enum's own __setitem__ (which stores every dunder
// name unchanged but __order__). Any other namespace, or any error on the way
// to knowing (cleared), answers false.
bool stores_dunders_plainly(PyObject* ns);
// Stores a dunder name (never __order__) into a class namespace: into the dict
// directly when `plain` (stores_dunders_plainly), else through __setitem__.
int store_dunder(PyObject* ns, PyObject* key, PyObject* value, bool plain);

// What store_member reads of an enumeration's namespace, once per class.
struct MemberState {
    Ref names, last, ignore;  // _member_names, _last_values, _ignore
    bool usable = false;
    bool read = false;
    // Set by the caller when `plain` was decided (stores_dunders_plainly) on
    // this namespace and no code has run since: the first store skips deciding
    // it again.
    bool decided = false;
};

// Stores enumeration member `key` = `value` into `ns`. When `plain`
// (stores_dunders_plainly: enum's EnumDict with enum's own __setitem__), a new
// member name with an exact int or str value is stored as that __setitem__
// stores it: the name noted in `_member_names`, the value appended to
// `_last_values`, the item set as a dict sets it. Anything else (a name with a
// leading underscore, one already in the namespace or among the members, a
// non-empty `_ignore`, state of another kind, a namespace whose `in` is not a
// dict's) goes through the namespace's own __setitem__, which stores the same
// or raises what it raises.
int store_member(PyObject* ns, PyObject* key, PyObject* value, bool plain, MemberState& state);
// Ends the body of an enumeration of qualified name `qualname` (at `line`)
// that annotates each of `names` (a tuple) with `text`, as the compiler ends
// such a body. A body that writes the annotations (`written_as` Written) gets
// `__annotate_func__`, the body's `__annotate__` (a function of the module
// closing over the namespace), `__static_attributes__` (none) and
// `__classdictcell__`, the cell type.__new__ fills with the class dict; one that
// binds them as a dict only `__static_attributes__`. `plain` and `state`: as the
// members were stored (store_member).
int end_enum_body(Exec& x, PyObject* ns, PyObject* qualname, PyObject* names, PyObject* text, int line,
                  MemberAnnotations written_as, bool plain, const MemberState& state);
// Appends the attributes that def `d` stores (its `store` columns) to `names`.
void add_stores(const Def& d, std::vector<const char*>& names);
// Sets `__static_attributes__` of a class body that stores `names` on `self`:
// sorted, each once, as the compiler sets it at the end of every class body.
int set_static_attributes(PyObject* ns, std::vector<const char*> names);
// metaclass(name, bases, namespace).
Ref make_class(PyObject* meta, PyObject* name, PyObject* bases, PyObject* ns);
// The function for def `d` of class `class_name`, decorated as declared
// (abstract, property, class or static method); a constructor that calls its
// base constructor is added to `cells`.
Ref make_method(Exec& x, const Def& d, const char* class_name, int line, PyObject* ns, PyObject* cells);
// Whether `made`, handed back by metaclass `meta` for a class statement named
// `name` with `bases`, is a class made for that statement (a heap type of that
// metaclass with those bases and name), and so may be remembered or given
// direct calls; anything else is used only through the host's generic roads.
bool made_as_asked(PyObject* made, PyObject* meta, PyObject* name, PyObject* bases);

// A class statement under way, as both ways of declaring classes run it:
// open_class finds the bases and metaclass and prepares the namespace, the
// caller fills `ns` (constructors that call their base go to `cells`), and
// close_class makes the class, finishes it and binds it in the module dict.
struct OpenClass {
    Ref bases;
    PyObject* meta = nullptr;
    Ref hold_meta;  // a strong reference to `meta`
    Ref name;
    Ref ns;
    Ref cells;
    Ref cell;  // __classcell__, when a method calls its base constructor
};
int open_class(Exec& x, int line, const char* base, const char* base2, const char* name, const char* doc,
               OpenClass& c);
// The class made, or nullptr with an exception set.
Ref close_class(Exec& x, OpenClass& c);

// `from mod import n` as the host takes one name: the attribute, else the
// submodule registered as "<mod>.<n>", else the host's ImportError (or, with
// `text` NameOnly, ImportError "cannot import name <n>").
Ref from_import(PyObject* mod, PyObject* n, ModuleDecl::ImportText text = ModuleDecl::ImportText::Host);

// A module global (module dict, then built-ins), NameError when missing.
Ref module_global(Exec& x, const char* name);

}  // namespace rt
