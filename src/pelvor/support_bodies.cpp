// NodeSupportInterface and LineSupportInterface: supports on beam members.
#include "bodies.hpp"
#include "fast.hpp"
#include "../runtime/lookup.hpp"
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelvor {

namespace {

// A new mapping of the keys, each the matching value or its `value` when `values` is set.
Ref components(std::initializer_list<PyObject*> keys, PyObject* const* args, bool values) {
    Ref out(_PyDict_NewPresized(Py_ssize_t(keys.size())));
    if (!out) return Ref();
    size_t i = 0;
    for (PyObject* key : keys) {
        Ref v = values ? value_of(args[i]) : Ref::borrow(args[i]);
        if (!v || PyDict_SetItem(out.get(), key, v.get()) < 0) return Ref();
        ++i;
    }
    return out;
}

// Whether `member._type` is one of the members of Member._Type named: 0 when it
// is unequal (`!=`) to each of them, tested in order; -1 on error.
int member_type_is(Call& c, PyObject* member, std::initializer_list<const char*> kinds) {
    Ref type(read_attr(member, id<"_type">()));
    if (!type) return -1;
    for (const char* kind : kinds) {
        Ref wanted = remembered(c, {"Member", "_Type", kind});
        if (!wanted) return -1;
        int ne = unequal(type.get(), wanted.get());
        if (ne <= 0) return ne < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace

namespace {

// ----- the end nodes of the members, indexed --------------------------------------------------
//
// Finding the member of a node means looking at the end nodes of every member
// of the line interface. While the module is as set up (its classes unchanged),
// a node that compares by identity matches only itself, and the interface's
// members mapping is watched, the answer is kept per mapping: for each end node
// how often it occurs and the first member it belongs to. Members added to the
// mapping are indexed at the next search; any other change of the mapping starts
// the index anew. The index reads `_line`, `_node1` and `_node2` once per member
// and watches the attributes of the members and lines it read them from: setting
// or deleting any of these three attributes afterwards starts every index anew,
// and so does replacing the attribute mapping of such a member or line once the
// old mapping is gone. What no watcher reports, a member or line given another
// attribute mapping while the old one lives on, or another class, or an end node
// given a class that compares otherwise, each search checks over the members it
// indexed (a few pointer comparisons each) before it answers, so that each search
// answers as a search over the current values would.

struct EndCount {
    int count = 0;
    PyObject* first = nullptr;  // the member (held by the mapping)
};

// What an indexed member was read from: the member and its line with their attribute
// mappings (each watched) and the two end nodes, all borrowed: the mapping holds the
// member and the watched attribute mappings hold the rest while the index stands.
struct Indexed {
    PyObject* member;
    PyObject* member_attributes;
    PyObject* line;
    PyObject* line_attributes;
    PyObject* ends[2];
};

struct MemberIndex {
    bool built = false;                     // `ends` holds every member but `pending`
    bool plain = true;                      // module members and lines, end nodes compared by identity
    std::vector<PyObject*> pending;         // members added since (held by the mapping)
    Py_ssize_t indexed = 0;                 // members in `ends`
    std::unordered_map<PyObject*, EndCount> ends;
    std::vector<Indexed> read;              // one per member in `ends` (while plain)
};

std::unordered_map<PyObject*, MemberIndex>& indexes() {
    static std::unordered_map<PyObject*, MemberIndex> by_mapping;
    return by_mapping;
}

// Members searched one by one per mapping since it was first searched. An index
// costs a few searches to build and gives each member and line an attribute
// mapping of its own, which the collector then walks: a mapping is indexed only
// once its searches have read about four times its members one by one.
std::unordered_map<PyObject*, Py_ssize_t>& scanned() {
    static std::unordered_map<PyObject*, Py_ssize_t> by_mapping;
    return by_mapping;
}
constexpr Py_ssize_t kScansBeforeIndex = 4;

// Whether `key` names one of the attributes the index reads.
bool read_by_index(PyObject* key) {
    return key && PyUnicode_Check(key) &&
           (PyUnicode_EqualToUTF8(key, "_line") || PyUnicode_EqualToUTF8(key, "_node1") ||
            PyUnicode_EqualToUTF8(key, "_node2"));
}

// The attribute mappings of the members and lines read into an index: one that goes
// away while its object lives on was replaced (`obj.__dict__ = ...`), so the values
// read from it may no longer be the object's.
std::unordered_set<PyObject*>& watched_attributes() {
    static std::unordered_set<PyObject*> dicts;
    return dicts;
}

int on_members_change(PyDict_WatchEvent event, PyObject* dict, PyObject* key, PyObject* new_value) {
    auto it = indexes().find(dict);
    if (it == indexes().end()) {
        // The attributes of an indexed member or line.
        if (event == PyDict_EVENT_DEALLOCATED) {
            if (watched_attributes().erase(dict))
                for (auto& entry : indexes()) entry.second = MemberIndex{};
            return 0;
        }
        if ((event == PyDict_EVENT_ADDED || event == PyDict_EVENT_MODIFIED || event == PyDict_EVENT_DELETED) &&
            !read_by_index(key))
            return 0;
        for (auto& entry : indexes()) entry.second = MemberIndex{};
        return 0;
    }
    if (event == PyDict_EVENT_DEALLOCATED) {
        indexes().erase(it);
        scanned().erase(dict);
    } else if (event == PyDict_EVENT_ADDED && it->second.built) {
        it->second.pending.push_back(new_value);
    } else {
        it->second = MemberIndex{};
    }
    return 0;
}

bool compares_by_identity(PyObject* o) {
    return Py_TYPE(o)->tp_richcompare == PyBaseObject_Type.tp_richcompare;
}

// Watches the attribute mapping of a member or line (made when it has none yet);
// returns it (borrowed: the object holds it) or nullptr with an exception set.
PyObject* watch_attributes(PyObject* o) {
    Ref attributes(PyObject_GenericGetDict(o, nullptr));
    if (!attributes || rt::watch_dict(attributes.get(), on_members_change) != 1) return nullptr;
    watched_attributes().insert(attributes.get());
    return attributes.get();
}

// The attribute mapping an object uses now (borrowed), without making one.
PyObject* attributes_of(PyObject* o) {
    PyObject** slot = _PyObject_GetDictPtr(o);
    return slot ? *slot : nullptr;
}

// Whether every member indexed is still read from what the index read: the same
// classes, the same attribute mappings, end nodes that compare by identity.
bool still_read_alike(const MemberIndex& index) {
    auto member_type = reinterpret_cast<PyTypeObject*>(fast::classes.Member);
    auto line_type = reinterpret_cast<PyTypeObject*>(fast::classes.Line);
    // Finding an attribute mapping may make one, and a collection then may run code
    // that starts the index anew: the entries are taken one at a time, by position.
    for (size_t i = 0; i < index.read.size(); ++i) {
        const Indexed r = index.read[i];
        if (Py_TYPE(r.member) != member_type || attributes_of(r.member) != r.member_attributes) return false;
        if (i >= index.read.size()) break;
        if (Py_TYPE(r.line) != line_type || attributes_of(r.line) != r.line_attributes) return false;
        if (i >= index.read.size()) break;
        if (!compares_by_identity(r.ends[0]) || !compares_by_identity(r.ends[1])) return false;
    }
    return index.built;
}

// Adds a member's two end nodes; -1 with the host's error when one cannot be read.
int index_member(MemberIndex& index, PyObject* member) {
    Ref line(read_attr(member, id<"_line">()));
    if (!line) return -1;
    Ref start(read_attr(line.get(), id<"_node1">()));
    if (!start) return -1;
    Ref end(read_attr(line.get(), id<"_node2">()));
    if (!end) return -1;
    // Only the module's own members and lines keep these attributes in their own
    // (watched) attribute mappings.
    index.plain = index.plain && Py_TYPE(member) == reinterpret_cast<PyTypeObject*>(fast::classes.Member) &&
                  Py_TYPE(line.get()) == reinterpret_cast<PyTypeObject*>(fast::classes.Line);
    PyObject* member_attributes = index.plain ? watch_attributes(member) : nullptr;
    PyObject* line_attributes = member_attributes ? watch_attributes(line.get()) : nullptr;
    if (index.plain && !line_attributes) {
        PyErr_Clear();  // unwatched: the search goes member by member
        index.plain = false;
    }
    if (index.plain)
        index.read.push_back(Indexed{member, member_attributes, line.get(), line_attributes, {start.get(), end.get()}});
    for (PyObject* node : {start.get(), end.get()}) {
        index.plain = index.plain && compares_by_identity(node);
        EndCount& e = index.ends[node];
        if (!e.count++) e.first = member;
    }
    ++index.indexed;
    return 0;
}

// The index of the mapping, brought up to date; nullptr when it cannot serve
// (then the members are searched one by one), with an exception set on error.
MemberIndex* current_index(PyObject* members, bool fresh = false) {
    if (!fast::on || !PyDict_CheckExact(members)) return nullptr;
    auto found = indexes().find(members);
    if (found == indexes().end()) {
        // Through the dict watcher the runtime shares (it tells the mappings apart).
        if (!rt::watch_dict(members, on_members_change)) return nullptr;
        found = indexes().emplace(members, MemberIndex{}).first;
    }
    MemberIndex& index = found->second;
    const Py_ssize_t size = PyDict_GET_SIZE(members);
    if (index.built && index.indexed + Py_ssize_t(index.pending.size()) != size) index = MemberIndex{};
    if (!index.built) {
        Py_ssize_t& searched = scanned()[members];
        if (searched < kScansBeforeIndex * size) {
            searched += size;
            return nullptr;  // searched one by one this time
        }
        Py_ssize_t pos = 0;
        PyObject *key, *member;
        while (PyDict_Next(members, &pos, &key, &member)) {
            Ref hold = Ref::borrow(member);
            if (index_member(index, member) < 0) return index = MemberIndex{}, nullptr;
        }
        index.built = true;
        if (PyDict_GET_SIZE(members) != index.indexed) return index = MemberIndex{}, nullptr;
    }
    while (!index.pending.empty()) {
        PyObject* member = index.pending.front();
        index.pending.erase(index.pending.begin());
        Ref hold = Ref::borrow(member);
        if (index_member(index, member) < 0) return index = MemberIndex{}, nullptr;
    }
    if (!index.plain) return nullptr;
    if (!still_read_alike(index)) {
        // Read anew: the members' current mappings are watched from now on.
        index = MemberIndex{};
        return fresh ? nullptr : current_index(members, true);
    }
    return &index;
}

// The member search one member at a time: the end nodes of every member's line,
// start then end, in the mapping's order; then the count of `node` among them.
PyObject* search_members(Call& c, PyObject* members_map, PyObject* node) {
    // The list `values()` returns may be one the mapping keeps (the host hands an
    // exact list back as it is): the attribute reads may change it, so it is walked
    // as iterating it would, its current length checked at every step.
    Ref members(PyMapping_Values(members_map));
    if (!members) return nullptr;
    // Filled by appending: the attribute reads may run code that sees the list.
    Ref ends(PyList_New(0));
    if (!ends) return nullptr;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(members.get()); ++i) {
        Ref member = Ref::borrow(PyList_GET_ITEM(members.get(), i));
        Ref line(read_attr(member.get(), id<"_line">()));
        if (!line) return nullptr;
        Ref start(read_attr(line.get(), id<"_node1">()));
        if (!start || PyList_Append(ends.get(), start.get()) < 0) return nullptr;
        Ref end(read_attr(line.get(), id<"_node2">()));
        if (!end || PyList_Append(ends.get(), end.get()) < 0) return nullptr;
    }
    Py_ssize_t count = PySequence_Count(ends.get(), node);
    if (count < 0) return nullptr;
    if (count == 0) return model_error(c, "node is not part of a member (line)"), nullptr;
    if (count > 1)
        return model_error(c, "cannot create a nodal support on a node that is part of 2 or more members"), nullptr;
    Py_ssize_t position = PySequence_Index(ends.get(), node);
    if (position < 0) return nullptr;
    // A fresh list of the members, read again from the mapping.
    Ref fresh(PyMapping_Values(members_map));
    if (!fresh) return nullptr;
    return PySequence_GetItem(fresh.get(), position / 2);
}

}  // namespace

// _find_node_member(node): the one member whose line starts or ends at `node`.
PyObject* find_node_member(Call& c) {
    PyObject* node = c.a[1];
    Ref lines(read_attr(c.self(), id<"_lines">()));
    if (!lines) return nullptr;
    Ref members(read_attr(lines.get(), id<"_members">()));
    if (!members) return nullptr;
    MemberIndex* index = compares_by_identity(node) ? current_index(members.get()) : nullptr;
    if (!index) {
        if (PyErr_Occurred()) return nullptr;
        return search_members(c, members.get(), node);
    }
    auto it = index->ends.find(node);
    const int count = it == index->ends.end() ? 0 : it->second.count;
    if (count == 0) return model_error(c, "node is not part of a member (line)"), nullptr;
    if (count > 1)
        return model_error(c, "cannot create a nodal support on a node that is part of 2 or more members"), nullptr;
    return Py_NewRef(it->second.first);
}

// create_relative_to_member(node, *, stiffness_x.._zz, resistance_x.._zz, non_linearity_x.._zz)
PyObject* create_relative_to_member(Call& c) {
    PyObject* node = c.a[1];
    PyObject* a[] = {c.self(), node};
    Ref member(PyObject_VectorcallMethod(id<"_find_node_member">(), a, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!member) return nullptr;
    int kind = member_type_is(c, member.get(), {"BEAM", "RIB"});
    if (kind < 0) return nullptr;
    if (!kind)
        return model_error(c, "node is not part of a member of one of following types: (beam, rib)"), nullptr;

    const auto keys = {id<"x">(), id<"y">(), id<"z">(), id<"xx">(), id<"yy">(), id<"zz">()};
    Ref stiffnesses = components(keys, c.a + 2, false);
    if (!stiffnesses) return nullptr;
    Ref nonlinearity = components(keys, c.a + 14, true);
    if (!nonlinearity) return nullptr;
    Ref resistances = components(keys, c.a + 8, false);
    if (!resistances) return nullptr;
    Ref node_id = id_of(node);
    if (!node_id) return nullptr;
    Ref beam_id = id_of(member.get());
    if (!beam_id) return nullptr;
    Ref params = mapping({{id<"Stiffnesses">(), stiffnesses.get()},
                          {id<"NonLinearity">(), nonlinearity.get()},
                          {id<"Resistances">(), resistances.get()},
                          {id<"NodeId">(), node_id.get()},
                          {id<"BeamId">(), beam_id.get()}});
    if (!params || record(c, id<"AddNodalBeamRelative">(), params.get()) < 0) return nullptr;
    return new_handle(c, "NodeSupport", {});
}

// create_on_member(member, k_x, k_y, k_z, *, non_linearity_x.._z, resistance_fx.._fz)
PyObject* create_on_member(Call& c) {
    PyObject* member = c.a[1];
    int beam = member_type_is(c, member, {"BEAM"});
    if (beam < 0) return nullptr;
    if (!beam) return model_error(c, "member must be of type 'beam'"), nullptr;

    Ref beam_id = id_of(member);
    if (!beam_id) return nullptr;
    const auto keys = {id<"x">(), id<"y">(), id<"z">()};
    Ref stiffnesses = components(keys, c.a + 2, false);
    if (!stiffnesses) return nullptr;
    Ref nonlinearity = components(keys, c.a + 5, true);
    if (!nonlinearity) return nullptr;
    Ref resistances = components(keys, c.a + 8, false);
    if (!resistances) return nullptr;
    Ref params = mapping({{id<"BeamId">(), beam_id.get()},
                          {id<"StiffnessesXYZ">(), stiffnesses.get()},
                          {id<"NonLinearityXYZ">(), nonlinearity.get()},
                          {id<"ResistancesXYZ">(), resistances.get()}});
    if (!params || record(c, id<"AddBeamElasticFoundation">(), params.get()) < 0) return nullptr;
    return new_handle(c, "LineSupport", {});
}

}  // namespace pelvor
