// Handler code run as an `except` (or an exception's `finally`) clause runs it.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace rt {

// While the guard lives, the exception just caught is the one being handled:
// `sys.exception()` gives it, and the host makes it the `__context__` of any
// exception raised meanwhile (by Python code or by a C call that raises
// through the host). When the guard ends, the thread's handled exception is
// put back exactly as it was, and the caught exception is released unless it
// was raised again.
//
// The handled exception is kept in the thread's current exception-state item,
// which is restored as it was (also when it was empty): only filling in the
// item found at the start keeps a generator frame running us from keeping
// an outer frame's exception in its own state afterwards.
class Handling {
public:
    // Catches the exception being raised (it must be set); the error indicator is clear after.
    Handling() : Handling(PyErr_GetRaisedException()) {}
    // Takes over `caught` (an owned reference).
    explicit Handling(PyObject* caught) noexcept
        : item_(PyThreadState_Get()->exc_info), before_(item_->exc_value), caught_(caught) {
        item_->exc_value = Py_XNewRef(caught_);
    }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
    ~Handling() {
        PyObject* during = item_->exc_value;
        item_->exc_value = before_;
        Py_XDECREF(during);
        Py_XDECREF(caught_);  // last: releasing may run code
    }

    PyObject* caught() const noexcept { return caught_; }
    // Raises the caught exception again, unchanged (a bare `raise`, or the end
    // of a `finally` clause); returns -1.
    int reraise() noexcept {
        PyErr_SetRaisedException(caught_);
        caught_ = nullptr;
        return -1;
    }

private:
    _PyErr_StackItem* item_;
    PyObject* before_;  // owned: the item's value at the start, put back at the end
    PyObject* caught_;  // owned
};

}  // namespace rt
