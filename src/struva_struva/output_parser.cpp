// The reader of the struva output XML: finds one table in the document as a
// stream and returns its results as nested mappings of text.
#include "road.hpp"
#include "../runtime/handling.hpp"

namespace struva {

using namespace rt;
using road::call_method;

namespace {

PyObject* tag_without_ns(Call& c);

// tag.rpartition("}")[2]
Ref name_of_tag(Ref tag) {
    if (PyUnicode_CheckExact(tag.get())) {
        Py_ssize_t n = PyUnicode_GET_LENGTH(tag.get());
        Py_ssize_t k = PyUnicode_FindChar(tag.get(), '}', 0, n, -1);
        if (k == -2) return Ref();
        if (k == -1) return tag;
        return Ref(PyUnicode_Substring(tag.get(), k + 1, n));
    }
    Ref parts = call_method(tag.get(), id<"rpartition">(), {id<"}">()});
    if (!parts) return Ref();
    Ref two(PyLong_FromLong(2));
    return two ? Ref(PyObject_GetItem(parts.get(), two.get())) : Ref();
}

// The local name of an element's tag: elem.tag.rpartition("}")[2].
Ref local_name(PyObject* elem) {
    Ref tag(PyObject_GetAttr(elem, id<"tag">()));
    return tag ? name_of_tag(std::move(tag)) : Ref();
}

// `cls._tag_without_ns(elem)`: the attribute is read at every use, as the
// Python text reads it, so that a step replaced meanwhile (by any code the
// reader runs) is the one called; while it is our own function its body runs
// in place.
class LocalNames {
public:
    explicit LocalNames(PyObject* cls) : cls_(cls) {}
    Ref operator()(PyObject* elem) const {
        Ref f = step();
        if (!f) return Ref();
        return own(f.get()) ? local_name(elem) : Ref(PyObject_CallOneArg(f.get(), elem));
    }
    // Whether the local name is "table"; -1 on error.
    int is_table(PyObject* elem) const {
        Ref f = step();
        if (!f) return -1;
        if (own(f.get())) {
            Ref tag(PyObject_GetAttr(elem, id<"tag">()));
            if (!tag) return -1;
            if (PyUnicode_CheckExact(tag.get())) {
                Py_ssize_t n = PyUnicode_GET_LENGTH(tag.get());
                Py_ssize_t start = PyUnicode_FindChar(tag.get(), '}', 0, n, -1) + 1;
                if (start < 0) return -1;
                return n - start == 5 && PyUnicode_Tailmatch(tag.get(), id<"table">(), start, n, 1) == 1;
            }
            Ref name = name_of_tag(std::move(tag));
            return name ? equals(name.get(), id<"table">()) : -1;
        }
        Ref name(PyObject_CallOneArg(f.get(), elem));
        return name ? equals(name.get(), id<"table">()) : -1;
    }

private:
    Ref step() const { return Ref(PyObject_GetAttr(cls_, id<"_tag_without_ns">())); }
    static bool own(PyObject* f) {
        return is_function(f) && reinterpret_cast<Function*>(f)->def->body == tag_without_ns;
    }
    PyObject* cls_;  // held by the caller's arguments
};

// Raises StruvaParsingError with the text made by `format` from the values.
PyObject* parsing_error(Call& c, const char* format, PyObject* a, PyObject* b = nullptr) {
    // As `raise StruvaParsingError(f"...")`: the class first, then the values
    // formatted in turn; a failure stops at once.
    Ref cls = global(c, {"StruvaParsingError"});
    if (!cls) return nullptr;
    Ref ta(PyObject_Format(a, nullptr));
    if (!ta) return nullptr;
    Ref tb;
    if (b && !(tb = Ref(PyObject_Format(b, nullptr)))) return nullptr;
    Ref text(PyUnicode_FromFormat(format, ta.get(), tb.get()));
    if (text) road::raise_new(cls.get(), text.get());
    return nullptr;
}

// `obj.<method>(path, cls._NS)`: the method is read first, then the class's
// namespace map (at every use), then the call is made.
Ref find_with_ns(PyObject* obj, PyObject* method, PyObject* path, PyObject* cls) {
    Ref fn(PyObject_GetAttr(obj, method));
    if (!fn) return Ref();
    Ref ns(PyObject_GetAttr(cls, id<"_NS">()));
    if (!ns) return Ref();
    PyObject* args[] = {path, ns.get()};
    return Ref(PyObject_Vectorcall(fn.get(), args, 2, nullptr));
}

PyObject* no_results(Call& c, PyObject* table_name) {
    return parsing_error(c, "No results were found in XML table '%U'.", table_name);
}

// `except KeyError: name = cls._tag_without_ns(child)`, entered with the
// error of `child.attrib["h"]` raised: the handler's name is read (through the
// module's namespace, as the clause reads it) and its code runs with the
// caught error as the one being handled, so that an error raised there has it
// as its context; any other error is raised again unchanged.
Ref unnamed(Call& c, const LocalNames& names, PyObject* child) {
    Handling handler;
    static rt::Remembered key_error_remembered;
    Ref key_error = rt::read_remembered(c, key_error_remembered, id<"KeyError">());
    if (!key_error) return Ref();
    int matches = road::except_matches(handler.caught(), key_error.get());
    if (matches <= 0) {
        if (matches == 0) handler.reraise();
        return Ref();
    }
    return names(child);
}

// ----- get_result --------------------------------------------------------------------

PyObject* get_result(Call& c) {
    PyObject* cls = c.a[0];
    PyObject* file = c.arg<"file">();
    PyObject* table_name = c.arg<"table_name">();
    Ref pos = call_method(file, id<"tell">(), {});
    if (!pos) return nullptr;
    Ref zero(PyLong_FromLong(0));
    if (!zero || !call_method(file, id<"seek">(), {zero.get()})) return nullptr;
    Ref table = call_method(cls, id<"_get_table_element">(), {file, table_name, c.arg<"parent">()});
    if (!table) return nullptr;
    Ref obj = find_with_ns(table.get(), id<"find">(), id<"struva:obj">(), cls);
    if (!obj) return nullptr;
    if (obj.get() == Py_None) return no_results(c, table_name);
    Ref result(PyDict_New());
    Ref it(PyObject_GetIter(obj.get()));
    if (!result || !it) return nullptr;
    bool last_none = true;
    LocalNames names(cls);
    while (PyObject* child = PyIter_Next(it.get())) {
        Ref hold(child);
        Ref dict = call_method(cls, id<"_result_element_to_dict">(), {child});
        if (!dict) return nullptr;
        last_none = dict.get() == Py_None;
        Ref attrib(PyObject_GetAttr(child, id<"attrib">()));
        if (!attrib) return nullptr;
        Ref name(PyObject_GetItem(attrib.get(), id<"h">()));
        if (!name && !(name = unnamed(c, names, child))) return nullptr;
        if (PyObject_SetItem(result.get(), name.get(), dict.get()) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    if (last_none) return no_results(c, table_name);
    if (!call_method(file, id<"seek">(), {pos.get()})) return nullptr;
    return result.release();
}

// ----- table search --------------------------------------------------------------------

PyObject* end_events() {
    static PyObject* events = nullptr;
    if (!events && id<"end">()) events = PyTuple_Pack(1, id<"end">());
    return events;
}

PyObject* get_table_element(Call& c) {
    PyObject* cls = c.a[0];
    PyObject* table_name = c.arg<"table_name">();
    PyObject* parent = c.arg<"parent">();
    // context = iter(ET.iterparse(file, events=("end",))); next(context)
    Ref iter;
    const bool plain = builtins_plain();
    if (!plain && !(iter = lookup_name(c, id<"iter">()))) return nullptr;
    Ref iterparse = global(c, {"ET", "iterparse"});
    PyObject* kw = road::keyword<"events">();
    PyObject* events = end_events();
    if (!iterparse || !kw || !events) return nullptr;
    PyObject* args[] = {c.arg<"file">(), events};
    Ref parsed(PyObject_Vectorcall(iterparse.get(), args, 1, kw));
    if (!parsed) return nullptr;
    Ref it(iter ? call_found(iter.get(), {parsed.get()}) : Ref(PyObject_GetIter(parsed.get())));
    if (!it) return nullptr;
    // The first element to close is never a candidate: the search starts after it.
    if (builtins_plain() && PyIter_Check(it.get())) {
        Ref first(PyIter_Next(it.get()));
        if (!first) {
            if (!PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
            return nullptr;
        }
    } else {
        Ref next = lookup_name(c, id<"next">());
        if (!next || !call_found(next.get(), {it.get()})) return nullptr;
    }
    // for _, elem in context: (an iterator gives itself)
    if (!plain) {
        it = Ref(PyObject_GetIter(it.get()));
        if (!it) return nullptr;
    }
    LocalNames names(cls);
    bool parent_found = false;
    while (PyObject* pair = PyIter_Next(it.get())) {
        Ref hold(pair);
        Ref elem = road::second_of_pair(pair);
        if (!elem) return nullptr;
        int is_table = names.is_table(elem.get());
        if (is_table < 0) return nullptr;
        if (!is_table) continue;
        // `if parent:` is asked at every table, and the table's name is read
        // for each comparison that the text makes with it:
        //   if parent: (name == parent) ... elif parent_found and (name == table_name)
        //   elif name == table_name
        int with_parent = PyObject_IsTrue(parent);
        if (with_parent < 0) return nullptr;
        if (with_parent) {
            Ref name = call_method(elem.get(), id<"get">(), {id<"name">()});
            if (!name) return nullptr;
            int is_parent = equals(name.get(), parent);
            if (is_parent < 0) return nullptr;
            if (is_parent) {
                parent_found = true;
                if (!call_method(elem.get(), id<"clear">(), {})) return nullptr;
                continue;
            }
        }
        if (!with_parent || parent_found) {
            Ref name = call_method(elem.get(), id<"get">(), {id<"name">()});
            if (!name) return nullptr;
            int wanted = equals(name.get(), table_name);
            if (wanted < 0) return nullptr;
            if (wanted) return elem.release();
        }
        // A table passed over is emptied at once: the document is never held whole.
        if (!call_method(elem.get(), id<"clear">(), {})) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    int with_parent = PyObject_IsTrue(parent);
    if (with_parent < 0) return nullptr;
    if (with_parent)
        return parsing_error(c, "Cannot find table '%U' in output XML for parent '%U'", table_name, parent);
    return parsing_error(c, "Cannot find table '%U' in output XML", table_name);
}

// ----- one result element ------------------------------------------------------------------

// Whether `f` is a function whose code only returns its second positional
// argument, as typing.cast does: calling it with two positional arguments
// runs no code of anyone's and gives that argument back. Decided from the
// code itself (compared with a function of that one statement compiled
// here), not from where the function came from; the last code object found
// so is known by a weak reference (no callback), not held.
bool returns_its_value(PyObject* f) {
    static PyObject* known = nullptr;    // a weak reference to a code object found to do so
    static PyObject* pattern = nullptr;  // def cast(typ, val): return val; held
    if (!Py_IS_TYPE(f, &PyFunction_Type)) return false;
    // Held: making the pattern below may run code (a collection) that gives `f`
    // another `__code__`.
    Ref hold_code = Ref::borrow(PyFunction_GET_CODE(f));
    PyObject* code = hold_code.get();
    if (rt::weakly_refers(known, code)) return true;
    if (!pattern) {
        // Compiled, never run (running it would be seen by a profiler).
        Ref compiled = rt::compiled_code("def cast(typ, val):\n    return val\n", "<cast>", "cast");
        if (!compiled) return PyErr_Clear(), false;
        pattern = compiled.release();
        // A code given meanwhile (a collection may run code) is the one a call runs: called, not judged.
        if (PyFunction_GET_CODE(f) != code) return false;
    }
    if (!PyCode_Check(code)) return false;
    auto* a = reinterpret_cast<PyCodeObject*>(code);
    auto* b = reinterpret_cast<PyCodeObject*>(pattern);
    // A docstring changes nothing of what the code does.
    if (a->co_argcount != 2 || a->co_posonlyargcount != 0 || a->co_kwonlyargcount != 0 ||
        (a->co_flags & ~CO_HAS_DOCSTRING) != (b->co_flags & ~CO_HAS_DOCSTRING) ||
        a->co_nlocalsplus != b->co_nlocalsplus)
        return false;
    Ref ca(PyCode_GetCode(a)), cb(PyCode_GetCode(b));
    if (!ca || !cb) {
        PyErr_Clear();
        return false;
    }
    int same = PyObject_RichCompareBool(ca.get(), cb.get(), Py_EQ);
    if (same < 0) PyErr_Clear();
    if (same != 1) return false;
    if (PyObject* ref = PyWeakref_NewRef(code, nullptr))
        Py_XSETREF(known, ref);  // (a weak reference without callback: releasing it runs no code)
    else
        PyErr_Clear();
    return true;
}

// `cast(str, value)`: the module's `cast` and then `str` are read (at every
// use, as the Python text reads them) before the value is evaluated; the call
// is left out while `cast` is a function that only returns its value.
struct Cast {
    Ref fn, str;
    // Reads both names; false with an exception set.
    bool read(Call& c) {
        fn = global(c, {"cast"});
        if (!fn) return false;
        static rt::Remembered str_remembered;
        str = rt::read_remembered(c, str_remembered, id<"str">());
        return bool(str);
    }
    Ref operator()(PyObject* value) const {
        if (returns_its_value(fn.get())) return Ref::borrow(value);
        PyObject* args[] = {str.get(), value};
        return Ref(PyObject_Vectorcall(fn.get(), args, 2, nullptr));
    }
};

int raise_key_error(PyObject* key) {
    // As the host's mapping raises it: through the host, so that an exception
    // being handled becomes its context.
    Ref exc(PyObject_CallOneArg(PyExc_KeyError, key));
    if (exc) PyErr_SetObject(PyExc_KeyError, exc.get());
    return -1;
}

// The column key of a header cell: its local name with every "h" replaced by "p".
Ref column_key(const LocalNames& names, PyObject* cell) {
    Ref name = names(cell);
    if (!name) return Ref();
    if (PyUnicode_CheckExact(name.get())) return Ref(PyUnicode_Replace(name.get(), id<"h">(), id<"p">(), -1));
    return call_method(name.get(), id<"replace">(), {id<"h">(), id<"p">()});
}

// A walk over a dict that does what the host's iterator over it does with
// `for key, value in d.items()`: the items in order; at each step the next key
// and value are taken hold of first and only then stored in place of the
// previous ones (the previous key released before the previous value), and
// RuntimeError "dictionary changed size during iteration" at the next step
// once the dict's size differs from the one it had when the walk began
// ("dictionary keys changed during iteration" when more items turn up than it
// had). The caller holds the dict.
class DictWalk {
public:
    explicit DictWalk(PyObject* d) : d_(d), used_(PyDict_GET_SIZE(d)), left_(used_) {}
    // 1 with the next key and value, 0 at the end, -1 with an exception set.
    int next(Ref& key, Ref& value) {
        if (!d_) return 0;
        if (PyDict_GET_SIZE(d_) != used_) {
            d_ = nullptr;
            PyErr_SetString(PyExc_RuntimeError, "dictionary changed size during iteration");
            return -1;
        }
        PyObject *k, *v;
        if (!PyDict_Next(d_, &pos_, &k, &v)) {
            d_ = nullptr;
            return 0;
        }
        if (left_ == 0) {
            d_ = nullptr;
            PyErr_SetString(PyExc_RuntimeError, "dictionary keys changed during iteration");
            return -1;
        }
        --left_;
        Ref next_key = Ref::borrow(k), next_value = Ref::borrow(v);  // held before anything is released
        key = std::move(next_key);
        value = std::move(next_value);
        return 1;
    }

private:
    PyObject* d_;
    Py_ssize_t used_, left_, pos_ = 0;
};

// What the row loop keeps from one row to the next, as the locals of the
// Python text do: the row mapping and the last key and value of its walk,
// each let go only when the next one takes its place.
struct RowLocals {
    Ref row_dict, key, value;
};

// Adds one row's values, in the order of the header cells, to the result lists.
// row_dict = dict.fromkeys(headers), with `dict` read by name.
Ref from_keys_named(Call& c, PyObject* headers) {
    Ref dict = lookup_name(c, id<"dict">());
    Ref fromkeys(dict ? PyObject_GetAttr(dict.get(), id<"fromkeys">()) : nullptr);
    return fromkeys ? call_found(fromkeys.get(), {headers}) : Ref();
}

int add_row(Call& c, PyObject* row, const LocalNames& names, PyObject* headers, PyObject* result, RowLocals& l) {
    const bool plain = builtins_plain();
    Ref values(plain ? PyDict_New() : from_keys_named(c, headers).release());
    if (!values) return -1;
    int more = 1;
    if (plain) {
        // The keys as a comprehension over `headers` walks them; its own
        // variable goes when the comprehension ends.
        Ref key, value;
        for (DictWalk walk(headers); (more = walk.next(key, value)) > 0;)
            if (PyDict_SetItem(values.get(), key.get(), Py_None) < 0) return -1;
        if (more < 0) return -1;
    }
    l.row_dict = std::move(values);
    PyObject* row_dict = l.row_dict.get();
    Ref cells(PyObject_GetIter(row));
    if (!cells) return -1;
    while (PyObject* cell = PyIter_Next(cells.get())) {
        Ref hold(cell);
        Ref v = call_method(cell, id<"get">(), {id<"v">()});
        if (!v) return -1;
        Ref name = names(cell);
        if (!name || PyObject_SetItem(row_dict, name.get(), v.get()) < 0) return -1;
    }
    if (PyErr_Occurred()) return -1;
    // for key, value in row_dict.items(): the dict's own walk, or what items() gives.
    Ref items;
    if (!PyDict_CheckExact(row_dict)) {
        Ref view(PyObject_CallMethodNoArgs(row_dict, id<"items">()));
        if (!view || !(items = Ref(PyObject_GetIter(view.get())))) return -1;
    }
    auto step = [&](DictWalk& walk) -> int {
        if (!items) return walk.next(l.key, l.value);
        Ref pair(PyIter_Next(items.get()));
        if (!pair) return PyErr_Occurred() ? -1 : 0;
        return unpack_pair(pair.get(), l.key, l.value) < 0 ? -1 : 1;
    };
    for (DictWalk walk(items ? headers : row_dict); (more = step(walk)) > 0;) {
        // result[cast(str, headers[key])].append(value)
        Cast cast;
        if (!cast.read(c)) return -1;
        PyObject* found = nullptr;
        if (PyDict_GetItemRef(headers, l.key.get(), &found) < 0) return -1;
        if (!found) return raise_key_error(l.key.get());
        Ref hold_title(found);
        Ref title = cast(found);
        if (!title) return -1;
        Ref list(PyObject_GetItem(result, title.get()));
        if (!list) return -1;
        int rc = PyList_CheckExact(list.get()) ? PyList_Append(list.get(), l.value.get())
                                                : (call_method(list.get(), id<"append">(), {l.value.get()}) ? 0 : -1);
        if (rc < 0) return -1;
    }
    return more;
}

PyObject* result_element_to_dict(Call& c) {
    PyObject* cls = c.a[0];
    PyObject* element = c.arg<"element">();
    Ref header = find_with_ns(element, id<"find">(), id<"struva:h">(), cls);
    if (!header) return nullptr;
    if (header.get() == Py_None) {
        Ref cls_err = global(c, {"StruvaParsingError"});
        if (cls_err) road::raise_new(cls_err.get(), id<"No result headers were found in the provided XML table.">());
        return nullptr;
    }
    LocalNames names(cls);
    // Column key -> title, in the order of the header cells.
    Ref headers(PyDict_New());
    Ref cells(PyObject_GetIter(header.get()));
    if (!headers || !cells) return nullptr;
    while (PyObject* cell = PyIter_Next(cells.get())) {
        Ref hold(cell);
        Ref title = call_method(cell, id<"get">(), {id<"t">()});
        if (!title) return nullptr;
        Ref key = column_key(names, cell);
        if (!key || PyObject_SetItem(headers.get(), key.get(), title.get()) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    // Title -> values, one list per title.
    Ref result(PyDict_New());
    cells = Ref(PyObject_GetIter(header.get()));
    if (!result || !cells) return nullptr;
    while (PyObject* cell = PyIter_Next(cells.get())) {
        Ref hold(cell);
        Cast cast;
        if (!cast.read(c)) return nullptr;
        Ref got = call_method(cell, id<"get">(), {id<"t">()});
        Ref title = got ? cast(got.get()) : Ref();
        Ref list(PyList_New(0));
        if (!title || !list || PyObject_SetItem(result.get(), title.get(), list.get()) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    Ref rows = find_with_ns(element, id<"findall">(), id<"struva:row">(), cls);
    if (!rows) return nullptr;
    Ref it(PyObject_GetIter(rows.get()));
    if (!it) return nullptr;
    RowLocals locals;
    while (PyObject* row = PyIter_Next(it.get())) {
        Ref hold(row);
        if (add_row(c, row, names, headers.get(), result.get(), locals) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    return result.release();
}

PyObject* tag_without_ns(Call& c) { return local_name(c.a[0]).release(); }

PyObject* make_namespaces() { return Py_BuildValue("{ss}", "struva", STRUVA_XML_NS); }

}  // namespace

const ClassStatement output_file_parser_class{"OutputFileParser", nullptr,
    "\n"
    "    A class to extract results from a STRUVA output file (.xml).\n"
    "\n"
    "    Example: reading the tables 'Reactions' and '2D internal forces' from the output file as BytesIO:\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        xml_output = analysis.get_xml_output_file()\n"
    "        reactions = OutputFileParser.get_result(xml_output, 'Reactions')\n"
    "        internal_forces = OutputFileParser.get_result(xml_output, '2D internal forces')\n"
    "\n"
    "    Example: reading the same tables from the output file as a File:\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        xml_output = analysis.get_xml_output_file(as_file=True)\n"
    "        with xml_output.open_binary() as f:\n"
    "            reactions = OutputFileParser.get_result(f, 'Reactions')\n"
    "            internal_forces = OutputFileParser.get_result(f, '2D internal forces')\n"
    "    ",
    {
        Attr{"_NS", make_namespaces},
        Method{Def{"get_result",
                   {{"file", "BinaryIO"}, {"table_name", "str"}, {"parent", "str", none, KwOnly}},
                   "Dict[str, dict]",
                   "\n"
                   "        Extract the results of a table from the STRUVA output file (.xml).\n"
                   "\n"
                   "        :param file: STRUVA output file (.xml)\n"
                   "        :param table_name: value of the 'name' attribute of the XML table\n"
                   "        :param parent: if the STRUVA I/O document has been set up with indenting, several tables"
                   " may carry the\n"
                   "            same name; 'parent' is then the name of the table under which the wanted table is"
                   " indented\n"
                   "            (one level of indenting), e.g. a result class. Without 'parent', the first table"
                   " with the given\n"
                   "            name is returned.\n"
                   "\n"
                   "        :raises StruvaParsingError: if the table cannot be found in the output file or holds no"
                   " results\n"
                   "        ",
                   Deco::ClassMethod, get_result}},
        Method{Def{"_get_table_element",
                   {{"file", "BinaryIO"}, {"table_name", "str"}, {"parent", "str", none}},
                   "ET.Element",
                   "Given a result table_name as input, return its equivalent as an XML Element.\n"
                   "\n"
                   "        :raises StruvaParsingError: if the table is not present in the output file\n"
                   "        ",
                   Deco::ClassMethod, get_table_element}},
        Method{Def{"_result_element_to_dict", {{"element", "ET.Element"}}, "Dict[str, list]",
                   "Given an XML element, the content is parsed and returned as dictionary.", Deco::ClassMethod,
                   result_element_to_dict}},
        Method{Def{"_tag_without_ns", {{"elem", "ET.Element"}}, "str", nullptr, Deco::StaticMethod,
                   tag_without_ns}},
    }};

}  // namespace struva
