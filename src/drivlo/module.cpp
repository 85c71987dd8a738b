// Module kelmora.external.drivlo: the drivlo analysis job. It passes one
// prepared drivlo input file, unread, to a drivlo worker as Base64 text and
// hands back the worker's output file.
#include "../runtime/base64.hpp"
#include "../runtime/body.hpp"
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

// Whether `f` is the standard library's base64.b64encode: the function that
// module held when first asked, as long as it was defined in that module itself
// (its globals are the module's namespace: a wrapper made elsewhere, even one that
// copies the name and module of the original, is called as any other encoder).
int is_standard_encoder(PyObject* f) {
    static PyObject* standard = nullptr;  // kept for the process; Py_None when unknown
    if (!standard) {
        Ref module(PyImport_ImportModule("base64"));
        if (!module) return -1;
        Ref found(PyObject_GetAttrString(module.get(), "b64encode"));
        if (!found) return -1;
        int own = 0;
        if (PyFunction_Check(found.get()) && PyModule_Check(module.get()) &&
            PyFunction_GET_GLOBALS(found.get()) == PyModule_GetDict(module.get())) {
            PyObject* code = PyFunction_GET_CODE(found.get());
            Ref name(PyObject_GetAttrString(code, "co_name"));
            if (!name) return -1;
            own = PyUnicode_Check(name.get()) && PyUnicode_EqualToUTF8(name.get(), "b64encode");
        }
        standard = own ? found.release() : Py_NewRef(Py_None);
    }
    return f == standard && standard != Py_None;
}

// _generate_job_content(self): {"body": Base64 text of the whole input}, read
// afresh at each call; a byte stream keeps its position.
PyObject* generate_job_content(Call& c) {
    Ref input(PyObject_GetAttr(c.self(), id<"input_file">()));
    if (!input) return nullptr;
    Ref bytes_io = global(c, {"BytesIO"});
    if (!bytes_io) return nullptr;
    int is_stream = PyObject_IsInstance(input.get(), bytes_io.get());
    if (is_stream < 0) return nullptr;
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
    int standard = PyBytes_CheckExact(content.get()) ? is_standard_encoder(encode.get()) : 0;
    if (standard < 0) return nullptr;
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
    }};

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
