#include "platform/xbase/check.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/xbase/functions.h"
#include "platform/xbase/syntax.h"

namespace xb {
namespace {

// Recursion over the tree follows the text's nesting, which the parse step
// bounds (kMaxNesting).

const AstNode* firstUnknownCall(const AstNode& a) {
    if (a.op == Op::Call && !functions().has(a.text)) return &a;
    for (const auto& k : a.kids)
        if (const AstNode* n = firstUnknownCall(*k)) return n;
    return nullptr;
}

const AstNode* firstMiscountedCall(const AstNode& a) {
    if (a.op == Op::Call)
        if (const Arity* n = functions().lookup(a.text).arity(); n && !n->takes(a.kids.size())) return &a;
    for (const auto& k : a.kids)
        if (const AstNode* n = firstMiscountedCall(*k)) return n;
    return nullptr;
}

// What the run time's own functions give, where it does not depend on the
// arguments.
char builtinType(const std::string& name) {
    static const char* const text[] = {"STR", "STRZERO", "TRANSFORM", "ALLTRIM", "TRIM", "RTRIM", "LTRIM",
                                       "LEFT", "RIGHT", "SUBSTR", "UPPER", "LOWER", "SPACE", "REPLICATE",
                                       "PADR", "PADL", "PADC", "STUFF", "STRTRAN", "CHR", "DTOC", "DTOS",
                                       "TIME", "CMONTH", "CDOW", "VALTYPE"};
    static const char* const number[] = {"VAL", "ROUND", "INT", "ABS", "MOD", "SQRT", "EXP", "LOG", "LEN",
                                         "AT", "RAT", "ASC", "YEAR", "MONTH", "DAY", "DOW", "SECONDS"};
    static const char* const date[] = {"DATE", "CTOD", "STOD"};
    static const char* const logical[] = {"EMPTY", "ISDIGIT", "ISALPHA"};
    if (!functions().lookup(name).builtin()) return 'U';
    for (const char* n : text)
        if (name == n) return 'C';
    for (const char* n : number)
        if (name == n) return 'N';
    for (const char* n : date)
        if (name == n) return 'D';
    for (const char* n : logical)
        if (name == n) return 'L';
    return 'U';
}

class Typer {
public:
    explicit Typer(const NameType& names) : names_(names) {}

    std::optional<TextMistake> mistake;

    char type(const AstNode& a, const std::string& alias) {
        if (mistake) return 'U';
        switch (a.op) {
        case Op::Nil: return 'U';
        case Op::Number: return 'N';
        case Op::Text: return 'C';
        case Op::Date: return 'D';
        case Op::Logical: return 'L';
        case Op::Name:
        case Op::SelField: return names_ ? names_(alias, a.text) : 'U';
        case Op::AliasField: return names_ ? names_(a.alias, a.text) : 'U';
        case Op::AliasExpr: return type(*a.kids[0], a.alias);
        case Op::MemVar:
        case Op::Param:
        case Op::Ref: return 'U';
        case Op::Block:
            for (const auto& k : a.kids) type(*k, alias);
            return 'B';
        case Op::List: {
            char t = 'U';
            for (const auto& k : a.kids) t = type(*k, alias);
            return t;
        }
        case Op::Call: {
            for (const auto& k : a.kids) type(*k, alias);
            return builtinType(a.text);
        }
        case Op::Iif: {
            condition(*a.kids[0], alias, "IIF");
            char t = a.kids.size() > 1 ? type(*a.kids[1], alias) : 'U';
            char e = a.kids.size() > 2 ? type(*a.kids[2], alias) : 'U';
            return t == e ? t : 'U';
        }
        case Op::Not:
            condition(*a.kids[0], alias, ".NOT.");
            return 'L';
        case Op::And:
        case Op::Or:
            for (const auto& k : a.kids) condition(*k, alias, opName(a.op));
            return 'L';
        case Op::Neg:
        case Op::Plus: {
            char t = type(*a.kids[0], alias);
            if (known(t) && t != 'N') wrong(a, std::string("the sign ") + opName(a.op) + " is given " + typeName(t));
            return 'N';
        }
        case Op::Assign: type(*a.kids[0], alias); return type(*a.kids[1], alias);
        case Op::AddAssign: case Op::SubAssign: case Op::MulAssign: case Op::DivAssign:
        case Op::PreInc: case Op::PreDec: case Op::PostInc: case Op::PostDec:
            for (const auto& k : a.kids) type(*k, alias);
            return 'U';
        default: break;
        }
        // Binary operators.
        char l = type(*a.kids[0], alias);
        char r = type(*a.kids[1], alias);
        if (!known(l) || !known(r)) return result(a.op, l, r);
        char t = result(a.op, l, r);
        if (t == '!')
            wrong(a, std::string("the operator ") + opName(a.op) + " is given " + typeName(l) + " and " + typeName(r));
        return t == '!' ? 'U' : t;
    }

private:
    static bool known(char t) { return t != 'U'; }

    // The type of a binary operation ('!' when it does not take the pair;
    // 'U' when an operand is not known and the result depends on it).
    static char result(Op op, char l, char r) {
        const bool both = l != 'U' && r != 'U';
        switch (op) {
        case Op::Add:
            if (!both) return l == 'D' || r == 'D' ? 'D' : (l == 'C' || r == 'C') ? 'C' : (l == 'N' && r == 'N') ? 'N' : 'U';
            if (l == 'N' && r == 'N') return 'N';
            if (l == 'C' && r == 'C') return 'C';
            if ((l == 'D' && r == 'N') || (l == 'N' && r == 'D')) return 'D';
            return '!';
        case Op::Sub:
            if (!both) return l == 'C' ? 'C' : 'U';
            if (l == 'N' && r == 'N') return 'N';
            if (l == 'C' && r == 'C') return 'C';
            if (l == 'D' && r == 'D') return 'N';
            if (l == 'D' && r == 'N') return 'D';
            return '!';
        case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow:
            if (!both) return 'N';
            return l == 'N' && r == 'N' ? 'N' : '!';
        case Op::Contains:
            if (!both) return 'L';
            return l == 'C' && r == 'C' ? 'L' : '!';
        case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
            if (!both) return 'L';
            return l == r && l != 'B' ? 'L' : '!';
        default: return 'U';
        }
    }

    void condition(const AstNode& a, const std::string& alias, const std::string& of) {
        char t = type(a, alias);
        if (known(t) && t != 'L')
            wrong(a, "the condition of " + of + " is " + typeName(t) + ", not a logical value (.T. or .F.)");
    }

    void wrong(const AstNode& a, std::string what) {
        if (!mistake) mistake = TextMistake{a.pos, std::move(what)};
    }

    const NameType& names_;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<TextMistake> topLevelComma(const Expression& e) {
    const SyntaxTree* tree = e.syntax();
    if (!tree || tree->topLevelComma < 0) return std::nullopt;
    const std::string& s = tree->source;
    const auto at = static_cast<std::size_t>(tree->topLevelComma);
    // The digits on both sides: a decimal comma, such as "1,16".
    std::size_t from = at, to = at + 1;
    while (from > 0 && digit(s[from - 1])) --from;
    while (to < s.size() && digit(s[to])) ++to;
    std::string what = "a comma outside parentheses makes a list of values, of which only the last counts; ";
    if (from < at && to > at + 1) {
        std::string written = s.substr(from, to - from);
        std::string meant = written;
        meant[at - from] = '.';
        what += "write the decimal point: \"" + meant + "\", not \"" + written + "\"";
    } else {
        what += "decimals are written with a point (1.16)";
    }
    return TextMistake{static_cast<std::uint32_t>(at), what};
}

std::optional<TextMistake> unknownFunction(const Expression& e) {
    const SyntaxTree* tree = e.syntax();
    if (!tree || !tree->root) return std::nullopt;
    const AstNode* n = firstUnknownCall(*tree->root);
    if (!n) return std::nullopt;
    return TextMistake{n->pos, "calls " + n->text + "(), a function this program does not have"};
}

std::optional<TextMistake> wrongArgumentCount(const Expression& e) {
    const SyntaxTree* tree = e.syntax();
    if (!tree || !tree->root) return std::nullopt;
    const AstNode* n = firstMiscountedCall(*tree->root);
    if (!n) return std::nullopt;
    const std::size_t given = n->kids.size();
    std::string what = n->text + "() " + functions().lookup(n->text).arity()->words() + ", and is given " +
                       std::to_string(given);
    // A comma between digits inside the call: a decimal comma that splits a
    // number into two arguments.
    const std::string& s = tree->source;
    for (std::size_t i = 1; i < n->kids.size(); ++i) {
        const std::size_t at = n->kids[i]->pos;  // where the argument begins
        if (at < 2 || at >= s.size() || s[at - 1] != ',' || !digit(s[at - 2]) || !digit(s[at])) continue;
        std::size_t from = at - 2, to = at;
        while (from > 0 && digit(s[from - 1])) --from;
        while (to < s.size() && digit(s[to])) ++to;
        std::string written = s.substr(from, to - from);
        std::string meant = written;
        meant[at - 1 - from] = '.';
        what += "; write the decimal point: \"" + meant + "\", not \"" + written + "\"";
        return TextMistake{static_cast<std::uint32_t>(at - 1), what};
    }
    return TextMistake{n->pos, what};
}

std::optional<Head> headOf(const Expression& e) {
    const SyntaxTree* tree = e.syntax();
    if (!tree || !tree->root) return std::nullopt;
    const AstNode& a = *tree->root;
    if (a.op == Op::Name) return Head{a.text, false};
    if (a.op == Op::Call) return Head{a.text, true};
    return std::nullopt;
}

TypeCheck typeOf(const Expression& e, const NameType& names) {
    TypeCheck out;
    const SyntaxTree* tree = e.syntax();
    if (!tree || !tree->root) return out;
    Typer t(names);
    out.type = t.type(*tree->root, std::string());
    out.mistake = t.mistake;
    if (out.mistake) out.type = 'U';
    return out;
}

std::string typeName(char type) {
    switch (type) {
    case 'C': return "a text";
    case 'N': return "a number";
    case 'D': return "a date";
    case 'L': return "a logical value";
    case 'B': return "a code block";
    default: return "a value of unknown type";
    }
}

}  // namespace xb
