// Internal to the compiler: the syntax tree that the parse step produces and
// the bind step reads. Not part of the public interface (see compiler.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/compiler.h"
#include "platform/xbase/value.h"

namespace xb {

enum class Op : std::uint8_t {
    // literals and names
    Nil, Number, Text, Date, Logical,
    Name,        // bare name: text
    MemVar,      // M->name / MEMVAR->name: text
    SelField,    // FIELD->name: text
    AliasField,  // alias->field: alias, text
    AliasExpr,   // alias->(list): alias, kids[0]
    Param,       // block parameter: depth, index, text
    Call,        // text = function name (upper case), kids = arguments
    Ref,         // @target in an argument list: kids[0] is the target
    Iif,         // kids: condition, then, else
    Block,       // params, kids = body expressions
    List,        // (e1, e2, ...): kids
    // operators
    Neg, Plus, Not, And, Or,
    Add, Sub, Mul, Div, Mod, Pow,
    Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains,
    Assign, AddAssign, SubAssign, MulAssign, DivAssign,  // kids: target, value
    PreInc, PreDec, PostInc, PostDec,                    // kids: target
};

struct AstNode {
    Op op = Op::Nil;
    std::uint32_t pos = 0;  // byte offset in the source
    std::uint32_t endPos = 0;  // of a Block: the offset of its closing brace
    std::string text;       // name, text literal, function name
    std::string alias;      // alias of AliasField / AliasExpr (upper case)
    double number = 0;
    int decimals = 0;       // of a number literal
    std::int32_t day = 0;   // of a date literal
    bool logical = false;
    int depth = 0, index = 0;  // of a Param
    bool capturesOuter = false;  // a Block that reads parameters of an enclosing block
    std::vector<std::string> params;  // of a Block (upper case)
    std::vector<std::unique_ptr<AstNode>> kids;
};

class SyntaxTree {
public:
    std::string source;
    std::unique_ptr<AstNode> root;
    std::int64_t topLevelComma = -1;  // offset of the first comma outside parentheses; -1: none
};

// Name of an operator for messages and dumps (".AND.", "+", "==").
const char* opName(Op op);

}  // namespace xb
