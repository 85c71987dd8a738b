#include "fast.hpp"
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace pelvor::fast {

bool on = false;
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

int on_namespace_change(PyDict_WatchEvent event, PyObject*, PyObject* key, PyObject*) {
    // A new name changes no lookup the bodies make, nor do the module's own
    // dunder entries (an import sets __spec__, __loader__ and the like again);
    // anything else may.
    if (event == PyDict_EVENT_ADDED) return 0;
    if (key && PyUnicode_Check(key) && PyUnicode_GetLength(key) > 2 && PyUnicode_READ_CHAR(key, 0) == '_' &&
        PyUnicode_READ_CHAR(key, 1) == '_')
        return 0;
    on = false;
    return 0;
}

int on_class_change(PyTypeObject*) {
    on = false;
    return 0;
}

Ref item(Exec& x, const char* name) {
    PyObject* v = nullptr;
    if (PyDict_GetItemStringRef(x.dict, name, &v) < 0) return Ref();
    if (!v) PyErr_Format(PyExc_SystemError, "%s is not set up", name);
    return Ref(v);
}

int keep(Exec& x, const char* name, PyObject*& slot) {
    Ref v = item(x, name);
    if (!v) return -1;
    slot = v.release();
    return 0;
}

int keep_value(PyObject* cls, const char* path, PyObject*& slot) {
    Ref v = Ref::borrow(cls);
    std::string rest(path);
    size_t start = 0;
    while (v && start <= rest.size()) {
        size_t dot = rest.find('.', start);
        std::string part = rest.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        v = Ref(PyObject_GetAttrString(v.get(), part.c_str()));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (!v) return -1;
    slot = v.release();
    return 0;
}

}  // namespace

int start(Exec& x) {
    Classes c;
    if (keep(x, "_Point3D", c.Point3D) < 0 || keep(x, "CircleArc", c.CircleArc) < 0 ||
        keep(x, "_InstructionList", c.InstructionList) < 0 || keep(x, "Object", c.Object) < 0 ||
        keep(x, "Node", c.Node) < 0 || keep(x, "Line", c.Line) < 0 || keep(x, "Member", c.Member) < 0 ||
        keep_value(c.Line, "_GeomType.STRAIGHT_LINE.value", c.straight_line) < 0 ||
        keep_value(c.Line, "_GeomType.CIRCLE_ARC.value", c.circle_arc) < 0 ||
        keep_value(c.Member, "_Type.BEAM", c.beam) < 0)
        return -1;
    for (Recipe& r : recipes()) {
        if (keep(x, r.name, r.cls) < 0) return -1;
        for (const char* a : r.attrs) {
            PyObject* n = intern(a);
            if (!n) return -1;
            r.names.push_back(n);
        }
    }
    classes = c;
    // Without a free watcher the short cuts stay off; the bodies work all the same.
    int dict_watcher = PyDict_AddWatcher(on_namespace_change);
    int type_watcher = dict_watcher < 0 ? -1 : PyType_AddWatcher(on_class_change);
    if (dict_watcher < 0 || type_watcher < 0) {
        if (dict_watcher >= 0) PyDict_ClearWatcher(dict_watcher);
        PyErr_Clear();
        return 0;
    }
    if (PyDict_Watch(dict_watcher, x.dict) < 0) return -1;
    for (PyObject* cls : {c.Point3D, c.CircleArc, c.InstructionList, c.Object, c.Line, c.Member})
        if (PyType_Watch(type_watcher, cls) < 0) return -1;
    for (Recipe& r : recipes())
        if (PyType_Watch(type_watcher, r.cls) < 0) return -1;
    on = true;
    return 0;
}

PyObject* handle_class(const char* name) {
    if (!on) return nullptr;
    static std::unordered_map<const char*, PyObject*> by_text;
    auto it = by_text.find(name);
    if (it != by_text.end()) return it->second;
    PyObject* found = nullptr;
    for (Recipe& r : recipes())
        if (std::strcmp(r.name, name) == 0) found = r.cls;
    by_text.emplace(name, found);
    return found;
}

bool is_handle(PyTypeObject* tp) {
    PyObject* t = reinterpret_cast<PyObject*>(tp);
    if (t == classes.Member) return true;
    for (const Recipe& r : recipes())
        if (r.cls == t) return true;
    return false;
}

bool is_named_handle(PyTypeObject* tp) {
    PyObject* t = reinterpret_cast<PyObject*>(tp);
    for (const Recipe& r : recipes())
        if (r.cls == t) return r.attrs.back() == std::string_view("_name");
    return false;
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
