// The pelvor analysis job: a recorded model run on a pelvor worker.
#include "bodies.hpp"
#include "classes.hpp"

namespace pelvor {

namespace {

// The class docstring of PelvorAnalysis, given as its doc below; it tells callers to run execute
// before get_results, get_model_file or get_result_file.
const char* const analysis_doc =
    "\n    Perform an analysis using PELVOR on a third-party worker. To start an analysis call the method\n"
    "    :meth:`~.ExternalProgram.execute`, with an appropriate timeout (in seconds).\n"
    "\n"
    "    To retrieve the results call the method :meth:`get_results`, after :meth:`~.ExternalProgram.execute`. The\n"
    "    model file can be retrieved by calling :meth:`get_model_file` and the result file by calling\n"
    "    :meth:`get_result_file`.\n"
    "\n"
    "    Usage:\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        model = Model()\n"
    "        ...\n"
    "        analysis = PelvorAnalysis(model, return_results=True, return_model=True)\n"
    "        analysis.execute(timeout=10)\n"
    "        results = analysis.get_results()\n"
    "        model_file = analysis.get_model_file()\n"
    "        result_file = analysis.get_result_file()\n"
    "\n"
    "    Exceptions which can be raised during calculation:\n"
    "\n"
    "        - :class:`~kelmora.errors.ExecutionError`: generic error. Error message provides more information\n"
    "    ";

// The return annotation shared by get_model_file and get_result_file: result_file returns the body
// stream, or a File when the body is truthy and as_file is true, or a falsy body as it stands.
const char* const file_return = "Optional[Union[BytesIO, File]]";

// The last list names the four attributes that analysis_init sets on the instance.
const ClassDecl PelvorAnalysis{"PelvorAnalysis", "ExternalProgram", analysis_doc, {
    [] {
        // The parameter order fixes the call slots analysis_init reads: model is c.a[1],
        // return_results c.a[2], return_model c.a[3] and report_template c.a[4], so reordering
        // them here would store the wrong values.
        Def d{"__init__",
            {{"model", "'Model'"}, {"return_results", "bool", boolean(true), KwOnly},
             {"return_model", "bool", boolean(false), KwOnly},
             {"report_template", "Union[BytesIO, File]", none, KwOnly}},
            nullptr,
            "\n        :param model: PELVOR model (:class:`Model`).\n"
            "        :param return_results: if True, an analysis will be run and the result file is returned.\n"
            "        :param return_model: if True, the model file is returned.\n"
            "        :param report_template: optional report template, which is added to the PELVOR file.\n"
            "        ",
            Deco::None, analysis_init};
        // analysis_init calls super_init with queue_name "pelvor" and version 1 before it sets its
        // own attributes.
        d.calls_super = true;
        // The lambda runs at once, so the list holds this Def with its super flag already set.
        return d;
    }(),
    Def{"_generate_job_content", {}, "_JobContent", nullptr, Deco::None, generate_job_content},
    Def{"get_results", {}, "dict",
        method_doc("Get the results of the analysis (only available if return_results = True, after "
                   ":meth:`~.ExternalProgram.execute`).",
                   {":returns: dict with members 'Forces', 'Displacements' and 'Sections'."}),
        Deco::None, get_results},
    Def{"get_model_file", {{"as_file", "bool", boolean(false), KwOnly}}, file_return,
        method_doc("Get the model file (only available if return_model = True, after "
                   ":meth:`~.ExternalProgram.execute`).",
                   {":param as_file: return as BytesIO (default) or File."}),
        Deco::None, get_model_file},
    Def{"get_result_file", {{"as_file", "bool", boolean(false), KwOnly}}, file_return,
        method_doc("Get the result file (only available if return_results = True, after "
                   ":meth:`~.ExternalProgram.execute`).",
                   {":param as_file: return as BytesIO (default) or File."}),
        Deco::None, get_result_file},
}, {"_model", "_report_template", "_return_model", "_return_results"}};

}  // namespace

// PelvorAnalysis has internal linkage inside the unnamed namespace, so this group is the only way
// other files can reach it.
const Group analysis_classes{&PelvorAnalysis};

}  // namespace pelvor
