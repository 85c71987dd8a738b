// Module-level statements beyond declared classes: imports at any level (of whole
// modules and of names), enumerations with text values, and class statements
// whose bodies also hold plain attributes beside their defs.
#pragma once
#include "module.hpp"

namespace rt {

// One import statement. `level` 0 is absolute; N is relative to the package of
// the module being set up. With no `names` the module itself is bound: the
// attributes of `path` are taken from the returned top package in turn and the
// result is bound as `bind_as` ("import a.b.c as x"); otherwise each name of
// `names` is taken as a from-import takes it and bound under the same name.
struct Import {
    const char* module;
    int level = 0;
    std::vector<const char*> names = {};
    const char* bind_as = nullptr;
    std::vector<const char*> path = {};
};
int run_imports(Exec& x, const std::vector<Import>& imports);

// An enumeration (base Enum) whose members have text values.
struct TextMember {
    const char* name;
    const char* value;
};
struct TextEnum {
    const char* name;
    const char* doc;
    std::vector<TextMember> members;
    MemberAnnotations written_as = MemberAnnotations::Dict;  // each member annotated with 'name'
    int line = std::source_location::current().line();
};
// Creates the enumeration at module level and binds it in the module dict.
int create_text_enum(Exec& x, const TextEnum& e);

// A def of a class statement, bound as its `deco` says (static and class
// methods included).
struct Method {
    Def def;
};
// A class attribute: its name and a maker returning a new reference.
struct Attr {
    const char* name;
    PyObject* (*make)();
};
using Item = std::variant<Attr, Method>;

struct ClassStatement {
    const char* name;
    const char* base;  // module global naming the one base, or nullptr for a plain class
    const char* doc;
    std::vector<Item> items;
    // The attributes the methods store on `self` besides the `store` columns of
    // the defs (see ClassDecl::static_attributes).
    std::vector<const char*> static_attributes = {};
    int line = std::source_location::current().line();
};
// Runs the class statement and binds the class in the module dict; `made`
// (when given) receives a new reference to the class.
int run_class_statement(Exec& x, const ClassStatement& cls, Ref* made = nullptr);

}  // namespace rt
