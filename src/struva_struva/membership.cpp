// Reference checks: `value in self._nodes`, with the host's answer and the
// host's calls.
//
// The host's containment test compares each item in turn, by identity first
// and then by equality, and the equality of an item (or of the value) may be
// code of anyone's. Where no class met compares otherwise than the base object
// does, comparing runs no code and is an identity test; so:
//
// - the scan: while the value and every item met so far belong to classes that
//   keep the base object's comparison, the items are compared by identity
//   alone; at the first item whose class compares otherwise, the rest of the
//   test is left to the host's own scan (the items before it compared without
//   running anything, so starting the host's scan from the front calls
//   nothing twice);
// - the index, for long lists: an identity map from item to position, made
//   from a copy of the list's items. The index holds the list, every item of
//   the copy and their classes by strong references, and an answer is taken
//   from it only after checking, each time, that
//     * the list is the indexed one and its items up to the position looked
//       at are the very objects of the copy (compared as a block of pointers:
//       an item replaced, removed or moved shows, as the copy holds the old
//       ones alive);
//     * no object has been given another class since the index was made (an
//       `__class__` assignment is reported by the host's audit event
//       "object.__setattr__", which the index counts through an audit hook);
//     * every class of the copy still keeps the base comparison (read from
//       the class at each test, so an `__eq__` added to a class shows).
//   Anything else makes the index again from the list as it stands. The audit
//   hook is added once, by the module's set-up (adding it is itself reported
//   to the audit hooks, and an import is where those expect reports); when
//   the host refuses it, nothing is indexed and every test scans.
//
// The indexes are kept outside the model, so that its attributes are exactly
// those it always had, and are dropped when the model goes (weak reference).
#include "creation.hpp"
#include "identity_map.hpp"
#include "../runtime/lookup.hpp"
#include <cstring>
#include <unordered_map>
#include <vector>

namespace struva_model {

namespace {

const richcmpfunc plain_compare = PyBaseObject_Type.tp_richcompare;

// `v in l` for a list of the host's own class, by the scan; 1, 0 or -1.
int scan(PyObject* l, PyObject* v) {
    // The host's comparison enters the recursion guard before it compares:
    // where that refuses, the host's scan raises as it would.
    if (Py_EnterRecursiveCall(" in comparison")) {
        PyErr_Clear();
        return PySequence_Contains(l, v);
    }
    PyTypeObject* known = Py_TYPE(v);  // a class seen to keep the base comparison
    int found = 0;
    bool plain_items = true;
    const Py_ssize_t n = PyList_GET_SIZE(l);
    PyObject* const* items = reinterpret_cast<PyListObject*>(l)->ob_item;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = items[i];
        if (item == v) {
            found = 1;
            break;
        }
        PyTypeObject* t = Py_TYPE(item);
        if (t != known) {
            if (t->tp_richcompare != plain_compare) {
                plain_items = false;
                break;
            }
            known = t;
        }
    }
    Py_LeaveRecursiveCall();
    return plain_items ? found : PySequence_Contains(l, v);
}

// ----- class assignments --------------------------------------------------------

uint64_t class_epoch = 0;  // counts the host's reports of attribute stores that may assign __class__
int hook_state = 0;        // 0: not asked yet, 1: added, -1: refused

bool probe_seen = false;
constexpr const char* kProbe = "kelmora.struva.audit_hook_added";

int on_audit(const char* event, PyObject*, void*) {
    if (std::strcmp(event, "object.__setattr__") == 0) ++class_epoch;
    else if (std::strcmp(event, kProbe) == 0) probe_seen = true;
    return 0;
}


// ----- the index ------------------------------------------------------------------

constexpr Py_ssize_t kIndexFrom = 256;  // shorter lists are scanned

struct ListIndex {
    PyObject* list = nullptr;            // held
    std::vector<PyObject*> items;        // the copy; each held
    std::vector<PyTypeObject*> classes;  // the classes of the copy, each once; held
    IdentityMap at;
    uint64_t epoch = 0;                  // class_epoch when the copy was made

    // Takes everything out, for the caller to release once the index is consistent again.
    void take(std::vector<PyObject*>& out) {
        if (list) out.push_back(list);
        out.insert(out.end(), items.begin(), items.end());
        for (PyTypeObject* t : classes) out.push_back(reinterpret_cast<PyObject*>(t));
        list = nullptr;
        items.clear();
        classes.clear();
        at.clear(0);
    }
    bool add(PyObject* item) {
        PyTypeObject* t = Py_TYPE(item);
        if (t->tp_richcompare != plain_compare) return false;
        bool known = false;
        for (PyTypeObject* c : classes) known |= c == t;
        if (!known) classes.push_back(reinterpret_cast<PyTypeObject*>(Py_NewRef(t)));
        at.emplace(item, Py_ssize_t(items.size()));
        items.push_back(Py_NewRef(item));
        return true;
    }
    // Makes the index from the list as it stands (no code runs); false, and
    // nothing indexed, when an item's class compares otherwise.
    bool make(PyObject* l, std::vector<PyObject*>& released) {
        take(released);
        const Py_ssize_t n = PyList_GET_SIZE(l);
        at.clear(size_t(n));
        items.reserve(size_t(n));
        epoch = class_epoch;
        list = Py_NewRef(l);
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (!add(PyList_GET_ITEM(l, i))) {
                take(released);
                return false;
            }
        }
        return true;
    }
    // Whether the first `upto` items of the list are those of the copy, as they were.
    bool holds(PyObject* l, Py_ssize_t upto) const {
        if (l != list || epoch != class_epoch || PyList_GET_SIZE(l) < upto || Py_ssize_t(items.size()) < upto)
            return false;
        for (PyTypeObject* t : classes)
            if (t->tp_richcompare != plain_compare) return false;
        return upto == 0 ||
               std::memcmp(reinterpret_cast<PyListObject*>(l)->ob_item, items.data(), size_t(upto) * sizeof(PyObject*)) == 0;
    }
};

struct ModelIndex {
    PyObject* weakref = nullptr;  // to the model; its callback drops this index
    ListIndex lists[kLists];
};

// Never destroyed: entries may outlive the interpreter's finalisation.
auto& table = *new std::unordered_map<PyObject*, ModelIndex*>();

void release(std::vector<PyObject*>& held) {
    // Releasing may run code (a finaliser) that tests or changes the indexes:
    // by now they are consistent.
    std::vector<PyObject*> out;
    out.swap(held);
    for (PyObject* o : out) Py_DECREF(o);
}

PyObject* drop_index(PyObject* key, PyObject*) {
    PyObject* model = static_cast<PyObject*>(PyLong_AsVoidPtr(key));
    auto it = table.find(model);
    if (it != table.end()) {
        ModelIndex* mi = it->second;
        table.erase(it);
        std::vector<PyObject*> held;
        for (ListIndex& ix : mi->lists) ix.take(held);
        Py_XDECREF(mi->weakref);
        delete mi;
        release(held);
    }
    Py_RETURN_NONE;
}

PyMethodDef drop_def = {"drop_index", drop_index, METH_O, nullptr};

// The index of a model, made on first use; nullptr when the model cannot have
// one (no weak references), which leaves every test to the scan.
ModelIndex* index_of(PyObject* model, bool make) {
    auto it = table.find(model);
    if (it != table.end()) return it->second;
    if (!make) return nullptr;
    Ref key(PyLong_FromVoidPtr(model));
    Ref callback(key ? PyCFunction_New(&drop_def, key.get()) : nullptr);
    PyObject* wr = callback ? PyWeakref_NewRef(model, callback.get()) : nullptr;
    if (!wr) {
        PyErr_Clear();
        return nullptr;
    }
    auto* mi = new ModelIndex();
    mi->weakref = wr;
    table.emplace(model, mi);
    return mi;
}

// `v in l` for one list of a model; 1, 0 or -1.
int list_contains(PyObject* model, List which, PyObject* l, PyObject* v) {
    if (!PyList_CheckExact(l) || Py_TYPE(v)->tp_richcompare != plain_compare) return PySequence_Contains(l, v);
    const Py_ssize_t n = PyList_GET_SIZE(l);
    if (n < kIndexFrom || hook_state != 1) return scan(l, v);
    ModelIndex* mi = index_of(model, true);
    if (!mi) return scan(l, v);
    ListIndex& ix = mi->lists[which];
    Py_ssize_t at = ix.at.find(v);
    if (at >= 0 ? ix.holds(l, at + 1) : Py_ssize_t(ix.items.size()) == n && ix.holds(l, n)) return at >= 0;
    std::vector<PyObject*> released;
    bool made = ix.make(l, released);
    int answer = made ? ix.at.find(v) >= 0 : -2;
    release(released);  // may run code; the answer stands for the list as it was tested
    return answer == -2 ? scan(l, v) : answer;
}

}  // namespace

void watch_class_assignments() {
    if (hook_state != 0) return;
    // The host reports success also when a hook refused the new one with a
    // RuntimeError: an event of our own tells whether it was really added.
    if (PySys_AddAuditHook(on_audit, nullptr) == 0 && PySys_Audit(kProbe, nullptr) < 0) PyErr_Clear();
    PyErr_Clear();
    hook_state = probe_seen ? 1 : -1;
}

int member_of(PyObject* model, List which, PyObject* value) {
    Ref l(read_attr(model, list_attr(which)));
    if (!l) return -1;
    if (which == Layers) {
        // `layers.values()`: for a dict its view, not a list of its values; the
        // test walks the view, which refuses to go on once a comparison changed
        // the dict's size.
        Ref values(PyObject_CallMethodNoArgs(l.get(), id<"values">()));
        return values ? PySequence_Contains(values.get(), value) : -1;
    }
    return list_contains(model, which, l.get(), value);
}

int append_to(PyObject* model, List which, PyObject* obj) {
    Ref l(read_attr(model, list_attr(which)));
    return l ? append_to_list(model, which, l.get(), obj) : -1;
}

int append_to_list(PyObject* model, List which, PyObject* l, PyObject* obj) {
    if (!PyList_CheckExact(l)) {
        Ref r(PyObject_CallMethodOneArg(l, id<"append">(), obj));
        return r ? 0 : -1;
    }
    if (PyList_Append(l, obj) < 0) return -1;
    // The model's own append extends the copy; whatever else changed the list
    // shows at the next test.
    if (ModelIndex* mi = index_of(model, false)) {
        ListIndex& ix = mi->lists[which];
        if (ix.list == l && Py_ssize_t(ix.items.size()) == PyList_GET_SIZE(l) - 1 && !ix.add(obj)) {
            std::vector<PyObject*> released;
            ix.take(released);
            release(released);
        }
    }
    return 0;
}

void undo_append(PyObject* model, List which, PyObject* obj) {
    PyObject* exc = PyErr_GetRaisedException();
    Ref l(read_attr(model, list_attr(which)));
    if (l && PyList_CheckExact(l.get())) {
        Py_ssize_t n = PyList_GET_SIZE(l.get());
        if (n && PyList_GET_ITEM(l.get(), n - 1) == obj) {
            if (PyList_SetSlice(l.get(), n - 1, n, nullptr) < 0) PyErr_Clear();
            // The copy lets go of it too: nothing keeps the refused object alive.
            ModelIndex* mi = index_of(model, false);
            ListIndex* ix = mi ? &mi->lists[which] : nullptr;
            if (ix && ix->list == l.get() && Py_ssize_t(ix->items.size()) == n && ix->items.back() == obj) {
                ix->items.pop_back();
                if (ix->at.find(obj) == n - 1) ix->at.erase(obj);
                Py_DECREF(obj);  // the caller still holds it
            }
        }
    }
    PyErr_SetRaisedException(exc);
}

}  // namespace struva_model
