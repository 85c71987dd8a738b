// The calculation interface and the pelvor Model, which owns every interface.
#include "classes.hpp"
#include "../runtime/lookup.hpp"

namespace pelvor {

namespace {

// ----- _CalculationInterface ------------------------------------------------------------

PyObject* calculations_init(Call& c) {
    // Every later method of this class reaches the _InstructionList through the instructions
    // attribute set here.
    Ref list = make(c, "_InstructionList", {});
    if (!list || store_attr(c.self(), id<"instructions">(), list.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

// self.instructions.add_function("LinearAnalysis", {"UserInteraction": ...}): the method
// read before the value.
PyObject* create_linear_analysis(Call& c) {
    // The bound add_function is read before the enum value is looked up, so a missing attribute
    // fails before any global is read. UserInteraction is always AUTO_CORRECT.
    Ref list(read_attr(c.self(), id<"instructions">()));
    Ref add_function(list ? PyObject_GetAttr(list.get(), id<"add_function">()) : nullptr);
    if (!add_function) return nullptr;
    Ref member = global(c, {"_Calculation", "UserInteraction", "AUTO_CORRECT"});
    Ref value(member ? enum_value(member.get()) : nullptr);
    Ref params = value ? mapping({{id<"UserInteraction">(), value.get()}}) : Ref();
    if (!params) return nullptr;
    PyObject* a[] = {id<"LinearAnalysis">(), params.get()};
    // Called as add_function("LinearAnalysis", params). Its result only signals success and is
    // then dropped.
    Ref r(PyObject_Vectorcall(add_function.get(), a, 2, nullptr));
    if (!r) return nullptr;
    Py_RETURN_NONE;
}

// Returns whatever instructions.serialize() gives, unchanged.
PyObject* calculations_serialize(Call& c) {
    Ref list(read_attr(c.self(), id<"instructions">()));
    if (!list) return nullptr;
    PyObject* s = list.get();
    return PyObject_VectorcallMethod(id<"serialize">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
}

// No base class or doc is given. The trailing list names the instructions attribute set by
// __init__.
const ClassDecl CalculationInterface{"_CalculationInterface", nullptr, nullptr, {
    Def{"__init__", {}, "None", nullptr, Deco::None, calculations_init},
    Def{"create_linear_analysis", {}, "None", nullptr, Deco::None, create_linear_analysis},
    Def{"_serialize", {}, "dict", nullptr, Deco::None, calculations_serialize},
}, {"instructions"}};

// ----- Model ------------------------------------------------------------------------------

struct Part {
    // Pairs the attribute that receives an interface with the name of the class to build.
    PyObject* attr;
    const char* cls;
};

// The order of construction matters. NodeSupportInterface needs _lines to exist already, and
// ResultInterface needs _nodes, _node_supports, _lines and _sections, so it is built last.
PyObject* model_init(Call& c) {
    PyObject* self = c.self();
    const Part plain[] = {
        {id<"_references">(), "ReferenceInterface"}, {id<"_materials">(), "MaterialInterface"},
        {id<"_nodes">(), "NodeInterface"},           {id<"_cross_sections">(), "CrossSectionInterface"},
        {id<"_lines">(), "LineInterface"},           {id<"_domains">(), "DomainInterface"},
    };
    // Each interface is built with no arguments. A failure returns at once, leaving the attributes
    // already stored in place.
    for (const Part& p : plain) {
        Ref v = make(c, p.cls, {});
        if (!v || store_attr(self, p.attr, v.get()) < 0) return nullptr;
    }
    {
        // NodeSupportInterface(self._lines): the class read first.
        HandleClass cls = class_for(c, "NodeSupportInterface");
        // The class is resolved before _lines is read back, in the order the constructor call
        // evaluates them.
        if (!cls.type) return nullptr;
        // _lines is read back through the attribute rather than reusing the object just built.
        Ref lines(read_attr(self, id<"_lines">()));
        if (!lines) return nullptr;
        PyObject* a[] = {lines.get()};
        Ref v = construct_with(cls, a, 1);
        if (!v || store_attr(self, id<"_node_supports">(), v.get()) < 0) return nullptr;
    }
    // _sections is built in this group, before ResultInterface needs it.
    const Part more[] = {
        {id<"_line_supports">(), "LineSupportInterface"}, {id<"_load_cases">(), "LoadCaseInterface"},
        {id<"_loads">(), "LoadInterface"},                {id<"_load_combinations">(), "LoadCombinationInterface"},
        {id<"_calculations">(), "_CalculationInterface"}, {id<"_sections">(), "SectionInterface"},
    };
    for (const Part& p : more) {
        Ref v = make(c, p.cls, {});
        if (!v || store_attr(self, p.attr, v.get()) < 0) return nullptr;
    }
    // ResultInterface(self._nodes, ...): the class read first.
    HandleClass cls = class_for(c, "ResultInterface");
    if (!cls.type) return nullptr;
    // Each read runs only if the one before it succeeded, so the single check on sections covers
    // all four.
    Ref nodes(read_attr(self, id<"_nodes">()));
    Ref supports(nodes ? read_attr(self, id<"_node_supports">()) : nullptr);
    Ref lines(supports ? read_attr(self, id<"_lines">()) : nullptr);
    Ref sections(lines ? read_attr(self, id<"_sections">()) : nullptr);
    if (!sections) return nullptr;
    PyObject* a[] = {nodes.get(), supports.get(), lines.get(), sections.get()};
    // Arguments are passed in order: nodes, node supports, lines, sections.
    Ref results = construct_with(cls, a, 4);
    if (!results || store_attr(self, id<"_results">(), results.get()) < 0) return nullptr;
    Py_RETURN_NONE;
}

// Each call first adds the linear analysis through _calculations.create_linear_analysis, so the
// Calculation record is serialized after that function is added.
PyObject* model_serialize(Call& c) {
    PyObject* self = c.self();
    Ref calculations(read_attr(self, id<"_calculations">()));
    if (!calculations) return nullptr;
    PyObject* s = calculations.get();
    Ref r(PyObject_VectorcallMethod(id<"create_linear_analysis">(), &s, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    if (!r) return nullptr;
    // The pairs map an output key to the interface attribute it comes from, and their order sets
    // the key order of the result. _sections and _results are not among these 12 and are never
    // serialized.
    const std::pair<PyObject*, PyObject*> rows[] = {
        {id<"References">(), id<"_references">()},   {id<"Materials">(), id<"_materials">()},
        {id<"Nodes">(), id<"_nodes">()},             {id<"CrossSections">(), id<"_cross_sections">()},
        {id<"Lines">(), id<"_lines">()},             {id<"Domains">(), id<"_domains">()},
        {id<"NodesSupports">(), id<"_node_supports">()}, {id<"LineSupports">(), id<"_line_supports">()},
        {id<"LoadCases">(), id<"_load_cases">()},    {id<"Loads">(), id<"_loads">()},
        {id<"LoadCombinations">(), id<"_load_combinations">()}, {id<"Calculation">(), id<"_calculations">()},
    };
    Ref out(PyDict_New());
    if (!out) return nullptr;
    // Each interface's _serialize result is stored under its key. The first failure discards the
    // whole dict.
    for (auto [key, attr] : rows) {
        Ref interface(read_attr(self, attr));
        if (!interface) return nullptr;
        PyObject* i = interface.get();
        Ref record(PyObject_VectorcallMethod(id<"_serialize">(), &i, 1 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        if (!record || PyDict_SetItem(out.get(), key, record.get()) < 0) return nullptr;
    }
    return out.release();
}

// This text is __init__'s docstring, kept exactly as written, including its leading space and
// indentation.
const char* const model_doc =
    " A Model is used to construct a PELVOR model, which can be used as input of :class:`PelvorAnalysis`.\n"
    "\n"
    "        Objects can be created and modified through the methods of the corresponding interfaces, which are\n"
    "        available as properties of the model. Every interface offers the following basic actions (shown on\n"
    "        the node interface):\n"
    "\n"
    "        - conversion to list: list(model.nodes) -> List[Node]\n"
    "        - indexing: model.nodes[1] -> Node\n"
    "        - slicing: model.nodes[1:3] -> List[Node]\n"
    "        - iteration: for node in model.nodes: ...\n"
    "        - length: len(model.nodes) -> int\n"
    "        - membership: node in model.nodes -> bool\n"
    "\n"
    "        Usage:\n"
    "\n"
    "        .. code-block:: python\n"
    "\n"
    "            model = Model()\n"
    "            material = model.materials.add_from_catalog('C12/15', Material.DesignCode.EURO_CODE)\n"
    "            cross_section = model.cross_sections.create_rectangular(0.01, 0.01)\n"
    "            node_1 = model.nodes.create(0, 0, 0)\n"
    "            node_2 = model.nodes.create(1, 0, 0)\n"
    "            line = model.lines.create(node_1, node_2)\n"
    "            member = line.define_as_beam(material, cross_section)\n"
    "            model.node_supports.create_relative_to_member(node_1, stiffness_x=1e10, stiffness_y=1e10,\n"
    "                                                          stiffness_z=1e10, stiffness_xx=1e10,\n"
    "                                                          stiffness_yy=1e10, stiffness_zz=1e10)\n"
    "            load_case = model.load_cases.create()\n"
    "            model.loads.create_beam_self_weight(load_case, member)\n"
    "            model.results.nodal_displacements([node_2])\n"
    "        ";

// Builds a read-only property over attr whose doc is " Interface for " plus what, passed through
// keep().
Def interface_prop(const char* name, const char* returns, const char* attr, const char* what) {
    return prop(name, returns, attr, keep(std::string(" Interface for ") + what + ". "));
}

// The trailing list names the 14 attributes model_init sets, in alphabetical order.
const ClassDecl Model{"Model", nullptr, nullptr, {
    Def{"__init__", {}, "None", model_doc, Deco::None, model_init},
    interface_prop("references", "ReferenceInterface", "_references",
                   "creating reference points, vectors, axes, planes and angles"),
    interface_prop("materials", "MaterialInterface", "_materials", "creating materials"),
    interface_prop("nodes", "NodeInterface", "_nodes", "creating nodes"),
    interface_prop("cross_sections", "CrossSectionInterface", "_cross_sections", "creating cross-sections"),
    interface_prop("lines", "LineInterface", "_lines", "creating lines, beams, etc"),
    interface_prop("domains", "DomainInterface", "_domains", "creating domains"),
    interface_prop("node_supports", "NodeSupportInterface", "_node_supports", "creating node supports"),
    interface_prop("line_supports", "LineSupportInterface", "_line_supports", "creating line supports"),
    interface_prop("load_cases", "LoadCaseInterface", "_load_cases", "creating load cases"),
    interface_prop("loads", "LoadInterface", "_loads", "creating loads"),
    interface_prop("load_combinations", "LoadCombinationInterface", "_load_combinations",
                   "creating load combinations"),
    interface_prop("sections", "SectionInterface", "_sections", "creating sections, on which results can be obtained"),
    interface_prop("results", "ResultInterface", "_results",
                   "requesting results from the worker (only requested results are returned)"),
    Def{"_serialize", {}, "dict", nullptr, Deco::None, model_serialize},
}, {
    "_calculations", "_cross_sections", "_domains", "_line_supports", "_lines", "_load_cases",
    "_load_combinations", "_loads", "_materials", "_node_supports", "_nodes", "_references", "_results",
    "_sections"
}};

}  // namespace

// _CalculationInterface comes before Model in the group.
const Group model_classes{&CalculationInterface, &Model};

}  // namespace pelvor
