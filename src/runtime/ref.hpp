// Owned references and small helpers shared by every module.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <utility>

namespace rt {

// An owned (strong) reference; releases it when it goes out of scope.
class Ref {
public:
    Ref() noexcept = default;
    explicit Ref(PyObject* owned) noexcept : p_(owned) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) { PyObject* old = p_; p_ = o.p_; o.p_ = nullptr; Py_XDECREF(old); }
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    static Ref borrow(PyObject* b) noexcept { return Ref(Py_XNewRef(b)); }

    PyObject* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Hands the reference over to the caller.
    PyObject* release() noexcept { PyObject* r = p_; p_ = nullptr; return r; }
    void reset(PyObject* owned = nullptr) noexcept { PyObject* old = p_; p_ = owned; Py_XDECREF(old); }

private:
    PyObject* p_ = nullptr;
};

// A string literal usable as a template argument.
template <size_t N>
struct Literal {
    char text[N];
    constexpr Literal(const char (&s)[N]) { for (size_t i = 0; i < N; ++i) text[i] = s[i]; }
};

// Interned text for a literal, made once and kept for the life of the process.
// Returns nullptr with an exception set when it cannot be made.
template <Literal S>
inline PyObject* id() noexcept {
    static PyObject* s = nullptr;
    if (!s) s = PyUnicode_InternFromString(S.text);
    return s;
}

// The interned text of any C string (kept alive by the interning table and by us).
PyObject* intern(const char* text) noexcept;

}  // namespace rt
