/*
 * Keeps one table of named functions for the data language, where letter case in a name does not
 * matter. Each entry is owned by a unique_ptr in a hash map and handed out as a raw FunctionEntry
 * pointer wrapped in FunctionRef. Impl::entry() creates an empty entry the first time a name is
 * mentioned, so lookup() before registration gives a handle that a later add() or addByRef() fills
 * in place. Entries are never erased, so handles stay valid while the registry lives. functions()
 * builds the shared registry once and marks what registerBuiltins() adds as builtin.
 */
#include "platform/xbase/functions.h"

#include <algorithm>
#include <unordered_map>

#include "platform/xbase/error.h"

namespace xb {

struct FunctionEntry {
    std::string name;  // upper case
    Fn fn;             // set when registered with add()
    RefFn refFn;       // set when registered with addByRef()
    bool builtin = false;
    bool counted = false;  // `arity` was registered with the function
    Arity arity;
};

namespace {
// True only while functions() runs registerBuiltins(). add() and addByRef() copy it into the
// entry, so any later re-registration of a name clears its builtin mark.
bool g_registeringBuiltins = false;
}

namespace {

// Folds only ASCII a-z and leaves other bytes, such as accented letters, as they are. So "str" and
// "Str" both become "STR".
std::string upperName(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

[[noreturn]] void undefinedFunction(const std::string& name, std::span<const Value> args) {
    throw Error(name, std::vector<Value>(args.begin(), args.end()), "la funci\xF3n no existe",
                ErrorCode::UndefinedFunction);
}

}  // namespace

const std::string& FunctionRef::name() const { return e_->name; }
bool FunctionRef::defined() const { return e_ && (e_->fn || e_->refFn); }
bool FunctionRef::byRef() const { return e_ && e_->refFn; }
bool FunctionRef::builtin() const { return e_ && e_->builtin; }
const Arity* FunctionRef::arity() const { return e_ && e_->counted && defined() ? &e_->arity : nullptr; }

std::string Arity::words() const {
    auto args = [](int n) { return std::to_string(n) + (n == 1 ? " argumento" : " argumentos"); };
    if (most == kAnyCount) return "lleva al menos " + args(least);
    if (most == 0) return "no lleva argumentos";
    if (least == most) return "lleva " + args(most);
    if (least + 1 == most) return "lleva " + std::to_string(least) + " o " + args(most);
    return "lleva de " + std::to_string(least) + " a " + args(most);
}

// A by-value call to a by-reference function hands it a private copy, so whatever it writes into
// the slots is dropped. With neither slot set, it throws UndefinedFunction.
Value FunctionRef::operator()(std::span<const Value> args) const {
    if (e_->fn) return e_->fn(args);
    if (e_->refFn) {
        std::vector<Value> copy(args.begin(), args.end());
        return e_->refFn(copy);
    }
    undefinedFunction(e_->name, args);
}

Value FunctionRef::callByRef(std::span<Value> args) const {
    if (e_->refFn) return e_->refFn(args);
    if (e_->fn) return e_->fn(std::span<const Value>(args.data(), args.size()));
    undefinedFunction(e_->name, std::span<const Value>(args.data(), args.size()));
}

struct Functions::Impl {
    std::unordered_map<std::string, std::unique_ptr<FunctionEntry>> entries;

    // Unlike has(), a miss inserts an empty placeholder entry. The map holds unique_ptrs, so the
    // returned pointer survives later rehashing.
    FunctionEntry* entry(std::string_view name) {
        std::string key = upperName(name);
        auto it = entries.find(key);
        if (it != entries.end()) return it->second.get();
        auto e = std::make_unique<FunctionEntry>();
        e->name = key;
        FunctionEntry* p = e.get();
        entries.emplace(std::move(key), std::move(e));
        return p;
    }
};

Functions::Functions() : impl_(std::make_unique<Impl>()) {}
Functions::~Functions() = default;

// Clearing the other slot and `counted` keeps one kind of function per entry and drops any arity
// left by an earlier registration.
void Functions::add(std::string_view name, Fn f) {
    FunctionEntry* e = impl_->entry(name);
    e->fn = std::move(f);
    e->refFn = nullptr;
    e->builtin = g_registeringBuiltins;
    e->counted = false;
}

void Functions::addByRef(std::string_view name, RefFn f) {
    FunctionEntry* e = impl_->entry(name);
    e->refFn = std::move(f);
    e->fn = nullptr;
    e->builtin = g_registeringBuiltins;
    e->counted = false;
}

// The inner add() already created or reset the entry, so this entry() call finds that same entry
// and only attaches the count.
void Functions::add(std::string_view name, Arity arity, Fn f) {
    add(name, std::move(f));
    FunctionEntry* e = impl_->entry(name);
    e->counted = true;
    e->arity = arity;
}

void Functions::addByRef(std::string_view name, Arity arity, RefFn f) {
    addByRef(name, std::move(f));
    FunctionEntry* e = impl_->entry(name);
    e->counted = true;
    e->arity = arity;
}

// Placeholders made by lookup() count as absent, and no entry is created here.
bool Functions::has(std::string_view name) const {
    auto it = impl_->entries.find(upperName(name));
    return it != impl_->entries.end() && (it->second->fn || it->second->refFn);
}

FunctionRef Functions::lookup(std::string_view name) { return FunctionRef(impl_->entry(name)); }

Value Functions::call(std::string_view name, std::span<const Value> args) { return lookup(name)(args); }

Value Functions::callByRef(std::string_view name, std::span<Value> args) { return lookup(name).callByRef(args); }

// Placeholders are skipped. Sorting gives a fixed order, which the hash map does not.
std::vector<std::string> Functions::names() const {
    std::vector<std::string> out;
    for (auto& [k, e] : impl_->entries)
        if (e->fn || e->refFn) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

// The lambda runs once, on the first call. The registry is allocated with new and never deleted.
Functions& functions() {
    static Functions* f = [] {
        auto* p = new Functions();
        g_registeringBuiltins = true;
        registerBuiltins(*p);
        g_registeringBuiltins = false;
        return p;
    }();
    return *f;
}

}  // namespace xb
