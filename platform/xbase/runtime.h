// The process-wide run time: the work areas the compiled texts see (a
// DataSource set by the table engine) and the memory variables.
//
// Memory variables (names ignore letter case, any length):
// - Globals live for the run. declareGlobal() creates one (a declared global
//   without a value starts as the logical false); an assignment to a name that
//   exists nowhere while no private frame is open also creates a global.
// - Private frames: a PrivateFrame object (an RAII scope, normally one per
//   report entry or step that creates variables) collects the variables that
//   assignments create while it is the innermost frame. They are visible by
//   name to everything called while the frame lives (compiled filters
//   included) and disappear when the frame is destroyed. Frames nest and must
//   be destroyed in the reverse order of creation (as scopes are).
// - Assignment to a name that already exists changes the visible variable
//   (the innermost private of that name, else the global); it never creates a
//   second one. PrivateFrame::declare creates a private that hides an outer
//   variable of the same name until the frame ends.
// - Reading a name that was never created (or whose frame has ended) is a
//   run-time error naming the variable (ErrorCode::UndefinedVariable).
//
// Compiled texts bind a name once to a Var handle (an interned symbol), so
// no name is looked up per evaluation. One thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/datasource.h"
#include "platform/xbase/value.h"

namespace xb {

class Symbol;  // one per distinct variable name (upper case), never freed

// Handle to a variable name, cheap to copy; valid for the whole run.
class Var {
public:
    Var() = default;
    explicit Var(Symbol* s) : sym_(s) {}

    const std::string& name() const;  // upper case
    // Whether a variable of this name is visible now.
    bool exists() const;
    // The visible value; throws Error(UndefinedVariable) naming the variable.
    const Value& get() const;
    // nullptr when no variable of this name is visible.
    Value* find() const;
    // Assignment rule above (changes the visible one or creates it in the
    // innermost frame, or as a global when no frame is open).
    void set(Value v) const;
    Symbol* symbol() const { return sym_; }
    explicit operator bool() const { return sym_ != nullptr; }

private:
    Symbol* sym_ = nullptr;
};

class PrivateFrame {
public:
    PrivateFrame();
    ~PrivateFrame();
    PrivateFrame(const PrivateFrame&) = delete;
    PrivateFrame& operator=(const PrivateFrame&) = delete;

    // Creates a private variable of this frame (hiding any outer variable of
    // the same name until the frame ends). Starts as nil unless given a value.
    // Declaring a name twice in one frame just assigns it.
    void declare(std::string_view name, Value v = Value());

private:
    friend class Runtime;
    friend class Var;
    std::vector<Symbol*> created_;  // in creation order
    PrivateFrame* outer_ = nullptr;
};

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // ---- work areas -------------------------------------------------------
    // The work areas seen by compiled texts; nullptr when none are set (then
    // every name is a variable and ALIAS-> is an error).
    DataSource* dataSource() const { return ds_; }
    void setDataSource(DataSource* ds) { ds_ = ds; }

    // ---- memory variables -------------------------------------------------
    // Interns a name (no variable is created).
    Var var(std::string_view name);
    // Creates a global (or resets an existing global) with this value.
    void declareGlobal(std::string_view name, Value v = Value::logical(false));
    bool exists(std::string_view name) const;
    // The visible value; Error(UndefinedVariable) naming it when none.
    const Value& get(std::string_view name) const;
    // Assignment rule (see top of file).
    void set(std::string_view name, Value v);
    // Removes a global (no-op when there is none).
    void releaseGlobal(std::string_view name);
    // Every visible variable (the innermost of each name), ordered by name;
    // used to save memory-variable files.
    std::vector<std::pair<std::string, Value>> visibleVariables() const;
    // The innermost private frame, or nullptr.
    PrivateFrame* currentFrame() const { return frame_; }

    // ---- settings ---------------------------------------------------------
    // The epoch for two-digit years (see date.h).
    int epoch() const;
    void setEpoch(int year);

    // ---- recursion bound -------------------------------------------------
    // Nested evaluations of compiled texts and code blocks are bounded so that
    // a text that calls itself ends in an Error instead of a stack overflow.
    static constexpr int kMaxEvalDepth = 48;
    int evalDepth() const { return depth_; }

    // Forgets every variable and frame and the data source (tests only).
    void reset();

private:
    friend class PrivateFrame;
    friend class Var;
    friend class EvalGuard;
    Symbol* intern(std::string_view name);
    Symbol* lookup(std::string_view name) const;  // nullptr if never interned

    struct Impl;
    std::unique_ptr<Impl> impl_;
    DataSource* ds_ = nullptr;
    PrivateFrame* frame_ = nullptr;
    int depth_ = 0;
};

// The run's one Runtime.
Runtime& rt();

// Counts one level of nested evaluation while it lives; throws
// Error(TooDeep) beyond Runtime::kMaxEvalDepth.
class EvalGuard {
public:
    explicit EvalGuard(const char* what);
    ~EvalGuard();
    EvalGuard(const EvalGuard&) = delete;
    EvalGuard& operator=(const EvalGuard&) = delete;
};

}  // namespace xb
