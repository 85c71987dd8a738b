// The struva analysis job: its option enumerations, the worker error map, the
// definition-name look-up, the job content and the result getters.
#include "road.hpp"
#include "../runtime/lookup.hpp"
#include "../runtime/handling.hpp"
#include <deque>
#include <string>

namespace struva {

using namespace rt;
using road::call_method;

namespace {

// ----- construction ------------------------------------------------------------

PyObject* analysis_init(Call& c) {
    PyObject* version = road::keyword<"version">();
    if (!version) return nullptr;
    // A failed allocation leaves `two` empty. The test on the next line catches it, together with
    // a failed interned name, before the base initializer is called.
    Ref two(PyLong_FromLong(2));
    PyObject* base_args[] = {id<"struva">(), two.get()};
    // The base initializer runs first, with the positional values "struva" and 2 and the version
    // value under the keyword that road::keyword names. No attribute of this class is stored until
    // this call and the report check below have both passed.
    if (!base_args[0] || !base_args[1] || super_init(c, base_args, 2, version) < 0) return nullptr;
    // ResultType.ENGINEERING_REPORT is read from the module globals at each construction, so the
    // comparison uses whatever the name is bound to at call time.
    Ref report = global(c, {"ResultType", "ENGINEERING_REPORT"});
    if (!report) return nullptr;
    // equals gives -1 on error, 1 on a match and 0 otherwise. The error case has to be tested
    // before the value is used as a truth value.
    int is_report = equals(c.arg<"result_type">(), report.get());
    if (is_report < 0) return nullptr;
    if (is_report) {
        // The document name only has to be truthy. With ENGINEERING_REPORT and a false
        // output_document, such as the default, the ValueError below is raised. With any other
        // result type the name is not tested at all.
        int given = PyObject_IsTrue(c.arg<"output_document">());
        if (given < 0) return nullptr;
        if (!given) {
            value_error("Engineering Report is selected as result type, but no output document is specified.");
            return nullptr;
        }
    }
    // Each pair is (attribute, argument). Five arguments keep their own names; result_type and
    // output_document are stored as _result_type and _output_document, the names that
    // result_extension and write_files_and_options read. Because the check above runs first, a
    // rejected job stores none of them.
    if (store_in_order(c, {{id<"input_file">(), id<"input_file">()},
                           {id<"xml_def_file">(), id<"xml_def_file">()},
                           {id<"struva_model">(), id<"struva_model">()},
                           {id<"calculation_setting">(), id<"calculation_setting">()},
                           {id<"xml_doc_name">(), id<"xml_doc_name">()},
                           {id<"_result_type">(), id<"result_type">()},
                           {id<"_output_document">(), id<"output_document">()}}) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// ----- worker error map ----------------------------------------------------------

struct KnownError {
    // The message exactly as the worker reports it. The dict built from these rows matches it by
    // string equality.
    const char* message;
    // The text given to the ExecutionError that is raised in place of the message.
    const char* text;
};
// There are eight rows, for exit statuses 1 to 9 except 6, and statuses 2 and 3 share one text. A
// message with no row here, such as status 6, makes handle_execution_error return None instead of
// raising.
constexpr KnownError known_errors[] = {
    {"Struva execution error: exit status 1", "Error running STRUVA analysis, unable to initialize MFC"},
    {"Struva execution error: exit status 2", "Error running STRUVA analysis"},
    {"Struva execution error: exit status 3", "Error running STRUVA analysis"},
    {"Struva execution error: exit status 4", "Error running STRUVA analysis, cannot open project file"},
    {"Struva execution error: exit status 5",
     "Error running STRUVA analysis, cannot perform calculation with current settings and input"},
    {"Struva execution error: exit status 7",
     "Error running STRUVA analysis, cannot update the project file with the given input XML file"},
    {"Struva execution error: exit status 8", "Error running STRUVA analysis, cannot generate exports"},
    {"Struva execution error: exit status 9", "Error running STRUVA analysis, cannot create output XML file"},
};

// {worker message: own text}, made once.
PyObject* error_map() {
    // The map is built on the first successful call and kept for the life of the process. While a
    // build fails it stays nullptr, and the next call tries again.
    static PyObject* map = nullptr;
    if (map) return map;
    Ref m(PyDict_New());
    if (!m) return nullptr;
    for (const KnownError& e : known_errors) {
        Ref k(PyUnicode_FromString(e.message));
        Ref v(PyUnicode_FromString(e.text));
        // On any failure the partly filled dict is freed through m, map stays unset, and the
        // Python error is left for the caller.
        if (!k || !v || PyDict_SetItem(m.get(), k.get(), v.get()) < 0) return nullptr;
    }
    // release hands the dict's only reference to the static, which owns it from then on. Callers
    // only ever get a borrowed pointer.
    return map = m.release();
}

// The module's ExecutionError as LOAD_GLOBAL finds it (its globals, then the
// built-ins); nullptr with NameError. What the module's own namespace binds is
// remembered (borrowed) while no watched namespace has changed since.
Ref execution_error(Call& c) {
    // Shared by every call. It keeps one remembered result per namespace until the snapshot taken
    // with that result goes stale.
    static rt::Remembered remembered;
    PyObject* ns = c.f->globals;
    // A hit returns the remembered class without reading the dict at all.
    if (PyObject* found = remembered.find(ns)) return Ref::borrow(found);
    rt::Snapshot fresh;
    fresh.begin();
    // add_dict reports whether this namespace can be watched. When it cannot, the name is still
    // looked up, but the result is not remembered.
    const bool remember = fresh.add_dict(ns);
    PyObject* found = nullptr;
    // PyDict_GetItemRef returns -1 on error, for example a failing key comparison. Otherwise it
    // returns 0 or 1, with found set to null or to a new reference.
    if (PyDict_GetItemRef(ns, id<"ExecutionError">(), &found) < 0) return Ref();
    // The name is not bound in the module, so the general look-up continues to the built-ins. Its
    // result is never remembered.
    if (!found) return lookup_name(c, id<"ExecutionError">());
    // A result is kept only when the namespace could be watched and still matches the snapshot. A
    // change made while the look-up ran therefore leaves no stale entry.
    if (remember && fresh.valid()) remembered.keep(ns, nullptr, found, fresh);
    // Ref takes over the new reference that PyDict_GetItemRef returned.
    return Ref(found);
}

PyObject* handle_execution_error(Call& c) {
    // The map is built at every call, as the text builds its dict: the
    // exception class of its rows is read from the module's globals before
    // the message is looked up (a missing name fails for any message, and what
    // the look-up runs cannot change the class raised). The text reads the
    // name once per row with nothing run in between: one read finds what each does.
    Ref cls = execution_error(c);
    if (!cls) return nullptr;
    // Borrowed: the static inside error_map owns the dict.
    PyObject* map = error_map();
    if (!map) return nullptr;
    PyObject* text = nullptr;
    // A message that cannot be hashed or compared raises here. A missing key only leaves text
    // null.
    if (PyDict_GetItemRef(map, c.arg<"message">(), &text) < 0) return nullptr;
    // An unknown message raises nothing; the method simply returns None.
    if (!text) Py_RETURN_NONE;
    // hold keeps the mapped text alive until the exception has been created from it.
    Ref hold(text);
    // The exception is created from cls with the mapped text. Returning nullptr propagates it to
    // the caller.
    road::raise_new(cls.get(), text);
    return nullptr;
}

// ----- definition-name look-up ------------------------------------------------------

// The uri of the last `def` element of the struva namespace, "" when there is none.
PyObject* get_xml_def_name(Call& c) {
    // The stream passed as input_file. As a static method it has no self before it.
    PyObject* input = c.a[0];
    // The current position is saved, so that after a complete scan the stream is left where the
    // caller had it.
    Ref pos = call_method(input, id<"tell">(), {});
    if (!pos) return nullptr;
    Ref zero(PyLong_FromLong(0));
    // The stream is rewound to the start, so the whole document is parsed whatever was read from
    // it before.
    if (!call_method(input, id<"seek">(), {zero.get()})) return nullptr;
    // ET.iterparse as it is bound in the module globals, looked up on each call.
    Ref iterparse = global(c, {"ET", "iterparse"});
    if (!iterparse) return nullptr;
    // Without an events argument, iterparse reports only end events. Each element therefore
    // arrives once, after its closing tag, with its attributes complete.
    Ref events(PyObject_CallOneArg(iterparse.get(), input));
    if (!events) return nullptr;
    Ref it(PyObject_GetIter(events.get()));
    if (!it) return nullptr;
    // The tag in {namespace}local form, the way ElementTree names an element that belongs to a
    // namespace.
    PyObject* def_tag = id<"{" STRUVA_XML_NS "}def">();
    Ref name = Ref::borrow(id<"">());
    if (!def_tag || !name) return nullptr;
    // PyIter_Next gives a new reference, or null both at the end and on a parse or read error. The
    // check after the loop tells these two cases apart.
    while (PyObject* pair = PyIter_Next(it.get())) {
        Ref hold(pair);
        // Each item is an (event, element) pair; only the element is used.
        Ref elem = road::second_of_pair(pair);
        if (!elem) return nullptr;
        Ref tag(PyObject_GetAttr(elem.get(), id<"tag">()));
        if (!tag) return nullptr;
        // Exact str tags take the direct string comparison. Any other tag object goes through
        // equals, which may run Python code.
        int is_def = PyUnicode_CheckExact(tag.get()) ? PyUnicode_Compare(tag.get(), def_tag) == 0
                                                      : equals(tag.get(), def_tag);
        // A negative result, or an error raised during the comparison, ends the scan with that
        // error.
        if (is_def < 0 || (is_def && PyErr_Occurred())) return nullptr;
        if (is_def) {
            // Each later def replaces the name, so the last def in the document wins. A def
            // without a uri attribute yields the empty default.
            name = call_method(elem.get(), id<"get">(), {id<"uri">(), id<"">()});
            if (!name) return nullptr;
        }
    }
    if (PyErr_Occurred()) return nullptr;
    // The saved position is restored after a complete scan, before the name is returned.
    if (!call_method(input, id<"seek">(), {pos.get()})) return nullptr;
    return name.release();
}

// ----- job content -----------------------------------------------------------------

// The name written between the quotes of a JSON text: what JSON requires is
// escaped, every other character is kept as it is.
Ref json_string_body(PyObject* name) {
    // A non-str name fails with the same TypeError text that str concatenation with that type
    // produces.
    if (!PyUnicode_Check(name)) {
        PyErr_Format(PyExc_TypeError, "can only concatenate str (not \"%.200s\") to str", Py_TYPE(name)->tp_name);
        return Ref();
    }
    const Py_ssize_t n = PyUnicode_GET_LENGTH(name);
    const int kind = PyUnicode_KIND(name);
    const void* data = PyUnicode_DATA(name);
    Py_ssize_t first = 0;
    // Finds the first character that needs an escape: a control character below 0x20, a double
    // quote or a backslash.
    while (first < n) {
        Py_UCS4 ch = PyUnicode_READ(kind, data, first);
        if (ch < 0x20 || ch == '"' || ch == '\\') break;
        ++first;
    }
    // There is nothing to escape, so the name itself is returned and no new string is built.
    if (first == n) return Ref::borrow(name);
    // n + 8 is only the writer's starting size; it grows as escapes make the text longer.
    PyUnicodeWriter* w = PyUnicodeWriter_Create(n + 8);
    if (!w) return Ref();
    // The unchanged prefix is copied in one piece; each character after it goes through the
    // switch.
    if (PyUnicodeWriter_WriteSubstring(w, name, 0, first) < 0) { PyUnicodeWriter_Discard(w); return Ref(); }
    for (Py_ssize_t i = first; i < n; ++i) {
        Py_UCS4 ch = PyUnicode_READ(kind, data, i);
        char esc[8] = {};
        switch (ch) {
            case '"': esc[0] = '\\'; esc[1] = '"'; break;
            case '\\': esc[0] = '\\'; esc[1] = '\\'; break;
            case '\n': esc[0] = '\\'; esc[1] = 'n'; break;
            case '\r': esc[0] = '\\'; esc[1] = 'r'; break;
            case '\t': esc[0] = '\\'; esc[1] = 't'; break;
            case '\b': esc[0] = '\\'; esc[1] = 'b'; break;
            case '\f': esc[0] = '\\'; esc[1] = 'f'; break;
            default:
                if (ch < 0x20) PyOS_snprintf(esc, sizeof esc, "\\u%04x", unsigned(ch));
        }
        int rc = esc[0] ? PyUnicodeWriter_WriteUTF8(w, esc, -1) : PyUnicodeWriter_WriteChar(w, ch);
        if (rc < 0) { PyUnicodeWriter_Discard(w); return Ref(); }
    }
    // PyUnicodeWriter_Finish destroys the writer whether it succeeds or fails, so no Discard is
    // needed on this path.
    return Ref(PyUnicodeWriter_Finish(w));
}

// A null text, left by a failed build just before, fails without calling w.write and keeps that
// build's error. Callers can therefore pass a possibly failed result straight in.
int write(PyObject* w, PyObject* text) {
    return text && call_method(w, id<"write">(), {text}) ? 0 : -1;
}

// One body: the platform's writer puts the stream's content as Base64 text into w.
int write_body(PyObject* self, PyObject* w, PyObject* stream) {
    // kwnames naming base64_encoding. The trailing Py_True in the argument list is its value.
    PyObject* kw = road::keyword<"base64_encoding">();
    return kw && call_method(self, id<"_write_file_content_to_file">(), {w, stream, Py_True}, kw) ? 0 : -1;
}

// head + json.dumps(value) + tail, written in one call; the value is
// self.<attr>, or self.<attr>.value with `of_member`, or `given`.
struct Member {
    // The text written before the value, for example the quoted key "xml_doc_name" followed by a
    // colon and a space.
    PyObject* head;
    // The attribute of self that supplies the value when `given` is not set.
    PyObject* attr = nullptr;
    // Set for enum members, whose .value is dumped. For example, CalcSetting.LIN is written as the
    // quoted string LIN.
    bool of_member = false;
    // A ready value, borrowed and used as it is instead of an attribute.
    PyObject* given = nullptr;
};

int write_member(Call& c, PyObject* w, const Member& m, PyObject* tail) {
    // json.dumps is looked up in the module globals for every member written.
    Ref dumps = global(c, {"json", "dumps"});
    if (!dumps) return -1;
    Ref value = m.given ? Ref::borrow(m.given) : Ref(PyObject_GetAttr(c.self(), m.attr));
    // A failed attribute read leaves value empty, which skips the .value step and fails on the
    // next line.
    if (value && m.of_member) value = Ref(PyObject_GetAttr(value.get(), id<"value">()));
    if (!value) return -1;
    // dumps quotes strings and writes None as null, so an output_document of None reaches the job
    // as null.
    Ref text(PyObject_CallOneArg(dumps.get(), value.get()));
    if (!text) return -1;
    Ref line(PyUnicode_Concat(m.head, text.get()));
    // The last member passes no tail, so nothing is written after it.
    if (line && tail) line = Ref(PyUnicode_Concat(line.get(), tail));
    return write(w, line.get());
}

// The extension of the wanted result: "esa", "pdf" or "xml".
PyObject* result_extension(Call& c) {
    // Only MODEL and ENGINEERING_REPORT are listed. Any other result type, NONE included, falls
    // through to "xml".
    static constexpr std::pair<const char*, PyObject* (*)()> choices[] = {
        {"MODEL", [] { return id<"esa">(); }},
        {"ENGINEERING_REPORT", [] { return id<"pdf">(); }},
    };
    for (auto [member, ext] : choices) {
        // _result_type is read again in each pass; the loop runs at most twice.
        Ref given(PyObject_GetAttr(c.self(), id<"_result_type">()));
        if (!given) return nullptr;
        Ref wanted = global(c, {"ResultType", member});
        if (!wanted) return nullptr;
        int eq = equals(given.get(), wanted.get());
        if (eq < 0) return nullptr;
        if (eq) return ext();
    }
    return id<"xml">();
}

int write_files_and_options(Call& c, PyObject* w, PyObject* const* streams) {
    PyObject* self = c.self();
    // Called through self, so an override of get_xml_def_name is used. The look-up reads the input
    // stream and restores its position before the body is written from that stream.
    Ref name = call_method(self, id<"get_xml_def_name">(), {streams[0]});
    if (!name) return -1;
    // Closes a body string and its entry object, then adds the separator before the next entry.
    PyObject* entry_end = id<"\"}, ">();
    // The input entry always uses the fixed name struva_input.xml. The fragment reads: "files": [
    // then the xml entry, the def entry and the esa entry, each with a Base64 body, then "], " and
    // the options.
    if (write(w, id<"\"files\": [">()) < 0 ||
        write(w, id<"{\"filename\": \"struva_input.xml\", \"type\": \"xml\", \"body\": \"">()) < 0 ||
        write_body(self, w, streams[0]) < 0 || write(w, entry_end) < 0)
        return -1;
    // The def name comes from the document, so it is escaped before %U places it between quotes.
    // Unescaped, a quote in the name would end the JSON string early.
    Ref escaped = json_string_body(name.get());
    if (!escaped) return -1;
    Ref def_head(PyUnicode_FromFormat("{\"filename\": \"%U\", \"type\": \"def\", \"body\": \"", escaped.get()));
    // The def entry is written, then the model entry under struva_model.esa. The list closes with
    // "], " because the options follow it.
    if (!def_head || write(w, def_head.get()) < 0 || write_body(self, w, streams[1]) < 0 ||
        write(w, entry_end) < 0 ||
        write(w, id<"{\"filename\": \"struva_model.esa\", \"type\": \"esa\", \"body\": \"">()) < 0 ||
        write_body(self, w, streams[2]) < 0 || write(w, id<"\"}">()) < 0 || write(w, id<"], ">()) < 0)
        return -1;
    // Worked example: ResultType.MODEL gives "esa", so result_extension is written as the quoted
    // string esa.
    PyObject* extension = result_extension(c);
    if (!extension) return -1;
    PyObject* sep = id<", ">();
    // The five members are written in a fixed order. The enum values of calculation_setting and
    // _result_type are dumped, so a result type of NONE appears as its value, XML.
    if (write_member(c, w, {id<"\"calculation_setting\": ">(), id<"calculation_setting">(), true}, sep) < 0 ||
        write_member(c, w, {id<"\"xml_doc_name\": ">(), id<"xml_doc_name">()}, sep) < 0 ||
        write_member(c, w, {id<"\"result_type\": ">(), id<"_result_type">(), true}, sep) < 0 ||
        write_member(c, w, {id<"\"result_extension\": ">(), nullptr, false, extension}, sep) < 0 ||
        write_member(c, w, {id<"\"output_document\": ">(), id<"_output_document">()}, nullptr) < 0)
        return -1;
    return 0;
}

// The closing steps, run as a `finally` clause runs: with the error raised
// before it (any exception, KeyboardInterrupt included) as the exception being
// handled, so that an error raised while closing carries it as its context;
// every stream that is not a BytesIO is closed in turn, the first failure (of
// a close or of the test) propagates and leaves the streams after it as they
// are, and when every step went through the earlier error is raised again.
int close_streams(Call& c, Ref* streams, int count) {
    // Slots left empty by a failed open are skipped.
    for (int i = 0; i < count; ++i) {
        if (!streams[i]) continue;
        // A BytesIO is the caller's own object, taken straight from the attribute, so it stays
        // open. A stream opened from a File is closed here.
        int keep = road::isinstance_of(c, streams[i].get(), "BytesIO");
        if (keep < 0 || (keep == 0 && !call_method(streams[i].get(), id<"close">(), {}))) return -1;
    }
    return 0;
}

int close_opened(Call& c, Ref* streams, int count) {
    // With no error pending, the streams are simply closed, and any close error becomes the
    // result.
    if (!PyErr_Occurred()) return close_streams(c, streams, count);
    // Created before any close runs, so the pending error is held aside while the close calls run.
    Handling handler;
    if (close_streams(c, streams, count) < 0) return -1;
    return handler.reraise();
}

PyObject* write_job_content(Call& c) {
    // The three stream attributes in the order write_files_and_options expects: input, definition,
    // model.
    PyObject* inputs[] = {id<"input_file">(), id<"xml_def_file">(), id<"struva_model">()};
    Ref streams[3];
    for (int i = 0; i < 3; ++i) {
        // A failed interned name gives no value, which then counts as a failed isinstance test
        // below.
        Ref value(inputs[i] ? PyObject_GetAttr(c.self(), inputs[i]) : nullptr);
        int is_file = value ? road::isinstance_of(c, value.get(), "File") : -1;
        // Tested only when value is not a File. A File test that errored leaves is_bytes at 0.
        int is_bytes = is_file == 0 ? road::isinstance_of(c, value.get(), "BytesIO") : 0;
        if (is_file > 0) {
            // A File is opened afresh for each job content; a failed open leaves the slot empty.
            streams[i] = call_method(value.get(), id<"open_binary">(), {});
        } else if (is_bytes > 0) {
            // A BytesIO is moved in as it is, and close_streams later leaves it open.
            streams[i] = std::move(value);
        } else if (is_file == 0 && is_bytes == 0) {
            // Neither type raises NotImplementedError. When an isinstance test failed, its error
            // is already set and this branch is skipped.
            PyErr_SetNone(PyExc_NotImplementedError);
        }
        // Any failure closes the streams opened in the earlier slots, then returns with the first
        // error as the one raised.
        if (!streams[i]) {
            close_opened(c, streams, i);
            return nullptr;
        }
    }
    PyObject* raw[] = {streams[0].get(), streams[1].get(), streams[2].get()};
    // The result is kept rather than returned at once, so the streams are closed whether or not
    // writing succeeded.
    int written = write_files_and_options(c, c.arg<"w">(), raw);
    // Closing runs before the write result is checked. With a write error pending, it acts as a
    // finally clause and raises that error again.
    if (close_opened(c, streams, 3) < 0 || written < 0) return nullptr;
    Py_RETURN_NONE;
}

// ----- result getters ----------------------------------------------------------------

// self._get_result(<key>, as_file=as_file)
template <Literal Key>
PyObject* get_result(Call& c) {
    // kwnames for as_file. The argument after the key is passed under that keyword.
    PyObject* kw = road::keyword<"as_file">();
    if (!kw || !id<Key>()) return nullptr;
    // Worked example: get_xml_output_file(as_file=True) calls self._get_result("output_xml",
    // as_file=True) and returns its result.
    return call_method(c.self(), id<"_get_result">(), {id<Key>(), c.arg<"as_file">()}, kw).release();
}

// ----- declarations ------------------------------------------------------------------

const char* const getter_doc_tail =
    "\n        Call this method after execute()."
    "\n\n        :param as_file: when True a :class:`~kelmora.core.File` is returned, otherwise a BytesIO"
    " (default: False)\n        ";

Def getter(const char* name, const char* what, BodyFn body) {
    // Holds each generated docstring for the life of the process. A deque never moves existing
    // elements on emplace_back, so the c_str pointers kept by earlier Defs stay valid.
    static std::deque<std::string> docs;
    const std::string& doc =
        docs.emplace_back(std::string("\n        Get the ") + what + " of the finished analysis.\n" + getter_doc_tail);
    // Each getter has one parameter, as_file, which defaults to False.
    return Def{name, {{"as_file", "bool", boolean(false)}}, "Optional[Union[BytesIO, File]]", doc.c_str(),
               Deco::None, body};
}

Def init_def() {
    // The signature mirrors analysis_init: result_type and output_document are keyword-only, with
    // defaults ResultType.MODEL and an empty name.
    Def d{"__init__",
          {
              {"input_file", "Union[BytesIO, File]"},
              {"xml_def_file", "Union[BytesIO, File]"},
              {"struva_model", "Union[BytesIO, File]"},
              {"calculation_setting", "CalcSetting", computed("CalcSetting.LIN")},
              {"xml_doc_name", "str", text("output")},
              {"result_type", "ResultType", computed("ResultType.MODEL"), KwOnly},
              {"output_document", "str", text(""), KwOnly},
          },
          nullptr,
          "\n"
          "        :param input_file: STRUVA input .xml file, as generated by"
          " :meth:`~.struva.Model.generate_xml_input`\n"
          "        :param xml_def_file: STRUVA .def file, as generated by :meth:`~.struva.Model.generate_xml_input`\n"
          "        :param struva_model: STRUVA project file (.esa) into which the input .xml file is loaded\n"
          "        :param calculation_setting: calculation to be performed by STRUVA (default: LIN):\n"
          "\n"
          "            - NONE - without any recalculations\n"
          "            - NOC - no calculation\n"
          "            - LIN - linear calculation (deletes all calculated results that exist)\n"
          "            - NEL - nonlinear calculation\n"
          "            - EIG - eigenfrequencies calculation\n"
          "            - STB - stability calculation\n"
          "            - INF - influence lines calculation\n"
          "            - MOB - mobile loads calculation\n"
          "            - TDA - TDA calculation\n"
          "            - SLN - soil-interaction calculation\n"
          "            - PHA - phases calculation\n"
          "            - NPH - nonlinear phases\n"
          "            - CSS - recalculation of cross-sections\n"
          "            - NST - nonlinear stability\n"
          "            - TID - test of input data, solver link only\n"
          "\n"
          "        :param xml_doc_name: name of the XML input/output document for the export (default: 'output')\n"
          "        :param result_type: result to be returned besides the output .xml file (default: MODEL):\n"
          "\n"
          "            - NONE - nothing besides the output XML\n"
          "            - MODEL - the updated project file (extension esa) after the calculation\n"
          "            - ENGINEERING_REPORT - the engineering report named by output_document\n"
          "\n"
          "        :param output_document: name of the engineering report, matching exactly the name of a report"
          " defined in the project file (.esa)\n"
          "\n"
          "        :raises ValueError: if ENGINEERING_REPORT is selected as result type, but no output document is"
          " specified\n"
          "        ",
          Deco::None,
          analysis_init};
    // Marks the method as one that calls the base initializer, which analysis_init does through
    // super_init.
    d.calls_super = true;
    return d;
}

// A new reference to True, the value of the class attribute _multipart_job_content.
PyObject* make_true() { return Py_NewRef(Py_True); }

}  // namespace

// Each member's value equals its name, so json.dumps of CalcSetting.NOC.value writes the quoted
// string NOC.
const TextEnum calc_setting_enum{"CalcSetting", "Enumeration of calculation settings:", {
    {"NONE", "NONE"}, {"NOC", "NOC"}, {"LIN", "LIN"}, {"NEL", "NEL"}, {"EIG", "EIG"},
    {"STB", "STB"}, {"INF", "INF"}, {"MOB", "MOB"}, {"TDA", "TDA"}, {"SLN", "SLN"},
    {"PHA", "PHA"}, {"NPH", "NPH"}, {"CSS", "CSS"}, {"NST", "NST"}, {"TID", "TID"},
}, MemberAnnotations::Written};

// NONE carries the value "XML", unlike its name. MODEL and ENGINEERING_REPORT carry their own
// names.
const TextEnum result_type_enum{"ResultType", "Enumeration of result types:", {
    {"NONE", "XML"}, {"MODEL", "MODEL"}, {"ENGINEERING_REPORT", "ENGINEERING_REPORT"},
}, MemberAnnotations::Written};

// The class is built on ExternalProgram with one attribute and seven methods. The final list names
// the seven attributes that analysis_init stores.
const ClassStatement struva_analysis_class{"StruvaAnalysis", "ExternalProgram",
    "\n"
    "    Analysis job of the STRUVA finite element program.\n"
    "\n"
    "    Construct the job with the input .xml file and the .def file (as generated by\n"
    "    :meth:`~.struva.Model.generate_xml_input`) and an existing STRUVA project file (.esa), call\n"
    "    :meth:`execute` with a timeout in seconds, and afterwards the getter of the wanted result:\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        analysis = StruvaAnalysis(input_xml, xml_def_file, esa_model)\n"
    "        analysis.execute(timeout=600)\n"
    "        output_xml = analysis.get_xml_output_file()\n"
    "\n"
    "    Use ``result_type=ResultType.MODEL`` (the default) to receive the updated project file\n"
    "    (:meth:`get_updated_esa_model`), or ``result_type=ResultType.ENGINEERING_REPORT`` with an\n"
    "    ``output_document`` to receive the engineering report (:meth:`get_engineering_report`).\n"
    "    ",
    {
        Attr{"_multipart_job_content", make_true},
        Method{init_def()},
        Method{Def{"_handle_execution_error", {{"message", "str"}}, "None", nullptr, Deco::None,
                   handle_execution_error}},
        Method{Def{"get_xml_def_name", {{"input_file", "BinaryIO"}}, "str", nullptr, Deco::StaticMethod,
                   get_xml_def_name}},
        Method{Def{"_write_job_content", {{"w", "TextIO"}}, "None", nullptr, Deco::None, write_job_content}},
        Method{getter("get_xml_output_file", "output .xml file", get_result<"output_xml">)},
        Method{getter("get_updated_esa_model", "updated project file (.esa)", get_result<"esa_model">)},
        Method{getter("get_engineering_report", "engineering report (.pdf)", get_result<"engineering_report">)},
    },
    {"input_file", "xml_def_file", "struva_model", "calculation_setting", "xml_doc_name", "_result_type",
     "_output_document"}};

}  // namespace struva
