// NodeSupportInterface and LineSupportInterface: supports on beam members.
#include "bodies.hpp"
#include "fast.hpp"
#include "../runtime/lookup.hpp"
#include "../runtime/ptrmap.hpp"
#include <optional>
#include <unordered_map>
#include <vector>

namespace pelvor {

namespace {

// A new mapping of the keys, each the matching value or its `value` when `values` is set.
// The values are read first, then the mapping made, as a dict display makes it.
Ref components(std::initializer_list<PyObject*> keys, PyObject* const* args, bool values) {
    constexpr size_t kMax = 6;
    if (keys.size() > kMax) return PyErr_SetString(PyExc_SystemError, "too many components"), Ref();
    if (!values) return mapping_of(keys.begin(), args, keys.size());
    Ref read[kMax];
    PyObject* k[kMax];
    PyObject* v[kMax];
    size_t n = 0;
    for (PyObject* key : keys) {
        read[n] = values ? value_of(args[n]) : Ref::borrow(args[n]);
        if (!read[n]) return Ref();
        k[n] = key;
        v[n] = read[n].get();
        ++n;
    }
    return mapping_of(k, v, n);
}

// Whether `member._type` is one of the members of Member._Type named: 0 when it
// is unequal (`!=`) to each of them, tested in order; -1 on error.
// `member._type` is read again for each test, as each operand of the `and` reads it.
int member_type_is(Call& c, PyObject* member, std::initializer_list<const char*> kinds) {
    for (const char* kind : kinds) {
        Ref type(read_attr(member, id<"_type">()));
        if (!type) return -1;
        Ref wanted = global(c, {"Member", "_Type", kind});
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
// of the line interface. A search reads them as the plain statements do, once per
// member in the mapping's order. While the module is as set up (its classes
// unchanged), a node that compares by identity matches only itself, and the
// interface's members mapping is a dict, the same reading builds an index kept per
// mapping: for each end node how often it occurs and the first member it belongs
// to; later searches answer from it without reading. Members added to the mapping
// are indexed at the next search; any other change of the mapping starts the index
// anew. The index watches the attribute mappings of the members and lines it read
// `_line`, `_node1` and `_node2` from, before reading them: setting or deleting any
// of these three attributes afterwards starts every index anew (a mapping replaced,
// `obj.__dict__ = ...`, each search notices by comparing it). Only a key that is
// exactly a text is known not to be one of the three: any other key (a text
// subclass, an object of any class) may equal one of them, and an event for it
// starts every index anew. A dict may be both a members mapping and the attributes
// of a member or line of another index; each of its changes is told in both roles.
// An index started anew while a search read it is not kept.
//
// An index holds no references: it is a table of addresses beside the model, which
// the collector never has to see, and it keeps nothing alive that the model does
// not. Every address in it is proven alive by the mappings that hold its object:
// the members mapping holds the members, a member's attribute mapping its line
// (`_line`), a line's attribute mapping its end nodes (`_node1`, `_node2`); each
// value is indexed only when it is the one its mapping holds. Each of these
// mappings is watched, and anything that could let go of an object the index names
// (a change of the members mapping other than an addition, a change of one of the
// three attributes, the release of an attribute mapping) starts the index anew
// before it happens; the release of the members mapping drops its index. What no
// watcher reports, a member or line given another attribute mapping while the old
// one lives on, or another class, or an end node given a class that compares
// otherwise, each search checks over the members it indexed (a few pointer
// comparisons each; the objects are alive, their mappings unchanged) before it
// answers, so that each search answers as a search over the current values would.

struct EndCount {
    int count = 0;
    PyObject* first = nullptr;  // the member
    Py_ssize_t ordinal = 0;     // its place among the members read
};

// What an indexed member was read from: the member and its line with their attribute
// mappings (each watched) and the two end nodes.
struct Indexed {
    PyObject* member;
    PyObject* member_attributes;
    PyObject* line;
    PyObject* line_attributes;
    PyObject* ends[2];
};

struct MemberIndex {
    PyObject* mapping = nullptr;            // the members mapping it indexes (its key)
    bool built = false;                     // `ends` holds every member but `pending`
    bool plain = true;                      // module members and lines, end nodes compared by identity
    bool busy = false;                      // being read (a search from code it runs goes member by member)
    std::vector<PyObject*> pending;         // members added since
    Py_ssize_t indexed = 0;                 // members in `ends`
    rt::PtrMap<EndCount> ends;
    std::vector<Indexed> read;              // one per member in `ends` (while plain)
};

// Kept for the process and never destroyed, as the watcher that consults it.
std::unordered_map<PyObject*, MemberIndex>& indexes() {
    static auto* by_mapping = new std::unordered_map<PyObject*, MemberIndex>;
    return *by_mapping;
}

// Counts the times an index was started anew. Reading a member or checking an index
// may run code (a collection, a key's comparison) that changes what was read; when
// the count moved meanwhile, what was read is dropped, not kept.
unsigned long long g_restarts = 0;

void restart(MemberIndex& index) {
    const bool busy = index.busy;
    PyObject* mapping = index.mapping;
    index = MemberIndex{};
    index.busy = busy;
    index.mapping = mapping;
    ++g_restarts;
}

void restart_all() {
    for (auto& entry : indexes()) restart(entry.second);
    ++g_restarts;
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

// Whether `key` may name one of the attributes the index reads: any key but an
// exact text other than these three.
bool read_by_index(PyObject* key) {
    return !key || !PyUnicode_CheckExact(key) ||
           (PyUnicode_EqualToUTF8(key, "_line") || PyUnicode_EqualToUTF8(key, "_node1") ||
            PyUnicode_EqualToUTF8(key, "_node2"));
}

// The attribute mappings of the members and lines read into an index, each with the
// members mapping of the index that read it (kShared once two have read it). Each
// is forgotten when it is released.
PyObject* const kShared = reinterpret_cast<PyObject*>(uintptr_t(1));

rt::PtrMap<PyObject*>& watched_attributes() {
    static auto* dicts = new rt::PtrMap<PyObject*>;  // never destroyed, as the indexes
    return *dicts;
}

// The index of each members mapping (the entries of indexes(), which never move),
// consulted for every event of every dict the shared watcher reports.
rt::PtrMap<MemberIndex*>& index_by_mapping() {
    static auto* by_mapping = new rt::PtrMap<MemberIndex*>;
    return *by_mapping;
}

// Starts anew the index of `mapping`, or every index when more than one read what changed.
void restart_reader(PyObject* mapping) {
    if (mapping == kShared) return restart_all();
    if (MemberIndex** found = index_by_mapping().find(mapping)) restart(**found);
    ++g_restarts;
}

void forget_index(PyObject* mapping) {
    index_by_mapping().erase(mapping);
    indexes().erase(mapping);
    scanned().erase(mapping);
    ++g_restarts;
}

int on_members_change(PyDict_WatchEvent event, PyObject* dict, PyObject* key, PyObject* new_value) {
    // One dict may be both: a members mapping and the attributes of a member or line
    // read into another index. Each role is told.
    PyObject* reader = nullptr;
    if (PyObject** found = watched_attributes().find(dict)) {
        if (event == PyDict_EVENT_DEALLOCATED) {
            // What it held may go with it.
            reader = *found;
            watched_attributes().erase(dict);
        } else if (!((event == PyDict_EVENT_ADDED || event == PyDict_EVENT_MODIFIED ||
                      event == PyDict_EVENT_DELETED) &&
                     !read_by_index(key))) {
            reader = kShared;
        }
    }
    if (MemberIndex** found = index_by_mapping().find(dict)) {
        MemberIndex& index = **found;
        if (event == PyDict_EVENT_DEALLOCATED) {
            forget_index(dict);
        } else if (event == PyDict_EVENT_ADDED && index.built) {
            // Held by the mapping once added (a removal starts the index anew); read
            // only after the mapping's size shows it was.
            index.pending.push_back(new_value);
        } else {
            restart(index);
        }
    }
    if (reader) restart_reader(reader);
    return 0;
}

bool compares_by_identity(PyObject* o) {
    return Py_TYPE(o)->tp_richcompare == PyBaseObject_Type.tp_richcompare;
}

// Watches the attribute mapping of a member or line (made when it has none yet) for
// the index; returns it or nullptr with an exception set.
Ref watch_attributes(PyObject* o, MemberIndex& index) {
    Ref attributes(PyObject_GenericGetDict(o, nullptr));
    if (!attributes || rt::watch_dict(attributes.get(), on_members_change) != 1) return Ref();
    bool added = false;
    PyObject*& reader = watched_attributes().get(attributes.get(), &added);
    if (added)
        reader = index.mapping;
    else if (reader != index.mapping)
        reader = kShared;
    return attributes;
}

// Whether every member indexed is still read from what the index read: the same
// classes, the same attribute mappings, end nodes that compare by identity.
bool still_read_alike(const MemberIndex& index) {
    // (The classes let go at the interpreter's end are compared no more. Code runs below
    // only where a mapping is made, and a made one is not the one read: the rows stop there.)
    if (fast::released) return false;
    auto member_type = reinterpret_cast<PyTypeObject*>(fast::classes.Member);
    auto line_type = reinterpret_cast<PyTypeObject*>(fast::classes.Line);
    // Finding an attribute mapping may make one, and a collection then may run code
    // that starts the index anew: then nothing more of it is read.
    const unsigned long long restarts = g_restarts;
    // The rows lie one after the other, the objects they name anywhere: the objects of
    // a few rows ahead are fetched while this one is checked. (Only prefetched: reading
    // them waits until then, and no row is read after the index changed.)
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < index.read.size(); ++i) {
        if (i + kAhead < index.read.size()) {
            const Indexed& next = index.read[i + kAhead];
            __builtin_prefetch(next.member);
            __builtin_prefetch(reinterpret_cast<char*>(next.member) - 3 * sizeof(PyObject*));
            __builtin_prefetch(next.line);
            __builtin_prefetch(reinterpret_cast<char*>(next.line) - 3 * sizeof(PyObject*));
            __builtin_prefetch(next.ends[0]);
            __builtin_prefetch(next.ends[1]);
        }
        const Indexed r = index.read[i];
        if (Py_TYPE(r.member) != member_type) return false;
        if (attributes_of(r.member) != r.member_attributes || g_restarts != restarts) return false;
        if (Py_TYPE(r.line) != line_type) return false;
        if (attributes_of(r.line) != r.line_attributes || g_restarts != restarts) return false;
        if (!compares_by_identity(r.ends[0]) || !compares_by_identity(r.ends[1])) return false;
    }
    return index.built;
}

// Reads a member's line and its start node, then the member's line again and its end
// node, as `nodes.append(member._line._node1); nodes.append(member._line._node2)` do,
// appending the nodes to `ends` when given; with an index, adds them to it too (a
// member whose two reads give two lines is not indexed). -1 with the host's error when one
// cannot be read. The attribute mappings are watched before their values are read,
// so that a change made meanwhile starts the index anew (the caller then drops
// what the index read).
int read_member(MemberIndex* index, PyObject* member, PyObject* ends) {
    // Everything compared at the end is held until then: each read, and each look-up
    // in a mapping (a key's comparison), may run code that lets go of the rest.
    Ref hold = Ref::borrow(member);
    // Only the module's own members and lines keep these attributes in their own
    // (watched) attribute mappings.
    bool plain = index && index->plain && !fast::released &&
                 Py_TYPE(member) == reinterpret_cast<PyTypeObject*>(fast::classes.Member);
    Ref member_attributes = plain ? watch_attributes(member, *index) : Ref();
    if (plain && !member_attributes) {
        PyErr_Clear();  // unwatched: not indexed
        plain = false;
    }
    Ref line(read_attr(member, id<"_line">()));
    if (!line) return -1;
    plain = plain && !fast::released && Py_TYPE(line.get()) == reinterpret_cast<PyTypeObject*>(fast::classes.Line);
    Ref line_attributes = plain ? watch_attributes(line.get(), *index) : Ref();
    if (plain && !line_attributes) {
        PyErr_Clear();
        plain = false;
    }
    Ref start(read_attr(line.get(), id<"_node1">()));
    if (!start || (ends && PyList_Append(ends, start.get()) < 0)) return -1;
    Ref again(read_attr(member, id<"_line">()));
    if (!again) return -1;
    plain = plain && again.get() == line.get();
    Ref end(read_attr(again.get(), id<"_node2">()));
    if (!end || (ends && PyList_Append(ends, end.get()) < 0)) return -1;
    if (!index) return 0;
    // Read from the mappings watched, each still the object's own and holding what was read.
    plain = plain && attributes_of(member) == member_attributes.get() &&
            attributes_of(line.get()) == line_attributes.get() &&
            rt::dict_holds(member_attributes.get(), id<"_line">(), line.get()) &&
            rt::dict_holds(line_attributes.get(), id<"_node1">(), start.get()) &&
            rt::dict_holds(line_attributes.get(), id<"_node2">(), end.get());
    index->plain = plain && compares_by_identity(start.get()) && compares_by_identity(end.get());
    if (!index->plain) return 0;  // not kept: nothing more recorded
    index->read.push_back(
        Indexed{member, member_attributes.get(), line.get(), line_attributes.get(), {start.get(), end.get()}});
    for (PyObject* node : {start.get(), end.get()}) {
        EndCount& e = index->ends.get(node);
        if (!e.count++) e.first = member, e.ordinal = index->indexed;
    }
    ++index->indexed;
    return 0;
}

// Marks an index as being read while it lives.
struct Busy {
    MemberIndex& index;
    explicit Busy(MemberIndex& i) : index(i) { index.busy = true; }
    ~Busy() { index.busy = false; }
};

// The index of the mapping when one was built and still answers as a search over the
// current values would, brought up to date with the members added since; nullptr
// otherwise (then a search reads every member and builds the index anew). Reads
// nothing but the added members, each a module member read from its own watched
// attribute mapping; anything else drops the index unread.
MemberIndex* ready_index(PyObject* members) {
    auto found = indexes().find(members);
    if (found == indexes().end() || found->second.busy || !found->second.built) return nullptr;
    MemberIndex& index = found->second;
    Busy busy(index);
    // Every member added since is in the mapping (and so alive) only when the sizes agree.
    if (index.indexed + Py_ssize_t(index.pending.size()) != PyDict_GET_SIZE(members)) return restart(index), nullptr;
    while (!index.pending.empty()) {
        PyObject* member = index.pending.front();
        if (fast::released || Py_TYPE(member) != reinterpret_cast<PyTypeObject*>(fast::classes.Member))
            return restart(index), nullptr;
        index.pending.erase(index.pending.begin());
        const unsigned long long restarts = g_restarts;
        if (read_member(&index, member, nullptr) < 0) {
            PyErr_Clear();  // the search reads it again and raises what it raises
            return restart(index), nullptr;
        }
        if (g_restarts != restarts) return restart(index), nullptr;
    }
    if (!index.plain || index.indexed != PyDict_GET_SIZE(members) || !still_read_alike(index))
        return restart(index), nullptr;
    return &index;
}

// A fresh index for the mapping, watched, to be built by the search now under way;
// nullptr when the mapping cannot be indexed or a search is reading it already.
MemberIndex* start_index(PyObject* members) {
    auto found = indexes().find(members);
    if (found == indexes().end()) {
        // Through the dict watcher the runtime shares (it tells the mappings apart).
        if (!rt::watch_dict(members, on_members_change)) return nullptr;
        found = indexes().emplace(members, MemberIndex{}).first;
        found->second.mapping = members;
        index_by_mapping().get(members) = &found->second;
    }
    if (found->second.busy) return nullptr;
    const Py_ssize_t size = PyDict_GET_SIZE(members);
    Py_ssize_t& searched = scanned()[members];
    if (searched < kScansBeforeIndex * size) {
        searched += size;
        return nullptr;  // searched one by one this time
    }
    restart(found->second);
    return &found->second;
}

// `ends.count(node)` and `ends.index(node)` when `node` and every item compare by
// identity: each comparison is then `is`, and none runs code, so both are answered in
// one pass over the items as they are now. Leaves both at -1 otherwise (the host's
// count and index then compare as they do).
void count_by_identity(PyObject* ends, PyObject* node, Py_ssize_t& count, Py_ssize_t& position) {
    if (!PyList_CheckExact(ends) || !compares_by_identity(node)) return;
    const Py_ssize_t n = PyList_GET_SIZE(ends);
    PyObject** items = &PyList_GET_ITEM(ends, 0);
    Py_ssize_t found = 0, first = -1;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = items[i];
        if (item == node) {
            if (!found++) first = i;
        } else if (!compares_by_identity(item)) {
            return;
        }
    }
    count = found;
    position = first;
}

// list(self._lines._members.values()): the interface's lines and their members read again.
Ref current_members(Call& c) {
    Ref lines(read_attr(c.self(), id<"_lines">()));
    Ref members(lines ? read_attr(lines.get(), id<"_members">()) : nullptr);
    return members ? Ref(PyMapping_Values(members.get())) : Ref();
}

// list(self._lines._members.values())[int(nodes.index(node) / 2)] with the
// names `list` and `int` read as the module reads them.
PyObject* member_at_named(Call& c, PyObject* ends, PyObject* node) {
    Ref list = lookup_name(c, id<"list">());
    Ref lines(list ? read_attr(c.self(), id<"_lines">()) : nullptr);
    Ref members(lines ? read_attr(lines.get(), id<"_members">()) : nullptr);
    Ref values(members ? PyObject_CallMethodNoArgs(members.get(), id<"values">()) : nullptr);
    Ref fresh = values ? call_found(list.get(), {values.get()}) : Ref();
    Ref int_ = fresh ? lookup_name(c, id<"int">()) : Ref();
    Ref at(int_ ? PyObject_CallMethodOneArg(ends, id<"index">(), node) : nullptr);
    Ref two(at ? PyLong_FromLong(2) : nullptr);
    Ref half(two ? PyNumber_TrueDivide(at.get(), two.get()) : nullptr);
    Ref i = half ? call_found(int_.get(), {half.get()}) : Ref();
    return i ? PyObject_GetItem(fresh.get(), i.get()) : nullptr;
}

// The search over the current values, as the plain statements read them: the
// mapping's `values()` iterated, each member's line read, then its start and end
// node, in order; then the count of `node` among them. While the module is as set
// up, the mapping is a dict and `node` compares by identity, the same reading
// builds the index of the mapping, kept when nothing changed while it read.
PyObject* search_members(Call& c, PyObject* members_map, PyObject* node, bool indexable) {
    MemberIndex* index = indexable ? start_index(members_map) : nullptr;
    std::optional<Busy> busy;
    if (index) busy.emplace(*index);
    const unsigned long long restarts = g_restarts;
    PyObject* self = members_map;
    Ref values(PyObject_VectorcallMethod(id<"values">(), &self, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    Ref it(values ? PyObject_GetIter(values.get()) : nullptr);
    if (!it) return nullptr;
    // Filled by appending: the attribute reads may run code that sees the list.
    Ref ends(PyList_New(0));
    if (!ends) return nullptr;
    while (PyObject* member = PyIter_Next(it.get())) {
        Ref hold(member);
        if (read_member(index, member, ends.get()) < 0) {
            if (index) restart(*index);
            return nullptr;
        }
    }
    if (PyErr_Occurred()) {
        if (index) restart(*index);
        return nullptr;
    }
    if (index) {
        // Kept only when what it read is what a search reads now.
        if (g_restarts == restarts && index->plain && index->indexed == PyDict_GET_SIZE(members_map) &&
            PyDict_CheckExact(members_map))
            index->built = true;
        else
            restart(*index);
    }
    busy.reset();
    Py_ssize_t count = -1, position = -1;
    count_by_identity(ends.get(), node, count, position);
    if (count < 0) {
        Ref n(PyObject_CallMethodOneArg(ends.get(), id<"count">(), node));
        if (!n || (count = PyLong_AsSsize_t(n.get())) < 0) return nullptr;
    }
    if (count == 0) return model_error(c, "node is not part of a member (line)"), nullptr;
    if (count > 1)
        return model_error(c, "cannot create a nodal support on a node that is part of 2 or more members"), nullptr;
    if (!builtins_plain()) return member_at_named(c, ends.get(), node);
    // list(self._lines._members.values()) made first, then nodes.index(node).
    Ref fresh = current_members(c);
    if (!fresh) return nullptr;
    if (position < 0) {
        Ref at(PyObject_CallMethodOneArg(ends.get(), id<"index">(), node));
        if (!at || (position = PyLong_AsSsize_t(at.get())) < 0) return nullptr;
    }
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
    const bool indexable = fast::holds(fast::classes.Member, false) && fast::holds(fast::classes.Line, false) &&
                           PyDict_CheckExact(members.get()) && compares_by_identity(node) && builtins_plain();
    MemberIndex* index = indexable ? ready_index(members.get()) : nullptr;
    // Reading the members added since may have run code that changed the classes,
    // the node's class or the built-ins the statement calls.
    if (index && !(fast::holds(fast::classes.Member, false) && fast::holds(fast::classes.Line, false) &&
                   compares_by_identity(node) && builtins_plain())) {
        restart(*index);
        return search_members(c, members.get(), node, false);
    }
    if (!index) return search_members(c, members.get(), node, indexable);
    const EndCount* end = index->ends.find(node);
    const int count = end ? end->count : 0;
    if (count == 0) return model_error(c, "node is not part of a member (line)"), nullptr;
    if (count > 1)
        return model_error(c, "cannot create a nodal support on a node that is part of 2 or more members"), nullptr;
    // list(self._lines._members.values())[...]: the mapping read again. While it is the
    // one indexed and unchanged since (members added at its end aside), its member at
    // that place is the one indexed; otherwise the member is taken from the list made.
    Ref first = Ref::borrow(end->first);
    const Py_ssize_t ordinal = end->ordinal;
    const unsigned long long restarts = g_restarts;
    Ref lines_again(read_attr(c.self(), id<"_lines">()));
    Ref members_again(lines_again ? read_attr(lines_again.get(), id<"_members">()) : nullptr);
    if (!members_again) return nullptr;
    if (members_again.get() == members.get() && g_restarts == restarts && PyDict_CheckExact(members.get()))
        return first.release();
    Ref fresh(PyMapping_Values(members_again.get()));
    return fresh ? PySequence_GetItem(fresh.get(), ordinal) : nullptr;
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
