// The reader of the struva output XML: finds one table in the document as a
// stream and returns its results as nested mappings of text.
#include "road.hpp"

namespace struva {

using namespace rt;
using road::call_method;

namespace {

PyObject* tag_without_ns(Call& c);

// The local name of an element's tag: the text after its last "}".
Ref local_name(PyObject* elem) {
    Ref tag(PyObject_GetAttr(elem, id<"tag">()));
    if (!tag) return Ref();
    if (PyUnicode_CheckExact(tag.get())) {
        Py_ssize_t n = PyUnicode_GET_LENGTH(tag.get());
        Py_ssize_t k = PyUnicode_FindChar(tag.get(), '}', 0, n, -1);
        if (k == -2) return Ref();
        if (k == -1) return tag;
        return Ref(PyUnicode_Substring(tag.get(), k + 1, n));
    }
    Ref parts = call_method(tag.get(), id<"rpartition">(), {id<"}">()});
    return parts ? Ref(PySequence_GetItem(parts.get(), 2)) : Ref();
}

// `cls._tag_without_ns`, resolved once per call: our own is run in place, a
// replaced one is called.
class LocalNames {
public:
    int resolve(PyObject* cls) {
        Ref f(PyObject_GetAttr(cls, id<"_tag_without_ns">()));
        if (!f) return -1;
        if (!(is_function(f.get()) && reinterpret_cast<Function*>(f.get())->def->body == tag_without_ns))
            fn_ = std::move(f);
        return 0;
    }
    Ref operator()(PyObject* elem) const {
        return fn_ ? Ref(PyObject_CallOneArg(fn_.get(), elem)) : local_name(elem);
    }
    // Whether the local name is "table"; -1 on error.
    int is_table(PyObject* elem) const {
        if (!fn_) {
            Ref tag(PyObject_GetAttr(elem, id<"tag">()));
            if (!tag) return -1;
            if (PyUnicode_CheckExact(tag.get())) {
                Py_ssize_t n = PyUnicode_GET_LENGTH(tag.get());
                Py_ssize_t start = PyUnicode_FindChar(tag.get(), '}', 0, n, -1) + 1;
                if (start < 0) return -1;
                return n - start == 5 && PyUnicode_Tailmatch(tag.get(), id<"table">(), start, n, 1) == 1;
            }
        }
        Ref name = (*this)(elem);
        return name ? equals(name.get(), id<"table">()) : -1;
    }

private:
    Ref fn_;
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

PyObject* no_results(Call& c, PyObject* table_name) {
    return parsing_error(c, "No results were found in XML table '%U'.", table_name);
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
    Ref ns(PyObject_GetAttr(cls, id<"_NS">()));
    if (!ns) return nullptr;
    Ref obj = call_method(table.get(), id<"find">(), {id<"struva:obj">(), ns.get()});
    if (!obj) return nullptr;
    if (obj.get() == Py_None) return no_results(c, table_name);
    Ref result(PyDict_New());
    Ref it(PyObject_GetIter(obj.get()));
    if (!result || !it) return nullptr;
    bool last_none = true;
    LocalNames names;
    bool names_ready = false;
    while (PyObject* child = PyIter_Next(it.get())) {
        Ref hold(child);
        Ref dict = call_method(cls, id<"_result_element_to_dict">(), {child});
        if (!dict) return nullptr;
        last_none = dict.get() == Py_None;
        Ref attrib(PyObject_GetAttr(child, id<"attrib">()));
        if (!attrib) return nullptr;
        Ref name(PyObject_GetItem(attrib.get(), id<"h">()));
        if (!name) {
            if (!PyErr_ExceptionMatches(PyExc_KeyError)) return nullptr;
            PyErr_Clear();
            if (!names_ready && names.resolve(cls) < 0) return nullptr;
            names_ready = true;
            name = names(child);
            if (!name) return nullptr;
        }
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
    Ref iterparse = global(c, {"ET", "iterparse"});
    PyObject* kw = road::keyword<"events">();
    PyObject* events = end_events();
    if (!iterparse || !kw || !events) return nullptr;
    PyObject* args[] = {c.arg<"file">(), events};
    Ref parsed(PyObject_Vectorcall(iterparse.get(), args, 1, kw));
    if (!parsed) return nullptr;
    Ref it(PyObject_GetIter(parsed.get()));
    if (!it) return nullptr;
    // The first element to close is never a candidate: the search starts after it.
    Ref first(PyIter_Next(it.get()));
    if (!first) {
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
        return nullptr;
    }
    int with_parent = PyObject_IsTrue(parent);
    if (with_parent < 0) return nullptr;
    LocalNames names;
    if (names.resolve(cls) < 0) return nullptr;
    bool parent_found = false;
    while (PyObject* pair = PyIter_Next(it.get())) {
        Ref hold(pair);
        Ref elem = road::second_of_pair(pair);
        if (!elem) return nullptr;
        int is_table = names.is_table(elem.get());
        if (is_table < 0) return nullptr;
        if (!is_table) continue;
        Ref name = call_method(elem.get(), id<"get">(), {id<"name">()});
        if (!name) return nullptr;
        if (with_parent) {
            int is_parent = equals(name.get(), parent);
            if (is_parent < 0) return nullptr;
            if (is_parent) {
                parent_found = true;
                if (!call_method(elem.get(), id<"clear">(), {})) return nullptr;
                continue;
            }
        }
        if (!with_parent || parent_found) {
            int wanted = equals(name.get(), table_name);
            if (wanted < 0) return nullptr;
            if (wanted) return elem.release();
        }
        // A table passed over is emptied at once: the document is never held whole.
        if (!call_method(elem.get(), id<"clear">(), {})) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    if (with_parent)
        return parsing_error(c, "Cannot find table '%U' in output XML for parent '%U'", table_name, parent);
    return parsing_error(c, "Cannot find table '%U' in output XML", table_name);
}

// ----- one result element ------------------------------------------------------------------

// typing.cast itself, which returns its value unchanged.
PyObject* typing_cast() {
    static PyObject* cast = nullptr;
    if (!cast) {
        cast = PyImport_ImportModuleAttrString("typing", "cast");
        if (!cast) PyErr_Clear();
    }
    return cast;
}

// cast(str, value) through the module's `cast`; skipped while that is typing.cast.
class Cast {
public:
    int resolve(Call& c) {
        fn_ = global(c, {"cast"});
        if (!fn_) return -1;
        if (fn_.get() == typing_cast()) fn_.reset();
        return 0;
    }
    Ref operator()(PyObject* value) const {
        if (!fn_) return Ref::borrow(value);
        PyObject* args[] = {reinterpret_cast<PyObject*>(&PyUnicode_Type), value};
        return Ref(PyObject_Vectorcall(fn_.get(), args, 2, nullptr));
    }

private:
    Ref fn_;
};

int raise_key_error(PyObject* key) {
    Ref exc(PyObject_CallOneArg(PyExc_KeyError, key));
    if (exc) PyErr_SetRaisedException(exc.release());
    return -1;
}

// The column key of a header cell: its local name with every "h" replaced by "p".
Ref column_key(const LocalNames& names, PyObject* cell) {
    Ref name = names(cell);
    if (!name) return Ref();
    if (PyUnicode_CheckExact(name.get())) return Ref(PyUnicode_Replace(name.get(), id<"h">(), id<"p">(), -1));
    return call_method(name.get(), id<"replace">(), {id<"h">(), id<"p">()});
}

// A walk over a dict that does what the host's iterator over it does: the
// items in order, each key and value held while the caller works with them,
// and RuntimeError "dictionary changed size during iteration" at the next
// step once the dict's size differs from the one it had when the walk began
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
        key = Ref::borrow(k);
        value = Ref::borrow(v);
        return 1;
    }

private:
    PyObject* d_;
    Py_ssize_t used_, left_, pos_ = 0;
};

// Adds one row's values, in the order of the header cells, to the result lists.
int add_row(PyObject* row, const LocalNames& names, const Cast& cast, PyObject* headers, PyObject* result) {
    Ref values(PyDict_New());
    if (!values) return -1;
    Ref key, value;
    int more;
    for (DictWalk walk(headers); (more = walk.next(key, value)) > 0;)
        if (PyDict_SetItem(values.get(), key.get(), Py_None) < 0) return -1;
    if (more < 0) return -1;
    Ref cells(PyObject_GetIter(row));
    if (!cells) return -1;
    while (PyObject* cell = PyIter_Next(cells.get())) {
        Ref hold(cell);
        Ref v = call_method(cell, id<"get">(), {id<"v">()});
        if (!v) return -1;
        Ref name = names(cell);
        if (!name || PyObject_SetItem(values.get(), name.get(), v.get()) < 0) return -1;
    }
    if (PyErr_Occurred()) return -1;
    for (DictWalk walk(values.get()); (more = walk.next(key, value)) > 0;) {
        PyObject* found = nullptr;
        if (PyDict_GetItemRef(headers, key.get(), &found) < 0) return -1;
        if (!found) return raise_key_error(key.get());
        Ref hold_title(found);
        Ref title = cast(found);
        if (!title) return -1;
        Ref list(PyObject_GetItem(result, title.get()));
        if (!list) return -1;
        int rc = PyList_CheckExact(list.get()) ? PyList_Append(list.get(), value.get())
                                                : (call_method(list.get(), id<"append">(), {value.get()}) ? 0 : -1);
        if (rc < 0) return -1;
    }
    return more;
}

PyObject* result_element_to_dict(Call& c) {
    PyObject* cls = c.a[0];
    PyObject* element = c.arg<"element">();
    Ref ns(PyObject_GetAttr(cls, id<"_NS">()));
    if (!ns) return nullptr;
    Ref header = call_method(element, id<"find">(), {id<"struva:h">(), ns.get()});
    if (!header) return nullptr;
    if (header.get() == Py_None) {
        Ref cls_err = global(c, {"StruvaParsingError"});
        if (cls_err) road::raise_new(cls_err.get(), id<"No result headers were found in the provided XML table.">());
        return nullptr;
    }
    LocalNames names;
    Cast cast;
    if (names.resolve(cls) < 0 || cast.resolve(c) < 0) return nullptr;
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
        Ref got = call_method(cell, id<"get">(), {id<"t">()});
        Ref title = got ? cast(got.get()) : Ref();
        Ref list(PyList_New(0));
        if (!title || !list || PyObject_SetItem(result.get(), title.get(), list.get()) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    Ref rows = call_method(element, id<"findall">(), {id<"struva:row">(), ns.get()});
    if (!rows) return nullptr;
    Ref it(PyObject_GetIter(rows.get()));
    if (!it) return nullptr;
    while (PyObject* row = PyIter_Next(it.get())) {
        Ref hold(row);
        if (add_row(row, names, cast, headers.get(), result.get()) < 0) return nullptr;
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
