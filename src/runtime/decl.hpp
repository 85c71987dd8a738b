// Classes declared as data: the tables each module fills in to describe its
// classes, nested enumerations and functions, and the bodies bound to them.
#pragma once
#include "ref.hpp"
#include <initializer_list>
#include <source_location>
#include <variant>
#include <vector>

namespace rt {

struct Call;
using BodyFn = PyObject* (*)(Call&);
using CheckFn = int (*)(Call&);  // 0 to go on, -1 with an exception set

// Default value of a parameter.
struct Default {
    enum Tag { Required, None, Int, Float, Computed, Text, Bool } tag = Required;
    long long i = 0;
    double d = 0.0;
    const char* expr = nullptr;  // dotted expression, optionally ending in "(int)"; the text of a Text default
};
inline constexpr Default required{};
inline constexpr Default none{Default::None};
constexpr Default integer(long long v) { return {Default::Int, v}; }
constexpr Default real(double v) { return {Default::Float, 0, v}; }
constexpr Default text(const char* v) { return {Default::Text, 0, 0.0, v}; }
constexpr Default boolean(bool v) { return {Default::Bool, v}; }
// A default computed once while the class is created (a nested enumeration member).
constexpr Default computed(const char* expr) { return {Default::Computed, 0, 0.0, expr}; }

enum Kind { Pos, KwOnly };

// One parameter after `self`: name, annotation text, default, kind, and the
// attribute a storing constructor keeps it under (nullptr: not stored).
struct Param {
    const char* name;
    const char* annotation;
    Default def = required;
    Kind kind = Pos;
    const char* store = nullptr;
};

// One key of an object form, as a writer lays it out.
enum When { Always, IfNotNone, IfTrue };
enum As {
    Plain,       // the stored value itself
    Value,       // an enumeration member, written as its value
    Id,          // a referenced model object, written as its object_id
    Ids,         // a list of model objects, written as a new list of ids
    ListCopy,    // a new list with the stored items
};
struct Key {
    const char* key;
    const char* attr;  // attribute or property read from the object
    When when = Always;
    As as = Plain;
    const char* test = nullptr;  // attribute tested by `when`, when not `attr`
    bool by_getattr = false;     // read as `getattr(self, "<attr>")`, the built-in's name read first
};

// A list of names that a declaration may leave at a fixed default without
// making a copy of it: each declared def carries one.
class NameList {
public:
    NameList() = default;  // no names
    NameList(std::initializer_list<const char*> names) : own_(names) {}
    NameList(std::vector<const char*> names) : own_(std::move(names)) {}
    // The `n` names of a static array, not copied.
    static NameList fixed(const char* const* names, size_t n) {
        NameList l;
        l.fixed_ = names;
        l.nfixed_ = n;
        return l;
    }
    const char* const* begin() const { return fixed_ ? fixed_ : own_.data(); }
    const char* const* end() const { return begin() + size(); }
    size_t size() const { return fixed_ ? nfixed_ : own_.size(); }
    const char* operator[](size_t i) const { return begin()[i]; }

private:
    std::vector<const char*> own_;
    const char* const* fixed_ = nullptr;
    size_t nfixed_ = 0;
};
inline constexpr const char* kObjectIdAndName[2] = {"object_id", "name"};

// How a def is decorated in its class body. A class method's first parameter
// is `cls`; a static method has none before the declared parameters.
enum class Deco { None, Property, Abstract, AbstractProperty, ClassMethod, StaticMethod };

// One def of a class body.
struct Def {
    const char* name;
    std::vector<Param> params;        // after self
    const char* returns = nullptr;    // return annotation text
    const char* doc = nullptr;
    Deco deco = Deco::None;
    BodyFn body = nullptr;            // what a call runs
    // Data read by the shared bodies:
    bool calls_super = false;         // takes part in the class's __class__ cell list
    NameList super_args = NameList::fixed(kObjectIdAndName, 2);
    bool super_by_keyword = false;    // passes super_args as name=value
    CheckFn before = nullptr;         // checks before the base constructor
    CheckFn after = nullptr;          // checks after it
    const char* attr = nullptr;       // what a property returns
    // A property getter written out in Python (`def <name>(self): ...`): compiled
    // once at set-up into a function of the host, which inlines its reads.
    const char* python = nullptr;
    std::vector<Key> keys;            // what a writer writes
    // A storing constructor stores these parameters first, in this order, then
    // the others in parameter order (none: all in parameter order).
    NameList stores_first;
};

struct EnumMember {
    const char* name;
    long long value;
};

// How an enumeration's body gives every member its annotation text.
enum class MemberAnnotations : unsigned char {
    // `__annotations__ = {'A': text, ...}` as the body's first statement: no
    // annotation syntax, so the class gets no `__annotate__` (nor the body a
    // `__classdict__` cell).
    Dict,
    // `A: text = value` for each member: the compiler ends the body with its
    // `__annotate__`, closing over the class dict.
    Written,
};

// A nested enumeration (base Enum, integer values). Its body annotates every
// member with one text, as `written_as` says.
struct EnumDecl {
    const char* name;
    std::vector<EnumMember> members;
    const char* doc = nullptr;
    MemberAnnotations written_as = MemberAnnotations::Dict;
    const char* annotation = nullptr;  // member annotation text, when not the qualified name in quotes
    int line = std::source_location::current().line();
};

// A class attribute bound while the class body runs, from a dotted name looked
// up then (the class namespace first, then the module): `_type = Reference._Type.POINT`.
struct ClassAttr {
    const char* name;
    const char* expr;
};

using Member = std::variant<EnumDecl, Def, ClassAttr>;

// A top-level class: its name, its one base (nullptr for a plain class), its
// docstring and its members in definition order.
struct ClassDecl {
    const char* name;
    const char* base;
    const char* doc;
    std::vector<Member> members;
    // The attributes the methods store on `self` besides the `store` columns of
    // the class's own defs: together they make `__static_attributes__`, as the
    // compiler lists them at the end of every class body. The host lays out the
    // instances of a class by them: the attributes named there are the ones it
    // keeps in the object itself and reads by its specialised attribute reads.
    std::vector<const char*> static_attributes = {};
    const char* base2 = nullptr;  // a second base, after `base`
    int line = std::source_location::current().line();
};

// What a module imports and binds before its classes: module name, then names.
struct ImportDecl {
    const char* module;
    std::vector<const char*> names;
};

}  // namespace rt
