// Load groups, load cases and load combinations.
#include "classes.hpp"

namespace struva {

namespace {

// ValueError with the formatted value (as f"{value}") set inside a text.

// The `value` of an enumeration member, or None for None.
PyObject* value_or_none(PyObject* member) {
    // None passes through as a new reference, so the caller owns the result either way; any other
    // member is handed to enum_value.
    return member == Py_None ? Py_NewRef(Py_None) : enum_value(member);
}

// Whether `value` equals the member `Class.Enum.MEMBER`; -1 on error.
int is_member(Call& c, PyObject* value, std::initializer_list<const char*> path) {
    // A failed lookup leaves the error set and yields -1, so callers can tell it apart from 0 (not
    // equal).
    Ref member = global(c, path);
    return member ? equals(value, member.get()) : -1;
}

// ----- load groups ------------------------------------------------------------

// The relation and the load type that the load option admits.
int load_group_options(Call& c) {
    // The three arguments are borrowed from the call; relation and load_type may be None when the
    // caller omits them.
    PyObject* option = c.arg<"load_option">();
    PyObject* relation = c.arg<"relation">();
    PyObject* load_type = c.arg<"load_type">();
    // The options are tried in turn: PERMANENT, VARIABLE, ACCIDENTAL, SEISMIC. Each test can fail
    // on its own and returns -1 before the next one is tried, and an option that matches none of
    // them ends in the ValueError at the bottom.
    int eq = is_member(c, option, {"LoadGroup", "LoadOption", "PERMANENT"});
    if (eq < 0) return -1;
    if (eq) {
        // A permanent group discards whatever relation and load type were passed and stores None
        // for both.
        if (set_attr(c, id<"_relation">(), Py_None) < 0) return -1;
        return set_attr(c, id<"_load_type">(), Py_None);
    }
    if ((eq = is_member(c, option, {"LoadGroup", "LoadOption", "VARIABLE"})) < 0) return -1;
    if (eq) {
        Ref relations = global(c, {"LoadGroup", "RelationOption"});
        if (!relations) return -1;
        // Membership is tested against the enumeration class itself, so only a RelationOption
        // member passes; anything else, None included, is refused with a ValueError that shows the
        // value.
        int in = contains(relations.get(), relation);
        if (in < 0) return -1;
        if (!in) return value_error_with("Relation type '", relation, "' is not a valid option'");
        // _relation is stored before the load type is checked, so a bad load type still fails the
        // call after the relation has already been set.
        if (set_attr(c, id<"_relation">(), relation) < 0) return -1;
        Ref load_types = global(c, {"LoadGroup", "LoadTypeOption"});
        if (!load_types) return -1;
        if ((in = contains(load_types.get(), load_type)) < 0) return -1;
        if (!in) return value_error_with("Load type '", load_type, "' is not a valid option'");
        return set_attr(c, id<"_load_type">(), load_type);
    }
    if ((eq = is_member(c, option, {"LoadGroup", "LoadOption", "ACCIDENTAL"})) < 0) return -1;
    if (eq) {
        // The relation argument is ignored here: an accidental group is always EXCLUSIVE with no
        // load type.
        Ref exclusive = global(c, {"LoadGroup", "RelationOption", "EXCLUSIVE"});
        if (!exclusive || set_attr(c, id<"_relation">(), exclusive.get()) < 0) return -1;
        return set_attr(c, id<"_load_type">(), Py_None);
    }
    if ((eq = is_member(c, option, {"LoadGroup", "LoadOption", "SEISMIC"})) < 0) return -1;
    if (eq) {
        Ref exclusive = global(c, {"LoadGroup", "RelationOption", "EXCLUSIVE"});
        if (!exclusive) return -1;
        // ne stays 1 only if the relation differs from both EXCLUSIVE and TOGETHER. For example,
        // TOGETHER differs from EXCLUSIVE (ne=1), then equals TOGETHER (ne=0) and is stored, while
        // STANDARD or None differs from both and is refused.
        int ne = differs(relation, exclusive.get());
        if (ne < 0) return -1;
        if (ne) {
            Ref together = global(c, {"LoadGroup", "RelationOption", "TOGETHER"});
            if (!together || (ne = differs(relation, together.get())) < 0) return -1;
        }
        if (ne)
            return value_error_with("Relation type '", relation,
                                      "' is not valid in combination with load type 'seismic'");
        if (set_attr(c, id<"_relation">(), relation) < 0) return -1;
        return set_attr(c, id<"_load_type">(), Py_None);
    }
    // The message formats the option as given, so an unexpected member or plain value appears in
    // the text.
    return value_error_with("Load option '", option, "' is currently not implemented");
}

// Base constructor, the load option as given, then what it admits.
PyObject* load_group_init(Call& c) {
    // Order matters: the base constructor runs first, store_params keeps load_option as passed,
    // and only then are _relation and _load_type derived. The writer later reads load_option,
    // relation and load_type back.
    if (call_super_args(c) < 0 || store_params(c) < 0 || load_group_options(c) < 0) return nullptr;
    Py_RETURN_NONE;
}

// Relation and load type written as values, or null where the group has none.
PyObject* load_group_write(Call& c) {
    PyObject* self = c.self();
    // The public properties are read rather than _relation and _load_type directly, so the writer
    // follows whatever those properties return.
    Ref relation(PyObject_GetAttr(self, id<"relation">()));
    Ref relation_value(relation ? value_or_none(relation.get()) : nullptr);
    if (!relation_value) return nullptr;
    Ref option(PyObject_GetAttr(self, id<"load_option">()));
    // load_option is a required enumeration member, so enum_value is used without the None case.
    Ref option_value(option ? enum_value(option.get()) : nullptr);
    if (!option_value) return nullptr;
    Ref load_type(PyObject_GetAttr(self, id<"load_type">()));
    Ref load_type_value(load_type ? value_or_none(load_type.get()) : nullptr);
    if (!load_type_value) return nullptr;
    // Example: a variable group with relation STANDARD and load type SNOW gives {'relation': 0,
    // 'load_option': 1, 'load_type': 8}; a permanent group gives None for relation and load_type.
    Ref out(PyDict_New());
    if (!out || PyDict_SetItem(out.get(), id<"relation">(), relation_value.get()) < 0 ||
        PyDict_SetItem(out.get(), id<"load_option">(), option_value.get()) < 0 ||
        PyDict_SetItem(out.get(), id<"load_type">(), load_type_value.get()) < 0)
        return nullptr;
    // Ownership of the dictionary passes to the caller.
    return out.release();
}

// ----- load cases -------------------------------------------------------------

PyObject* nothing(Call&) { Py_RETURN_NONE; }

// Raises ValueError and returns null, so a constructor can end with `return no_primary_effect();`.
PyObject* no_primary_effect() {
    value_error("Primary effect must be a valid load case'");
    return nullptr;
}

// Base constructor, then description, load group and action type.
PyObject* load_case_init(Call& c) {
    // Each attribute is set only if the previous step succeeded. action_type and description
    // become public attributes, while the group is kept under _load_group behind the load_group
    // property.
    if (call_super_args(c) < 0 || set_attr(c, id<"description">(), c.arg<"description">()) < 0 ||
        set_attr(c, id<"_load_group">(), c.arg<"load_group">()) < 0 ||
        set_attr(c, id<"action_type">(), c.arg<"action_type">()) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// LoadCase.__init__(object_id, name, description, LoadCase.ActionType.<action>, load_group).
// super().__init__ is found before the action type is read, as the call reads them.
int load_case_super(Call& c, const char* action) {
    BaseInit base;
    if (find_base_init(c, base) < 0) return -1;
    // The action type comes from the subclass through `action`, not from the caller's arguments,
    // which hold no action_type.
    Ref action_type = global(c, {"LoadCase", "ActionType", action});
    if (!action_type) return -1;
    // The positions match LoadCase's constructor parameters: object_id, name, description,
    // action_type, load_group.
    PyObject* args[] = {c.arg<"object_id">(), c.arg<"name">(), c.arg<"description">(), action_type.get(),
                        c.arg<"load_group">()};
    return call_base_init(c, base, args, 5);
}

// Self weight keeps its direction, a primary effect its load case; the rest keeps neither.
PyObject* permanent_init(Call& c) {
    PyObject* load_type = c.arg<"load_type">();
    // _load_type is stored as passed before any test, even for a value that matches none of the
    // known members.
    if (load_case_super(c, "PERMANENT") < 0 || set_attr(c, id<"_load_type">(), load_type) < 0) return nullptr;
    PyObject* direction = Py_None;
    PyObject* primary_effect = Py_None;
    // Example: SELF_WEIGHT stores the direction argument (None included) and no primary effect;
    // PRIMARY_EFFECT requires a primary effect and drops the direction; STANDARD or anything else
    // stores None for both.
    int eq = is_member(c, load_type, {"LoadCase", "PermanentLoadType", "SELF_WEIGHT"});
    if (eq < 0) return nullptr;
    if (eq) {
        direction = c.arg<"direction">();
    } else {
        if ((eq = is_member(c, load_type, {"LoadCase", "PermanentLoadType", "PRIMARY_EFFECT"})) < 0) return nullptr;
        if (eq) {
            primary_effect = c.arg<"primary_effect">();
            if (primary_effect == Py_None) return no_primary_effect();
        }
    }
    // Both attributes are set on every successful path, so the direction and primary_effect
    // properties always find them.
    if (set_attr(c, id<"_direction">(), direction) < 0 || set_attr(c, id<"_primary_effect">(), primary_effect) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// A primary effect takes the STANDARD kind of variable load; that kind needs a duration.
PyObject* variable_init(Call& c) {
    PyObject* load_type = c.arg<"load_type">();
    PyObject* kind = c.arg<"specification">();
    // _primary_effect and _duration get None first, so they exist when the branches below leave
    // them alone.
    if (load_case_super(c, "VARIABLE") < 0 || set_attr(c, id<"_load_type">(), load_type) < 0 ||
        set_attr(c, id<"_master">(), c.arg<"master">()) < 0 || set_attr(c, id<"_primary_effect">(), Py_None) < 0 ||
        set_attr(c, id<"_duration">(), Py_None) < 0)
        return nullptr;
    int eq = is_member(c, load_type, {"LoadCase", "VariableLoadType", "PRIMARY_EFFECT"});
    if (eq < 0) return nullptr;
    // For a primary effect the specification argument is not stored; STANDARD is stored in its
    // place.
    if (eq) {
        PyObject* primary_effect = c.arg<"primary_effect">();
        if (primary_effect == Py_None) return no_primary_effect();
        Ref standard = global(c, {"LoadCase", "Specification", "STANDARD"});
        if (set_attr(c, id<"_primary_effect">(), primary_effect) < 0 || !standard ||
            set_attr(c, id<"_specification">(), standard.get()) < 0)
            return nullptr;
    } else {
        // The message formats None, so it reads "Specification 'None' ...".
        if (kind == Py_None) {
            value_error_with("Specification '", kind, "' is not a valid option'");
            return nullptr;
        }
        // A non-None specification is stored as passed; it is not compared against the
        // Specification members.
        if (set_attr(c, id<"_specification">(), kind) < 0) return nullptr;
    }
    // This test reads the specification argument. Example: STATIC with SNOW leaves _duration None;
    // STATIC with STANDARD and no duration raises ValueError.
    if ((eq = is_member(c, kind, {"LoadCase", "Specification", "STANDARD"})) < 0) return nullptr;
    if (eq) {
        PyObject* duration = c.arg<"duration">();
        if (duration == Py_None) {
            value_error_with("Duration '", duration, "' is not a valid option'");
            return nullptr;
        }
        if (set_attr(c, id<"_duration">(), duration) < 0) return nullptr;
    }
    Py_RETURN_NONE;
}

// ----- load combinations ------------------------------------------------------

// The (load case id, factor) pairs in the stored mapping's order.
PyObject* case_pairs(PyObject* cases) {
    // Any object with an items() method works; a failed call or iterator leaves `it` null, and the
    // function returns null with the error set.
    Ref items(PyObject_CallMethodNoArgs(cases, id<"items">()));
    Ref it(items ? PyObject_GetIter(items.get()) : nullptr);
    Ref out(PyList_New(0));
    if (!it || !out) return nullptr;
    // PyIter_Next returns null both at the end and on error; PyErr_Occurred after the loop tells
    // the two apart.
    while (PyObject* item = PyIter_Next(it.get())) {
        // Takes ownership of the new reference, so an early return releases it.
        Ref hold(item);
        Ref load_case, factor;
        if (unpack_pair(item, load_case, factor) < 0) return nullptr;
        // Example: {case_a: 1.35, case_b: 1.5} becomes [(case_a.object_id, 1.35),
        // (case_b.object_id, 1.5)]; the factor is passed through unchanged.
        Ref oid(PyObject_GetAttr(load_case.get(), id<"object_id">()));
        Ref entry(oid ? PyTuple_Pack(2, oid.get(), factor.get()) : nullptr);
        if (!entry || PyList_Append(out.get(), entry.get()) < 0) return nullptr;
    }
    return PyErr_Occurred() ? nullptr : out.release();
}

// Combination type, the weighed load cases, and the description when one is given.
PyObject* combination_write(Call& c) {
    PyObject* self = c.self();
    // combination_type is read from the public attribute that the constructor stores it under.
    Ref type(PyObject_GetAttr(self, id<"combination_type">()));
    Ref type_value(type ? enum_value(type.get()) : nullptr);
    if (!type_value) return nullptr;
    Ref cases(PyObject_GetAttr(self, id<"_load_cases">()));
    Ref pairs(cases ? case_pairs(cases.get()) : nullptr);
    if (!pairs) return nullptr;
    Ref description(PyObject_GetAttr(self, id<"_description">()));
    // The dictionary is built only once _description has been read, so a failed read returns null
    // with its error.
    Ref out(description ? PyDict_New() : nullptr);
    if (!out || PyDict_SetItem(out.get(), id<"combination_type">(), type_value.get()) < 0 ||
        PyDict_SetItem(out.get(), id<"load_cases">(), pairs.get()) < 0)
        return nullptr;
    // description is added only when it is not None, so the key is absent for a combination
    // created without one.
    if (description.get() != Py_None && PyDict_SetItem(out.get(), id<"description">(), description.get()) < 0)
        return nullptr;
    return out.release();
}

// The constructor, property and writer that both combination classes share.
Def combination_init(const char* doc) {
    // load_cases is kept privately as _load_cases and exposed through cases_prop. description is
    // keyword-only, defaults to none and is stored as _description, which combination_write reads.
    return init(doc, {
        object_id,
        name,
        {"combination_type", "Type", required, Pos, "combination_type"},
        {"load_cases", "Dict[LoadCase, float]", required, Pos, "_load_cases"},
        {"description", "str", none, KwOnly, "_description"},
    });
}


Def abstract_prop(const char* name, const char* returns) {
    // The body `nothing` returns None; PermanentLoadCase and VariableLoadCase each override all
    // six of these properties with their own.
    return Def{name, {}, returns, nullptr, Deco::AbstractProperty, nothing};
}

// A new plain mapping with the stored load cases and factors.
Def cases_prop() {
    // dict() builds a shallow copy, so changing the returned mapping leaves _load_cases unchanged.
    return py_prop("load_cases", "Dict[LoadCase, float]", "def load_cases(self):\n    return dict(self._load_cases)\n");
}

Def init_fn(const char* doc, std::vector<Param> params, BodyFn body) {
    // The parameter list comes from init; only the body is replaced, so the given function runs as
    // the constructor.
    Def d = init(doc, std::move(params));
    d.body = body;
    return d;
}

}  // namespace

// The trailing list names the two attributes that load_group_options sets; load_option itself is
// stored through its parameter entry.
const ClassDecl LoadGroup{"LoadGroup", "StruvaObject", nullptr, {
    EnumDecl{"LoadOption", {{"PERMANENT", 0}, {"VARIABLE", 1}, {"ACCIDENTAL", 2}, {"SEISMIC", 3}}},
    EnumDecl{"RelationOption", {{"STANDARD", 0}, {"EXCLUSIVE", 1}, {"TOGETHER", 2}}},
    EnumDecl{"LoadTypeOption", {
        {"CAT_A", 0},
        {"CAT_B", 1},
        {"CAT_C", 2},
        {"CAT_D", 3},
        {"CAT_E", 4},
        {"CAT_F", 5},
        {"CAT_G", 6},
        {"CAT_H", 7},
        {"SNOW", 8},
        {"WIND", 11},
        {"TEMPERATURE", 12},
        {"RAIN_WATER", 20},
        {"CONSTRUCTION_LOADS", 21},
    }, enum_doc({
        {"CAT_A", "Domestic"},
        {"CAT_B", "Offices"},
        {"CAT_C", "Congregation"},
        {"CAT_D", "Shopping"},
        {"CAT_E", "Storage"},
        {"CAT_F", "Vehicle <30kN"},
        {"CAT_G", "Vehicle >30kN"},
        {"CAT_H", "Roofs"},
        {"SNOW", "Snow"},
        {"WIND", "Wind"},
        {"TEMPERATURE", "Temperature"},
        {"RAIN_WATER", "Rain water"},
        {"CONSTRUCTION_LOADS", "Construction loads"},
    })},
    init_fn(notice("create_load_group"), {
        object_id,
        name,
        {"load_option", "LoadOption", required, Pos, "load_option"},
        opt("relation", "RelationOption"),
        opt("load_type", "LoadTypeOption"),
    }, load_group_init),
    prop("relation", "Optional['LoadGroup.RelationOption']", "_relation"),
    prop("load_type", "Optional['LoadGroup.LoadTypeOption']", "_load_type"),
    writer_fn(load_group_write),
}, {"_relation", "_load_type"}};

// Its constructor is marked Deco::Abstract, and its load_type, direction, specification, duration,
// master and primary_effect properties are abstract; both subclasses below supply all of them.
const ClassDecl LoadCase{"LoadCase", "StruvaObject", " Abstract base class of all load cases. ", {
    EnumDecl{"ActionType", {{"PERMANENT", 0}, {"VARIABLE", 1}}},
    EnumDecl{"PermanentLoadType", {{"SELF_WEIGHT", 0}, {"STANDARD", 1}, {"PRIMARY_EFFECT", 2}}},
    EnumDecl{"VariableLoadType", {{"STATIC", 0}, {"PRIMARY_EFFECT", 1}}},
    EnumDecl{"Specification", {
        {"STANDARD", 100},
        {"TEMPERATURE", 101},
        {"STATIC_WIND", 102},
        {"EARTHQUAKE", 103},
        {"SNOW", 104},
    }},
    EnumDecl{"Duration", {{"LONG", 0}, {"MEDIUM", 1}, {"SHORT", 2}, {"INSTANTANEOUS", 3}}},
    EnumDecl{"Direction", {
        {"NEG_Z", 0},
        {"POS_Z", 1},
        {"NEG_Y", 2},
        {"POS_Y", 3},
        {"NEG_X", 4},
        {"POS_X", 5},
    }, enum_doc({
        {"NEG_Z", "-Z"},
        {"POS_Z", "+Z"},
        {"NEG_Y", "-Y"},
        {"POS_Y", "+Y"},
        {"NEG_X", "-X"},
        {"POS_X", "+X"},
    })},
    [] {
        // The parameters carry no store target; load_case_init sets description, _load_group and
        // action_type itself.
        Def d = init_fn(nullptr, {
            object_id,
            name,
            {"description", "str"},
            {"action_type", "ActionType"},
            {"load_group", "LoadGroup"},
        }, load_case_init);
        // Marks the constructor abstract, matching the abstract properties below.
        d.deco = Deco::Abstract;
        return d;
    }(),
    prop("load_group", "LoadGroup", "_load_group"),
    abstract_prop("load_type", "Union['LoadCase.PermanentLoadType', 'LoadCase.VariableLoadType']"),
    abstract_prop("direction", "Optional['LoadCase.Direction']"),
    abstract_prop("specification", "Optional['LoadCase.Specification']"),
    abstract_prop("duration", "Optional['LoadCase.Duration']"),
    abstract_prop("master", "Optional[str]"),
    abstract_prop("primary_effect", "Optional['LoadCase']"),
}, {"description", "_load_group", "action_type"}};

// Writes action_type and load_type as enumeration values and the load group as its id; direction
// and primary_effect are written only when not None, the primary effect as its id.
const ClassDecl PermanentLoadCase{"PermanentLoadCase", "LoadCase", nullptr, {
    init_fn(notice("create_permanent_load_case"), {
        object_id,
        name,
        {"description", "str"},
        {"load_group", "LoadGroup"},
        {"load_type", "LoadCase.PermanentLoadType"},
        opt("direction", "LoadCase.Direction"),
        opt("primary_effect", "LoadCase"),
    }, permanent_init),
    prop("load_type", "LoadCase.PermanentLoadType", "_load_type"),
    prop("direction", "Optional[LoadCase.Direction]", "_direction"),
    py_prop("specification", "None", "def specification(self):\n    return None\n"),
    py_prop("duration", "None", "def duration(self):\n    return None\n"),
    py_prop("master", "None", "def master(self):\n    return None\n"),
    prop("primary_effect", "Optional['LoadCase']", "_primary_effect"),
    writer({
        {"action_type", "action_type", Always, Value},
        {"description", "description"},
        {"load_group", "_load_group", Always, Id},
        {"load_type", "load_type", Always, Value},
        {"direction", "direction", IfNotNone, Value},
        {"primary_effect", "primary_effect", IfNotNone, Id},
    }),
}, {"_load_type", "_direction", "_primary_effect"}};

// The writer mirrors PermanentLoadCase's, with specification, duration and master in place of
// direction, each written only when not None.
const ClassDecl VariableLoadCase{"VariableLoadCase", "LoadCase", nullptr, {
    init_fn(notice("create_variable_load_case"), {
        object_id,
        name,
        {"description", "str"},
        {"load_group", "LoadGroup"},
        {"load_type", "LoadCase.VariableLoadType"},
        opt("specification", "LoadCase.Specification"),
        opt("duration", "LoadCase.Duration"),
        opt("primary_effect", "LoadCase"),
        opt("master", "str"),
    }, variable_init),
    prop("load_type", "LoadCase.VariableLoadType", "_load_type"),
    prop("master", "Optional[str]", "_master"),
    prop("specification", "Optional[LoadCase.Specification]", "_specification"),
    prop("duration", "Optional[LoadCase.Duration]", "_duration"),
    py_prop("direction", "None", "def direction(self):\n    return None\n"),
    prop("primary_effect", "Optional['LoadCase']", "_primary_effect"),
    writer({
        {"action_type", "action_type", Always, Value},
        {"description", "description"},
        {"load_group", "_load_group", Always, Id},
        {"load_type", "load_type", Always, Value},
        {"specification", "specification", IfNotNone, Value},
        {"duration", "duration", IfNotNone, Value},
        {"master", "master", IfNotNone},
        {"primary_effect", "primary_effect", IfNotNone, Id},
    }),
}, {"_load_type", "_master", "_primary_effect", "_duration", "_specification"}};

// Shares its constructor, load_cases property and writer with NonLinearLoadCombination; only its
// Type members and its notice differ.
const ClassDecl LoadCombination{"LoadCombination", "StruvaObject", nullptr, {
    EnumDecl{"Type", {
        {"ENVELOPE_ULTIMATE", 0},
        {"ENVELOPE_SERVICEABILITY", 1},
        {"LINEAR_ULTIMATE", 2},
        {"LINEAR_SERVICEABILITY", 3},
        {"EN_ULS_SET_B", 4},
        {"EN_ACC_ONE", 5},
        {"EN_ACC_TWO", 6},
        {"EN_SEISMIC", 7},
        {"EN_SLS_CHAR", 8},
        {"EN_SLS_FREQ", 9},
        {"EN_SLS_QUASI", 10},
        {"EN_ULS_SET_C", 11},
    }, enum_doc({
        {"ENVELOPE_ULTIMATE", "Envelope - ultimate"},
        {"ENVELOPE_SERVICEABILITY", "Envelope - serviceability"},
        {"LINEAR_ULTIMATE", "Linear - ultimate"},
        {"LINEAR_SERVICEABILITY", "Linear - serviceability"},
        {"EN_ULS_SET_B", "EN-ULS (STR/GEO) Set B"},
        {"EN_ACC_ONE", "EN-Accidental 1"},
        {"EN_ACC_TWO", "EN-Accidental 2"},
        {"EN_SEISMIC", "EN-Seismic"},
        {"EN_SLS_CHAR", "EN-SLS Characteristic"},
        {"EN_SLS_FREQ", "EN-SLS Frequent"},
        {"EN_SLS_QUASI", "EN-SLS Quasi-permanent"},
        {"EN_ULS_SET_C", "EN-ULS (STR/GEO) Set C"},
    })},
    combination_init(notice("create_load_combination")),
    cases_prop(),
    writer_fn(combination_write),
}};

// Uses notice_own_line rather than notice for its constructor; otherwise it differs only in its
// two-member Type.
const ClassDecl NonLinearLoadCombination{"NonLinearLoadCombination", "StruvaObject", nullptr, {
    EnumDecl{"Type", {{"ULTIMATE", 0}, {"SERVICEABILITY", 1}}},
    combination_init(notice_own_line("create_nonlinear_load_combination")),
    cases_prop(),
    writer_fn(combination_write),
}};

// LoadGroup comes first, and LoadCase comes before PermanentLoadCase and VariableLoadCase, which
// name it as their base.
const Group load_cases_classes{&LoadGroup, &LoadCase, &PermanentLoadCase, &VariableLoadCase, &LoadCombination,
                               &NonLinearLoadCombination};

}  // namespace struva
