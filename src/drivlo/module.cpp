// Module kelmora.external.drivlo: the drivlo analysis job. It passes one
// prepared drivlo input file, unread, to a drivlo worker as Base64 text and
// hands back the worker's output file.
#include "../runtime/base64.hpp"
#include "../runtime/body.hpp"
#include "../runtime/lookup.hpp"
#include "../runtime/module.hpp"

namespace drivlo {

using namespace rt;

namespace {

// The one worker message this job knows, and what it becomes.
constexpr const char* kAnalysisFailed = "DRIVLO analysis error";
constexpr const char* kAnalysisFailedText = "Cannot complete DRIVLO analysis, please check generated input file";

// The names of keyword arguments, as a call passes them.
PyObject* keywords(PyObject* name) {
    return name ? PyTuple_Pack(1, name) : nullptr;
}

// {worker message: own text} for the messages this job knows.
PyObject* known_messages() {
    Ref map(PyDict_New());
    if (!map) return nullptr;
    Ref key(PyUnicode_FromString(kAnalysisFailed));
    Ref text(PyUnicode_FromString(kAnalysisFailedText));
    if (!key || !text || PyDict_SetItem(map.get(), key.get(), text.get()) < 0) return nullptr;
    return map.release();
}

// Raises what calling `cls` with `text` gives, as the host's `raise cls(text)` does.
PyObject* raise_with(PyObject* cls, PyObject* text) {
    Ref exc(PyObject_Vectorcall(cls, &text, 1, nullptr));
    if (exc) raise_value(exc.get());  // chained to the exception being handled, as the statement does
    return nullptr;
}

// __init__(self, input_file): keeps the input as given, then the base
// constructor for the queue "drivlo", version 1.
PyObject* init(Call& c) {
    if (PyObject_SetAttr(c.self(), id<"input_file">(), c.arg<"input_file">()) < 0) return nullptr;
    static PyObject* by_version = nullptr;
    if (!by_version && !(by_version = keywords(id<"version">()))) return nullptr;
    Ref version(PyLong_FromLong(1));
    PyObject* args[] = {id<"drivlo">(), version.get()};
    if (!args[0] || !args[1] || super_init(c, args, 2, by_version) < 0) return nullptr;
    Py_RETURN_NONE;
}

// _handle_execution_error(self, message): the known message raises
// ExecutionError with the job's own text; any other returns None.
PyObject* handle_execution_error(Call& c) {
    // The exception class is read from the module at each call, before the
    // message is looked up.
    Ref error = global(c, {"ExecutionError"});
    if (!error) return nullptr;
    static PyObject* known = nullptr;
    if (!known && !(known = known_messages())) return nullptr;
    // A whole-key look-up, as a mapping does it: the message must be hashable
    // and equal to the known text.
    PyObject* text = nullptr;
    if (PyDict_GetItemRef(known, c.arg<"message">(), &text) < 0) return nullptr;
    if (!text) Py_RETURN_NONE;
    Ref hold(text);
    // The pair's exception is the class read above: None leaves the message unhandled too.
    if (error.get() == Py_None) Py_RETURN_NONE;
    return raise_with(error.get(), text);
}

// The standard library's base64.b64encode and what its body reads: the
// base64 module's `binascii` and that module's `b2a_base64`. Known when a
// candidate is a def named b64encode of a module `base64` loaded from the
// standard library's own folder (a module that copies those names is taken
// for it: no check tells them apart); then encoding in place gives what the
// call gives while the function's code and defaults, and what its body reads,
// are as they were. Nothing is held: the function and its code are known by
// weak references (no callback), what its body reads is borrowed from the
// namespaces that hold it, watched by the snapshot.
struct StandardEncoder {
    PyObject* fn = nullptr;    // weak references, held
    PyObject* code = nullptr;
    PyObject* module = nullptr;    // the module its `binascii` named when identified
    PyObject* globals = nullptr;   // the function's namespace (it holds it), compared only
    PyObject* binascii = nullptr;  // borrowed from `globals`, proven there by `snap`
    Snapshot snap;
};
StandardEncoder g_standard;

// `dict[name]` as a text equal to `text`.
bool text_at(PyObject* dict, const char* name, PyObject* text) {
    PyObject* v = nullptr;
    if (PyDict_GetItemStringRef(dict, name, &v) < 0) return PyErr_Clear(), false;
    Ref hold(v);
    return v && PyUnicode_CheckExact(v) && PyUnicode_Compare(v, text) == 0;
}

// The code of the standard b64encode, compiled here as the library's module
// compiles it: `binascii` is a module imported at the top, so its attribute is
// loaded plainly and then called (not loaded as a method). A candidate's code
// must do exactly what it does (the same instructions, names, constants and
// parameters; the docstring aside). The module text is compiled, never run: the
// function's code is taken from its constants. Held.
PyObject* standard_code() {
    static PyObject* pattern = nullptr;
    if (pattern) return pattern;
    static const char source[] =
        "import binascii\n"
        "def b64encode(s, altchars=None):\n"
        "    \"\"\"doc\"\"\"\n"
        "    encoded = binascii.b2a_base64(s, newline=False)\n"
        "    if altchars is not None:\n"
        "        assert len(altchars) == 2, repr(altchars)\n"
        "        return encoded.translate(bytes.maketrans(b'+/', altchars))\n"
        "    return encoded\n";
    Ref code = compiled_code(source, "<b64encode>", "b64encode");
    if (!code) return PyErr_Clear(), nullptr;
    return pattern = code.release();
}

// Whether two code objects' attribute `name` are equal (no exception left set).
bool same_part(PyObject* a, PyObject* b, const char* name) {
    Ref x(PyObject_GetAttrString(a, name));
    Ref y(x ? PyObject_GetAttrString(b, name) : nullptr);
    int eq = y ? PyObject_RichCompareBool(x.get(), y.get(), Py_EQ) : -1;
    if (eq < 0) PyErr_Clear();
    return eq == 1;
}

// Whether `code` does what the standard b64encode's code does.
bool standard_body(PyObject* code) {
    PyObject* pattern = standard_code();
    if (!pattern || !PyCode_Check(code)) return false;
    auto* a = reinterpret_cast<PyCodeObject*>(code);
    auto* b = reinterpret_cast<PyCodeObject*>(pattern);
    if (a->co_argcount != b->co_argcount || a->co_posonlyargcount != b->co_posonlyargcount ||
        a->co_kwonlyargcount != b->co_kwonlyargcount || a->co_flags != b->co_flags ||
        a->co_nlocalsplus != b->co_nlocalsplus)
        return false;
    Ref ca(PyCode_GetCode(a)), cb(PyCode_GetCode(b));
    if (!ca || !cb) return PyErr_Clear(), false;
    int same = PyObject_RichCompareBool(ca.get(), cb.get(), Py_EQ);
    if (same != 1) return PyErr_Clear(), false;
    if (!same_part(code, pattern, "co_names") || !same_part(code, pattern, "co_varnames") ||
        !same_part(code, pattern, "co_freevars") || !same_part(code, pattern, "co_cellvars"))
        return false;
    // The constants after the docstring: the same values of the same classes.
    Ref ka(PyObject_GetAttrString(code, "co_consts"));
    Ref kb(ka ? PyObject_GetAttrString(pattern, "co_consts") : nullptr);
    if (!kb || !PyTuple_CheckExact(ka.get()) || !PyTuple_CheckExact(kb.get())) return PyErr_Clear(), false;
    Py_ssize_t n = PyTuple_GET_SIZE(kb.get());
    if (PyTuple_GET_SIZE(ka.get()) != n) return false;
    for (Py_ssize_t i = 1; i < n; ++i) {
        PyObject* x = PyTuple_GET_ITEM(ka.get(), i);
        PyObject* y = PyTuple_GET_ITEM(kb.get(), i);
        if (Py_TYPE(x) != Py_TYPE(y)) return false;
        int eq = PyObject_RichCompareBool(x, y, Py_EQ);
        if (eq != 1) return PyErr_Clear(), false;
    }
    return true;
}

// Whether `b2a` is binascii's own b2a_base64: a built-in function of that
// name whose module is the binascii extension (no Python code can make one).
bool standard_b2a(PyObject* b2a) { return is_c_function(b2a, "binascii", "b2a_base64"); }

// The encoder the site saw last takes the place of the one remembered before.
// Called without arguments, it forgets the one remembered. (Releasing a weak
// reference without callback runs no code.)
void remember_encoder(PyObject* fn = nullptr, PyObject* code = nullptr, PyObject* module = nullptr,
                      PyObject* globals = nullptr) {
    StandardEncoder& g = g_standard;
    PyObject* old[] = {g.fn, g.code, g.module};
    g = StandardEncoder();
    g.fn = fn;
    g.code = code;
    g.module = module;
    g.globals = globals;
    for (PyObject* o : old) Py_XDECREF(o);
}

// Whether `f` has the one default None and no keyword defaults.
bool standard_defaults(PyObject* f) {
    PyObject* defaults = PyFunction_GET_DEFAULTS(f);
    return defaults && PyTuple_CheckExact(defaults) && PyTuple_GET_SIZE(defaults) == 1 &&
           PyTuple_GET_ITEM(defaults, 0) == Py_None && !PyFunction_GET_KW_DEFAULTS(f);
}

// Takes `f` as the standard encoder when it is one as it stands: the
// library's b64encode with its own code, its one default None and no keyword
// defaults, of the library's module; false otherwise (no exception left set).
bool identify(PyObject* f) {
    if (!PyFunction_Check(f)) return false;
    // What is checked is held: reading os.__file__ below can run code, which may
    // give the function other code or defaults (each call compares the
    // function's own with what was identified).
    Ref code = Ref::borrow(PyFunction_GET_CODE(f));
    Ref globals = Ref::borrow(PyFunction_GET_GLOBALS(f));
    if (!standard_defaults(f) || !standard_body(code.get())) return false;
    if (!PyDict_CheckExact(globals.get()) ||
        !PyUnicode_EqualToUTF8(reinterpret_cast<PyCodeObject*>(code.get())->co_name, "b64encode"))
        return false;
    Ref os(PyImport_GetModule(id<"os">()));
    Ref os_file(os ? PyObject_GetAttrString(os.get(), "__file__") : nullptr);
    Ref folder(os_file && PyUnicode_Check(os_file.get())
                   ? PyUnicode_Substring(os_file.get(), 0, PyUnicode_GetLength(os_file.get()) - 5)  // "os.py"
                   : nullptr);
    Ref file(folder ? PyUnicode_FromFormat("%Ubase64.py", folder.get()) : nullptr);
    if (!file) return PyErr_Clear(), false;
    PyObject* co_filename = reinterpret_cast<PyCodeObject*>(code.get())->co_filename;
    if (!PyUnicode_Check(co_filename) || PyUnicode_Compare(co_filename, file.get()) != 0 ||
        !text_at(globals.get(), "__file__", file.get()) || !text_at(globals.get(), "__name__", id<"base64">()))
        return false;
    PyObject* binascii = nullptr;
    if (PyDict_GetItemStringRef(globals.get(), "binascii", &binascii) < 0) return PyErr_Clear(), false;
    Ref hold_binascii(binascii);
    if (!binascii || !PyModule_CheckExact(binascii)) return false;
    Ref fn_ref(PyWeakref_NewRef(f, nullptr));
    Ref code_ref(fn_ref ? PyWeakref_NewRef(code.get(), nullptr) : nullptr);
    Ref module_ref(code_ref ? PyWeakref_NewRef(binascii, nullptr) : nullptr);
    if (!module_ref) return PyErr_Clear(), false;
    remember_encoder(fn_ref.release(), code_ref.release(), module_ref.release(), globals.get());
    return true;
}

// Whether what the standard encoder's body reads is as it was: `binascii` in
// its namespace the module it named when identified, whose b2a_base64 is
// binascii's own. Remembered (borrowed) while neither namespace changes.
bool reads_as_standard(StandardEncoder& g) {
    if (g.snap.valid()) return PyModule_CheckExact(g.binascii);
    g.snap.clear();
    // (What the reads below run may identify another encoder: what is proven is of this one.)
    PyObject* globals = g.globals;
    Snapshot fresh;
    fresh.begin();
    if (!fresh.add_dict(globals)) return false;
    PyObject* binascii = nullptr;
    if (PyDict_GetItemRef(globals, id<"binascii">(), &binascii) < 0) return PyErr_Clear(), false;
    Ref hold_binascii(binascii);
    if (!binascii || !PyModule_CheckExact(binascii) || !weakly_refers(g.module, binascii)) return false;
    PyObject* binascii_dict = PyModule_GetDict(binascii);
    if (!fresh.add_dict(binascii_dict)) return false;
    PyObject* b2a = nullptr;
    if (PyDict_GetItemRef(binascii_dict, id<"b2a_base64">(), &b2a) < 0) return PyErr_Clear(), false;
    Ref hold_b2a(b2a);
    if (!b2a || !standard_b2a(b2a) || !fresh.valid() || g.globals != globals) return false;
    g.binascii = binascii;
    g.snap = fresh;
    return true;
}

// Whether calling `f` on exact bytes gives what encoding them in place gives.
bool is_standard_encoder(PyObject* f) {
    StandardEncoder& g = g_standard;
    // The site remembers only the function it saw last: another one is identified
    // anew, and one that is not the standard encoder makes it forget the one before.
    if (!weakly_refers(g.fn, f) && !identify(f)) {
        if (g.fn) remember_encoder();
        return false;
    }
    // The function as identified: its own code (alive: the function holds it) and defaults.
    return weakly_refers(g.code, PyFunction_GET_CODE(f)) && standard_defaults(f) && reads_as_standard(g);
}

// _generate_job_content(self): {"body": Base64 text of the whole input}, read
// afresh at each call; a byte stream keeps its position.
PyObject* generate_job_content(Call& c) {
    // isinstance(self.input_file, BytesIO): the function first, then its arguments.
    Ref test = global(c, {"isinstance"});
    if (!test) return nullptr;
    Ref input(PyObject_GetAttr(c.self(), id<"input_file">()));
    if (!input) return nullptr;
    Ref bytes_io = global(c, {"BytesIO"});
    if (!bytes_io) return nullptr;
    int is_stream;
    if (is_c_function(test.get(), "builtins", "isinstance")) {
        is_stream = PyObject_IsInstance(input.get(), bytes_io.get());
    } else {
        PyObject* args[] = {input.get(), bytes_io.get()};
        Ref r(PyObject_Vectorcall(test.get(), args, 2, nullptr));
        is_stream = r ? PyObject_IsTrue(r.get()) : -1;
    }
    if (is_stream < 0) return nullptr;
    // The attribute is read again for the call, as the text reads it in each branch.
    input = Ref(PyObject_GetAttr(c.self(), id<"input_file">()));
    if (!input) return nullptr;
    PyObject* self_arg = input.get();
    Ref content(PyObject_VectorcallMethod(is_stream ? id<"getvalue">() : id<"getvalue_binary">(), &self_arg,
                                          1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!content) return nullptr;
    Ref job_content = global(c, {"_JobContent"});
    if (!job_content) return nullptr;
    // base64.b64encode(content).decode("utf-8"), with the encoder read from the
    // module at each call; the text is written directly while that encoder is
    // the standard one and the content is exactly bytes (a subclass may give other
    // bytes through its own buffer, which the encoder reads).
    Ref encode = global(c, {"base64", "b64encode"});
    if (!encode) return nullptr;
    const bool standard = PyBytes_CheckExact(content.get()) && is_standard_encoder(encode.get());
    Ref text;
    if (standard) {
        text = Ref(base64_text(reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(content.get())),
                               PyBytes_GET_SIZE(content.get())));
    } else {
        PyObject* arg = content.get();
        Ref encoded(PyObject_Vectorcall(encode.get(), &arg, 1, nullptr));
        if (!encoded) return nullptr;
        PyObject* decode_args[] = {encoded.get(), id<"utf-8">()};
        text = Ref(PyObject_VectorcallMethod(id<"decode">(), decode_args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    }
    if (!text) return nullptr;
    static PyObject* by_body = nullptr;
    if (!by_body && !(by_body = keywords(id<"body">()))) return nullptr;
    PyObject* args[] = {text.get()};
    return PyObject_Vectorcall(job_content.get(), args, 0, by_body);
}

// get_output_file(self, *, as_file=False): the worker's output file as a byte
// stream, as a File when asked for, or the false value the platform gives.
PyObject* get_output_file(Call& c) {
    PyObject* self = c.self();
    Ref result(PyObject_VectorcallMethod(id<"_get_result_content">(), &self, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                         nullptr));
    if (!result) return nullptr;
    Ref file_content(PyObject_GetItem(result.get(), id<"body">()));
    if (!file_content) return nullptr;
    Ref file_body = global(c, {"_get_file_body"});
    if (!file_body) return nullptr;
    PyObject* arg = file_content.get();
    Ref body(PyObject_Vectorcall(file_body.get(), &arg, 1, nullptr));
    if (!body) return nullptr;
    int wanted = PyObject_IsTrue(body.get());
    if (wanted > 0) wanted = PyObject_IsTrue(c.arg<"as_file">());
    if (wanted < 0) return nullptr;
    if (!wanted) return body.release();
    Ref from_data = global(c, {"File", "from_data"});
    if (!from_data) return nullptr;
    PyObject* stream = body.get();
    Ref data(PyObject_VectorcallMethod(id<"getvalue">(), &stream, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!data) return nullptr;
    PyObject* args[] = {data.get()};
    return PyObject_Vectorcall(from_data.get(), args, 1, nullptr);
}

Def method(const char* name, std::vector<Param> params, const char* returns, const char* doc, BodyFn body) {
    return Def{name, std::move(params), returns, doc, Deco::None, body};
}

const ClassDecl DrivloAnalysis{"DrivloAnalysis", "ExternalProgram",
    " Perform an analysis with DRIVLO on an external worker.\n"
    "\n"
    "    The analysis is started by calling :meth:`ExternalProgram.execute` with an appropriate timeout (in seconds);\n"
    "    afterwards the results are retrieved with :meth:`get_output_file`.\n"
    "\n"
    "    Example:\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        analysis = DrivloAnalysis(input_file=...)\n"
    "        analysis.execute(timeout=10)\n"
    "        output_file = analysis.get_output_file()\n"
    "\n"
    "    Exceptions which can be raised during calculation:\n"
    "\n"
    "        - kelmora.errors.ExecutionError: generic error. Error message provides more information\n"
    "    ",
    {
        [] {
            Def d = method("__init__", {{"input_file", "Union[BytesIO, File]"}}, nullptr,
                           "\n"
                           "        :param input_file: DRIVLO input file\n"
                           "        ",
                           init);
            d.calls_super = true;
            d.super_args = {};
            return d;
        }(),
        method("_handle_execution_error", {{"message", "str"}}, "None", nullptr, handle_execution_error),
        method("_generate_job_content", {}, "_JobContent", nullptr, generate_job_content),
        // The default False is the built-in constant, looked up once.
        method("get_output_file", {{"as_file", "bool", computed("False"), KwOnly}},
               "Optional[Union[BytesIO, File]]",
               " Retrieve the results generated by running the external analysis.\n"
               "\n"
               "        Call :meth:`ExternalProgram.execute` first and :meth:`get_output_file` afterwards.\n"
               "\n"
               "        :param as_file: return as BytesIO (default) or File\n"
               "        ",
               get_output_file),
    }, {"input_file"}};

ModuleDecl make_module() {
    ModuleDecl decl{
        "kelmora.external.drivlo",
        "drivlo",
        "kelmora/external/drivlo.cpp",
        {
            {"base64", {}},
            {"io", {"BytesIO"}},
            {"typing", {"Optional", "Union"}},
            {".external_program", {"ExternalProgram", "_JobContent", "_get_file_body"}},
            {"..core", {"File"}},
            {"..errors", {"ExecutionError"}},
        },
        {"DrivloAnalysis"},
        {&DrivloAnalysis},
    };
    decl.test_dict = false;
    decl.reuse_module = true;  // one module object, handed back to every later import
    return decl;
}

PyModuleDef definition;

}  // namespace
}  // namespace drivlo

PyMODINIT_FUNC PyInit_drivlo(void) {
    static const rt::ModuleDecl decl = drivlo::make_module();
    return rt::module_init(&drivlo::definition, &decl);
}
