/*
 * Builds the docstrings and the Def and EnumDecl values that the class tables of the other files
 * are made from. Docstrings assembled at run time go through keep, so the returned pointers stay
 * valid for the life of the process. The Def helpers preset the body, decoration and columns for
 * constructors, properties and `_serialize_properties`, and the modifiers (by_keyword,
 * stored_first) change one field of a given Def.
 */
#include "common.hpp"
#include <deque>
#include <string>

namespace struva {

namespace {
// A deque never moves its existing strings on emplace_back, so earlier c_str pointers stay valid.
// The function-local static is built on first use, even during other files' static initialisation.
const char* keep(std::string s) {
    static std::deque<std::string> texts;
    return texts.emplace_back(std::move(s)).c_str();
}
// Plain literals: other files build their tables from these during static initialisation.
constexpr const char* eight = "        ";
constexpr const char* meth = ":meth:`~.struva.Model.";
}  // namespace

// notice("create_layer") gives "\n", eight spaces, "Do not use this __init__ directly, but create
// the object by :meth:`~.struva.Model.create_layer`\n" and a closing eight spaces.
const char* notice(const char* method) {
    return keep(std::string("\n") + eight + "Do not use this __init__ directly, but create the object by " + meth +
                method + "`\n" + eight);
}
const char* notice_stop(const char* method) {
    return keep(std::string("\n") + eight + "Do not use this __init__ directly, but create the object by " + meth +
                method + "`.\n" + eight);
}
const char* notice_own_line(const char* method) {
    return keep(std::string("\n") + eight + "Do not use this __init__ directly, but create the object by\n" + eight +
                " " + meth + method + "`\n" + eight);
}
const char* notice_text(const char* text) { return keep(text); }

// An entry with a null member adds a continuation line indented ten spaces. A member with a null
// or empty meaning gets "- **NAME** -" alone. The text starts with "\n" and ends with eight
// spaces.
const char* enum_doc(std::initializer_list<std::pair<const char*, const char*>> members) {
    std::string s = "\n";
    for (auto [member, meaning] : members) {
        if (!member) {  // continuation of the previous meaning
            s += std::string(10, ' ') + meaning + "\n";
        } else if (meaning && *meaning) {
            s += std::string(eight) + "- **" + member + "** - " + meaning + "\n";
        } else {
            s += std::string(eight) + "- **" + member + "** -\n";
        }
    }
    return keep(s + eight);
}

const char* freedom_doc() {
    // Built once on the first call; later calls return the same pointer.
    static const char* doc = enum_doc({
    {"FREE", "The support is free in the specified direction. That is it imposes no constraint in the direction."},
    {"RIGID", "The support in fully rigid in the specified direction."},
    {"FLEXIBLE", "The support is flexible (elastic) in the specified direction. The user has to define the"},
    {nullptr, "required stiffness of the support."},
    });
    return doc;
}

// Each helper returns a new EnumDecl named after itself with fixed member values; only the
// docstring varies.
EnumDecl CDef(const char* doc) { return {"CDef", {{"ABSOLUTE", 0}, {"RELATIVE", 1}}, doc}; }
EnumDecl Origin(const char* doc) { return {"Origin", {{"FROM_START", 0}, {"FROM_END", 1}}, doc}; }
EnumDecl CSys(const char* doc) { return {"CSys", {{"GLOBAL", 0}, {"LOCAL", 1}}, doc}; }
EnumDecl Direction(const char* doc) { return {"Direction", {{"X", 0}, {"Y", 1}, {"Z", 2}}, doc}; }
EnumDecl Freedom(const char* doc) { return {"Freedom", {{"FREE", 0}, {"RIGID", 1}, {"FLEXIBLE", 2}}, doc}; }
EnumDecl Distribution(const char* doc) { return {"Distribution", {{"UNIFORM", 0}, {"TRAPEZOIDAL", 1}}, doc}; }
EnumDecl Location(const char* doc) { return {"Location", {{"LENGTH", 0}, {"PROJECTION", 1}}, doc}; }

// The body is store_init, and the base constructor is called. `before` and `after` are optional
// checks, e.g. subsoil_check and orthotropy_type in base.cpp.
Def init(const char* doc, std::vector<Param> params, CheckFn before, CheckFn after) {
    Def d{"__init__", std::move(params)};
    d.doc = doc;
    d.body = store_init;
    d.calls_super = true;
    d.before = before;
    d.after = after;
    return d;
}

Def by_keyword(Def d) {
    d.super_by_keyword = true;
    return d;
}

Def stored_first(NameList names, Def d) {
    d.stores_first = std::move(names);
    return d;
}

Def prop(const char* name, const char* returns, const char* attr, const char* doc) {
    // The body get_attr returns the attribute named in `attr`; list_prop swaps in get_list_copy.
    Def d{name, {}, returns, doc, Deco::Property, get_attr};
    d.attr = attr;
    return d;
}

Def list_prop(const char* name, const char* returns, const char* attr, const char* doc) {
    Def d = prop(name, returns, attr, doc);
    d.body = get_list_copy;
    return d;
}

Def prop_fn(const char* name, const char* returns, BodyFn body, const char* doc) {
    return Def{name, {}, returns, doc, Deco::Property, body};
}

Def py_prop(const char* name, const char* returns, const char* python, const char* doc) {
    // There is no C++ body; the getter comes from the Python source in `python`.
    Def d = prop_fn(name, returns, nullptr, doc);
    d.python = python;
    return d;
}

Def writer(std::vector<Key> keys) {
    // The body write_keys writes the given `keys` table.
    Def d{"_serialize_properties", {}, "dict", nullptr, Deco::None, write_keys};
    d.keys = std::move(keys);
    return d;
}

Def writer_fn(BodyFn body) { return Def{"_serialize_properties", {}, "dict", nullptr, Deco::None, body}; }

}  // namespace struva
