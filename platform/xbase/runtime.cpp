/*
 * Keeps the run's memory variables. Each name, upper-cased, maps to one Symbol owned by the
 * Runtime's table, which holds an optional global and a stack of privates, each tagged with the
 * frame that made it. Var handles point straight at a Symbol. A read takes the innermost private,
 * else the global. An assignment overwrites that visible value, or else creates one in the
 * innermost PrivateFrame, or a global when no frame is open. Each PrivateFrame links itself in as
 * rt().frame_ when built, and when destroyed it removes its privates and unlinks itself; EvalGuard
 * counts nesting in the same Runtime.
 */
#include "platform/xbase/runtime.h"

#include <algorithm>
#include <unordered_map>

#include "platform/xbase/date.h"
#include "platform/xbase/error.h"

namespace xb {

// One distinct variable name: its global (if any) and the stack of privates
// of that name, innermost last.
class Symbol {
public:
    std::string name;
    bool hasGlobal = false;
    Value global;
    struct Private {
        PrivateFrame* frame;
        Value value;
    };
    std::vector<Private> privates;

    // The last private is the innermost, because frames push in order. A null result means the
    // name is undefined.
    Value* visible() {
        if (!privates.empty()) return &privates.back().value;
        return hasGlobal ? &global : nullptr;
    }
};

namespace {

// Only ASCII a to z are folded, so "abc" and "ABC" share one symbol, while other bytes must match
// exactly.
std::string upperName(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

[[noreturn]] void undefinedVariable(const std::string& name) {
    throw Error(name, {}, "no existe la variable, ni un campo de la tabla seleccionada con ese nombre", ErrorCode::UndefinedVariable);
}

}  // namespace

struct Runtime::Impl {
    std::unordered_map<std::string, std::unique_ptr<Symbol>> symbols;
};

Runtime::Runtime() : impl_(std::make_unique<Impl>()) {}
Runtime::~Runtime() = default;

Runtime& rt() {
    static Runtime r;
    return r;
}

// Adds an empty symbol with no variable. Returned pointers stay valid because the map holds
// unique_ptrs and nothing here erases entries.
Symbol* Runtime::intern(std::string_view name) {
    std::string key = upperName(name);
    auto it = impl_->symbols.find(key);
    if (it != impl_->symbols.end()) return it->second.get();
    auto s = std::make_unique<Symbol>();
    s->name = key;
    Symbol* p = s.get();
    impl_->symbols.emplace(std::move(key), std::move(s));
    return p;
}

// Never adds an entry, so the const queries do not grow the table.
Symbol* Runtime::lookup(std::string_view name) const {
    auto it = impl_->symbols.find(upperName(name));
    return it == impl_->symbols.end() ? nullptr : it->second.get();
}

Var Runtime::var(std::string_view name) { return Var(intern(name)); }

void Runtime::declareGlobal(std::string_view name, Value v) {
    Symbol* s = intern(name);
    s->hasGlobal = true;
    s->global = std::move(v);
}

bool Runtime::exists(std::string_view name) const {
    Symbol* s = lookup(name);
    return s && s->visible();
}

const Value& Runtime::get(std::string_view name) const {
    Symbol* s = lookup(name);
    Value* v = s ? s->visible() : nullptr;
    // Reports the upper-cased name, e.g. get("abc") names ABC.
    if (!v) undefinedVariable(upperName(name));
    return *v;
}

void Runtime::set(std::string_view name, Value v) { Var(intern(name)).set(std::move(v)); }

// Privates of the same name are left in place; only the global is cleared.
void Runtime::releaseGlobal(std::string_view name) {
    if (Symbol* s = lookup(name)) {
        s->hasGlobal = false;
        s->global = Value();
    }
}

std::vector<std::pair<std::string, Value>> Runtime::visibleVariables() const {
    std::vector<std::pair<std::string, Value>> out;
    for (auto& [k, s] : impl_->symbols)
        if (Value* v = s->visible()) out.emplace_back(k, *v);
    // The map's iteration order is unspecified, so sorting by key gives a repeatable listing.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return out;
}

int Runtime::epoch() const { return date::epoch(); }
void Runtime::setEpoch(int year) { date::setEpoch(year); }

// Symbols stay interned so existing Var handles still point at live objects. Emptying each frame's
// created_ leaves its later destructor nothing to remove.
void Runtime::reset() {
    for (auto& [k, s] : impl_->symbols) {
        s->hasGlobal = false;
        s->global = Value();
        s->privates.clear();
    }
    for (PrivateFrame* f = frame_; f; f = f->outer_) f->created_.clear();
    frame_ = nullptr;
    ds_ = nullptr;
    depth_ = 0;
}

// ---- Var --------------------------------------------------------------

const std::string& Var::name() const { return sym_->name; }
bool Var::exists() const { return sym_ && sym_->visible(); }
Value* Var::find() const { return sym_ ? sym_->visible() : nullptr; }

const Value& Var::get() const {
    Value* v = find();
    if (!v) undefinedVariable(sym_ ? sym_->name : std::string("?"));
    return *v;
}

void Var::set(Value v) const {
    if (Value* cur = sym_->visible()) {
        *cur = std::move(v);
        return;
    }
    Runtime& r = rt();
    // Reached only when no variable of this name is visible. For example, setting X inside a frame
    // makes a private X that is dropped when that frame ends.
    if (PrivateFrame* f = r.frame_) {
        sym_->privates.push_back({f, std::move(v)});
        f->created_.push_back(sym_);
    } else {
        sym_->hasGlobal = true;
        sym_->global = std::move(v);
    }
}

// ---- PrivateFrame -------------------------------------------------------

PrivateFrame::PrivateFrame() {
    Runtime& r = rt();
    outer_ = r.frame_;
    r.frame_ = this;
}

// Newest first, this removes this frame's entry from each symbol it created. Set and declare leave
// at most one such entry per symbol.
PrivateFrame::~PrivateFrame() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        auto& ps = (*it)->privates;
        for (auto p = ps.rbegin(); p != ps.rend(); ++p) {
            if (p->frame == this) {
                // The base of the next reverse iterator is the forward iterator to this same
                // element.
                ps.erase(std::next(p).base());
                break;
            }
        }
    }
    Runtime& r = rt();
    if (r.frame_ == this) {
        r.frame_ = outer_;
    } else {
        // Destroyed out of order: unlink it from the chain.
        for (PrivateFrame* f = r.frame_; f; f = f->outer_)
            if (f->outer_ == this) {
                f->outer_ = outer_;
                break;
            }
    }
}

// Reusing this frame's entry keeps each symbol in created_ once per frame.
void PrivateFrame::declare(std::string_view name, Value v) {
    Symbol* s = rt().intern(name);
    for (auto& p : s->privates)
        if (p.frame == this) {
            p.value = std::move(v);
            return;
        }
    s->privates.push_back({this, std::move(v)});
    created_.push_back(s);
}

// ---- EvalGuard ----------------------------------------------------------

EvalGuard::EvalGuard(const char* what) {
    Runtime& r = rt();
    // The check comes before the increment, so at most 48 guards live at once. A throwing
    // constructor leaves depth_ unchanged, and no destructor runs.
    if (r.depth_ >= Runtime::kMaxEvalDepth)
        throw Error(what, {}, "las evaluaciones se anidan demasiado (una f\xF3rmula que se llama a s\xED misma)", ErrorCode::TooDeep);
    ++r.depth_;
}

EvalGuard::~EvalGuard() { --rt().depth_; }

}  // namespace xb
