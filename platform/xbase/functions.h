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
// How many arguments a function takes (an empty argument between commas
// counts) may be registered with it: a compiled text that gives it fewer or
// more is refused, by the checks of hand-written texts (check.h) before it
// runs and by the bind step otherwise, naming the function, so that a
// decimal comma inside a call ("ROUND(PRECIO1 * 1,16, 2)") never passes as
// an argument too many. The types its arguments take may be registered with
// the count: the checks of hand-written texts refuse an argument whose type
// shows before the text runs (a number given to UPPER) in the same way.
// Calls from C++ are not counted.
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

// The number of arguments a function takes: from `least` to `most`
// (kAnyCount: no upper bound), and the types each one takes where the
// function refuses others: `types[i]` holds the type letters argument i+1
// may be ("C" a text, "N" a number, "D" a date, "L" a logical value, "B" a
// code block; "ND" a number or a date); an empty string, or an argument past
// the list, takes any value. A nil (an argument left out) is never refused
// here: the function gives its default for it.
struct Arity {
    static constexpr int kAnyCount = -1;
    int least = 0;
    int most = kAnyCount;
    std::vector<std::string> types;

    // The type letters argument `i` (0-based) takes; "" for any.
    std::string_view typesOf(std::size_t i) const { return i < types.size() ? std::string_view(types[i]) : ""; }

    bool takes(std::size_t n) const {
        return n >= static_cast<std::size_t>(least) && (most == kAnyCount || n <= static_cast<std::size_t>(most));
    }
    // "lleva 1 o 2 argumentos", "no lleva argumentos", "lleva 2 argumentos",
    // "lleva al menos 1 argumento", "lleva de 1 a 3 argumentos".
    std::string words() const;
};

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
    // The number of arguments registered with it (nullptr: not counted).
    const Arity* arity() const;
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
    // The same with the number of arguments the function takes.
    void add(std::string_view name, Arity arity, Fn f);
    void addByRef(std::string_view name, Arity arity, RefFn f);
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
