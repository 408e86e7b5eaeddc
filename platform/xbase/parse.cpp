// Parse step: text -> SyntaxTree. A hand-written lexer and a recursive
// descent parser with one function per precedence level; nesting is bounded
// by kMaxNesting so that a hostile text cannot overflow the stack.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/xbase/date.h"
#include "platform/xbase/error.h"
#include "platform/xbase/syntax.h"

namespace xb {

namespace {

// Token kinds. Several spellings can share one kind: "!=", "<>" and "#" all give Ne, and "**" and
// "^" both give Power.
enum class Tok : std::uint8_t {
    End, Number, Text, Date, True, False, Ident,
    And, Or, Not,
    Plus, Minus, Star, Slash, Percent, Power,
    Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Dollar,
    Assign, AddAssign, SubAssign, MulAssign, DivAssign, Inc, Dec,
    LParen, RParen, Comma, LBrace, RBrace, Bar, At, Arrow,
};

// `pos` is the byte offset of the token's first character, used for error positions. `number` and
// `decimals` belong to Number tokens and `day` to Date tokens.
struct Token {
    Tok kind = Tok::End;
    std::uint32_t pos = 0;
    std::string text;  // identifier (upper case) or text literal
    double number = 0;
    int decimals = 0;
    std::int32_t day = 0;
};

// Uses the C classification on unsigned char, so letters outside ASCII depend on the current
// locale.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Lexer {
public:
    explicit Lexer(const std::string& s) : s_(s) {}

    [[noreturn]] void fail(std::size_t pos, const std::string& msg) const { throw CompileError(s_, pos, msg); }

    // Skips blanks and reads one token. At the end of the text it returns End with pos equal to
    // the text length, and it returns End again on every later call. The order of tests matters: a
    // digit, or a dot followed by a digit, starts a number, so ".5" is a number. Any other dot
    // starts a dot word, and letters or '_' start an upper-cased identifier.
    Token next() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
        Token t;
        t.pos = static_cast<std::uint32_t>(i_);
        if (i_ >= s_.size()) return t;
        char c = s_[i_];
        char d = i_ + 1 < s_.size() ? s_[i_ + 1] : '\0';
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && std::isdigit(static_cast<unsigned char>(d))))
            return number(t);
        if (c == '.') return dotWord(t);
        if (identStart(c)) {
            std::size_t b = i_;
            while (i_ < s_.size() && identChar(s_[i_])) ++i_;
            t.kind = Tok::Ident;
            t.text = s_.substr(b, i_ - b);
            for (char& ch : t.text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return t;
        }
        // Three text delimiters with no escapes: the text runs to the first matching close. So
        // [say "hi"] gives say "hi", and 'it''s' gives the text it followed by a second text.
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            std::size_t e = s_.find(close, i_ + 1);
            if (e == std::string::npos) fail(i_, "falta la comilla que cierra el texto");
            t.kind = Tok::Text;
            t.text = s_.substr(i_ + 1, e - i_ - 1);
            i_ = e + 1;
            return t;
        }
        // Two-character operators are tried before single ones, so "<=" is never read as "<" then
        // "=".
        auto two = [&](const char* op) { return c == op[0] && d == op[1]; };
        struct Two { const char* s; Tok k; };
        static const Two twos[] = {{":=", Tok::Assign}, {"==", Tok::ExactEq}, {"!=", Tok::Ne}, {"<>", Tok::Ne},
                                   {"<=", Tok::Le},     {">=", Tok::Ge},      {"**", Tok::Power}, {"++", Tok::Inc},
                                   {"--", Tok::Dec},    {"+=", Tok::AddAssign}, {"-=", Tok::SubAssign},
                                   {"*=", Tok::MulAssign}, {"/=", Tok::DivAssign}, {"->", Tok::Arrow}};
        // "->" before "--"/"-=" cannot clash; "--" is taken only when not "->".
        for (const Two& w : twos) {
            if (two(w.s)) {
                t.kind = w.k;
                i_ += 2;
                return t;
            }
        }
        // Single-character operators. The macro operator and any unlisted character raise
        // CompileError at their position.
        ++i_;
        switch (c) {
        case '+': t.kind = Tok::Plus; return t;
        case '-': t.kind = Tok::Minus; return t;
        case '*': t.kind = Tok::Star; return t;
        case '/': t.kind = Tok::Slash; return t;
        case '%': t.kind = Tok::Percent; return t;
        case '^': t.kind = Tok::Power; return t;
        case '=': t.kind = Tok::Eq; return t;
        case '#': t.kind = Tok::Ne; return t;
        case '<': t.kind = Tok::Lt; return t;
        case '>': t.kind = Tok::Gt; return t;
        case '$': t.kind = Tok::Dollar; return t;
        case '!': t.kind = Tok::Not; return t;
        case '(': t.kind = Tok::LParen; return t;
        case ')': t.kind = Tok::RParen; return t;
        case ',': t.kind = Tok::Comma; return t;
        case '{': t.kind = Tok::LBrace; return t;
        case '}': t.kind = Tok::RBrace; return t;
        case '|': t.kind = Tok::Bar; return t;
        case '@': t.kind = Tok::At; return t;
        case '&': fail(t.pos, "el operador de macro & no se puede usar");
        default: break;
        }
        fail(t.pos, std::string("el car\xE1" "cter '") + c + "' no se usa en las expresiones");
    }

private:
    // Reads a date literal, a hex number or a decimal number. In every form, an identifier
    // character right after the digits is an error, so "12ab" fails instead of lexing as 12 then
    // AB.
    Token number(Token& t) {
        std::size_t b = i_;
        // 0dYYYYMMDD: a date literal.
        if (s_[i_] == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'd' || s_[i_ + 1] == 'D')) {
            std::size_t e = i_ + 2;
            while (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) ++e;
            if (e - (i_ + 2) != 8) fail(b, "una fecha escrita lleva ocho cifras (0dAAAAMMDD)");
            std::string digits = s_.substr(i_ + 2, 8);
            t.kind = Tok::Date;
            t.day = digits == "00000000" ? 0 : date::stod(digits);
            if (digits != "00000000" && t.day == 0) fail(b, "la fecha escrita no existe");
            i_ = e;
            if (i_ < s_.size() && identChar(s_[i_])) fail(i_, "n\xFA" "mero mal escrito");
            return t;
        }
        // Hex is read into a double with no decimals: "0x1F" gives 31. A bare "0x" is refused.
        if (s_[i_] == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
            std::size_t e = i_ + 2;
            double v = 0;
            while (e < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[e]))) {
                char h = static_cast<char>(std::tolower(static_cast<unsigned char>(s_[e])));
                v = v * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
                ++e;
            }
            if (e == i_ + 2) fail(b, "n\xFA" "mero mal escrito");
            t.kind = Tok::Number;
            t.number = v;
            i_ = e;
            if (i_ < s_.size() && identChar(s_[i_])) fail(i_, "n\xFA" "mero mal escrito");
            return t;
        }
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        int dec = 0;
        // A fraction is taken only when a digit follows the dot, so "1.AND.x" lexes as 1, .AND.,
        // X. `dec` counts the fractional digits: "12.50" gives 12.5 with 2 decimals.
        if (i_ < s_.size() && s_[i_] == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1]))) {
            ++i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) { ++i_; ++dec; }
        } else if (i_ < s_.size() && s_[i_] == '.' && i_ == b) {
            fail(b, "n\xFA" "mero mal escrito");
        }
        if (i_ < s_.size() && identChar(s_[i_])) fail(i_, "n\xFA" "mero mal escrito");
        t.kind = Tok::Number;
        t.number = std::strtod(s_.substr(b, i_ - b).c_str(), nullptr);
        t.decimals = dec;
        return t;
    }

    // The closing dot must sit at most four characters after the opening one, which fits .T., .Y.,
    // .F., .N., .AND., .OR. and .NOT. in any letter case. Any other dot fails.
    Token dotWord(Token& t) {
        std::size_t e = s_.find('.', i_ + 1);
        if (e != std::string::npos && e - i_ <= 4) {
            std::string w = s_.substr(i_ + 1, e - i_ - 1);
            for (char& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            Tok k = Tok::End;
            if (w == "T" || w == "Y") k = Tok::True;
            else if (w == "F" || w == "N") k = Tok::False;
            else if (w == "AND") k = Tok::And;
            else if (w == "OR") k = Tok::Or;
            else if (w == "NOT") k = Tok::Not;
            if (k != Tok::End) {
                t.kind = k;
                i_ = e + 1;
                return t;
            }
        }
        fail(i_, "un punto suelto");
    }

    // A reference, so the lexed string must outlive the Lexer. parse() lexes the tree's own copy
    // of the text.
    const std::string& s_;
    std::size_t i_ = 0;
};

class Parser {
public:
    // Reads the first token at once, so tok_ always holds the current lookahead token.
    explicit Parser(const std::string& s) : lex_(s), src_(s) { advance(); }

    // `topComma`: the offset of the first comma outside every parenthesis
    // (the text is a list of values), -1 when there is none.
    std::unique_ptr<AstNode> parseAll(std::int64_t& topComma) {
        // Parses a comma list up to the end. Any token left over, such as the ')' in "A)", is an
        // error naming that token.
        auto n = list(Tok::End, &topComma);
        if (tok_.kind != Tok::End) fail("sobra " + describe(tok_));
        return n;
    }

private:
    using Node = std::unique_ptr<AstNode>;

    [[noreturn]] void fail(const std::string& msg) const { throw CompileError(src_, tok_.pos, msg); }
    [[noreturn]] void failAt(std::size_t pos, const std::string& msg) const { throw CompileError(src_, pos, msg); }

    static std::string describe(const Token& t) {
        switch (t.kind) {
        case Tok::End: return "el final del texto";
        case Tok::Ident: return "el nombre " + t.text;
        case Tok::Number: return "un n\xFA" "mero";
        case Tok::Text: return "un texto";
        default: return "un operador";
        }
    }

    void advance() { tok_ = lex_.next(); }
    // Consumes the current token only when it has kind `k`.
    bool accept(Tok k) {
        if (tok_.kind != k) return false;
        advance();
        return true;
    }
    void expect(Tok k, const char* what) {
        if (!accept(k)) fail(std::string("se esperaba ") + what + ", y se encuentra " + describe(tok_));
    }

    Node make(Op op, std::uint32_t pos) {
        auto n = std::make_unique<AstNode>();
        n->op = op;
        n->pos = pos;
        return n;
    }

    // Bounds the recursion of the parser (and with it the depth of the tree,
    // which the binder and the evaluator walk recursively).
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.nesting_ > kMaxNesting) p.fail("la expresi\xF3n anida demasiados par\xE9ntesis o llamadas");
        }
        ~Nest() { --p.nesting_; }
    };

    // A comma list up to (not including) `close`; one element gives itself.
    // `firstComma`, when given, receives the offset of its first comma.
    Node list(Tok close, std::int64_t* firstComma = nullptr) {
        std::uint32_t pos = tok_.pos;
        std::vector<Node> items;
        items.push_back(expr());
        while (tok_.kind == Tok::Comma) {
            if (firstComma && *firstComma < 0) *firstComma = tok_.pos;
            advance();
            items.push_back(expr());
        }
        (void)close;
        if (items.size() == 1) return std::move(items[0]);
        Node n = make(Op::List, pos);
        n->kids = std::move(items);
        return n;
    }

    Node expr() {
        Nest guard(*this);
        return assignment();
    }

    static bool assignable(const AstNode& n) {
        return n.op == Op::Name || n.op == Op::MemVar || n.op == Op::SelField || n.op == Op::AliasField ||
               n.op == Op::Param;
    }

    // Right-associative through recursion: "a := b := 1" becomes a := (b := 1). The target is
    // checked before the operator is consumed, so the error points at the operator.
    Node assignment() {
        Node left = orExpr();
        Op op;
        switch (tok_.kind) {
        case Tok::Assign: op = Op::Assign; break;
        case Tok::AddAssign: op = Op::AddAssign; break;
        case Tok::SubAssign: op = Op::SubAssign; break;
        case Tok::MulAssign: op = Op::MulAssign; break;
        case Tok::DivAssign: op = Op::DivAssign; break;
        default: return left;
        }
        std::uint32_t pos = tok_.pos;
        if (!assignable(*left)) fail("a la izquierda de una asignaci\xF3n va el nombre de una variable o de un campo");
        advance();
        Nest guard(*this);
        Node right = assignment();
        Node n = make(op, pos);
        n->kids.push_back(std::move(left));
        n->kids.push_back(std::move(right));
        return n;
    }

    // Left-associative chains of .AND. / .OR. become one node with many kids
    // (long report filters stay shallow).
    Node orExpr() {
        Node first = andExpr();
        if (tok_.kind != Tok::Or) return first;
        Node n = make(Op::Or, tok_.pos);
        n->kids.push_back(std::move(first));
        while (accept(Tok::Or)) n->kids.push_back(andExpr());
        return n;
    }

    Node andExpr() {
        Node first = notExpr();
        if (tok_.kind != Tok::And) return first;
        Node n = make(Op::And, tok_.pos);
        n->kids.push_back(std::move(first));
        while (accept(Tok::And)) n->kids.push_back(notExpr());
        return n;
    }

    // Recursion handles ".NOT. .NOT. x". Each level takes a nesting step, so a long run of .NOT.
    // hits the limit.
    Node notExpr() {
        if (tok_.kind == Tok::Not) {
            std::uint32_t pos = tok_.pos;
            advance();
            Nest guard(*this);
            Node n = make(Op::Not, pos);
            n->kids.push_back(notExpr());
            return n;
        }
        return relational();
    }

    Node binary(Op op, std::uint32_t pos, Node l, Node r) {
        Node n = make(op, pos);
        n->kids.push_back(std::move(l));
        n->kids.push_back(std::move(r));
        return n;
    }

    // A left-associative loop, so "a < b = c" gives ((a < b) = c). The loop builds depth without
    // recursing through Nest, so `chain` bounds the left spine separately. '$' sits at the same
    // level as the comparisons.
    Node relational() {
        Node left = additive();
        int chain = 0;
        while (true) {
            Op op;
            switch (tok_.kind) {
            case Tok::Eq: op = Op::Eq; break;
            case Tok::ExactEq: op = Op::ExactEq; break;
            case Tok::Ne: op = Op::Ne; break;
            case Tok::Lt: op = Op::Lt; break;
            case Tok::Le: op = Op::Le; break;
            case Tok::Gt: op = Op::Gt; break;
            case Tok::Ge: op = Op::Ge; break;
            case Tok::Dollar: op = Op::Contains; break;
            default: return left;
            }
            std::uint32_t pos = tok_.pos;
            advance();
            if (++chain > kMaxNesting) fail("la expresi\xF3n anida demasiados par\xE9ntesis o llamadas");
            left = binary(op, pos, std::move(left), additive());
        }
    }

    // Left-associative: "a - b - c" gives ((a - b) - c).
    Node additive() {
        Node left = multiplicative();
        int chain = 0;
        while (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus) {
            Op op = tok_.kind == Tok::Plus ? Op::Add : Op::Sub;
            std::uint32_t pos = tok_.pos;
            advance();
            if (++chain > kMaxNesting) fail("la expresi\xF3n anida demasiados par\xE9ntesis o llamadas");
            left = binary(op, pos, std::move(left), multiplicative());
        }
        return left;
    }

    // Same shape as additive(): "a / b * c" gives ((a / b) * c). '%' becomes Mod.
    Node multiplicative() {
        Node left = power();
        int chain = 0;
        while (tok_.kind == Tok::Star || tok_.kind == Tok::Slash || tok_.kind == Tok::Percent) {
            Op op = tok_.kind == Tok::Star ? Op::Mul : tok_.kind == Tok::Slash ? Op::Div : Op::Mod;
            std::uint32_t pos = tok_.pos;
            advance();
            if (++chain > kMaxNesting) fail("la expresi\xF3n anida demasiados par\xE9ntesis o llamadas");
            left = binary(op, pos, std::move(left), power());
        }
        return left;
    }

    // Also left-associative: "2 ** 3 ** 2" gives (2 ** 3) ** 2 = 64. Unary binds tighter than
    // power, so "-2 ** 2" is (-2) ** 2 = 4.
    Node power() {
        Node left = unary();
        int chain = 0;
        while (tok_.kind == Tok::Power) {
            std::uint32_t pos = tok_.pos;
            advance();
            if (++chain > kMaxNesting) fail("la expresi\xF3n anida demasiados par\xE9ntesis o llamadas");
            left = binary(Op::Pow, pos, std::move(left), unary());
        }
        return left;
    }

    // Prefix signs and .NOT. nest through recursion. Prefix ++ and -- take their target from
    // postfix() and need a variable, field or block parameter, with the error reported at the
    // operator.
    Node unary() {
        std::uint32_t pos = tok_.pos;
        if (tok_.kind == Tok::Minus || tok_.kind == Tok::Plus) {
            Op op = tok_.kind == Tok::Minus ? Op::Neg : Op::Plus;
            advance();
            Nest guard(*this);
            Node n = make(op, pos);
            n->kids.push_back(unary());
            return n;
        }
        if (tok_.kind == Tok::Not) {  // "a == !b": .NOT. in an operand
            advance();
            Nest guard(*this);
            Node n = make(Op::Not, pos);
            n->kids.push_back(unary());
            return n;
        }
        if (tok_.kind == Tok::Inc || tok_.kind == Tok::Dec) {
            Op op = tok_.kind == Tok::Inc ? Op::PreInc : Op::PreDec;
            advance();
            Nest guard(*this);
            Node target = postfix();
            if (!assignable(*target)) failAt(pos, "++ and -- need a name or a field");
            Node n = make(op, pos);
            n->kids.push_back(std::move(target));
            return n;
        }
        return postfix();
    }

    // After a non-assignable operand, ++ or -- is left in the stream for the caller. So in "1++"
    // it later shows up as a leftover operator.
    Node postfix() {
        Node n = primary();
        if (tok_.kind == Tok::Inc || tok_.kind == Tok::Dec) {
            if (!assignable(*n)) return n;
            Node p = make(tok_.kind == Tok::Inc ? Op::PostInc : Op::PostDec, tok_.pos);
            advance();
            p->kids.push_back(std::move(n));
            return p;
        }
        return n;
    }

    // A name, resolved against the parameters of the enclosing blocks first.
    Node nameNode(const std::string& name, std::uint32_t pos) {
        for (std::size_t d = 0; d < scopes_.size(); ++d) {
            const auto& params = *scopes_[scopes_.size() - 1 - d];
            for (std::size_t k = 0; k < params.size(); ++k) {
                if (params[k] == name) {
                    Node n = make(Op::Param, pos);
                    n->text = name;
                    n->depth = static_cast<int>(d);
                    n->index = static_cast<int>(k);
                    return n;
                }
            }
        }
        Node n = make(Op::Name, pos);
        n->text = name;
        return n;
    }

    // A parenthesised list gives a List node for "(a, b)" but the bare element for "(a)".
    Node primary() {
        Nest guard(*this);
        Token t = tok_;
        switch (t.kind) {
        case Tok::Number: {
            advance();
            Node n = make(Op::Number, t.pos);
            n->number = t.number;
            n->decimals = t.decimals;
            return n;
        }
        case Tok::Text: {
            advance();
            Node n = make(Op::Text, t.pos);
            n->text = t.text;
            return n;
        }
        case Tok::Date: {
            advance();
            Node n = make(Op::Date, t.pos);
            n->day = t.day;
            return n;
        }
        case Tok::True:
        case Tok::False: {
            advance();
            Node n = make(Op::Logical, t.pos);
            n->logical = t.kind == Tok::True;
            return n;
        }
        case Tok::LParen: {
            advance();
            Node n = list(Tok::RParen);
            expect(Tok::RParen, "')'");
            return n;
        }
        case Tok::LBrace: return block();
        case Tok::Ident: return identifier();
        case Tok::End: fail("la expresi\xF3n termina antes de tiempo");
        default: fail("sobra " + describe(t));
        }
    }

    Node identifier() {
        Token t = tok_;
        advance();
        // NIL is a literal only when no "(" or "->" follows, so a call NIL() or an alias NIL->x
        // still parses.
        if (t.text == "NIL" && tok_.kind != Tok::LParen && tok_.kind != Tok::Arrow) return make(Op::Nil, t.pos);
        if (tok_.kind == Tok::LParen) return call(t);
        if (tok_.kind == Tok::Arrow) {
            advance();
            const std::string& alias = t.text;
            if (tok_.kind == Tok::LParen) {
                // M-> and MEMVAR-> give a variable, FIELD-> and _FIELD-> a field of the selected
                // area, and any other alias an AliasField. Only a true alias may take a
                // parenthesised expression list (AliasExpr).
                if (alias == "M" || alias == "MEMVAR" || alias == "FIELD" || alias == "_FIELD")
                    fail("falta un nombre despu\xE9s de " + alias + "->");
                advance();
                Node n = make(Op::AliasExpr, t.pos);
                n->alias = alias;
                n->kids.push_back(list(Tok::RParen));
                expect(Tok::RParen, "')'");
                return n;
            }
            if (tok_.kind != Tok::Ident) fail("falta el nombre del campo despu\xE9s de ->");
            Token f = tok_;
            advance();
            Node n;
            if (alias == "M" || alias == "MEMVAR") n = make(Op::MemVar, t.pos);
            else if (alias == "FIELD" || alias == "_FIELD") n = make(Op::SelField, t.pos);
            else {
                n = make(Op::AliasField, t.pos);
                n->alias = alias;
            }
            n->text = f.text;
            return n;
        }
        return nameNode(t.text, t.pos);
    }

    // An empty slot becomes a Nil argument: "F(,1)" gives nil, 1 and "F(1,)" gives 1, nil, while
    // "F()" gives no arguments. An @ argument reads only a primary, so "@a+1" stops after a and
    // then fails at '+'. IIF and IF become an Iif node with exactly three kids; a missing else
    // branch is filled with Nil, and @ is refused there.
    Node call(const Token& name) {
        advance();  // '('
        std::vector<Node> args;
        if (tok_.kind != Tok::RParen) {
            while (true) {
                if (tok_.kind == Tok::Comma || tok_.kind == Tok::RParen) {
                    args.push_back(make(Op::Nil, tok_.pos));  // an empty argument
                } else if (tok_.kind == Tok::At) {
                    std::uint32_t pos = tok_.pos;
                    advance();
                    Node target = primary();
                    if (!assignable(*target)) failAt(pos, "@ needs a name or a field");
                    Node r = make(Op::Ref, pos);
                    r->kids.push_back(std::move(target));
                    args.push_back(std::move(r));
                } else {
                    args.push_back(expr());
                }
                if (accept(Tok::Comma)) continue;
                break;
            }
        }
        expect(Tok::RParen, "')' o ','");
        if (name.text == "IIF" || name.text == "IF") {
            if (args.size() < 2 || args.size() > 3) failAt(name.pos, name.text + " needs two or three arguments");
            Node n = make(Op::Iif, name.pos);
            for (auto& a : args) {
                if (a->op == Op::Ref) failAt(a->pos, "@ is not allowed here");
                n->kids.push_back(std::move(a));
            }
            if (n->kids.size() == 2) n->kids.push_back(make(Op::Nil, name.pos));
            return n;
        }
        Node n = make(Op::Call, name.pos);
        n->text = name.text;
        n->kids = std::move(args);
        return n;
    }

    // Parses {|a, b| e1, e2}. A repeated parameter name is refused, and "{||}" gives a block with
    // no kids. The parameter list is pushed on scopes_ only while the body is parsed, so names
    // inside resolve to Param nodes. `capturesOuter` records whether the body uses a parameter of
    // an enclosing block, and `endPos` is the offset of '}'.
    Node block() {
        std::uint32_t pos = tok_.pos;
        advance();  // '{'
        expect(Tok::Bar, "'|' (un bloque de c\xF3" "digo empieza con {|)");
        Node n = make(Op::Block, pos);
        if (tok_.kind != Tok::Bar) {
            while (true) {
                if (tok_.kind != Tok::Ident) fail("falta el nombre de un par\xE1metro");
                for (auto& p : n->params)
                    if (p == tok_.text) fail("el par\xE1metro " + tok_.text + " est\xE1 dos veces");
                n->params.push_back(tok_.text);
                advance();
                if (!accept(Tok::Comma)) break;
            }
        }
        expect(Tok::Bar, "'|'");
        scopes_.push_back(&n->params);
        if (tok_.kind != Tok::RBrace) {
            n->kids.push_back(expr());
            while (accept(Tok::Comma)) n->kids.push_back(expr());
        }
        scopes_.pop_back();
        n->capturesOuter = hasDeepParam(*n, 1);
        n->endPos = tok_.pos;
        expect(Tok::RBrace, "'}'");
        return n;
    }

    // Whether a Param inside `n` reaches beyond `level` enclosing blocks.
    static bool hasDeepParam(const AstNode& n, int level) {
        for (auto& k : n.kids) {
            if (k->op == Op::Param && k->depth >= level) return true;
            if (hasDeepParam(*k, k->op == Op::Block ? level + 1 : level)) return true;
        }
        return false;
    }

    Lexer lex_;
    const std::string& src_;
    Token tok_;
    int nesting_ = 0;
    // Pointers to the params vectors of the blocks being parsed, innermost last. Each vector lives
    // inside its block's node, which outlives its push and pop.
    std::vector<const std::vector<std::string>*> scopes_;
};

// Writes the tree back as fully parenthesised text, so "1+2*3" gives "(1 + (2 * 3))". Numbers
// print with their own decimals ("12.50" stays "12.50"), and the empty date prints as 0d00000000.
void dumpNode(const AstNode& n, std::string& out) {
    auto kids = [&](const char* sep) {
        for (std::size_t i = 0; i < n.kids.size(); ++i) {
            if (i) out += sep;
            dumpNode(*n.kids[i], out);
        }
    };
    char buf[64];
    switch (n.op) {
    case Op::Nil: out += "NIL"; return;
    case Op::Number:
        std::snprintf(buf, sizeof buf, "%.*f", n.decimals, n.number);
        out += buf;
        return;
    case Op::Text: out += "\"" + n.text + "\""; return;
    case Op::Date: out += "0d" + (n.day ? date::dtos(n.day) : std::string("00000000")); return;
    case Op::Logical: out += n.logical ? ".T." : ".F."; return;
    case Op::Name: out += n.text; return;
    case Op::MemVar: out += "M->" + n.text; return;
    case Op::SelField: out += "FIELD->" + n.text; return;
    case Op::AliasField: out += n.alias + "->" + n.text; return;
    case Op::AliasExpr: out += n.alias + "->("; kids(", "); out += ")"; return;
    case Op::Param: out += n.text; return;
    case Op::Call: out += n.text + "("; kids(", "); out += ")"; return;
    case Op::Ref: out += "@"; kids(""); return;
    case Op::Iif: out += "IIF("; kids(", "); out += ")"; return;
    case Op::Block:
        out += "{|";
        for (std::size_t i = 0; i < n.params.size(); ++i) out += (i ? "," : "") + n.params[i];
        out += "| ";
        kids(", ");
        out += "}";
        return;
    case Op::List: out += "("; kids(", "); out += ")"; return;
    case Op::Neg: case Op::Plus: case Op::Not: case Op::PreInc: case Op::PreDec:
        out += std::string("(") + opName(n.op);
        kids("");
        out += ")";
        return;
    case Op::PostInc: case Op::PostDec:
        out += "(";
        kids("");
        out += std::string(opName(n.op)) + ")";
        return;
    default:
        out += "(";
        kids((std::string(" ") + opName(n.op) + " ").c_str());
        out += ")";
        return;
    }
}

}  // namespace

// Gives one spelling per operator whatever was written: "#" and "<>" print as "!=", "^" prints as
// "**", and kinds with no operator give "?".
const char* opName(Op op) {
    switch (op) {
    case Op::Neg: return "-";
    case Op::Plus: return "+";
    case Op::Not: return ".NOT.";
    case Op::And: return ".AND.";
    case Op::Or: return ".OR.";
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Pow: return "**";
    case Op::Eq: return "=";
    case Op::ExactEq: return "==";
    case Op::Ne: return "!=";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Contains: return "$";
    case Op::Assign: return ":=";
    case Op::AddAssign: return "+=";
    case Op::SubAssign: return "-=";
    case Op::MulAssign: return "*=";
    case Op::DivAssign: return "/=";
    case Op::PreInc: case Op::PostInc: return "++";
    case Op::PreDec: case Op::PostDec: return "--";
    case Op::Iif: return "IIF";
    default: return "?";
    }
}

// The text is copied into the tree before parsing, and the Lexer and Parser refer to that copy. A
// text of only blanks is refused at offset 0. The offset of the first top-level comma is stored in
// the tree.
std::shared_ptr<const SyntaxTree> parse(std::string_view text) {
    auto tree = std::make_shared<SyntaxTree>();
    tree->source = std::string(text);
    bool blank = true;
    for (char c : tree->source)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') blank = false;
    if (blank) throw CompileError(tree->source, 0, "la expresi\xF3n est\xE1 vac\xED" "a");
    Parser p(tree->source);
    tree->root = p.parseAll(tree->topLevelComma);
    return tree;
}

// A tree with no root gives an empty text.
std::string dump(const SyntaxTree& tree) {
    std::string out;
    if (tree.root) dumpNode(*tree.root, out);
    return out;
}

}  // namespace xb
