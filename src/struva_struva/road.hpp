// The road from the input files to the results: the analysis job with its
// option enumerations, and the reader of the output XML.
#pragma once
#include "../runtime/body.hpp"
#include "../runtime/statement.hpp"

namespace struva {

// The one XML namespace of the struva input and output documents.
#define STRUVA_XML_NS "http://www.struva.example/io"

extern const rt::TextEnum calc_setting_enum;
extern const rt::TextEnum result_type_enum;
extern const rt::ClassStatement struva_analysis_class;
extern const rt::ClassStatement output_file_parser_class;

// Small helpers shared by the bodies of the road (road.cpp).
namespace road {
// obj.<name>(args...) with positional arguments; the last len(kwnames) go by keyword.
rt::Ref call_method(PyObject* obj, PyObject* name, std::initializer_list<PyObject*> args,
                    PyObject* kwnames = nullptr);
// Raises cls(text), as `raise cls(text)` does; always returns -1.
int raise_new(PyObject* cls, PyObject* text);
// isinstance(obj, <module global>); -1 on error.
int isinstance_of(rt::Call& c, PyObject* obj, const char* global);
// The test of an `except <cls>:` clause on the exception caught: 1 when it
// matches, 0 when not, -1 with the host's TypeError when `cls` is neither an
// exception class nor a tuple of them.
int except_matches(PyObject* caught, PyObject* cls);
// The pair of a 2-item sequence (an iterparse event): its second item, new reference.
rt::Ref second_of_pair(PyObject* pair);
// The keyword names of a call passing one argument by keyword, made once; nullptr
// with an exception set when it cannot be made.
template <rt::Literal S>
PyObject* keyword() {
    static PyObject* names = nullptr;
    if (!names && rt::id<S>()) names = PyTuple_Pack(1, rt::id<S>());
    return names;
}
}  // namespace road

}  // namespace struva
