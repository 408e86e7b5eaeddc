// The one registry of functions of the data language, callable from C++ and
// from compiled texts alike: the run-time functions (STR, DTOS, SUBSTR ...,
// registered by registerBuiltins()), the record functions of the table engine
// (RECNO, EOF, FIELDNAME ..., registered by platform/dbf), the public helpers
// and the report entries (INFVENC ..., registered by core and the reports),
// so that the command line "INFVENC()" is just an expression.
//
// Names ignore letter case. A compiled text looks a function up once, when it
// is bound, and keeps a FunctionRef; calling through it never looks up a name.
// A FunctionRef may be taken before the function is registered (a text can be
// compiled early); calling an unregistered one raises
// Error(UndefinedFunction) naming it. Registering a name again replaces the
// function in place, so FunctionRefs already taken see the new one.
//
// Arguments: a function receives its arguments as given (missing trailing
// arguments are simply absent; an empty argument between commas is nil).
// By-reference arguments: a function registered with addByRef() receives a
// mutable span; when a compiled text passes an argument as "@name" (a
// variable or ALIAS->FIELD), the value the function leaves in that slot is
// written back to the variable or field after the call. From C++, pass your
// own Values in a mutable span with callByRef().
//
// Special forms that are not registry functions (the compiler treats them):
// IIF / IF (only the chosen branch is evaluated).
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/value.h"

namespace xb {

using Fn = std::function<Value(std::span<const Value>)>;
using RefFn = std::function<Value(std::span<Value>)>;

struct FunctionEntry;  // one per name, never freed

// Handle to a (possibly not yet registered) function, cheap to copy.
class FunctionRef {
public:
    FunctionRef() = default;
    explicit FunctionRef(FunctionEntry* e) : e_(e) {}

    const std::string& name() const;  // upper case
    bool defined() const;
    bool byRef() const;  // registered with addByRef
    // True while the function is the run time's own (registered by
    // registerBuiltins and not replaced since); the compiler evaluates a few
    // of those (DTOS, ALLTRIM, TRIM, LEFT, SUBSTR, EMPTY ...) inline, with the
    // same results, so that filters run without copying texts.
    bool builtin() const;
    // Calls it; Error(UndefinedFunction) when not registered.
    Value operator()(std::span<const Value> args) const;
    Value callByRef(std::span<Value> args) const;
    explicit operator bool() const { return e_ != nullptr; }

private:
    FunctionEntry* e_ = nullptr;
};

class Functions {
public:
    Functions();
    ~Functions();
    Functions(const Functions&) = delete;
    Functions& operator=(const Functions&) = delete;

    void add(std::string_view name, Fn f);
    void addByRef(std::string_view name, RefFn f);
    bool has(std::string_view name) const;
    // The handle of a name (registered or not); never fails.
    FunctionRef lookup(std::string_view name);
    Value call(std::string_view name, std::span<const Value> args);
    Value call(std::string_view name, std::initializer_list<Value> args) {
        return call(name, std::span<const Value>(args.begin(), args.size()));
    }
    Value callByRef(std::string_view name, std::span<Value> args);
    // Names of the registered functions, upper case, sorted.
    std::vector<std::string> names() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The run's one registry. The run-time functions are registered into it on
// first use (registerBuiltins is called by functions()), so other modules
// may call functions() at any time.
Functions& functions();

// Registers the run-time functions of builtins.h (idempotent).
void registerBuiltins(Functions& f);

// Shorthand: functions().call(name, {args...}).
inline Value call(std::string_view name, std::initializer_list<Value> args = {}) {
    return functions().call(name, args);
}

}  // namespace xb
