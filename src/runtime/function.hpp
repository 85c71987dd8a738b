// The function objects that every declared def becomes: they look and bind like
// functions written in Python (signature, defaults, annotations, code object,
// attribute dict, method binding) and run a C++ body.
#pragma once
#include "decl.hpp"
#include <cstdint>

namespace rt {

inline constexpr int kMaxParams = 48;  // at most 64: one bit each in the binder

struct Function {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* annotations;
    PyObject* annotate;
    PyObject* defaults;        // nullptr until computed defaults are built
    PyObject* kwdefaults;
    PyObject* code;            // made on first use: the host never runs it
    PyObject* code_qualname;   // co_qualname, as the function was first named
    const char* source;        // co_filename
    int line;                  // co_firstlineno
    PyObject* globals;
    PyObject* dict;
    PyObject* weakreflist;
    PyObject* defining_class;  // filled in when the class is created
    PyObject* computed;        // record of defaults computed at import, or nullptr
    // Made at the first call or read of the code (complete_function): a
    // function the program never calls costs its module's import nothing more.
    PyObject* varnames;        // tuple: self, then the parameters (interned)
    PyObject* consts;          // interned names the body reads (stores, keys)
    PyObject* type_params;     // __type_params__ once assigned, else nullptr
    const Def* def;
    Py_ssize_t argcount;       // positional parameters, self included
    Py_ssize_t kwonlycount;
    bool annotations_pending;  // __annotations__ not built yet from the declaration
    bool annotate_pending;     // __annotate__ not made yet for the declaration
    bool doc_pending;          // __doc__ not built yet from the declaration
    Py_ssize_t nsuper;         // base-constructor arguments of the common bodies
    signed char super_at[kMaxParams];  // their positions among the bound arguments (-1: none)
    PyObject* builtins;        // fixed when the function is made, as a def's
};

// A body is entered as the host enters a def's frame: the C stack checked as
// for any call from C, then one level of the depth that sys.setrecursionlimit()
// bounds ("maximum recursion depth exceeded", as a def's). Counted only around
// the body: a call refused by its binding never counts, as a def's frame is
// entered after its arguments are bound.
class Depth {
public:
    Depth() noexcept = default;
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    // false with RecursionError set when either limit is reached; leave()
    // follows a true one.
    [[nodiscard]] bool enter() noexcept {
        if (Py_EnterRecursiveCall("")) return false;
        PyThreadState* ts = PyThreadState_GetUnchecked();
        if (ts->py_recursion_remaining-- <= 0 && too_deep(ts)) {
            ++ts->py_recursion_remaining;
            leave_host();
            return false;
        }
        ts_ = ts;
        checked_at_ = stack_here();
        if constexpr (kHostLeaves) checked_ = true;
        return true;
    }
    // The same for a body that the running body of `outer` calls directly (its
    // base constructor): a level of its own, counted on the thread `outer`
    // runs on (the same: the call is made from within it). The C stack is
    // checked again once this call lies more than kStackBudget below where it
    // was last checked; until then it has room by the host's own margin
    // (16 KiB or more beyond its limit), as the host's own calls between two
    // checks do.
    [[nodiscard]] bool enter_within(const Depth& outer) noexcept {
        const uintptr_t at = outer.checked_at_;
        if (at - stack_here() > kStackBudget) return enter();  // (also when the stack grew upwards)
        PyThreadState* ts = outer.ts_;
        if (ts->py_recursion_remaining-- <= 0 && too_deep(ts)) {
            ++ts->py_recursion_remaining;
            return false;
        }
        ts_ = ts;
        checked_at_ = at;
        return true;
    }
    // enter_within(*outer) below a level, enter() without one.
    [[nodiscard]] bool enter_below(const Depth* outer) noexcept { return outer ? enter_within(*outer) : enter(); }
    void leave() noexcept {
        ++ts_->py_recursion_remaining;
        if (kHostLeaves && checked_) leave_host();
    }

private:
    static constexpr uintptr_t kStackBudget = 4096;
    [[gnu::always_inline]] static uintptr_t stack_here() noexcept {
        return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    }
    // Whether Py_LeaveRecursiveCall() has anything to do: 3.14 leaves it
    // empty (it measures the C stack, and counts nothing there).
    static constexpr bool kHostLeaves = PY_VERSION_HEX < 0x030E0000 || PY_VERSION_HEX >= 0x030F0000;
    static void leave_host() noexcept { Py_LeaveRecursiveCall(); }
    // The host's answer once the count is spent: RecursionError, unless one is
    // being raised (then a little headroom, as the host allows).
    static bool too_deep(PyThreadState* ts) noexcept;
    PyThreadState* ts_ = nullptr;
    uintptr_t checked_at_ = 0;  // where the C stack was last checked
    bool checked_ = false;      // this level checked it (and leaves the host's count, where it keeps one)
};

// The bound arguments of one call, self first, in parameter order.
struct Call {
    Function* f;
    PyObject* const* a;
    const Depth* depth = nullptr;  // the level counted for the body while it runs
    PyObject* self() const { return a[0]; }
    // The argument of the named parameter (borrowed).
    PyObject* arg(PyObject* name) const;
    // The same, with the parameter's position remembered for the last function asked.
    template <Literal S> PyObject* arg() const {
        static const Def* last = nullptr;  // declarations are static: same def, same position
        static Py_ssize_t at = 0;
        if (last == f->def) return a[at];
        PyObject* name = id<S>();
        if (!name) return nullptr;
        Py_ssize_t i = index_of(name);
        if (i < 0) return arg(name);
        last = f->def;
        at = i;
        return a[i];
    }
    // The position of the named parameter in the bound arguments, -1 when none.
    Py_ssize_t index_of(PyObject* name) const;
};

// Creates the function type once per module; false with an exception set.
bool function_type_ready(PyObject* module);
extern PyTypeObject* g_function_type;  // once made (no object has a null type before)
inline bool is_function(PyObject* o) { return Py_IS_TYPE(o, g_function_type); }
// Whether `o` is a getter that the runtime made as a host function (a property
// that returns a stored attribute, or one written in Python) for the module
// whose dict is `globals`.
// Asked only while that module is set up: each getter is held until
// forget_made_getters(globals), which its set-up's end calls.
bool is_made_getter(PyObject* o, PyObject* globals);
void forget_made_getters(PyObject* globals);

// A new function object for `def` in class `qualprefix` of the module whose
// dict is `globals`; `ns` is the class namespace under construction, used for
// computed defaults.
// A text constant as the host's compiler keeps it in compiled code: the
// interned text when it is made only of ASCII letters, digits and underscores
// (as identifiers are), a new text otherwise.
PyObject* code_text(const char* text) noexcept;

// The interned text of a module's source file name (remembered for the last one asked); new reference.
PyObject* interned_source(const char* source);
// A new text "<outer>.<name>", as a qualified name of a class member.
PyObject* dotted_name(const char* outer, const char* name) noexcept;

// `builtins`: what `globals` gives a def as built-ins now, when known (else read).
PyObject* make_function(const Def& def, const char* class_name, PyObject* module_name,
                        PyObject* globals, PyObject* ns, const char* source, int line, PyObject* builtins = nullptr);

// The code object named `name` (the first one when nullptr) among the constants
// of the module text `text`, compiled as file `filename` with the compiler
// flags `flags`; the text is compiled, never run. Empty with an exception set.
Ref compiled_code(const char* text, const char* filename, const char* name = nullptr, int flags = 0);

// Makes what a function's first call needs (its parameter names and the names
// its body reads); -1 with an exception set.
int complete_function(Function* f);

// Runs the body of a bound call, its depth counted (as a level below
// `outer`, the body that calls it directly, when given).
inline PyObject* run_body(Call& c, const Depth* outer = nullptr) {
    Depth depth;
    if (!depth.enter_below(outer)) return nullptr;
    c.depth = &depth;
    PyObject* r = c.f->def->body(c);
    depth.leave();
    return r;
}

// Calls a function object through its binder, skipping the host's dispatch;
// `caller`: the running call whose body makes this one directly (its base
// constructor), when it is.
PyObject* call_function(PyObject* f, PyObject* const* args, size_t nargsf, PyObject* kwnames,
                        const Call* caller = nullptr);

// Lets calls of a class created from declarations reach its __init__ directly.
void install_class_call(PyObject* cls);

// Adds the entry of the call's function to the traceback of the pending
// exception, as a def's frame: at the def's line in its source, with the
// module's globals and the bound arguments as its locals. The exception stays
// as it is when the entry cannot be made.
void add_function_entry(const Call& c);

// The host's error texts for argument binding.
void too_many_positional(Function* f, Py_ssize_t given, Py_ssize_t kwonly_given, PyObject* defaults);

}  // namespace rt
