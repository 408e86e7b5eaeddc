/*
 * Checks a parsed expression before it runs and turns each finding into a Spanish message tied to
 * a byte offset; nothing is bound or evaluated. Most public functions read the tree returned by
 * Expression::syntax() and return a TextMistake or nothing, while compileMistake works from the
 * raw text and error position of a CompileError. Typer walks the tree once, gives each node a type
 * letter and keeps only the first mistake it meets. The helpers in the anonymous namespaces find
 * unknown or miscounted calls, split the text into words for compile messages and measure how
 * close a misspelt name is to the registered ones.
 */
#include "platform/xbase/check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/xbase/codepage.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/syntax.h"

namespace xb {
namespace {

// The texts below are written in UTF-8 and told in code page 1252, as every
// text of the run is.
std::string es(std::string_view utf8) { return cp::utf8To1252(utf8); }

// A word of the text quoted for a message.
std::string quoted(std::string_view w) { return es("«") + std::string(w) + es("»"); }

// How many arguments a function takes, in words: "lleva 2 argumentos",
// "no lleva argumentos", "lleva 1 o 2 argumentos", "lleva al menos 1
// argumento", "lleva de 1 a 3 argumentos".
std::string takesWords(const Arity& n) {
    // Picks the singular or plural noun from the count: k=1 gives "1 argumento", k=3 gives "3
    // argumentos".
    auto args = [](int k) { return std::to_string(k) + (k == 1 ? " argumento" : " argumentos"); };
    // Tested first, so a function with an open-ended count never prints the kAnyCount sentinel as
    // a number.
    if (n.most == Arity::kAnyCount) return "lleva al menos " + args(n.least);
    if (n.most == 0) return "no lleva argumentos";
    if (n.least == n.most) return "lleva " + args(n.most);
    // least 1, most 2 gives "lleva 1 o 2 argumentos"; least 1, most 3 falls through to "lleva de 1
    // a 3 argumentos".
    if (n.least + 1 == n.most) return "lleva " + std::to_string(n.least) + " o " + args(n.most);
    return "lleva de " + std::to_string(n.least) + " a " + args(n.most);
}

// The way from a value of type `given` to one of `wanted`, when a run-time
// function makes it: ", pase el número a texto con STR() (ALLTRIM(STR(...))
// sin blancos)" ...; "" when there is none.
std::string wayFrom(char given, char wanted) {
    // Only these four type pairs get a hint, and each hint starts with "; " so it can be appended
    // straight to a message.
    if (given == 'N' && wanted == 'C') return es("; pase el número a texto con STR() (ALLTRIM(STR(...)) sin blancos)");
    if (given == 'C' && wanted == 'N') return es("; pase el texto a número con VAL()");
    if (given == 'D' && wanted == 'C') return es("; pase la fecha a texto con DTOC() o DTOS()");
    if (given == 'C' && wanted == 'D') return es("; pase el texto a fecha con CTOD()");
    return {};
}

// The number of single-character edits between two names, up to a bound.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Levenshtein distance kept in one row: before row i is updated, row[j] holds the distance
    // between the first i-1 characters of a and the first j of b.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // The three choices are deleting from a, inserting into a, and replacing one
            // character; diag is the old row[j-1]. "STR" against "SRT" comes out as 2, since
            // swapping two letters costs two replacements.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// Recursion over the tree follows the text's nesting, which the parse step
// bounds (kMaxNesting).

const AstNode* firstUnknownCall(const AstNode& a) {
    // Pre-order and left to right, so the first unknown call in tree order is returned, and an
    // unknown call nested inside another unknown call yields the outer one.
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
    // Names are compared exactly, byte for byte, so only names spelt as in these lists are typed.
    static const char* const text[] = {"STR", "STRZERO", "TRANSFORM", "ALLTRIM", "TRIM", "RTRIM", "LTRIM",
                                       "LEFT", "RIGHT", "SUBSTR", "UPPER", "LOWER", "SPACE", "REPLICATE",
                                       "PADR", "PADL", "PADC", "STUFF", "STRTRAN", "CHR", "DTOC", "DTOS",
                                       "TIME", "CMONTH", "CDOW", "VALTYPE"};
    static const char* const number[] = {"VAL", "ROUND", "INT", "ABS", "MOD", "SQRT", "EXP", "LOG", "LEN",
                                         "AT", "RAT", "ASC", "YEAR", "MONTH", "DAY", "DOW", "SECONDS"};
    static const char* const date[] = {"DATE", "CTOD", "STOD"};
    static const char* const logical[] = {"EMPTY", "ISDIGIT", "ISALPHA"};
    // A name whose registry entry is not built-in gets 'U' before the lists are consulted.
    if (!functions().lookup(name).builtin()) return 'U';
    for (const char* n : text)
        if (name == n) return 'C';
    for (const char* n : number)
        if (name == n) return 'N';
    for (const char* n : date)
        if (name == n) return 'D';
    for (const char* n : logical)
        if (name == n) return 'L';
    // A built-in found in no list gives 'U', which leaves operators applied to its result
    // unchecked.
    return 'U';
}

// Gives each node a type letter by recursion and records the first mistake it finds. Once a
// mistake is set, type() returns 'U' at once, so later nodes are neither typed nor reported.
class Typer {
public:
    explicit Typer(const NameType& names) : names_(names) {}

    // Written only through wrongAt, which keeps the first mistake in walk order.
    std::optional<TextMistake> mistake;

    // alias is the work area bare names read from: empty for the selected area, replaced by an
    // AliasExpr's alias within that node's subtree.
    char type(const AstNode& a, const std::string& alias) {
        // Stops the walk after the first mistake; the 'U' it returns also keeps parent operators
        // from reporting further mistakes.
        if (mistake) return 'U';
        switch (a.op) {
        case Op::Nil: return 'U';
        case Op::Number: return 'N';
        case Op::Text: return 'C';
        case Op::Date: return 'D';
        case Op::Logical: return 'L';
        case Op::Name:
        // Without a names_ callback, every field name is of unknown type.
        case Op::SelField: return names_ ? names_(alias, a.text) : 'U';
        case Op::AliasField: return names_ ? names_(a.alias, a.text) : 'U';
        // The inner expression is typed under the node's alias, so bare names inside it are looked
        // up in that area.
        case Op::AliasExpr: return type(*a.kids[0], a.alias);
        case Op::MemVar:
        case Op::Param:
        case Op::Ref: return 'U';
        case Op::Block:
            // The block's contents are typed only to find mistakes inside them; the block itself
            // is 'B'.
            for (const auto& k : a.kids) type(*k, alias);
            return 'B';
        case Op::List: {
            char t = 'U';
            // A list's value is its last element, but every element is still typed, so a mistake
            // in an earlier one is reported.
            for (const auto& k : a.kids) t = type(*k, alias);
            return t;
        }
        case Op::Call: {
            const Arity* n = functions().lookup(a.text).arity();
            for (std::size_t i = 0; i < a.kids.size(); ++i) {
                const char t = type(*a.kids[i], alias);
                // An argument is skipped when the function has no arity record, when the
                // argument's type is unknown, or when it is passed by reference.
                if (!n || !known(t) || a.kids[i]->op == Op::Ref) continue;
                const std::string_view takes = n->typesOf(i);
                // An empty type set for a position means any type is accepted there. With the set
                // "CN" and a date argument, the message lists "un texto o un número" and gets no
                // wayFrom hint, because more than one type is wanted and ' ' is passed instead.
                if (takes.empty() || takes.find(t) != std::string_view::npos) continue;
                // The mistake is placed where the argument's text starts; the argument node's own
                // pos would point at its operator.
                wrongAt(startOf(*a.kids[i]), a.text + "() " + es("recibe ") + typesWords(takes) + " como argumento " +
                                      std::to_string(i + 1) + ", y se le da " + typeName(t) +
                                      wayFrom(t, takes.size() == 1 ? takes[0] : ' '));
            }
            // The result type depends only on the function's name, never on the argument types.
            return builtinType(a.text);
        }
        case Op::Iif: {
            condition(*a.kids[0], alias, "IIF");
            char t = a.kids.size() > 1 ? type(*a.kids[1], alias) : 'U';
            char e = a.kids.size() > 2 ? type(*a.kids[2], alias) : 'U';
            // IIF gets a type only when both branches agree: IIF(c, 1, 2) is 'N', while IIF(c, 1,
            // "a") is 'U' with no mistake. A missing branch is 'U'.
            return t == e ? t : 'U';
        }
        case Op::Not:
            condition(*a.kids[0], alias, ".NOT.");
            return 'L';
        case Op::And:
        case Op::Or:
            // Each operand must be logical; opName supplies the operator as written for the
            // message.
            for (const auto& k : a.kids) condition(*k, alias, opName(a.op));
            return 'L';
        case Op::Neg:
        case Op::Plus: {
            char t = type(*a.kids[0], alias);
            // The result is 'N' even when the operand is wrong.
            if (known(t) && t != 'N') wrong(a, "el signo " + std::string(opName(a.op)) + es(" va delante de un número, y aquí va delante de ") + typeName(t));
            return 'N';
        }
        // The assignment takes the type of the value assigned; the target is typed only to find
        // mistakes inside it.
        case Op::Assign: type(*a.kids[0], alias); return type(*a.kids[1], alias);
        case Op::AddAssign: case Op::SubAssign: case Op::MulAssign: case Op::DivAssign:
        case Op::PreInc: case Op::PreDec: case Op::PostInc: case Op::PostDec:
            for (const auto& k : a.kids) type(*k, alias);
            // Compound assignments and increments are not checked against operand types, and their
            // result is unknown.
            return 'U';
        default: break;
        }
        // Binary operators.
        char l = type(*a.kids[0], alias);
        // Every op not handled above is taken as binary, with exactly two children.
        char r = type(*a.kids[1], alias);
        // With one side unknown, no mistake can arise, but result() still narrows the type: U + C
        // is 'C', U * N is 'N', and any comparison is 'L'.
        if (!known(l) || !known(r)) return result(a.op, l, r);
        char t = result(a.op, l, r);
        // For example, "A" + 1 gives '!', and the message names both types and adds the conversion
        // hint from operatorWay.
        if (t == '!') wrong(a, "el operador " + std::string(opName(a.op)) + " recibe " + typeName(l) + " y " + typeName(r) + operatorWay(a.op, l, r));
        // '!' never leaves this method: the mistake is recorded and 'U' is returned.
        return t == '!' ? 'U' : t;
    }

private:
    // Only 'U' counts as unknown; 'B' is a known type.
    static bool known(char t) { return t != 'U'; }

    // "un texto", "un número o una fecha" ...
    static std::string typesWords(std::string_view letters) {
        std::string w;
        for (std::size_t i = 0; i < letters.size(); ++i) {
            // Separators work like "CND", which becomes "un texto, un número o una fecha": commas
            // between items and " o " before the last.
            if (i > 0) w += i + 1 == letters.size() ? " o " : ", ";
            w += typeName(letters[i]);
        }
        return w;
    }

    // The way on for an operator given a text and a number, or a text and
    // a date: convert one of them.
    static std::string operatorWay(Op op, char l, char r) {
        // Comparisons get their own hint, because either operand can be converted to match the
        // other.
        const bool compare = op == Op::Eq || op == Op::ExactEq || op == Op::Ne || op == Op::Lt || op == Op::Le ||
                             op == Op::Gt || op == Op::Ge;
        // Matches the pair in either order.
        auto pair = [&](char x, char y) { return (l == x && r == y) || (l == y && r == x); };
        if (pair('C', 'N'))
            return compare ? es("; compare números (VAL() del texto) o textos (STR() del número)")
                           : es("; pase el número a texto con STR() (ALLTRIM(STR(...)) sin blancos) o el texto a "
                                "número con VAL()");
        if (pair('C', 'D')) return es("; pase la fecha a texto con DTOC() o el texto a fecha con CTOD()");
        return {};
    }

    // The type of a binary operation ('!' when it does not take the pair;
    // 'U' when an operand is not known and the result depends on it).
    static char result(Op op, char l, char r) {
        // both is false when either side is unknown; in that case the switch predicts the result
        // without ever returning '!'.
        const bool both = l != 'U' && r != 'U';
        switch (op) {
        case Op::Add:
            // When one side is unknown, a date on the known side predicts a date and a text
            // predicts a text. N + U stays 'U', because N + N is a number and N + D is a date.
            if (!both) return l == 'D' || r == 'D' ? 'D' : (l == 'C' || r == 'C') ? 'C' : (l == 'N' && r == 'N') ? 'N' : 'U';
            if (l == 'N' && r == 'N') return 'N';
            if (l == 'C' && r == 'C') return 'C';
            // A date plus a number, in either order, is a date. A date plus a date, and a logical
            // with anything, fall through to '!'.
            if ((l == 'D' && r == 'N') || (l == 'N' && r == 'D')) return 'D';
            return '!';
        case Op::Sub:
            // Only a text on the left predicts a text; U - N could be a number or a date, so it
            // stays 'U'.
            if (!both) return l == 'C' ? 'C' : 'U';
            if (l == 'N' && r == 'N') return 'N';
            if (l == 'C' && r == 'C') return 'C';
            // A date minus a date is a number of days and a date minus a number is a date. A
            // number minus a date is '!'.
            if (l == 'D' && r == 'D') return 'N';
            if (l == 'D' && r == 'N') return 'D';
            return '!';
        case Op::Mul: case Op::Div: case Op::Mod: case Op::Pow:
            // Arithmetic always gives a number, even when a side is unknown.
            if (!both) return 'N';
            return l == 'N' && r == 'N' ? 'N' : '!';
        case Op::Contains:
            if (!both) return 'L';
            return l == 'C' && r == 'C' ? 'L' : '!';
        case Op::Eq: case Op::ExactEq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge:
            if (!both) return 'L';
            // Both sides must have the same type and must not be code blocks: 'C' = 'N' is '!',
            // and so is comparing two blocks.
            return l == r && l != 'B' ? 'L' : '!';
        // Any other operator yields an unknown type without a mistake.
        default: return 'U';
        }
    }

    // of names the construct for the message, such as "IIF" or ".NOT.".
    void condition(const AstNode& a, const std::string& alias, const std::string& of) {
        char t = type(a, alias);
        if (known(t) && t != 'L')
            wrong(a, es("la condición de ") + of + " es " + typeName(t) + es(", no un valor lógico (.T. o .F.)") +
                         (t == 'C' || t == 'N' ? es("; compárelo con algo: ") + (t == 'C' ? "!EMPTY(...)" : "... > 0")
                                                : std::string()));
    }

    // The mistake is placed at the node's pos, which for an operator is the operator itself.
    void wrong(const AstNode& a, std::string what) { wrongAt(a.pos, std::move(what)); }
    void wrongAt(std::uint32_t pos, std::string what) {
        // Only the first mistake is kept; later calls do nothing.
        if (!mistake) mistake = TextMistake{pos, std::move(what)};
    }
    // Where the text of a node begins (an operator's node stands at the
    // operator, after its left operand).
    static std::uint32_t startOf(const AstNode& a) {
        // Follows first children only. For "A + B", the Add node stands at '+', but its left child
        // A starts earlier, so A's position is returned.
        return a.kids.empty() ? a.pos : std::min(a.pos, startOf(*a.kids[0]));
    }

    // Held by reference, so the callback must outlive the Typer; typeOf keeps both within one
    // call.
    const NameType& names_;
};

// Tests ASCII digits only, independent of the locale.
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<TextMistake> topLevelComma(const Expression& e) {
    const SyntaxTree* tree = e.syntax();
    // A negative topLevelComma means the parse step found no comma outside parentheses.
    if (!tree || tree->topLevelComma < 0) return std::nullopt;
    const std::string& s = tree->source;
    // For "PRECIO1 * 1,16", at is 11: from walks back to 10 and to stops at 14, so written is
    // "1,16" and meant is "1.16".
    const auto at = static_cast<std::size_t>(tree->topLevelComma);
    // The digits on both sides: a decimal comma, such as "1,16".
    std::size_t from = at, to = at + 1;
    while (from > 0 && digit(s[from - 1])) --from;
    while (to < s.size() && digit(s[to])) ++to;
    std::string what = es("una coma fuera de paréntesis hace una lista de valores, de la que solo cuenta el "
                          "último; ");
    // The comma counts as decimal only with at least one digit on each side; otherwise the general
    // hint is used.
    if (from < at && to > at + 1) {
        std::string written = s.substr(from, to - from);
        std::string meant = written;
        meant[at - from] = '.';
        what += "escriba el punto decimal: \"" + meant + "\", no \"" + written + "\"";
    } else {
        what += "los decimales se escriben con punto (1.16)";
    }
    // The mistake is placed at the comma itself.
    return TextMistake{static_cast<std::uint32_t>(at), what};
}

std::optional<TextMistake> unknownFunction(const Expression& e) {
    const SyntaxTree* tree = e.syntax();
    if (!tree || !tree->root) return std::nullopt;
    const AstNode* n = firstUnknownCall(*tree->root);
    if (!n) return std::nullopt;
    std::string what = "llama a " + n->text + es("(), una función que este programa no tiene");
    std::vector<std::string> names = functions().names();
    // Empty names and names starting with '_' are never offered as suggestions.
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& f) { return f.empty() || f[0] == '_'; }),
                names.end());
    // closestName returns "" when no name is close enough; the message then points to the list of
    // callable functions instead.
    if (const std::string best = closestName(n->text, names); !best.empty()) what += es("; ¿quiso decir ") + best + "()?";
    else what += es("; las funciones que una fórmula puede llamar están en TEMPLATES.md");
    return TextMistake{n->pos, what};
}

namespace {

// The unsigned char cast keeps bytes above 127, such as code page 1252 letters, valid arguments
// for std::isalnum.
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The characters an expression is written with (letters, digits, blanks,
// quotes and operators); any other is no part of one.
bool knownChar(char c) {
    return wordChar(c) || std::strchr(" \t\r\n\"'[]+-*/%^=#<>$!(),{}|@:&.", c) != nullptr;
}

// The word of the text that begins at `at`: a name or number, a quoted text,
// an operator of one or two characters.
std::string_view wordAt(std::string_view s, std::size_t at) {
    // Past the end there is no word.
    if (at >= s.size()) return {};
    const char c = s[at];
    std::size_t end = at + 1;
    // A word starting with a word character, or with a point followed by a digit, runs over word
    // characters and points, so "1.16a" and ".5" are each one word.
    if (wordChar(c) || (c == '.' && at + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[at + 1])))) {
        while (end < s.size() && (wordChar(s[end]) || s[end] == '.')) ++end;
    } else if (c == '.') {  // .AND., .T. ...: the letters and the closing point
        while (end < s.size() && wordChar(s[end])) ++end;
        // ".AND." takes its closing point, while ".AN" with no closing point stops after the
        // letters.
        if (end < s.size() && s[end] == '.') ++end;
    } else if (c == '"' || c == '\'' || c == '[') {
        // A quoted text runs to its matching closer, or to the end of the text when it is never
        // closed.
        const std::size_t close = s.find(c == '[' ? ']' : c, at + 1);
        end = close == std::string_view::npos ? s.size() : close + 1;
    } else if (at + 1 < s.size()) {
        // These are the only two-character operators recognised; any other character is a word of
        // one character.
        static const char* const twos[] = {":=", "==", "!=", "<>", "<=", ">=", "**", "++", "--", "->", "+=", "-=",
                                           "*=", "/="};
        for (const char* t : twos)
            if (s.substr(at, 2) == t) end = at + 2;
    }
    return s.substr(at, end - at);
}

// The last word of the text before `at` (blanks passed over).
std::string_view wordBefore(std::string_view s, std::size_t at) {
    // end never passes the text, so at may be beyond it.
    std::size_t end = std::min(at, s.size());
    while (end > 0 && std::strchr(" \t\r\n", s[end - 1])) --end;
    if (end == 0) return {};
    // Walk from the start so that quoted texts are whole words.
    std::size_t i = 0;
    std::string_view last;
    // Each word is taken with wordAt from its start, so blanks inside a quoted text do not split
    // it. The last word starting before end is returned, even when it reaches past at.
    while (i < end) {
        if (std::strchr(" \t\r\n", s[i])) {
            ++i;
            continue;
        }
        std::string_view w = wordAt(s, i);
        if (w.empty()) w = s.substr(i, 1);
        last = w;
        i += w.size();
    }
    return last;
}

std::string upperWord(std::string_view w) {
    std::string u(w);
    // Upper-cases byte by byte.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// .AND., .OR., .NOT. and the logical values, as the compiler reads them.
bool logicalWord(std::string_view w) {
    const std::string u = upperWord(w);
    // .Y. and .N. are accepted as logical values next to .T. and .F.
    for (const char* k : {".AND.", ".OR.", ".NOT.", ".T.", ".F.", ".Y.", ".N."})
        if (u == k) return true;
    return false;
}

// Whether a word ends a value (a name, a number, a quoted text, a closing
// parenthesis) or begins one.
bool endsValue(std::string_view w) {
    if (w.empty()) return false;
    const char c = w.back();
    // A dotted word that is not a decimal ends a value only when it is a logical constant, so
    // ".AND." does not.
    if (w.front() == '.' && w.size() > 1 && !std::isdigit(static_cast<unsigned char>(w[1])))
        return upperWord(w) == ".T." || upperWord(w) == ".F." || upperWord(w) == ".Y." || upperWord(w) == ".N.";
    return wordChar(c) || c == ')' || c == '}' || c == '"' || c == '\'' || c == ']';
}
bool beginsValue(std::string_view w) {
    if (w.empty()) return false;
    const char c = w.front();
    // .NOT. begins a value because it stands before its operand; .AND. and .OR. do not.
    if (c == '.' && w.size() > 1 && !std::isdigit(static_cast<unsigned char>(w[1])))
        return upperWord(w) == ".T." || upperWord(w) == ".F." || upperWord(w) == ".Y." || upperWord(w) == ".N." ||
               upperWord(w) == ".NOT.";
    // A leading '.' counts, which covers numbers such as ".5".
    return wordChar(c) || c == '(' || c == '{' || c == '"' || c == '\'' || c == '[' || c == '.';
}

}  // namespace

// Tries its explanations in a fixed order and returns the first that matches: an empty text, an
// unclosed quote or a wrong closer at the error, brackets left open at the end, deep nesting, a
// text ending too soon, a foreign character, a stray or unknown point word, a malformed number, a
// bad assignment or IIF, two values side by side, a missing value, and finally a generic message.
TextMistake compileMistake(const CompileError& e) {
    const std::string& s = e.text();
    // The error position is clamped to the text length, so at == s.size() means the error is at
    // the end.
    const std::size_t at = std::min(e.position(), s.size());
    auto pos = [](std::size_t p) { return static_cast<std::uint32_t>(p); };
    // Positions shown to people are one-based, while pos stays a zero-based byte offset: offset 0
    // is shown as "la posición 1".
    auto place = [](std::size_t p) { return es("la posición ") + std::to_string(p + 1); };
    if (s.find_first_not_of(" \t\r\n") == std::string::npos) return {0, es("la expresión está vacía")};

    // Quotes, parentheses and braces, as a person counts them.
    struct Open {
        char c;
        std::size_t pos;
    };
    std::vector<Open> open;
    // Quoted texts are skipped whole, so brackets inside them are not counted.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = s.find(close, i + 1);
            if (end == std::string::npos) {
                // An unclosed quote is reported only when the error stands at that quote;
                // otherwise the scan stops, keeping the brackets counted so far.
                if (at != i) break;
                if (c == '[')
                    return {pos(i), es("falta el corchete ] que cierra el texto abierto con [ en ") + place(i)};
                return {pos(i), "falta la comilla " + std::string(1, c) + es(" que cierra el texto que empieza en ") +
                                    place(i)};
            }
            // Jumps to the closing quote; the loop's ++i then moves past it.
            i = end;
        } else if (c == '(' || c == '{') {
            open.push_back({c, i});
        } else if (c == ')' || c == '}') {
            // A closer that has nothing open, or that meets the other kind of opener, is reported
            // only when the error stands at it.
            if (open.empty() || open.back().c != (c == ')' ? '(' : '{')) {
                if (at != i) break;
                if (!open.empty())
                    return {pos(i), es("este ") + quoted(std::string(1, c)) + es(" cierra antes de tiempo: falta el ") +
                                        (open.back().c == '(' ? es("paréntesis ) que cierra el abierto")
                                                              : es("cierre } del bloque abierto")) +
                                        " en " + place(open.back().pos)};
                return {pos(i), (c == ')' ? es("sobra este paréntesis de cierre: no hay ningún paréntesis abierto "
                                              "que cerrar")
                                          : es("sobra esta llave de cierre: no hay ningún bloque abierto"))};
            }
            open.pop_back();
        }
    }
    // atEnd is true when only blanks follow the error position.
    const bool atEnd = s.find_first_not_of(" \t\r\n", at) == std::string::npos;
    if (atEnd && !open.empty()) {
        const Open& o = open.back();
        std::string what = o.c == '('
                               ? es("falta el paréntesis de cierre ) del paréntesis abierto en ") + place(o.pos)
                               : es("falta la llave de cierre } del bloque abierto en ") + place(o.pos);
        // For "ROUND(VAL(X", two brackets are open: the message names the innermost one and adds
        // "(faltan 2 cierres)".
        if (open.size() > 1) what += " (faltan " + std::to_string(open.size()) + " cierres)";
        return {pos(at), what};
    }
    // The brackets still open when the scan ends are compared with half of the parse step's
    // nesting bound.
    if (open.size() >= static_cast<std::size_t>(kMaxNesting) / 2)
        return {pos(at), es("la expresión anida demasiados paréntesis o llamadas; pártala en varias fórmulas")};

    const std::string_view before = wordBefore(s, at);
    if (atEnd) {
        // A text ending right after "->" is missing the field name.
        if (before == "->") return {pos(at), es("falta el nombre del campo después de «->»")};
        return {pos(at), es("la expresión termina antes de tiempo: falta un valor después de ") + quoted(before)};
    }
    const std::string_view word = wordAt(s, at);
    const char c = s[at];
    if (c == '&') return {pos(at), es("el operador de macro & no se puede usar en una expresión")};
    if (!knownChar(c))
        return {pos(at), es("el carácter ") + quoted(std::string(1, c)) + es(" no se usa en las expresiones")};
    // A point not followed by a letter, digit or underscore.
    if (c == '.' && !wordChar(at + 1 < s.size() ? s[at + 1] : ' '))
        return {pos(at), es("un punto suelto: los decimales llevan cifras a los dos lados (0.5) y las palabras "
                            "lógicas van entre puntos (.AND., .OR., .NOT., .T., .F.)")};
    // A point word such as ".AMD." that is no logical word.
    if (c == '.' && !logicalWord(word))
        return {pos(at), quoted(word) + es(" no es .AND., .OR., .NOT., .T. ni .F. (las palabras lógicas van entre "
                                           "puntos)")};
    // A number-shaped word that contains letters, such as "12ab".
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && word.size() > 1 && std::isdigit(static_cast<unsigned char>(word[1])))) {
        bool letters = false;
        for (char ch : word) letters |= std::isalpha(static_cast<unsigned char>(ch)) != 0;
        if (letters) return {pos(at), quoted(word) + es(" no es un número bien escrito (un número es de cifras y un "
                                                       "punto decimal: 1.16)")};
    }
    // A digit or letter run into the word before it ("1.16a" read from its
    // letter on).
    if (at > 0 && wordChar(s[at - 1]) && wordChar(c)) {
        // Walks back over word characters and points to the start of the run, so for "1.16a" with
        // the error at 'a', the word quoted and placed is "1.16a".
        std::size_t from = at;
        while (from > 0 && (wordChar(s[from - 1]) || s[from - 1] == '.')) --from;
        return {pos(from), quoted(wordAt(s, from)) + es(" no es un número bien escrito (un número es de cifras y "
                                                       "un punto decimal: 1.16)")};
    }
    // An assignment operator at the error means its left side cannot be assigned to.
    if (word == ":=" || word == "+=" || word == "-=" || word == "*=" || word == "/=")
        return {pos(at), es("a la izquierda de ") + quoted(word) + es(" va el nombre de una variable o de un campo")};
    // The parse step counts IIF and IF arguments itself, so an error at either name is explained
    // by their argument count.
    if (const std::string w = upperWord(word); w == "IIF" || w == "IF")
        return {pos(at), w + es("() lleva 2 o 3 argumentos: la condición, el valor si se cumple y el valor si no "
                                "(IIF(PRECIO1 > 0, 'SI', 'NO'))")};
    // Two values side by side, as in "PRECIO1 2". ".Y." gets an extra note, because it is a
    // logical value and not "and".
    if (endsValue(before) && beginsValue(word))
        return {pos(at), es("falta un operador o una coma entre ") + quoted(before) + " y " + quoted(word) +
                             (upperWord(word) == ".Y." ? es(" (.Y. es el valor lógico verdadero; «y» se escribe .AND.)")
                                                       : std::string())};
    // Neither side is a value, and the word is none of the prefix operators ! - + @. In "A + * B",
    // the error at "*" gives "falta un valor antes de «*», después de «+»".
    if (!endsValue(before) && !beginsValue(word) && word != "!" && word != "-" && word != "+" && word != "@")
        return {pos(at), es("falta un valor antes de ") + quoted(word) +
                             (before.empty() ? std::string() : es(", después de ") + quoted(before))};
    return {pos(at), quoted(word) + es(" no puede ir en ") + place(at) +
                         (before.empty() ? std::string() : es(", después de ") + quoted(before))};
}

std::optional<TextMistake> wrongArgumentCount(const Expression& e) {
    const SyntaxTree* tree = e.syntax();
    if (!tree || !tree->root) return std::nullopt;
    const AstNode* n = firstMiscountedCall(*tree->root);
    if (!n) return std::nullopt;
    const std::size_t given = n->kids.size();
    // The arity is present, because firstMiscountedCall returns only calls that have one.
    std::string what = n->text + "() " + takesWords(*functions().lookup(n->text).arity()) + es(", y aquí recibe ") +
                       std::to_string(given);
    // A comma between digits inside the call: a decimal comma that splits a
    // number into two arguments.
    const std::string& s = tree->source;
    // Starts from the second argument, since only those follow a comma.
    for (std::size_t i = 1; i < n->kids.size(); ++i) {
        // For a leaf such as a number, the node's pos is where the argument's text begins; an
        // operator node stands at its operator and does not match here.
        const std::size_t at = n->kids[i]->pos;  // where the argument begins
        // Needs a digit, then a comma, then the argument starting with a digit. In "ROUND(PRECIO1
        // * 1,16, 2)", the second argument "16" qualifies, giving written "1,16" and meant "1.16".
        if (at < 2 || at >= s.size() || s[at - 1] != ',' || !digit(s[at - 2]) || !digit(s[at])) continue;
        std::size_t from = at - 2, to = at;
        while (from > 0 && digit(s[from - 1])) --from;
        while (to < s.size() && digit(s[to])) ++to;
        std::string written = s.substr(from, to - from);
        std::string meant = written;
        meant[at - 1 - from] = '.';
        what += "; escriba el punto decimal: \"" + meant + "\", no \"" + written + "\"";
        // The mistake is placed at the comma.
        return TextMistake{static_cast<std::uint32_t>(at - 1), what};
    }
    // With no decimal comma found, the mistake is placed at the call.
    return TextMistake{n->pos, what};
}

std::optional<Head> headOf(const Expression& e) {
    const SyntaxTree* tree = e.syntax();
    if (!tree || !tree->root) return std::nullopt;
    const AstNode& a = *tree->root;
    // Only a root that is a bare name or a call counts; its text is used as the parse tree holds
    // it.
    if (a.op == Op::Name) return Head{a.text, false};
    if (a.op == Op::Call) return Head{a.text, true};
    return std::nullopt;
}

TypeCheck typeOf(const Expression& e, const NameType& names) {
    TypeCheck out;
    const SyntaxTree* tree = e.syntax();
    if (!tree || !tree->root) return out;
    Typer t(names);
    // An empty alias means bare names read from the selected area.
    out.type = t.type(*tree->root, std::string());
    out.mistake = t.mistake;
    // Needed because a node can keep its own result after a mistake in a child (Neg returns 'N',
    // Block returns 'B'), so the root's letter may not be 'U'.
    if (out.mistake) out.type = 'U';
    return out;
}

std::string closestName(std::string_view name, const std::vector<std::string>& candidates) {
    std::string best;
    // The bound is exclusive: names of up to 4 characters accept distance 1, longer names up to 2.
    // Because of the strict <, the first candidate at the smallest distance wins a tie.
    std::size_t bestDistance = name.size() > 4 ? 3 : 2;  // one letter off, two in a longer name
    for (const std::string& c : candidates) {
        const std::size_t d = editDistance(name, c);
        if (d < bestDistance) bestDistance = d, best = c;
    }
    return best;
}

std::string typeName(char type) {
    switch (type) {
    case 'C': return "un texto";
    case 'N': return es("un número");
    case 'D': return "una fecha";
    case 'L': return es("un valor lógico");
    case 'B': return es("un bloque de código");
    // 'U' and any other unlisted letter share the wording for an unknown type.
    default: return "un valor de tipo desconocido";
    }
}

}  // namespace xb
