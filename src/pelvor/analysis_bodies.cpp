// PelvorAnalysis: the job content built from the model, the results and the two files.
#include "bodies.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

Ref call_method(PyObject* self, PyObject* name) {
    return Ref(PyObject_VectorcallMethod(name, &self, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// The `id` of every object that iterating self._model.<attr> yields.
Ref ids_from_model(PyObject* self, PyObject* attr) {
    Ref model(read_attr(self, id<"_model">()));
    Ref interface(model ? read_attr(model.get(), attr) : nullptr);
    return interface ? ids_of(interface.get()) : Ref();
}

// for key, value in entries.items(): d[key] = value
// An exact dict's items are its own (no code of anyone's gives them): merged at once.
int merge_items(PyObject* d, PyObject* entries) {
    if (PyDict_CheckExact(entries)) return PyDict_Merge(d, entries, 1);
    Ref items(PyObject_VectorcallMethod(id<"items">(), &entries, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    Ref it(items ? PyObject_GetIter(items.get()) : nullptr);
    if (!it) return -1;
    while (PyObject* pair = PyIter_Next(it.get())) {
        Ref hold(pair);
        Ref key, value;
        if (unpack_pair(pair, key, value) < 0 || PyObject_SetItem(d, key.get(), value.get()) < 0) return -1;
    }
    return PyErr_Occurred() ? -1 : 0;
}

// The truth of self.<name>: 1, 0, or -1 on error.
int flag(PyObject* self, PyObject* name) {
    Ref v(read_attr(self, name));
    return v ? truth(v.get()) : -1;
}

}  // namespace

// __init__(model, *, return_results=True, return_model=False, report_template=None)
PyObject* analysis_init(Call& c) {
    PyObject* args[] = {id<"pelvor">(), nullptr};
    Ref version(PyLong_FromLong(1));
    if (!version) return nullptr;
    args[1] = version.get();
    Ref kwnames(PyTuple_Pack(2, id<"queue_name">(), id<"version">()));
    if (!kwnames || super_init(c, args, 2, kwnames.get()) < 0) return nullptr;
    if (set_attrs(c, {{id<"_model">(), c.a[1]},
                      {id<"_return_results">(), c.a[2]},
                      {id<"_return_model">(), c.a[3]},
                      {id<"_report_template">(), c.a[4]}}) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// _generate_job_content(): the _JobContent of Model, Results, command and the report template.
PyObject* generate_job_content(Call& c) {
    PyObject* self = c.self();
    // The command: three tests in order, each reading `_return_results` anew and
    // `_return_model` only when the first operand leaves the test open, as `and` does.
    PyObject* command = nullptr;
    const int wanted[3][2] = {{1, 1}, {1, 0}, {0, 1}};
    PyObject* const commands[3] = {id<"RunReturnModel">(), id<"Run">(), id<"CreateModel">()};
    for (int step = 0; step < 3 && !command; ++step) {
        int r = flag(self, id<"_return_results">());
        if (r < 0) return nullptr;
        if (r != wanted[step][0]) continue;
        int m = flag(self, id<"_return_model">());
        if (m < 0) return nullptr;
        if (m == wanted[step][1]) command = commands[step];
    }
    if (!command) return value_error("At least one of 'return_results' or 'return_model' should be True."), nullptr;

    // self._model is read again by each expression that names it.
    Ref combinations = ids_from_model(self, id<"load_combinations">());
    if (!combinations) return nullptr;
    Ref cases = ids_from_model(self, id<"load_cases">());
    if (!cases) return nullptr;
    Ref results = mapping({{id<"LoadCombinations">(), combinations.get()}, {id<"LoadCases">(), cases.get()}});
    if (!results) return nullptr;
    Ref model(read_attr(self, id<"_model">()));
    Ref result_interface(model ? read_attr(model.get(), id<"results">()) : nullptr);
    Ref requests = result_interface ? call_method(result_interface.get(), id<"_serialize">()) : Ref();
    if (!requests || merge_items(results.get(), requests.get()) < 0) return nullptr;

    // `if self._report_template:`, then isinstance(self._report_template, BytesIO) and the
    // method of self._report_template, each reading the attribute again.
    int has_template = flag(self, id<"_report_template">());
    if (has_template < 0) return nullptr;
    Ref text;
    if (has_template) {
        // isinstance(self._report_template, BytesIO): the function's name is read first.
        Ref test = isinstance_name(c);
        Ref template_(test ? read_attr(self, id<"_report_template">()) : nullptr);
        if (!template_) return nullptr;
        int is_stream = isinstance_with(c, test.get(), template_.get(), id<"BytesIO">());
        if (is_stream < 0) return nullptr;
        Ref again(read_attr(self, id<"_report_template">()));
        Ref data = again ? call_method(again.get(), is_stream ? id<"getvalue">() : id<"getvalue_binary">()) : Ref();
        if (!data) return nullptr;
        model = Ref(read_attr(self, id<"_model">()));
        Ref record = model ? call_method(model.get(), id<"_serialize">()) : Ref();
        if (!record) return nullptr;
        Ref encoder = global(c, {"base64", "b64encode"});
        Ref encoded(encoder ? PyObject_CallOneArg(encoder.get(), data.get()) : nullptr);
        if (!encoded) return nullptr;
        PyObject* a[] = {encoded.get(), id<"utf-8">()};
        text = Ref(PyObject_VectorcallMethod(id<"decode">(), a, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        if (!text) return nullptr;
        Ref content_class = global(c, {"_JobContent"});
        Ref kwnames(PyTuple_Pack(4, id<"Model">(), id<"Results">(), id<"command">(), id<"report_template">()));
        if (!content_class || !kwnames) return nullptr;
        PyObject* kw[] = {record.get(), results.get(), command, text.get()};
        return PyObject_Vectorcall(content_class.get(), kw, 0, kwnames.get());
    }
    // The callee is looked up before its arguments are made, the model record among them.
    Ref content_class = global(c, {"_JobContent"});
    if (!content_class) return nullptr;
    model = Ref(read_attr(self, id<"_model">()));
    Ref record = model ? call_method(model.get(), id<"_serialize">()) : Ref();
    if (!record) return nullptr;
    Ref kwnames(PyTuple_Pack(3, id<"Model">(), id<"Results">(), id<"command">()));
    if (!kwnames) return nullptr;
    PyObject* kw[] = {record.get(), results.get(), command};
    return PyObject_Vectorcall(content_class.get(), kw, 0, kwnames.get());
}

// get_results(): the worker's result mapping without the two file entries.
PyObject* get_results(Call& c) {
    Ref content = call_method(c.self(), id<"_get_result_content">());
    Ref items = content ? call_method(content.get(), id<"items">()) : Ref();
    Ref it(items ? PyObject_GetIter(items.get()) : nullptr);
    if (!it) return nullptr;
    Ref out(PyDict_New());
    if (!out) return nullptr;
    while (PyObject* pair = PyIter_Next(it.get())) {
        Ref hold(pair);
        Ref key, value;
        if (unpack_pair(pair, key, value) < 0) return nullptr;
        int skip = in_items(key.get(), {id<"ModelFile">(), id<"ResultFile">()});
        if (skip < 0) return nullptr;
        if (!skip && PyDict_SetItem(out.get(), key.get(), value.get()) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    return out.release();
}

namespace {

// A file of the finished run: refused unless its option was set; the body of the
// result entry, as a File when asked for and present.
PyObject* result_file(Call& c, PyObject* option, PyObject* entry_key, const char* refusal) {
    Ref wanted(read_attr(c.self(), option));
    int w = wanted ? truth(wanted.get()) : -1;
    if (w < 0) return nullptr;
    if (!w) return value_error(refusal), nullptr;
    // _get_file_body(self._get_result_content()[...]): the function read first.
    Ref get_body = global(c, {"_get_file_body"});
    if (!get_body) return nullptr;
    Ref content = call_method(c.self(), id<"_get_result_content">());
    Ref entry(content ? PyObject_GetItem(content.get(), entry_key) : nullptr);
    if (!entry) return nullptr;
    Ref body(PyObject_CallOneArg(get_body.get(), entry.get()));
    if (!body) return nullptr;
    int has_body = truth(body.get());
    if (has_body < 0) return nullptr;
    int as_file = has_body ? truth(c.a[1]) : 0;
    if (as_file < 0) return nullptr;
    if (!as_file) return body.release();
    // File.from_data(body.getvalue()): the callee first, then its argument.
    Ref file = global(c, {"File"});
    Ref from_data(file ? PyObject_GetAttr(file.get(), id<"from_data">()) : nullptr);
    Ref data = from_data ? call_method(body.get(), id<"getvalue">()) : Ref();
    return data ? PyObject_CallOneArg(from_data.get(), data.get()) : nullptr;
}

}  // namespace

PyObject* get_model_file(Call& c) {
    return result_file(c, id<"_return_model">(), id<"ModelFile">(),
                       "The model is not available when return_model = False");
}

PyObject* get_result_file(Call& c) {
    return result_file(c, id<"_return_results">(), id<"ResultFile">(),
                       "The result file is not available when return_results = False");
}

}  // namespace pelvor
