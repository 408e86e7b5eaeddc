// The run-time expression compiler of the data language.
//
// Three steps with separate types:
//   parse   text -> SyntaxTree (pure syntax; no names resolved). Errors:
//           CompileError with the text and the position.
//   bind    SyntaxTree -> bound tree: bare names and ALIAS->FIELD resolved to
//           (area, field) through rt().dataSource(), variable names interned,
//           functions looked up in the registry. Done lazily at the first
//           evaluation and again only when DataSource::generation() changes
//           (filters are often compiled before their tables are opened).
//   execute the bound tree evaluated against the work areas and the memory
//           variables; no name is looked up per evaluation.
//
// The language (names ignore letter case):
//   literals   123  1.5  .5  "text"  'text'  [text]  .T. .F. .Y. .N.  NIL
//              0dYYYYMMDD (a date; 0d00000000 is the empty date)
//   operators, from the tightest binding to the loosest:
//              postfix ++ --    unary - + and prefix ++ --    ** ^
//              * / %    + -    = == != <> # < <= > >= $    .NOT. !
//              .AND.    .OR.    := += -= *= /= (right to left)
//   text comparison with = < <= > >= compares only as far as the right-hand
//   text reaches (the right text empty: always equal); == compares whole
//   texts; a $ b tells whether text a occurs in text b; != <> # negate =.
//   Division by zero gives 0. date - date = days; date +/- number = date.
//   calls      NAME(arg, , @var) through the registry; IIF(c, a, b) / IF()
//              evaluate only the chosen branch
//   names      a bare name is the field of the selected work area when it has
//              one, else a memory variable; M->NAME / MEMVAR->NAME is always
//              the variable; ALIAS->FIELD and ALIAS->(expr) (the expression
//              evaluated with that area selected, the selection restored);
//              FIELD->NAME is a field of the selected area; the letters A to
//              H name work areas 1 to 8. An assignment to a bare name always
//              goes to the variable; ALIAS->FIELD := x writes the field.
//   blocks     {|a, b| e1, e2} evaluates to a code block; its value is the
//              last expression's; parameters are local to the block.
//   lists      (e1, e2, e3) evaluates all and gives the last.
// Nesting of the text is bounded (kMaxNesting), and nested evaluations are
// bounded by Runtime::kMaxEvalDepth, so a hostile text cannot overflow the
// stack.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/value.h"

namespace xb {

inline constexpr int kMaxNesting = 128;

class SyntaxTree;  // result of the parse step (opaque; see parse())

// Parse step only: throws CompileError naming the text and the position.
std::shared_ptr<const SyntaxTree> parse(std::string_view text);

// Canonical form of a parsed text (upper-case names, normalised operators),
// for diagnostics and tests.
std::string dump(const SyntaxTree& tree);

// A compiled text: parsed once, bound lazily, evaluated many times.
class Expression {
public:
    Expression();  // an empty expression: evaluates to nil
    // Parses (throws CompileError); an empty or blank text is rejected too.
    static Expression compile(std::string_view text);

    // Evaluates; throws Error on a failed evaluation.
    Value eval() const;
    // Evaluates a condition: the logical result; Error when not a logical.
    bool test() const;

    const std::string& source() const;
    bool empty() const { return impl_ == nullptr; }
    // The parsed text (nullptr for an empty expression).
    const SyntaxTree* syntax() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// A name that a compiled text reads from a work area, as the parse step
// sees it (nothing resolved yet): a bare name, FIELD->NAME or ALIAS->FIELD.
// A name inside ALIAS->(...) carries that alias. Memory variables (M->NAME),
// assignment targets, @references and block parameters are not listed.
struct FieldUse {
    std::string alias;      // upper case; "" for the selected area
    std::string name;       // upper case
    std::uint32_t pos = 0;  // byte offset in the text
    bool bare = false;      // a bare name: the area's field, else a variable
};
// Every such name of the text, in the order they appear (empty for an
// empty expression).
std::vector<FieldUse> fieldUses(const Expression& e);

// Compiles the text of a code block literal "{|a,b| e1, e2}" (throws
// CompileError; a text that is not a block literal is rejected).
BlockPtr compileBlock(std::string_view text);
// Compiles an expression text as the body of a parameterless code block.
BlockPtr blockOf(std::string_view body);

// BLOQ: an empty text (after trimming) or a non-text value gives a block that
// returns .T.; any other text is compiled as the body of a code block
// ("{||" + text + "}"). The block sees the variables by name when evaluated.
BlockPtr BLOQ(std::string_view text);
BlockPtr BLOQ(const Value& text);

// EVAL: evaluates a code block with arguments; Error when `block` is not one.
Value EVAL(const Value& block, std::span<const Value> args = {});
Value EVAL(const BlockPtr& block, std::span<const Value> args = {});

// A condition block's result: Error when it is not a logical.
bool testBlock(const BlockPtr& block);

// Compiles and evaluates a text once (the macro operator "&").
Value evaluate(std::string_view text);

// TYPE: the type letter of the value of a text ("C", "N", "D", "L", "B");
// "U" when it names something unknown or fails to evaluate; "UE" when it
// does not compile.
std::string TYPE(std::string_view text);

}  // namespace xb
