// Bind and execute steps of the compiler: the syntax tree is bound into a
// tree of executable nodes (names resolved to fields or variables, functions
// to registry handles) once per DataSource generation, and evaluated many
// times without looking a name up.
#include <algorithm>
#include <new>
#include <optional>

#include "platform/xbase/builtins.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/datasource.h"
#include "platform/xbase/error.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "platform/xbase/syntax.h"

namespace xb {

// The default test requires the block's value to be a logical. Any other type raises an
// ArgumentError naming EVAL, with the value as its argument.
bool CodeBlock::test(std::span<const Value> args) const {
    Value v = eval(args);
    if (!v.isLogical())
        throw Error("EVAL", {v}, "error de argumento: el bloque no da un valor l\xF3gico (.T. o .F.)", ErrorCode::ArgumentError);
    return v.log();
}

namespace {

// Parameters of the code blocks being evaluated, innermost first.
struct Frame {
    // The parameter values of one running block invocation, read and written in place by
    // ParamNode.
    Value* params;
    std::size_t count;
    // The enclosing block's frame. ParamNode follows this link once per level of its depth.
    const Frame* outer;
};

// Evaluation context: the data source for field access and the innermost parameter frame. The
// frame is null for a plain expression.
struct Ctx {
    DataSource* ds;
    const Frame* frame;
};

// Declared ahead because the comparison nodes use them before their definitions.
const char* compareKind(Op op);
bool fromOrder(Op op, int c);

// Scratch space owned by a node and reused between evaluations; a nested
// evaluation of the same node (a block that calls itself) gets a fresh one.
struct Scratch {
    // mutable because nodes are evaluated through const methods.
    mutable Value v;
    mutable bool busy = false;
};

// Hands out a node's scratch value for the length of one evaluation. When the scratch is already
// taken by an outer evaluation of the same node, it constructs a fresh Value in its own aligned
// buffer with placement new and destroys it at the end. Copying is deleted so the release runs
// exactly once.
class Borrow {
public:
    explicit Borrow(const Scratch& s) {
        if (!s.busy) [[likely]] {
            s.busy = true;
            owner_ = &s;
            p_ = &s.v;
        } else {
            p_ = new (local_) Value();
        }
    }
    // A code block left in a node's scratch would keep itself alive through
    // its own bound tree (a block that evaluates itself): let go of it.
    ~Borrow() {
        if (owner_) [[likely]] {
            // Only blocks are cleared; other values stay, so their storage can be reused by the
            // next evaluation.
            if (owner_->v.isBlock()) owner_->v.setNil();
            owner_->busy = false;
        } else {
            p_->~Value();
        }
    }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    Value& operator*() { return *p_; }
    Value* operator->() { return p_; }

private:
    Value* p_ = nullptr;
    const Scratch* owner_ = nullptr;
    alignas(Value) unsigned char local_[sizeof(Value)];
};

// Base of the bound nodes. It keeps a reference to its syntax node, so the SyntaxTree must outlive
// it; Expression::Impl and CompiledBlock hold the tree by shared_ptr for that. eval writes into a
// value the caller owns, while truth, view and dayOf give the result in cheaper forms.
class BNode {
public:
    explicit BNode(const AstNode& a) : ast_(a) {}
    virtual ~BNode() = default;

    virtual void eval(Ctx& c, Value& out) const = 0;

    // The result as a condition (Error when not a logical).
    virtual bool truth(Ctx& c) const {
        Borrow v(scratch_);
        eval(c, *v);
        // what() names the node in the error raised when the result is not a logical.
        return xb::truth(*v, what());
    }

    // The result as a text view when it is a text (true); otherwise the
    // value is left in `scratch` (false). The view lives until `scratch` or
    // the underlying record changes.
    virtual bool view(Ctx& c, std::string_view& sv, Value& scratch) const {
        // The default view evaluates the whole value. Nodes that can reach the text without
        // copying override this.
        eval(c, scratch);
        if (!scratch.isText()) return false;
        sv = scratch.str();
        return true;
    }

    // The result as a day number when it is a date (true); otherwise the
    // value is left in `scratch` (false).
    virtual bool dayOf(Ctx& c, DayNumber& day, Value& scratch) const {
        eval(c, scratch);
        if (!scratch.isDate()) return false;
        day = scratch.day();
        return true;
    }

    // Assignable nodes (variables, fields, parameters) override this.
    virtual void assign(Ctx&, const Value&) const {
        // Only variables, fields, parameters and @ targets accept assignment; every other node
        // raises NotAssignable naming itself.
        throw Error(what(), {}, "no se le puede asignar un valor", ErrorCode::NotAssignable);
    }

    // The operation named in errors.
    virtual std::string what() const {
        // A node with text (a name or a call) is named by it; an operator by its operator name.
        if (!ast_.text.empty()) return ast_.text;
        return opName(ast_.op);
    }

protected:
    const AstNode& ast_;
    Scratch scratch_;
};

using NodePtr = std::unique_ptr<BNode>;

// ---- leaves ----------------------------------------------------------------

class ConstNode final : public BNode {
public:
    ConstNode(const AstNode& a, Value v) : BNode(a), v_(std::move(v)) {}
    void eval(Ctx&, Value& out) const override { out = v_; }
    bool truth(Ctx&) const override { return xb::truth(v_, "condition"); }
    bool view(Ctx&, std::string_view& sv, Value& scratch) const override {
        if (v_.isText()) {
            sv = v_.str();
            return true;
        }
        // A constant that is not a text is copied into scratch, so the caller finds the value
        // there as the view contract requires.
        scratch = v_;
        return false;
    }

private:
    Value v_;
};

// A name that failed to bind (alias not open, no such field): the error is
// raised when the name is evaluated, so a condition that never reaches it
// still works.
class FailNode final : public BNode {
public:
    FailNode(const AstNode& a, std::string operation, std::string description, ErrorCode code)
        : BNode(a), op_(std::move(operation)), desc_(std::move(description)), code_(code) {}
    // Reading and writing both raise the error stored at bind time, so nothing fails until this
    // node is actually reached.
    void eval(Ctx&, Value&) const override { throw Error(op_, {}, desc_, code_); }
    void assign(Ctx&, const Value&) const override { throw Error(op_, {}, desc_, code_); }

private:
    std::string op_, desc_;
    ErrorCode code_;
};

class FieldNode final : public BNode {
public:
    FieldNode(const AstNode& a, int area, int index) : BNode(a), area_(area), index_(index) {}
    // The area and index are fixed when bound. The bound tree is rebuilt when the data source's
    // generation changes (see CacheUse).
    void eval(Ctx& c, Value& out) const override { c.ds->readField(area_, index_, out); }
    bool dayOf(Ctx& c, DayNumber& day, Value& scratch) const override {
        c.ds->readField(area_, index_, scratch);
        if (!scratch.isDate()) return false;
        day = scratch.day();
        return true;
    }
    bool view(Ctx& c, std::string_view& sv, Value& scratch) const override {
        // fieldText can give a view straight into the record. When it cannot, the value is read
        // and viewed if it is a text.
        if (c.ds->fieldText(area_, index_, sv)) return true;
        c.ds->readField(area_, index_, scratch);
        if (!scratch.isText()) return false;
        sv = scratch.str();
        return true;
    }
    void assign(Ctx& c, const Value& v) const override { c.ds->putField(area_, index_, v); }

private:
    int area_, index_;
};

// A variable's text copied into the caller's scratch (only the bytes; a
// view straight into the variable could dangle if the other operand assigned
// it).
bool viewOf(const Value& v, std::string_view& sv, Value& scratch) {
    if (v.isText()) {
        scratch.setText(v.str());
        sv = scratch.str();
        return true;
    }
    scratch = v;
    return false;
}

class VarNode final : public BNode {
public:
    VarNode(const AstNode& a, Var v) : BNode(a), var_(v) {}
    void eval(Ctx&, Value& out) const override { out = var_.get(); }
    // The variable's value is tested in place without a copy, and errors name the variable.
    bool truth(Ctx&) const override { return xb::truth(var_.get(), var_.name()); }
    bool view(Ctx&, std::string_view& sv, Value& scratch) const override { return viewOf(var_.get(), sv, scratch); }
    bool dayOf(Ctx&, DayNumber& day, Value& scratch) const override {
        const Value& v = var_.get();
        if (v.isDate()) {
            day = v.day();
            return true;
        }
        scratch = v;
        return false;
    }
    void assign(Ctx&, const Value& v) const override { var_.set(v); }
    std::string what() const override { return var_.name(); }

private:
    Var var_;
};

// A bare name: the field of the selected area when it has one, else the
// variable. The field index is looked up again only when the selected area
// differs from the one it was resolved for.
class BareNameNode final : public BNode {
public:
    BareNameNode(const AstNode& a, Var v, DataSource* ds, int area) : BNode(a), var_(v) {
        area_ = area;
        // Area 0 means no area is selected. The index stays -1, so the name reads as the variable.
        index_ = (ds && area) ? ds->fieldIndex(area, a.text) : -1;
    }
    void eval(Ctx& c, Value& out) const override {
        // Resolving on each evaluation follows changes of selection made between evaluations.
        if (resolve(c)) c.ds->readField(area_, index_, out);
        else out = var_.get();
    }
    bool view(Ctx& c, std::string_view& sv, Value& scratch) const override {
        if (resolve(c)) {
            if (c.ds->fieldText(area_, index_, sv)) return true;
            c.ds->readField(area_, index_, scratch);
            if (!scratch.isText()) return false;
            sv = scratch.str();
            return true;
        }
        return viewOf(var_.get(), sv, scratch);
    }
    bool truth(Ctx& c) const override {
        if (!resolve(c)) return xb::truth(var_.get(), var_.name());
        // The field path goes through the base truth, which evaluates into the scratch.
        return BNode::truth(c);
    }
    bool dayOf(Ctx& c, DayNumber& day, Value& scratch) const override {
        const Value* v;
        if (resolve(c)) {
            c.ds->readField(area_, index_, scratch);
            v = &scratch;
        } else {
            v = &var_.get();
        }
        if (v->isDate()) {
            day = v->day();
            return true;
        }
        // A variable's value is copied into scratch only on the failure path, to honour the
        // contract. A field value read into scratch is already there.
        if (v != &scratch) scratch = *v;
        return false;
    }
    // An assignment to a bare name always goes to the variable.
    void assign(Ctx&, const Value& v) const override { var_.set(v); }
    std::string what() const override { return var_.name(); }

private:
    bool resolve(Ctx& c) const {
        // Having no data source counts as area 0. Example: bound in area 2 with index 3, then
        // evaluated with area 5 selected, the index is looked up in area 5. If that area has no
        // such field it becomes -1 and the variable is used.
        int sel = c.ds ? c.ds->selectedArea() : 0;
        if (sel != area_) {
            area_ = sel;
            index_ = sel ? c.ds->fieldIndex(sel, ast_.text) : -1;
        }
        return index_ >= 0;
    }
    Var var_;
    mutable int area_;
    mutable int index_;
};

// FIELD->NAME: a field of the selected area, looked up again when the
// selection differs.
class SelFieldNode final : public BNode {
public:
    SelFieldNode(const AstNode& a, DataSource* ds, int area) : BNode(a) {
        area_ = area;
        index_ = (ds && area) ? ds->fieldIndex(area, a.text) : -1;
    }
    void eval(Ctx& c, Value& out) const override {
        check(c);
        c.ds->readField(area_, index_, out);
    }
    void assign(Ctx& c, const Value& v) const override {
        check(c);
        c.ds->putField(area_, index_, v);
    }

private:
    // Unlike a bare name, FIELD->NAME never falls back to a variable.
    void check(Ctx& c) const {
        int sel = c.ds ? c.ds->selectedArea() : 0;
        if (sel != area_) {
            area_ = sel;
            index_ = sel ? c.ds->fieldIndex(sel, ast_.text) : -1;
        }
        // With no area selected the error is NoAlias; with an area that lacks the field it is
        // NoField.
        if (index_ < 0)
            throw Error(ast_.text, {}, sel ? "no es un campo de la tabla del \xE1rea seleccionada" : "no hay ninguna tabla abierta en el \xE1rea seleccionada",
                        sel ? ErrorCode::NoField : ErrorCode::NoAlias);
    }
    mutable int area_;
    mutable int index_;
};

class ParamNode final : public BNode {
public:
    using BNode::BNode;
    void eval(Ctx& c, Value& out) const override { out = slot(c); }
    void assign(Ctx& c, const Value& v) const override { slot(c) = v; }

private:
    // depth is the number of block levels out from the innermost frame. A chain shorter than
    // depth, or an index beyond the frame's count, raises UndefinedVariable.
    Value& slot(Ctx& c) const {
        const Frame* f = c.frame;
        for (int d = 0; d < ast_.depth && f; ++d) f = f->outer;
        if (!f || static_cast<std::size_t>(ast_.index) >= f->count)
            throw Error(ast_.text, {}, "par\xE1metro de bloque fuera de su alcance", ErrorCode::UndefinedVariable);
        // A reference is returned so assignment writes into the frame. For captured frames this is
        // the block's own captured_ copy, so writes persist across later calls of that same block
        // value but never reach the enclosing block.
        return f->params[ast_.index];
    }
};

class AliasExprNode final : public BNode {
public:
    AliasExprNode(const AstNode& a, int area, NodePtr inner) : BNode(a), area_(area), inner_(std::move(inner)) {}
    void eval(Ctx& c, Value& out) const override {
        // The guard restores the previous selection on return and when the inner expression
        // throws.
        Selected s(c, area_, ast_.alias);
        inner_->eval(c, out);
    }
    bool truth(Ctx& c) const override {
        Selected s(c, area_, ast_.alias);
        return inner_->truth(c);
    }
    std::string what() const override { return ast_.alias + "->(...)"; }

private:
    // Selects the area for the inner expression and restores the selection.
    struct Selected {
        Ctx& c;
        int old;
        Selected(Ctx& ctx, int area, const std::string& alias) : c(ctx) {
            // Covers evaluation without a data source. Binding already turns an alias that is not
            // open into a FailNode.
            if (!c.ds || area == 0)
                throw Error(alias, {}, "el alias no est\xE1 abierto", ErrorCode::NoAlias);
            old = c.ds->selectedArea();
            if (old != area) c.ds->select(area);
        }
        ~Selected() {
            // Compares with the current selection, so a selection the inner expression changed
            // itself is also put back.
            if (c.ds->selectedArea() != old) c.ds->select(old);
        }
    };
    int area_;
    NodePtr inner_;
};

// ---- calls -------------------------------------------------------------------

class CallNode : public BNode {
public:
    CallNode(const AstNode& a, FunctionRef fn, std::vector<NodePtr> args, std::vector<bool> refs)
        : BNode(a), fn_(fn), args_(std::move(args)), refs_(std::move(refs)) {
        // Computed once so each call skips the by-reference path when no argument was written with
        // @.
        anyRef_ = std::find(refs_.begin(), refs_.end(), true) != refs_.end();
    }

    void eval(Ctx& c, Value& out) const override {
        // argv_ is reused between evaluations to avoid reallocation. A re-entrant evaluation uses
        // a local vector, for example when the function evaluates a block that reaches this same
        // node, so the outer call's arguments are not overwritten.
        if (!busy_) {
            busy_ = true;
            // Release clears busy_ when run throws as well.
            struct Release {
                bool& b;
                ~Release() { b = false; }
            } release{busy_};
            run(c, argv_, out);
        } else {
            std::vector<Value> local;
            run(c, local, out);
        }
    }

    // Calls the registry function with already evaluated arguments (the
    // fallback of the inline nodes, for identical results and errors).
    static Value callWith(const FunctionRef& fn, std::initializer_list<Value> args) {
        // Lets the inline nodes hand unexpected argument types to the registry function, so the
        // result or error matches an ordinary call.
        return fn(std::span<const Value>(args.begin(), args.size()));
    }

protected:
    void run(Ctx& c, std::vector<Value>& argv, Value& out) const {
        struct DropBlocks {  // see Borrow; also when the call throws
            std::vector<Value>& a;
            ~DropBlocks() {
                for (Value& v : a)
                    if (v.isBlock()) v.setNil();
            }
        } drop{argv};
        // resize keeps the Value objects already there so their storage is reused.
        argv.resize(args_.size());
        // Arguments are evaluated left to right, all before the call.
        for (std::size_t i = 0; i < args_.size(); ++i) args_[i]->eval(c, argv[i]);
        // The by-reference path needs both an @ argument and a function that takes references.
        // After the call only the @ arguments are written back, in argument order, and the result
        // is moved out last.
        if (anyRef_ && fn_.byRef()) {
            Value r = fn_.callByRef(std::span<Value>(argv.data(), argv.size()));
            for (std::size_t i = 0; i < args_.size(); ++i)
                if (refs_[i]) args_[i]->assign(c, argv[i]);
            out = std::move(r);
        } else {
            // Otherwise the arguments are passed read-only; @ arguments to a function without
            // by-reference support pass only their values.
            out = fn_(std::span<const Value>(argv.data(), argv.size()));
        }
    }

    FunctionRef fn_;
    std::vector<NodePtr> args_;
    std::vector<bool> refs_;
    bool anyRef_ = false;
    mutable std::vector<Value> argv_;
    mutable bool busy_ = false;
};

// The target of @name in an argument list: reads and writes the variable or
// the field.
class RefNode final : public BNode {
public:
    RefNode(const AstNode& a, NodePtr target) : BNode(a), target_(std::move(target)) {}
    void eval(Ctx& c, Value& out) const override {
        try {
            // Binder::target makes a bare @name a VarNode, so it always refers to the variable,
            // never a field.
            target_->eval(c, out);
        } catch (const Error& e) {
            // Only an undefined variable is turned into NIL; every other error passes through.
            if (e.code() != ErrorCode::UndefinedVariable) throw;
            out.setNil();  // @ of a variable not yet created passes nil
        }
    }
    void assign(Ctx& c, const Value& v) const override { target_->assign(c, v); }

private:
    NodePtr target_;
};

// DTOS(d) without building a text on the heap.
class DtosNode final : public BNode {
public:
    DtosNode(const AstNode& a, FunctionRef fn, NodePtr arg) : BNode(a), fn_(fn), arg_(std::move(arg)) {}
    void eval(Ctx& c, Value& out) const override {
        Borrow v(scratch_);
        arg_->eval(c, *v);
        // A non-date argument goes to the registry DTOS, giving its result or error.
        if (!v->isDate()) {
            out = CallNode::callWith(fn_, {*v});
            return;
        }
        // Consecutive records often carry the same date: keep the last text.
        if (v->day() != lastDay_) {
            // dtos writes exactly eight characters into last_. lastDay_ starts at -1 so the first
            // date is formatted.
            date::dtos(v->day(), last_);
            lastDay_ = v->day();
        }
        out.setText(std::string_view(last_, 8));
    }
    bool view(Ctx& c, std::string_view& sv, Value& scratch) const override {
        // The view points into scratch, which owns its copy of the text.
        eval(c, scratch);
        sv = scratch.str();
        // False when the registry fallback returned something other than a text.
        return scratch.isText();
    }

private:
    FunctionRef fn_;
    NodePtr arg_;
    mutable DayNumber lastDay_ = -1;
    mutable char last_[8] = {};
};

// DTOS(a) compared with DTOS(b): eight-character texts in date order (the
// empty date's blanks sort before every digit), so the day numbers are
// compared directly; any other argument goes the general way.
class DtosCompareNode final : public BNode {
public:
    // l, r: the arguments of the two calls; lFull, rFull: the calls.
    DtosCompareNode(const AstNode& a, NodePtr l, NodePtr r, NodePtr lFull, NodePtr rFull)
        : BNode(a), l_(std::move(l)), r_(std::move(r)), lFull_(std::move(lFull)), rFull_(std::move(rFull)) {}
    bool truth(Ctx& c) const override {
        Borrow a(sa_), b(sb_);
        DayNumber x = 0, y = 0;
        // The right side's day is asked for only when the left is a date. On the fallback path
        // below, both calls are evaluated again from the start.
        if (l_->dayOf(c, x, *a) && r_->dayOf(c, y, *b)) {
            x = norm(x);
            y = norm(y);
            return fromOrder(ast_.op, x < y ? -1 : x > y ? 1 : 0);
        }
        // Not two dates: evaluate the calls themselves (same result, same error).
        Value u, v;
        lFull_->eval(c, u);
        rFull_->eval(c, v);
        return opCompare(kindOf(ast_.op), u, v);
    }
    void eval(Ctx& c, Value& out) const override { out.setLogical(truth(c)); }

private:
    // A day number outside the range compares as 0, the same as every other out-of-range day.
    static DayNumber norm(DayNumber d) { return d < kFirstDay || d > kLastDay ? 0 : d; }
    static const char* kindOf(Op op);
    NodePtr l_, r_, lFull_, rFull_;
    Scratch sa_, sb_;
};

// ALLTRIM / TRIM / RTRIM / LTRIM of a text: a view of the argument, no copy.
class TrimNode final : public BNode {
public:
    enum Kind { All, Right, Left };
    TrimNode(const AstNode& a, FunctionRef fn, NodePtr arg, Kind k) : BNode(a), fn_(fn), arg_(std::move(arg)), k_(k) {}
    bool view(Ctx& c, std::string_view& sv, Value& scratch) const override {
        if (!arg_->view(c, sv, scratch)) {
            // A non-text argument is handed to the registry function. Its result goes into scratch
            // and the node reports no text.
            scratch = CallNode::callWith(fn_, {scratch});  // the registry's error
            return false;
        }
        // Only the view's bounds move; the bytes remain those of the argument. TRIM and RTRIM both
        // trim the right.
        sv = k_ == All ? alltrimView(sv) : k_ == Right ? trimView(sv) : ltrimView(sv);
        return true;
    }
    void eval(Ctx& c, Value& out) const override {
        Borrow s(scratch_);
        std::string_view sv;
        // setText copies the bytes, so out no longer depends on scratch or the record.
        if (view(c, sv, *s)) out.setText(sv);
        else out = *s;
    }

private:
    FunctionRef fn_;
    NodePtr arg_;
    Kind k_;
};

// LEFT(s, n) and SUBSTR(s, start[, n]) as views.
class SliceNode final : public BNode {
public:
    SliceNode(const AstNode& a, FunctionRef fn, std::vector<NodePtr> args, bool isLeft)
        : BNode(a), fn_(fn), args_(std::move(args)), left_(isLeft) {}
    bool view(Ctx& c, std::string_view& sv, Value& scratch) const override {
        Borrow n1(s1_), n2(s2_);
        // The numeric arguments go to the node's own scratches, so they cannot overwrite the
        // caller's scratch, which may hold the viewed text.
        bool text = args_[0]->view(c, sv, scratch);
        args_[1]->eval(c, *n1);
        if (args_.size() > 2) args_[2]->eval(c, *n2);
        else n2->setNil();
        // A non-text first argument, or a length that is neither NIL nor a number, goes to the
        // registry function with the same arguments. The text is rebuilt as a value first.
        if (!text || !n1->isNumber() || !(n2->isNil() || n2->isNumber())) {
            Value s0 = text ? Value::text(sv) : scratch;
            if (args_.size() > 2) scratch = CallNode::callWith(fn_, {s0, *n1, *n2});
            else scratch = CallNode::callWith(fn_, {s0, *n1});
            sv = scratch.str();
            return scratch.isText();
        }
        long long len = static_cast<long long>(sv.size());
        double d1 = n1->num();
        // The count is clamped to about ±9e15 before conversion so the cast to long long stays in
        // range.
        long long a1 = d1 > 9e15 ? 9000000000000000LL : d1 < -9e15 ? -9000000000000000LL : static_cast<long long>(d1);
        if (left_) {
            // LEFT example: with "ABCDE", 3 gives "ABC", -1 gives "" and 9 gives the whole text.
            long long k = std::clamp(a1, 0LL, len);
            sv = sv.substr(0, static_cast<std::size_t>(k));
            return true;
        }
        long long start = a1;
        // A negative start counts from the end: for "ABCDE", -2 becomes 4, giving "DE". A start of
        // 0 is treated as 1.
        if (start < 0) start = len + start + 1;
        if (start < 1) start = 1;
        if (start > len) {
            sv = std::string_view();
            return true;
        }
        // Example: "ABCDE" with start 2 leaves avail 4. A count of 10 is cut to 4, giving "BCDE";
        // a negative count gives "".
        long long avail = len - start + 1, cnt = avail;
        if (!n2->isNil()) {
            double d2 = n2->num();
            cnt = d2 < 0 ? 0 : d2 > static_cast<double>(avail) ? avail : static_cast<long long>(d2);
        }
        sv = sv.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(cnt));
        return true;
    }
    void eval(Ctx& c, Value& out) const override {
        Borrow s(scratch_);
        std::string_view sv;
        if (view(c, sv, *s)) out.setText(sv);
        else out = *s;
    }

private:
    FunctionRef fn_;
    std::vector<NodePtr> args_;
    bool left_;
    Scratch s1_, s2_;
};

class EmptyNode final : public BNode {
public:
    EmptyNode(const AstNode& a, NodePtr arg) : BNode(a), arg_(std::move(arg)) {}
    bool truth(Ctx& c) const override {
        Borrow s(scratch_);
        std::string_view sv;
        // For a text, EMPTY is true when it holds only blanks, tabs, CR and LF, or nothing at all.
        // Any other type is judged by xb::empty on the value left in scratch.
        if (arg_->view(c, sv, *s)) {
            for (char ch : sv)
                if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') return false;
            return true;
        }
        return xb::empty(*s);
    }
    void eval(Ctx& c, Value& out) const override { out.setLogical(truth(c)); }

private:
    NodePtr arg_;
};

class IifNode final : public BNode {
public:
    IifNode(const AstNode& a, NodePtr c, NodePtr t, NodePtr e)
        : BNode(a), cond_(std::move(c)), then_(std::move(t)), else_(std::move(e)) {}
    void eval(Ctx& c, Value& out) const override { pick(c).eval(c, out); }
    bool truth(Ctx& c) const override { return pick(c).truth(c); }
    bool view(Ctx& c, std::string_view& sv, Value& scratch) const override { return pick(c).view(c, sv, scratch); }
    std::string what() const override { return "IIF"; }

private:
    // Only the chosen branch is evaluated. The condition must be a logical, because truth raises
    // otherwise.
    const BNode& pick(Ctx& c) const { return cond_->truth(c) ? *then_ : *else_; }
    NodePtr cond_, then_, else_;
};

// ---- operators ---------------------------------------------------------------

class LogicNode final : public BNode {
public:
    LogicNode(const AstNode& a, std::vector<NodePtr> kids) : BNode(a), kids_(std::move(kids)) {}
    // Each operand must be a logical up to the point of decision. AND stops at the first false and
    // OR at the first true; an empty list gives true for AND and false for OR.
    bool truth(Ctx& c) const override {
        bool isAnd = ast_.op == Op::And;
        for (auto& k : kids_) {
            bool t = k->truth(c);
            if (isAnd && !t) return false;
            if (!isAnd && t) return true;
        }
        return isAnd;
    }
    void eval(Ctx& c, Value& out) const override { out.setLogical(truth(c)); }

private:
    std::vector<NodePtr> kids_;
};

class NotNode final : public BNode {
public:
    NotNode(const AstNode& a, NodePtr k) : BNode(a), k_(std::move(k)) {}
    bool truth(Ctx& c) const override { return !k_->truth(c); }
    void eval(Ctx& c, Value& out) const override { out.setLogical(truth(c)); }

private:
    NodePtr k_;
};

const char* compareKind(Op op) {
    switch (op) {
    case Op::Eq: return "=";
    case Op::ExactEq: return "==";
    case Op::Ne: return "!=";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    default: return ">=";
    }
}

// Maps a three-way order (-1, 0, 1) to the operator's result. = and == both test equality here,
// and the default covers >=.
bool fromOrder(Op op, int c) {
    switch (op) {
    case Op::Eq: case Op::ExactEq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Le: return c <= 0;
    case Op::Gt: return c > 0;
    default: return c >= 0;
    }
}

const char* DtosCompareNode::kindOf(Op op) { return compareKind(op); }

class CompareNode final : public BNode {
public:
    CompareNode(const AstNode& a, NodePtr l, NodePtr r) : BNode(a), l_(std::move(l)), r_(std::move(r)) {}
    bool truth(Ctx& c) const override {
        Borrow a(sa_), b(sb_);
        std::string_view x, y;
        Op op = ast_.op;
        if (l_->view(c, x, *a)) {
            if (r_->view(c, y, *b)) {
                // Two texts compare without copies: == goes through textExactEquals, every other
                // operator through compareText.
                if (op == Op::ExactEq) return textExactEquals(x, y);
                return fromOrder(op, compareText(x, y));
            }
            // A text on the left with a non-text on the right goes to opCompare for the general
            // result or error.
            return opCompare(compareKind(op), Value::text(x), *b);
        }
        // When the left side is not a text, its value is already in *a from view, so only the
        // right side is evaluated here.
        r_->eval(c, *b);
        const Value &u = *a, &v = *b;
        // Two numbers or two dates compare directly; every other pairing goes to opCompare.
        if (u.type() == v.type()) {
            if (u.isNumber()) return fromOrder(op, u.num() < v.num() ? -1 : u.num() > v.num() ? 1 : 0);
            if (u.isDate()) return fromOrder(op, u.day() < v.day() ? -1 : u.day() > v.day() ? 1 : 0);
        }
        return opCompare(compareKind(op), u, v);
    }
    void eval(Ctx& c, Value& out) const override { out.setLogical(truth(c)); }

private:
    NodePtr l_, r_;
    Scratch sa_, sb_;
};

class ContainsNode final : public BNode {
public:
    ContainsNode(const AstNode& a, NodePtr l, NodePtr r) : BNode(a), l_(std::move(l)), r_(std::move(r)) {}
    bool truth(Ctx& c) const override {
        Borrow a(sa_), b(sb_);
        std::string_view x, y;
        bool lt = l_->view(c, x, *a);
        bool rt = r_->view(c, y, *b);
        if (lt && rt) return textContains(x, y);
        // If either side is not a text, "$" raises an ArgumentError listing both values.
        throw Error("$", {lt ? Value::text(x) : *a, rt ? Value::text(y) : *b}, kArgumentError,
                    ErrorCode::ArgumentError);
    }
    void eval(Ctx& c, Value& out) const override { out.setLogical(truth(c)); }

private:
    NodePtr l_, r_;
    Scratch sa_, sb_;
};

// Compound assignments and increments use the same operation as the plain operator. The default
// covers power.
Value arith(Op op, const Value& a, const Value& b) {
    switch (op) {
    case Op::Add: case Op::AddAssign: case Op::PreInc: case Op::PostInc: return opAdd(a, b);
    case Op::Sub: case Op::SubAssign: case Op::PreDec: case Op::PostDec: return opSub(a, b);
    case Op::Mul: case Op::MulAssign: return opMul(a, b);
    case Op::Div: case Op::DivAssign: return opDiv(a, b);
    case Op::Mod: return opMod(a, b);
    default: return opPow(a, b);
    }
}

class ArithNode final : public BNode {
public:
    ArithNode(const AstNode& a, NodePtr l, NodePtr r) : BNode(a), l_(std::move(l)), r_(std::move(r)) {}
    void eval(Ctx& c, Value& out) const override {
        Borrow a(sa_), b(sb_);
        l_->eval(c, *a);
        r_->eval(c, *b);
        out = arith(ast_.op, *a, *b);
    }

private:
    NodePtr l_, r_;
    Scratch sa_, sb_;
};

class UnaryNode final : public BNode {
public:
    UnaryNode(const AstNode& a, NodePtr k) : BNode(a), k_(std::move(k)) {}
    void eval(Ctx& c, Value& out) const override {
        k_->eval(c, out);
        // Unary plus only checks that the operand is a number; the value is left unchanged.
        if (ast_.op == Op::Neg) out = opNeg(out);
        else if (!out.isNumber()) throw Error("+", {out}, kArgumentError, ErrorCode::ArgumentError);
    }

private:
    NodePtr k_;
};

class AssignNode final : public BNode {
public:
    AssignNode(const AstNode& a, NodePtr target, NodePtr value)
        : BNode(a), target_(std::move(target)), value_(std::move(value)) {}
    void eval(Ctx& c, Value& out) const override {
        // Plain := evaluates the value straight into out. A compound assignment reads the target
        // first, then the value.
        if (ast_.op == Op::Assign) {
            value_->eval(c, out);
        } else {
            Borrow cur(sa_), v(sb_);
            target_->eval(c, *cur);
            value_->eval(c, *v);
            out = arith(ast_.op, *cur, *v);
        }
        // The assigned value is also the expression's result: x := 5 yields 5.
        target_->assign(c, out);
    }

private:
    NodePtr target_, value_;
    Scratch sa_, sb_;
};

class IncDecNode final : public BNode {
public:
    IncDecNode(const AstNode& a, NodePtr target) : BNode(a), target_(std::move(target)) {}
    void eval(Ctx& c, Value& out) const override {
        Borrow cur(sa_);
        target_->eval(c, *cur);
        Value next = arith(ast_.op, *cur, Value::number(1, -1, 0));
        target_->assign(c, next);
        bool post = ast_.op == Op::PostInc || ast_.op == Op::PostDec;
        // Example with x = 4: x++ yields 4 and ++x yields 5; both leave x at 5.
        out = post ? *cur : next;
    }

private:
    NodePtr target_;
    Scratch sa_;
};

class ListNode final : public BNode {
public:
    ListNode(const AstNode& a, std::vector<NodePtr> kids) : BNode(a), kids_(std::move(kids)) {}
    void eval(Ctx& c, Value& out) const override {
        if (kids_.empty()) {
            out.setNil();
            return;
        }
        // Every item is evaluated into out in turn, so the last item's value is the result.
        for (auto& k : kids_) k->eval(c, out);
    }
    bool truth(Ctx& c) const override {
        // An empty list used as a condition is judged as a NIL value.
        if (kids_.empty()) return xb::truth(Value(), "condition");
        Borrow s(scratch_);
        for (std::size_t i = 0; i + 1 < kids_.size(); ++i) kids_[i]->eval(c, *s);
        return kids_.back()->truth(c);
    }
    bool view(Ctx& c, std::string_view& sv, Value& scratch) const override {
        if (kids_.empty()) {
            scratch.setNil();
            return false;
        }
        // The earlier items run for their effects; the view comes from the last item.
        for (std::size_t i = 0; i + 1 < kids_.size(); ++i) kids_[i]->eval(c, scratch);
        return kids_.back()->view(c, sv, scratch);
    }

private:
    std::vector<NodePtr> kids_;
};

// ---- code blocks ---------------------------------------------------------

// The bound form of one syntax tree, cached per DataSource generation. A
// tree replaced while an evaluation of it is still running (the evaluation
// opened a table) is kept until that evaluation ends.
struct BoundCache {
    // The bound tree currently in use.
    NodePtr root;
    DataSource* ds = nullptr;
    // The data source and generation the root was bound for; a change in either causes a rebind.
    std::uint64_t gen = 0;
    bool valid = false;
    // Number of evaluations of this cache now running, the current one included.
    int busy = 0;
    // Replaced trees that a running evaluation may still be using; freed when busy returns to 0.
    std::vector<NodePtr> retired;
};

NodePtr bindTree(const std::shared_ptr<const SyntaxTree>& tree, const AstNode& root, DataSource* ds,
                 bool asBlockBody);

class CacheUse {
public:
    CacheUse(BoundCache& c, const std::shared_ptr<const SyntaxTree>& tree, const AstNode& ast, Ctx& ctx,
             bool blockBody)
        : c_(c) {
        ++c_.busy;
        try {
            // Rebinds when never bound, when the data source differs, or when its generation
            // changed, for example after an evaluation opened a table.
            if (!c_.valid || c_.ds != ctx.ds || (ctx.ds && ctx.ds->generation() != c_.gen)) {
                std::uint64_t gen = ctx.ds ? ctx.ds->generation() : 0;
                NodePtr fresh = bindTree(tree, ast, ctx.ds, blockBody);
                // The old root is kept only if another evaluation is using it (busy above 1).
                // Otherwise it is freed by the reassignment.
                if (c_.root && c_.busy > 1) c_.retired.push_back(std::move(c_.root));
                c_.root = std::move(fresh);
                c_.ds = ctx.ds;
                c_.gen = gen;
                c_.valid = true;
            }
        } catch (...) {
            // The destructor does not run when the constructor throws, so the count is undone
            // here.
            --c_.busy;
            throw;
        }
    }
    ~CacheUse() {
        // The last evaluation to finish frees the retired trees.
        if (--c_.busy == 0 && !c_.retired.empty()) c_.retired.clear();
    }
    const BNode& node() const { return *c_.root; }

private:
    BoundCache& c_;
};

// The node of `a` (itself or within it, in the order of the text) that an
// error of the run time names: the variable, field, alias or function of
// its operation, or the operator. nullptr when none does.
const AstNode* namedBy(const AstNode& a, const std::string& op) {
    switch (a.op) {
    case Op::Name: case Op::MemVar: case Op::SelField: case Op::Param: case Op::Call:
        // Names are upper-cased to match the operation, which placeIn upper-cases as well.
        if (upper(a.text) == op) return &a;
        break;
    case Op::AliasField:
        // An alias field matches "ALIAS->FIELD" or the alias alone, the two forms its errors
        // carry.
        if (a.alias + "->" + upper(a.text) == op || a.alias == op) return &a;
        break;
    case Op::AliasExpr:
        if (a.alias == op || a.alias + "->(...)" == op) return &a;
        break;
    // Literals and structural nodes never match themselves, but their children are still searched.
    case Op::Block: case Op::List: case Op::Iif: case Op::Ref: case Op::Nil: case Op::Number: case Op::Text:
    case Op::Date: case Op::Logical:
        break;
    default:
        if (opName(a.op) == op) return &a;
    }
    // The search is depth-first in child order, so the first match in the text wins.
    for (const auto& k : a.kids)
        if (const AstNode* n = namedBy(*k, op)) return n;
    return nullptr;
}

// Places a run-time error of the language (BASE) that names something of
// the text of `tree` (from `within`) at that place, unless an inner text
// placed it already. A block made of an expression ("{||" + text + "}") is
// shown as its text.
void placeIn(Error& e, const SyntaxTree& tree, const AstNode& within) {
    // The first placement is kept, which is the innermost text's. Errors of other subsystems are
    // never placed.
    if (e.placed() || e.subsystem() != "BASE") return;
    const AstNode* n = namedBy(within, upper(e.operation()));
    if (!n) return;
    const std::string& src = tree.source;
    const AstNode* root = tree.root.get();
    // A parameterless block spanning the whole source, as blockOf builds it, is placed in its
    // body, shifted by 3. Example: source "{||X+1}" with the failing name at 3 is placed in "X+1"
    // at 0.
    if (root && root->op == Op::Block && root->params.empty() && src.size() >= 4 && src.compare(0, 3, "{||") == 0 &&
        root->endPos + 1 == src.size() && n->pos >= 3)
        e.placeAt(src.substr(3, src.size() - 4), n->pos - 3);
    else
        e.placeAt(src, n->pos);
}

class CompiledBlock final : public CodeBlock {
public:
    CompiledBlock(std::shared_ptr<const SyntaxTree> tree, const AstNode* node, std::string source,
                  std::vector<std::vector<Value>> captured)
        : tree_(std::move(tree)), node_(node), source_(std::move(source)), captured_(std::move(captured)) {}

    Value eval(std::span<const Value> args) const override {
        Value out;
        // eval and test share run; test takes the truth path and builds no logical value.
        run(args, [&](const BNode& n, Ctx& c) { n.eval(c, out); });
        return out;
    }

    bool test(std::span<const Value> args) const override {
        bool r = false;
        run(args, [&](const BNode& n, Ctx& c) { r = n.truth(c); });
        return r;
    }

    const std::string& source() const override { return source_; }

private:
    template <class F>
    void run(std::span<const Value> args, F&& f) const {
        try {
            runIn(args, f);
        } catch (Error& e) {
            placeIn(e, *tree_, *node_);
            throw;
        }
    }

    template <class F>
    void runIn(std::span<const Value> args, F& f) const {
        EvalGuard guard("EVAL");
        Ctx c{rt().dataSource(), nullptr};
        std::size_t n = node_->params.size();
        // With no parameters and no captured frames, the frame stays null and nothing is
        // allocated.
        if (n == 0 && captured_.empty()) {  // the filter path: nothing to set up
            CacheUse use(cache_, tree_, *node_, c, true);
            f(use.node(), c);
            return;
        }
        // Outer frames captured when the block was made (innermost first).
        std::vector<Frame> outer(captured_.size());
        // Each outer[i] links to outer[i+1] and the last to null, keeping the innermost-first
        // order of capture.
        for (std::size_t i = captured_.size(); i-- > 0;) {
            outer[i].params = captured_[i].data();
            outer[i].count = captured_[i].size();
            outer[i].outer = i + 1 < captured_.size() ? &outer[i + 1] : nullptr;
        }
        std::vector<Value> params(n);
        // Missing arguments stay NIL and extra arguments are ignored.
        for (std::size_t i = 0; i < n && i < args.size(); ++i) params[i] = args[i];
        // The frame and params are local, so they are valid only during this call.
        Frame frame{params.data(), n, outer.empty() ? nullptr : &outer[0]};
        c.frame = &frame;
        CacheUse use(cache_, tree_, *node_, c, true);
        f(use.node(), c);
    }

    std::shared_ptr<const SyntaxTree> tree_;
    const AstNode* node_;
    std::string source_;
    mutable std::vector<std::vector<Value>> captured_;
    // Each block value has its own cache. BlockNode makes a new CompiledBlock on every evaluation,
    // so its body is bound on first use.
    mutable BoundCache cache_;
};

class BlockNode final : public BNode {
public:
    BlockNode(const AstNode& a, std::shared_ptr<const SyntaxTree> tree) : BNode(a), tree_(std::move(tree)) {}
    void eval(Ctx& c, Value& out) const override {
        std::vector<std::vector<Value>> captured;
        if (ast_.capturesOuter)
            for (const Frame* f = c.frame; f; f = f->outer) captured.emplace_back(f->params, f->params + f->count);
        const std::string& src = tree_->source;
        // The block's own text runs from pos to endPos inclusive, clamped to the source; it is
        // empty when pos is past the end.
        std::size_t end = std::min<std::size_t>(ast_.endPos + 1, src.size());
        std::string text = ast_.pos < end ? src.substr(ast_.pos, end - ast_.pos) : std::string();
        out = Value::block(std::make_shared<CompiledBlock>(tree_, &ast_, std::move(text), std::move(captured)));
    }

private:
    std::shared_ptr<const SyntaxTree> tree_;
};

// ---- the binder --------------------------------------------------------------

class Binder {
public:
    Binder(DataSource* ds, std::shared_ptr<const SyntaxTree> tree) : ds_(ds), tree_(std::move(tree)) {
        // The area selected at bind time is where bare names are first resolved; AliasExpr changes
        // it while binding its inner expression.
        area_ = ds_ ? ds_->selectedArea() : 0;
    }

    NodePtr bind(const AstNode& a) {
        switch (a.op) {
        case Op::Nil: return std::make_unique<ConstNode>(a, Value());
        case Op::Number:
            return std::make_unique<ConstNode>(a, Value::number(a.number, -1, a.decimals));
        case Op::Text: return std::make_unique<ConstNode>(a, Value::text(a.text));
        case Op::Date: return std::make_unique<ConstNode>(a, Value::date(a.day));
        case Op::Logical: return std::make_unique<ConstNode>(a, Value::logical(a.logical));
        // A bare name also gets the variable's handle so it can fall back when the selected area
        // has no such field.
        case Op::Name: return std::make_unique<BareNameNode>(a, rt().var(a.text), ds_, area_);
        case Op::MemVar: return std::make_unique<VarNode>(a, rt().var(a.text));
        case Op::SelField: return std::make_unique<SelFieldNode>(a, ds_, area_);
        case Op::AliasField: return aliasField(a);
        case Op::AliasExpr: {
            int area = ds_ ? ds_->areaOf(a.alias) : 0;
            // An alias not open at bind time becomes a node that raises NoAlias only when
            // evaluated.
            if (area == 0) return fail(a, a.alias, notInUse(a.alias), ErrorCode::NoAlias);
            int saved = area_;
            area_ = area;
            // The inner expression is bound with the alias's area, so its bare names look for
            // fields there.
            NodePtr inner = bind(*a.kids[0]);
            area_ = saved;
            return std::make_unique<AliasExprNode>(a, area, std::move(inner));
        }
        case Op::Param: return std::make_unique<ParamNode>(a);
        case Op::Ref: return std::make_unique<RefNode>(a, target(*a.kids[0]));
        case Op::Call: return call(a);
        case Op::Iif:
            return std::make_unique<IifNode>(a, bind(*a.kids[0]), bind(*a.kids[1]), bind(*a.kids[2]));
        // A block's body is not bound here; the CompiledBlock binds it when it is evaluated.
        case Op::Block: return std::make_unique<BlockNode>(a, tree_);
        case Op::List: return std::make_unique<ListNode>(a, kids(a));
        case Op::Neg:
        case Op::Plus: return std::make_unique<UnaryNode>(a, bind(*a.kids[0]));
        case Op::Not: return std::make_unique<NotNode>(a, bind(*a.kids[0]));
        case Op::And:
        case Op::Or: return std::make_unique<LogicNode>(a, kids(a));
        case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow:
            return std::make_unique<ArithNode>(a, bind(*a.kids[0]), bind(*a.kids[1]));
        case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
            // Two plain DTOS calls compare as day numbers. The full calls are bound as well, for
            // the fallback.
            if (isBuiltinDtos(*a.kids[0]) && isBuiltinDtos(*a.kids[1]))
                return std::make_unique<DtosCompareNode>(a, bind(*a.kids[0]->kids[0]), bind(*a.kids[1]->kids[0]),
                                                         bind(*a.kids[0]), bind(*a.kids[1]));
            return std::make_unique<CompareNode>(a, bind(*a.kids[0]), bind(*a.kids[1]));
        case Op::Contains: return std::make_unique<ContainsNode>(a, bind(*a.kids[0]), bind(*a.kids[1]));
        case Op::Assign: case Op::AddAssign: case Op::SubAssign: case Op::MulAssign: case Op::DivAssign:
            return std::make_unique<AssignNode>(a, target(*a.kids[0]), bind(*a.kids[1]));
        case Op::PreInc: case Op::PreDec: case Op::PostInc: case Op::PostDec:
            return std::make_unique<IncDecNode>(a, target(*a.kids[0]));
        }
        // Any operator not handled above yields a node that raises a Syntax error when evaluated.
        return fail(a, "?", "nodo de sintaxis desconocido", ErrorCode::Syntax);
    }

    NodePtr body(const AstNode& block) {
        // A single expression is bound on its own; several become a list whose last item gives the
        // result.
        if (block.kids.size() == 1) return bind(*block.kids[0]);
        return std::make_unique<ListNode>(block, kids(block));
    }

private:
    static bool isBuiltinDtos(const AstNode& a) {
        // Excludes a DTOS given an @ argument and one whose registry entry is not the builtin.
        return a.op == Op::Call && a.text == "DTOS" && a.kids.size() == 1 && a.kids[0]->op != Op::Ref &&
               functions().lookup("DTOS").builtin();
    }

    std::vector<NodePtr> kids(const AstNode& a) {
        std::vector<NodePtr> out;
        out.reserve(a.kids.size());
        for (auto& k : a.kids) out.push_back(bind(*k));
        return out;
    }

    // "el alias no está abierto", with the engine's reason when it knows one.
    std::string notInUse(const std::string& alias) const {
        std::string why = ds_ ? ds_->whyNotOpen(alias) : std::string();
        // The data source's reason, when it gives one, is appended to the description.
        return why.empty() ? "el alias no est\xE1 abierto" : "el alias no est\xE1 abierto: " + why;
    }

    // (The evaluation that meets the failed name places the error in its
    // text: placeIn below.)
    NodePtr fail(const AstNode& a, const std::string& op, const std::string& desc, ErrorCode code) {
        return std::make_unique<FailNode>(a, op, desc, code);
    }

    NodePtr aliasField(const AstNode& a) {
        int area = ds_ ? ds_->areaOf(a.alias) : 0;
        if (area == 0) return fail(a, a.alias + "->" + a.text, notInUse(a.alias), ErrorCode::NoAlias);
        int idx = ds_->fieldIndex(area, a.text);
        if (idx < 0) return fail(a, a.alias + "->" + a.text, "no es un campo de la tabla de ese alias", ErrorCode::NoField);
        return std::make_unique<FieldNode>(a, area, idx);
    }

    // Assignment targets: a bare name is the variable.
    NodePtr target(const AstNode& a) {
        // A bare name as a target is always the variable, so assignment never writes a field of
        // that name. Other targets bind normally; an alias field writes the field.
        if (a.op == Op::Name) return std::make_unique<VarNode>(a, rt().var(a.text));
        return bind(a);
    }

    NodePtr call(const AstNode& a) {
        FunctionRef fn = functions().lookup(a.text);
        // A call given more or fewer arguments than the function takes
        // would run on what it was not given (or drop what it was).
        if (const Arity* n = fn.arity(); n && !n->takes(a.kids.size()))
            return fail(a, a.text, a.text + "() " + n->words() + ", y aqu\xED recibe " + std::to_string(a.kids.size()),
                        ErrorCode::ArgumentError);
        std::vector<NodePtr> args;
        std::vector<bool> refs;
        for (auto& k : a.kids) {
            refs.push_back(k->op == Op::Ref);
            args.push_back(bind(*k));
        }
        // The inline nodes are used only for builtins without @ arguments and with these exact
        // counts; everything else is a general CallNode.
        if (fn.builtin() && std::find(refs.begin(), refs.end(), true) == refs.end()) {
            const std::string& n = a.text;
            if (n == "DTOS" && args.size() == 1) return std::make_unique<DtosNode>(a, fn, std::move(args[0]));
            if ((n == "ALLTRIM" || n == "TRIM" || n == "RTRIM" || n == "LTRIM") && args.size() == 1) {
                TrimNode::Kind k = n == "ALLTRIM" ? TrimNode::All : n == "LTRIM" ? TrimNode::Left : TrimNode::Right;
                return std::make_unique<TrimNode>(a, fn, std::move(args[0]), k);
            }
            if (n == "LEFT" && args.size() == 2) return std::make_unique<SliceNode>(a, fn, std::move(args), true);
            if (n == "SUBSTR" && (args.size() == 2 || args.size() == 3))
                return std::make_unique<SliceNode>(a, fn, std::move(args), false);
            if (n == "EMPTY" && args.size() == 1) return std::make_unique<EmptyNode>(a, std::move(args[0]));
        }
        return std::make_unique<CallNode>(a, fn, std::move(args), std::move(refs));
    }

    DataSource* ds_;
    std::shared_ptr<const SyntaxTree> tree_;
    int area_;  // the area selected while the bound text runs
};

NodePtr bindTree(const std::shared_ptr<const SyntaxTree>& tree, const AstNode& root, DataSource* ds,
                 bool asBlockBody) {
    Binder b(ds, tree);
    // A block body may hold several expressions; a plain expression is its root alone.
    return asBlockBody ? b.body(root) : b.bind(root);
}

}  // namespace

// ---- Expression ----------------------------------------------------------

struct Expression::Impl {
    std::shared_ptr<const SyntaxTree> tree;
    mutable BoundCache cache;
};

Expression::Expression() = default;

Expression Expression::compile(std::string_view text) {
    Expression e;
    e.impl_ = std::make_shared<Impl>();
    // Only the parse happens here; binding waits for the first evaluation.
    e.impl_->tree = parse(text);
    return e;
}

namespace {

bool isAssignment(Op op) {
    switch (op) {
    case Op::Assign: case Op::AddAssign: case Op::SubAssign: case Op::MulAssign: case Op::DivAssign:
    case Op::PreInc: case Op::PreDec: case Op::PostInc: case Op::PostDec:
        return true;
    default:
        return false;
    }
}

// The names of a tree as fieldUses() lists them; `alias` is the area the
// enclosing ALIAS->(...) selects ("" for none). Depth follows the text's
// nesting, which the parse step bounds.
void collectFieldUses(const AstNode& a, const std::string& alias, std::vector<FieldUse>& out) {
    switch (a.op) {
    // A bare name is flagged true because it may turn out to be the variable; FIELD-> and alias
    // fields are flagged false.
    case Op::Name: out.push_back({alias, a.text, a.pos, true}); return;
    case Op::SelField: out.push_back({alias, a.text, a.pos, false}); return;
    case Op::AliasField: out.push_back({a.alias, a.text, a.pos, false}); return;
    case Op::AliasExpr:
        // Names inside ALIAS->(...) carry that alias.
        for (const auto& k : a.kids) collectFieldUses(*k, a.alias, out);
        return;
    default: break;
    }
    for (std::size_t i = 0; i < a.kids.size(); ++i) {
        const AstNode& k = *a.kids[i];
        // A bare name written to (or passed by reference) is the variable.
        if (i == 0 && (isAssignment(a.op) || a.op == Op::Ref) && k.op == Op::Name) continue;
        collectFieldUses(k, alias, out);
    }
}

}  // namespace

std::vector<FieldUse> fieldUses(const Expression& e) {
    std::vector<FieldUse> out;
    // An expression with no syntax gives an empty list.
    if (const auto* tree = e.syntax(); tree && tree->root) collectFieldUses(*tree->root, std::string(), out);
    return out;
}

const SyntaxTree* Expression::syntax() const { return impl_ ? impl_->tree.get() : nullptr; }

const std::string& Expression::source() const {
    // A static empty string keeps the returned reference valid.
    static const std::string none;
    return impl_ ? impl_->tree->source : none;
}

Value Expression::eval() const {
    // A default-constructed expression evaluates to NIL.
    if (!impl_) return Value();
    try {
        EvalGuard guard("expression");
        Ctx c{rt().dataSource(), nullptr};
        // The cache lives in the shared Impl, so copies of an Expression share one bound tree.
        CacheUse use(impl_->cache, impl_->tree, *impl_->tree->root, c, false);
        Value out;
        use.node().eval(c, out);
        return out;
    } catch (Error& e) {
        placeIn(e, *impl_->tree, *impl_->tree->root);
        throw;
    }
}

bool Expression::test() const {
    // An expression without a tree is tested as a NIL condition.
    if (!impl_) return truth(Value(), "condition");
    try {
        EvalGuard guard("expression");
        Ctx c{rt().dataSource(), nullptr};
        CacheUse use(impl_->cache, impl_->tree, *impl_->tree->root, c, false);
        return use.node().truth(c);
    } catch (Error& e) {
        placeIn(e, *impl_->tree, *impl_->tree->root);
        throw;
    }
}

// ---- blocks --------------------------------------------------------------------

namespace {

BlockPtr makeBlock(std::shared_ptr<const SyntaxTree> tree, std::string source) {
    // The block's node is the tree's root, kept alive by the shared tree.
    const AstNode* node = tree->root.get();
    return std::make_shared<CompiledBlock>(std::move(tree), node, std::move(source),
                                           std::vector<std::vector<Value>>{});
}

// The block for an empty filter: always true, with ".T." as its source.
struct TrueBlock final : CodeBlock {
    Value eval(std::span<const Value>) const override { return Value::logical(true); }
    bool test(std::span<const Value>) const override { return true; }
    const std::string& source() const override {
        static const std::string s = ".T.";
        return s;
    }
};

}  // namespace

BlockPtr compileBlock(std::string_view text) {
    auto tree = parse(text);
    // The text must be a block, and it may not refer to parameters of blocks outside it, since no
    // frames exist for them.
    if (tree->root->op != Op::Block) throw CompileError(std::string(text), 0, "no es un bloque de c\xF3" "digo ({|...| ...})");
    if (tree->root->capturesOuter) throw CompileError(std::string(text), 0, "par\xE1metro fuera de su alcance");
    return makeBlock(std::move(tree), std::string(text));
}

BlockPtr blockOf(std::string_view body) {
    // The body is wrapped in a parameterless block, and the whole wrapped text must parse as that
    // single block.
    std::string src = "{||" + std::string(body) + "}";
    auto tree = parse(src);
    // "{||a}, x" or "{||a}}" would not be one block: the whole text must be it.
    if (tree->root->op != Op::Block || !tree->root->params.empty())
        throw CompileError(std::string(body), 0, "el texto no es una sola expresi\xF3n");
    return makeBlock(std::move(tree), std::string(body));
}

BlockPtr BLOQ(std::string_view text) {
    // A blank text gives the always-true block.
    if (alltrimView(text).empty()) return std::make_shared<TrueBlock>();
    try {
        return blockOf(text);
    } catch (const CompileError& e) {
        // Report the position within the caller's text, not the wrapper.
        std::size_t pos = e.position() >= 3 ? e.position() - 3 : 0;
        if (pos > text.size()) pos = text.size();
        throw CompileError(std::string(text), pos, e.message());
    }
}

BlockPtr BLOQ(const Value& text) {
    // A value that is not a text also gives the always-true block.
    if (!text.isText()) return std::make_shared<TrueBlock>();
    return BLOQ(std::string_view(text.str()));
}

Value EVAL(const BlockPtr& block, std::span<const Value> args) {
    if (!block) throw Error("EVAL", {}, "error de argumento: falta el bloque de c\xF3" "digo", ErrorCode::ArgumentError);
    return block->eval(args);
}

Value EVAL(const Value& block, std::span<const Value> args) {
    // The error's arguments are the given value followed by the block's arguments.
    if (!block.isBlock() || !block.blk()) {
        std::vector<Value> a{block};
        a.insert(a.end(), args.begin(), args.end());
        throw Error("EVAL", std::move(a), "error de argumento: no es un bloque de c\xF3" "digo", ErrorCode::ArgumentError);
    }
    return block.blk()->eval(args);
}

bool testBlock(const BlockPtr& block) {
    if (!block) throw Error("EVAL", {}, "error de argumento: falta el bloque de c\xF3" "digo", ErrorCode::ArgumentError);
    return block->test({});
}

// Compiles and evaluates once; the bound tree is not kept.
Value evaluate(std::string_view text) { return Expression::compile(text).eval(); }

std::string TYPE(std::string_view text) {
    Expression e;
    try {
        e = Expression::compile(text);
    } catch (const CompileError&) {
        // "UE" when the text does not compile, "U" when evaluating raises a run-time error,
        // otherwise the type letter of the value.
        return "UE";
    }
    try {
        Value v = e.eval();
        return std::string(1, v.typeLetter());
    } catch (const Error&) {
        return "U";
    }
}

}  // namespace xb
