// Plane edges: a pair (plane, edge number from 1) or an internal edge, as the
// hinges on planes, the line supports and the line loads on plane edges take them.
#include "common.hpp"

namespace struva {

// A plane edge is a pair (plane, edge number from 1) or an internal edge. Hinges on
// planes, line supports on plane edges and line loads on plane edges take one; the
// functions below serve them all.
namespace plane_edge {

namespace {

// len(plane.corner_nodes): the number of the plane's corner nodes, as its
// `corner_nodes` property gives them.
Ref corner_count(Call& c, PyObject* plane) {
    return len_of(c, [&] { return Ref(PyObject_GetAttr(plane, id<"corner_nodes">())); });
}

}  // namespace

int is_pair(Call& c, PyObject* edge) {
    // The names `isinstance` and `tuple` read as the text reads them; an edge that is
    // no tuple may still claim to be one through its `__class__`, which the test reads.
    return isinstance_of<"tuple">(c, edge);
}

PyObject* item(PyObject* edge, Py_ssize_t i) {
    if (PyTuple_CheckExact(edge) && i < PyTuple_GET_SIZE(edge)) return Py_NewRef(PyTuple_GET_ITEM(edge, i));
    Ref index(PyLong_FromSsize_t(i));
    return index ? PyObject_GetItem(edge, index.get()) : nullptr;
}

int check_pair(Call& c, PyObject* edge) {
    Ref hold = Ref::borrow(edge);
    Ref plane(item(edge, 0));
    if (!plane) return -1;
    Ref n(item(edge, 1));
    if (!n) return -1;
    Ref zero(PyLong_FromLong(0));
    if (!zero) return -1;
    int ok = PyObject_RichCompareBool(zero.get(), n.get(), Py_LT);  // 0 < n <= count, as a chained comparison
    if (ok > 0) {
        Ref limit = corner_count(c, plane.get());
        if (!limit) return -1;
        ok = PyObject_RichCompareBool(n.get(), limit.get(), Py_LE);
    }
    if (ok) return ok > 0 ? 0 : -1;
    Ref count = corner_count(c, plane.get());
    return count ? value_error_with("edge must be between 1 and number of edges on plane (", count.get(), ").") : -1;
}

int check_pair_counted(Call& c, PyObject* edge) {
    // plane, n = edge[0], edge[1]
    // count = len(plane.corner_nodes)
    // if not 0 < n <= count: raise ValueError(f"... ({count}).")
    Ref hold = Ref::borrow(edge);
    Ref plane(item(edge, 0));
    if (!plane) return -1;
    Ref n(item(edge, 1));
    if (!n) return -1;
    Ref count = corner_count(c, plane.get());
    Ref zero(count ? PyLong_FromLong(0) : nullptr);
    if (!zero) return -1;
    int ok = PyObject_RichCompareBool(zero.get(), n.get(), Py_LT);
    if (ok > 0) ok = PyObject_RichCompareBool(n.get(), count.get(), Py_LE);
    if (ok) return ok > 0 ? 0 : -1;
    return value_error_with("edge must be between 1 and number of edges on plane (", count.get(), ").");
}

// Refuses a pair whose edge number is not between 1 and the plane's corner node count.
int check(Call& c, PyObject* edge) {
    Ref hold = Ref::borrow(edge);
    int pair = is_pair(c, edge);
    if (pair <= 0) return pair;  // an internal edge is not tested
    return check_pair(c, edge);
}

int check_counted(Call& c, PyObject* edge) {
    Ref hold = Ref::borrow(edge);
    int pair = is_pair(c, edge);
    if (pair <= 0) return pair;
    return check_pair_counted(c, edge);
}

// The plane the edge lies in: the pair's first item, or the internal edge's plane.
PyObject* plane_of(Call& c, PyObject* edge) {
    Ref hold = Ref::borrow(edge);
    int pair = is_pair(c, edge);
    if (pair < 0) return nullptr;
    return pair ? item(edge, 0) : PyObject_GetAttr(edge, id<"plane">());
}

// Property `plane` of an object that keeps its edge under `_edge`.
PyObject* plane(Call& c) {
    Ref edge(PyObject_GetAttr(c.self(), id<"_edge">()));
    return edge ? plane_of(c, edge.get()) : nullptr;
}

PyObject* form_of(Call& c, PyObject* edge, bool as_list) {
    Ref hold = Ref::borrow(edge);
    int pair = is_pair(c, edge);
    if (pair < 0) return nullptr;
    if (!pair) return PyObject_GetAttr(edge, id<"object_id">());
    Ref plane(item(edge, 0));
    if (!plane) return nullptr;
    Ref plane_id(PyObject_GetAttr(plane.get(), id<"object_id">()));
    if (!plane_id) return nullptr;
    Ref n(item(edge, 1));
    if (!n) return nullptr;
    if (!as_list) return PyTuple_Pack(2, plane_id.get(), n.get());
    PyObject* form = PyList_New(2);
    if (!form) return nullptr;
    PyList_SET_ITEM(form, 0, plane_id.release());
    PyList_SET_ITEM(form, 1, n.release());
    return form;
}

// The edge as written under "edge": (plane id, edge number) for a pair, else the internal edge's id.
PyObject* written(Call& c) {
    Ref edge(PyObject_GetAttr(c.self(), id<"_edge">()));
    return edge ? form_of(c, edge.get(), false) : nullptr;
}

}  // namespace plane_edge

}  // namespace struva
