/*
 * Reads a report template, a text of keyword lines, into a Template, and refuses it with a
 * TemplateError naming the file and line at the first mistake found. loadTemplate reads the file
 * within a 1 MB bound and passes the text to parseTemplate. parseTemplate turns away UTF-16 and
 * binary text, converts the rest to code page 1252 and runs a Parser over it. The Parser takes one
 * non-blank, non-comment line at a time, splits it into a keyword and arguments and acts on the
 * keyword, building bands and their elements, expanding REPEAT ... END blocks and compiling SELECT
 * and FORMULA expressions as it goes. After the last line it checks the template as a whole.
 */
#include "platform/printengine/template.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>

#include "platform/xbase/check.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"
#include "platform/xbase/wholefile.h"

namespace pe {
namespace {

// A template is some dozens of lines (the largest shipped is under 4 KB); a
// file of more is not one, and is refused before it is read.
constexpr std::size_t kMaxTemplateBytes = 1 << 20;
// Positions, sizes, steps and band heights in millimetres are bounded by plus or minus this
// length.
constexpr double kMaxLength = 2000;  // mm: no page is larger
// A REPEAT makes at most 100 copies, and a template holds at most 10000 elements, REPEAT copies
// included.
constexpr int kMaxRepeat = 100;
constexpr std::size_t kMaxElements = 10000;

// The texts of the template check are written in UTF-8 and told in code
// page 1252, as every text of the run is.
std::string es(std::string_view utf8) { return xb::cp::utf8To1252(utf8); }

// Case folding goes byte by byte through std::tolower and std::toupper on unsigned char, so
// keywords, keys and names compare without regard to case.
std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// One argument of a line: `key=value`, a quoted text (key empty, quoted) or
// a bare word (key empty).
struct Arg {
    std::string key;    // upper case; "" for a positional argument
    std::string word;   // the key as written, for messages ("" for a positional argument)
    std::string value;  // as written (quotes removed)
    // Set when the value was written in quotes; a quoted BOLD, ITALIC or TEXT is then a text, not
    // the word.
    bool quoted = false;
};

struct Line {
    // The line's number in the file counts blank and comment lines too, so messages match an
    // editor's numbering.
    int number = 0;
    std::string keyword;  // upper case
    std::string word;     // the keyword as written, for messages
    std::vector<Arg> args;
};

// The keys an element line takes besides x= and y= and if=, by kind; the
// font's keys and words (size=, family=, bold, italic) where `font` says.
struct ElementKeys {
    // element() looks up each element keyword here. The key list is used both to check each key
    // and to list, in the unknown-key message, the keys the line does take. Only TEXT, FIELD and
    // BARCODE take font arguments.
    ElementKind kind;
    const char* keyword;
    std::vector<std::string> keys;
    bool font;
};

const ElementKeys kElementKeys[] = {
    {ElementKind::Text, "TEXT", {"W", "H", "VALUE", "ALIGN", "LINES"}, true},
    {ElementKind::Field, "FIELD", {"W", "H", "NAME", "FORMULA", "SPECIAL", "VAR", "PICTURE", "ALIGN", "LINES"}, true},
    {ElementKind::Barcode, "BARCODE", {"W", "H", "NAME", "FORMULA", "SPECIAL", "PICTURE", "RATIO", "MODULE"}, true},
    {ElementKind::Line, "LINE", {"X2", "Y2", "WIDTH"}, false},
    {ElementKind::Box, "BOX", {"W", "H", "WIDTH"}, false},
};

// Makes one pass over the template text: nextLine and tokenize turn it into Lines, and run acts on
// each keyword. Every mistake ends the parse through fail, which throws TemplateError with the
// file's name and the line, 0 standing for the file as a whole.
class Parser {
public:
    Parser(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

    Template run();

private:
    [[noreturn]] void fail(int line, const std::string& what) const {
        throw TemplateError(file_, line, what);
    }
    // An expression of the data language that must compile, and whose
    // mistakes that show without its table (a comma outside parentheses, a
    // function this program lacks, operands an operator does not take, a
    // selection that gives no logical value, a function given more or fewer
    // arguments than it takes) are refused here, naming the
    // line, rather than when a job starts or never. `condition`: a SELECT.
    void compiles(int line, const std::string& what, const std::string& text, bool condition) const {
        xb::Expression e;
        // compile throws CompileError for a syntax mistake, with its position, reported 1-based.
        // Any other xb::Error is reported with its description; both cases end in fail.
        try {
            e = xb::Expression::compile(text);
        } catch (const xb::CompileError& err) {
            const xb::TextMistake m = xb::compileMistake(err);
            fail(line, what + " \"" + text + es("\", posición ") + std::to_string(m.pos + 1) + ": " + m.what);
        } catch (const xb::Error& err) {
            fail(line, what + " \"" + text + "\": " + err.description());
        }
        // Passing nullptr for the names checks the expression without the table's fields, which
        // are not known while the template is read.
        if (std::string m = expressionMistake(what, e, nullptr, condition); !m.empty()) fail(line, m);
    }
    // An empty text counts as blank too.
    static bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }
    [[noreturn]] void moreThanOneSource(const Line& l, const Arg& a) const {
        fail(l.number, l.keyword + es(" con más de un valor (\"") + a.word +
                           es("\"): un elemento imprime uno solo de value=, name=, formula=, special= o var="));
    }
    [[noreturn]] void tooManyElements(int line) const {
        fail(line, es("más de ") + std::to_string(kMaxElements) + " elementos en la plantilla");
    }
    // An argument that the line's keyword does not take, named as written.
    // `takes`: the keys and words the line takes, for the way on ("" when
    // it takes none).
    [[noreturn]] void unknown(const Line& l, const Arg& a, const std::string& takes = {}) const {
        // There are four cases: a key the line does not take; an unquoted word where the line
        // takes other words; a quoted text; and an unquoted word on a line that takes none.
        if (!a.key.empty())
            fail(l.number, l.keyword + " no lleva la clave \"" + a.word + "\"" +
                               (takes.empty() ? std::string(" (no lleva ninguna)") : " (lleva " + takes + ")"));
        if (!takes.empty() && !a.quoted)
            fail(l.number, l.keyword + " no lleva la palabra \"" + a.value + "\" (lleva " + takes + ")");
        if (a.quoted) fail(l.number, l.keyword + " no lleva el texto \"" + a.value + "\"");
        fail(l.number, l.keyword + " no lleva la palabra \"" + a.value + "\"");
    }
    // The positional arguments of a line: at least `least` (else the line
    // is refused naming what it needs), at most `most` (else the first one
    // too many is refused as unknown); a key not in `keys` is refused too.
    std::vector<const Arg*> arguments(const Line& l, std::size_t least, std::size_t most,
                                      std::initializer_list<const char*> keys = {}) const;
    std::optional<Line> nextLine();
    void tokenize(std::string_view s, Line& out);

    double number(const Line& l, const Arg& a, double lo, double hi) const;
    Element element(const Line& l, const FontSpec& deflt);
    void fontArg(const Line& l, const Arg& a, FontSpec& f, bool& used) const;

    // A view of the text given to the constructor, so that text must outlive the Parser.
    std::string_view text_;
    std::string file_;
    // pos_ is the offset of the next unread byte, and lineNo_ is the number of the last line read.
    std::size_t pos_ = 0;
    int lineNo_ = 0;
};

std::optional<Line> Parser::nextLine() {
    while (pos_ < text_.size()) {
        // A line ends at CR LF (Windows), LF (Linux) or CR alone (old Mac
        // editors): every editor's file is read line by line.
        std::size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view s = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        // After a CR, a following LF is skipped too, so CR LF ends only one line: for "A\r\nB",
        // end is 1, pos_ becomes 2 and then 3.
        if (end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n') ++pos_;
        ++lineNo_;
        std::size_t first = s.find_first_not_of(" \t");
        // Blank lines, and lines whose first non-blank character is #, are skipped but still
        // counted in lineNo_. A # later in a line starts no comment.
        if (first == std::string_view::npos || s[first] == '#') continue;
        Line l;
        l.number = lineNo_;
        // Leading blanks are dropped, so the keyword starts at the first character handed to
        // tokenize.
        tokenize(s.substr(first), l);
        return l;
    }
    return std::nullopt;
}

// The keyword is the first word up to a blank or tab; the arguments follow, separated by blanks or
// tabs. An argument is key=value when a '=' comes before any blank or quote; otherwise it is
// positional. A value is either a quoted text, in which "" stands for one quote, or a bare word
// with no quote in it.
void Parser::tokenize(std::string_view s, Line& out) {
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    auto readValue = [&](Arg& a) {
        if (i < s.size() && s[i] == '"') {
            a.quoted = true;
            ++i;
            for (;;) {
                if (i >= s.size())
                    fail(out.number, "falta la comilla que cierra el texto entre comillas (una comilla dentro de un "
                                     "texto se escribe dos veces: \"\")");
                if (s[i] == '"') {
                    // A doubled quote inside a quoted text gives one quote: value="5"" tubo"
                    // yields 5" tubo.
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        a.value.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                a.value.push_back(s[i++]);
            }
            // A closing quote must be followed by a blank or the line's end, so "a"b is refused
            // instead of being read as two arguments.
            if (i < s.size() && s[i] != ' ' && s[i] != '\t')
                fail(out.number, es("tras un texto entre comillas va un blanco (una comilla dentro de un texto se "
                                    "escribe dos veces: value=\"5\"\" tubo\" para 5\" tubo)"));
        } else {
            while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
                if (s[i] == '"')
                    fail(out.number, "comilla dentro de una palabra sin comillas: escriba el valor entero entre "
                                     "comillas, con dos veces la comilla de dentro (value=\"5\"\" tubo\")");
                a.value.push_back(s[i++]);
            }
        }
    };
    skipBlanks();
    std::size_t k = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    out.word = std::string(s.substr(k, i - k));
    out.keyword = upper(out.word);
    for (;;) {
        skipBlanks();
        if (i >= s.size()) break;
        Arg a;
        if (s[i] != '"') {
            std::size_t eq = i;
            // The search for '=' stops at a blank or a quote. So in name="A=B" the key is name,
            // while in a"=b no key is found and the value is then refused for its quote.
            while (eq < s.size() && s[eq] != '=' && s[eq] != ' ' && s[eq] != '\t' && s[eq] != '"')
                ++eq;
            if (eq < s.size() && s[eq] == '=') {
                a.word = std::string(s.substr(i, eq - i));
                a.key = upper(a.word);
                if (a.key.empty()) fail(out.number, "'=' sin clave delante (clave=valor, como x=10)");
                // A key repeated on one line is refused whatever its case: x=1 X=2 fails.
                for (const Arg& b : out.args)
                    if (b.key == a.key) fail(out.number, es("la clave \"") + a.word + es("\" está dos veces"));
                i = eq + 1;
            }
        }
        // When no '=' was found, i has not moved and the whole argument is read as a positional
        // value.
        readValue(a);
        out.args.push_back(std::move(a));
    }
}

// takes is built in lower case with a trailing '=', such as "codepage=", for the messages. Keyed
// arguments are only checked here; callers read their values by walking l.args themselves.
// Example: arguments(l, 1, 2) on SORT a b c refuses c as unknown.
std::vector<const Arg*> Parser::arguments(const Line& l, std::size_t least, std::size_t most,
                                          std::initializer_list<const char*> keys) const {
    std::string takes;
    for (const char* k : keys) takes += (takes.empty() ? "" : ", ") + lower(k) + "=";
    std::vector<const Arg*> v;
    for (const auto& a : l.args) {
        if (a.key.empty()) {
            if (v.size() == most) unknown(l, a, takes);
            v.push_back(&a);
        } else if (std::find(keys.begin(), keys.end(), a.key) == keys.end()) {
            unknown(l, a, takes);
        }
    }
    if (v.size() < least)
        fail(l.number, l.keyword + " necesita " + std::to_string(least) + (least == 1 ? " argumento" : " argumentos"));
    return v;
}

// A bound of a value as a person writes it (2000, 0.5).
std::string shortNumber(double d) {
    // %g drops trailing zeros: 2000 prints as 2000 and 0.01 as 0.01.
    char b[32];
    std::snprintf(b, sizeof b, "%g", d);
    return b;
}

double Parser::number(const Line& l, const Arg& a, double lo, double hi) const {
    double d = 0;
    const char* b = a.value.data();
    const char* e = b + a.value.size();
    // from_chars must use up the whole value, so "12mm" stops at 'm' and is refused. It also reads
    // inf and nan, which isfinite then refuses.
    auto r = std::from_chars(b, e, d);
    const std::string& name = a.word.empty() ? a.key : a.word;
    if (a.value.empty() || r.ec != std::errc() || r.ptr != e || !std::isfinite(d))
        fail(l.number, name + es(" no es un número: \"") + a.value + "\"" +
                           (a.value.find(',') != std::string::npos ? es(" (los decimales se escriben con punto: 1.5)") : ""));
    // Both bounds are inclusive: with 1 and 200, size=200 passes and size=200.5 is refused.
    if (d < lo || d > hi)
        fail(l.number, name + " fuera de su rango: " + a.value + " (va de " + shortNumber(lo) + " a " + shortNumber(hi) + ")");
    return d;
}

void Parser::fontArg(const Line& l, const Arg& a, FontSpec& f, bool& used) const {
    // used tells the caller whether the argument was a font argument, so the caller can refuse it
    // or move on. The words bold and italic are matched in any case, but a quoted "bold" is not
    // the word.
    used = true;
    if (a.key == "SIZE") f.size = number(l, a, 1, 200);
    else if (a.key == "FAMILY") f.family = a.value;
    else if (a.key.empty() && !a.quoted && upper(a.value) == "BOLD") f.bold = true;
    else if (a.key.empty() && !a.quoted && upper(a.value) == "ITALIC") f.italic = true;
    else used = false;
}

// Builds one element from its line, starting from the template's default font as it is now. Each
// argument is tried as a font argument first, so size= on a LINE is refused as a font on an
// element that has none, not as an unknown key.
Element Parser::element(const Line& l, const FontSpec& deflt) {
    Element e;
    e.line = l.number;
    e.font = deflt;
    const ElementKeys* kind = nullptr;
    for (const auto& k : kElementKeys)
        if (l.keyword == k.keyword) kind = &k;
    // element is only called for the five keywords listed in kElementKeys, so a kind is always
    // found.
    e.kind = kind->kind;
    bool hasSource = false, hasX = false, hasY = false, hasX2 = false, hasY2 = false;
    for (const auto& a : l.args) {
        bool used = false;
        fontArg(l, a, e.font, used);
        if (used) {
            if (!kind->font) fail(l.number, l.keyword + " no lleva tipo de letra (\"" + (a.key.empty() ? a.value : a.word) + "\")");
            continue;
        }
        const std::string& k = a.key;
        if (k == "X") e.x = number(l, a, -kMaxLength, kMaxLength), hasX = true;
        else if (k == "Y") e.y = number(l, a, -kMaxLength, kMaxLength), hasY = true;
        else if (k == "IF") {
            e.ifName = upper(a.value);
            if (e.ifName.empty()) fail(l.number, es("if= está vacío"));
        } else if (k.empty() && !a.quoted && upper(a.value) == "TEXT" && e.kind == ElementKind::Barcode) {
            // A bare TEXT word means something only on BARCODE; on the other kinds it falls
            // through to the unknown-argument branch.
            e.humanText = true;
        } else if (k.empty() || std::find(kind->keys.begin(), kind->keys.end(), k) == kind->keys.end()) {
            std::string takes = "x=, y=";
            for (const std::string& key : kind->keys) takes += ", " + lower(key) + "=";
            takes += ", if=";
            if (kind->font) takes += ", size=, family=, bold, italic";
            if (kind->kind == ElementKind::Barcode) takes += ", text";
            unknown(l, a, takes);
        } else if (k == "W" || k == "X2") {
            // W and X2 share w, and H and Y2 share h. For a LINE, w and h hold the end point; for
            // the other kinds they hold width and height. hasX2 and hasY2 are only tested for
            // LINE.
            e.w = number(l, a, -kMaxLength, kMaxLength);
            hasX2 = true;
        } else if (k == "H" || k == "Y2") {
            e.h = number(l, a, -kMaxLength, kMaxLength);
            hasY2 = true;
        } else if (k == "WIDTH") e.penWidth = number(l, a, 0.01, 10);
        else if (k == "ALIGN") {
            std::string v = upper(a.value);
            if (v == "LEFT") e.align = Align::Left;
            else if (v == "CENTER" || v == "CENTRE") e.align = Align::Center;
            else if (v == "RIGHT") e.align = Align::Right;
            else fail(l.number, "align \"" + a.value + "\" debe ser left, center o right");
        } else if (k == "LINES") e.lines = static_cast<int>(number(l, a, 1, 50));
        else if (k == "PICTURE") e.picture = a.value;
        else if (k == "RATIO") e.ratio = number(l, a, 2, 3);
        else if (k == "MODULE") e.module = number(l, a, 0.05, 2);
        else if (k == "VALUE") {
            // A literal keeps its case, and VAR keeps its case too. NAME, FORMULA and SPECIAL
            // values are upper-cased, so they match without regard to case.
            e.source = Source::Literal;
            e.value = a.value;
            hasSource = true;
        } else if (k == "VAR") {
            if (hasSource) moreThanOneSource(l, a);
            hasSource = true;
            e.source = Source::Variable;
            e.value = a.value;  // as written; matched without regard to case
            if (e.value.empty()) fail(l.number, es("var= está vacío"));
        } else {  // NAME, FORMULA, SPECIAL
            if (hasSource) moreThanOneSource(l, a);
            hasSource = true;
            e.value = upper(a.value);
            if (e.value.empty()) fail(l.number, a.word + es("= está vacío"));
            if (k == "NAME") e.source = Source::Field;
            else if (k == "FORMULA") e.source = Source::Formula;
            else {
                e.source = Source::Special;
                if (e.value != "PAGE" && e.value != "DATE" && e.value != "TIME" && e.value != "TITLE")
                    fail(l.number, "special \"" + a.value + "\" debe ser page, date, time o title");
            }
        }
    }
    // TEXT, FIELD and BARCODE must say what they print; LINE and BOX need no source.
    if ((e.kind == ElementKind::Text || e.kind == ElementKind::Field ||
         e.kind == ElementKind::Barcode) && !hasSource)
        fail(l.number, l.keyword + " sin valor (value=, name=, formula= o special=)");
    if (!hasX || !hasY) fail(l.number, l.keyword + " necesita x= e y=");
    // A LINE's end point may be anywhere, even before its start, but every other kind needs a w
    // and h above 0.
    if (e.kind == ElementKind::Line) {
        if (!hasX2 || !hasY2) fail(l.number, "LINE necesita x2= e y2=");
    } else if (e.w <= 0 || e.h <= 0) {
        fail(l.number, l.keyword + " necesita w= y h= mayores que 0");
    }
    return e;
}

// Each search starts again after the text just inserted, so a replacement that contains from is
// not replaced again.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

// Checks the RPT 1 header, then handles each line by its keyword. On the way it keeps the current
// band, the open REPEAT's count, step and start, and the element count. It ends with checks on the
// whole template.
Template Parser::run() {
    Template t;
    const std::string rpt1 = es(" (la primera línea debe ser \"RPT 1\")");
    auto first = nextLine();
    if (!first) fail(0, "no es una plantilla de informe" + rpt1 + es(": el archivo no tiene ninguna línea"));
    if (first->keyword != "RPT")
        fail(first->number, "no es una plantilla de informe" + rpt1 + ": empieza por \"" + first->word + "\"");
    if (first->args.empty()) fail(first->number, es("RPT sin su versión") + rpt1);
    // The version must be the positional word 1 exactly: RPT 1.0 and RPT v=1 are both refused.
    if (first->args[0].value != "1" || !first->args[0].key.empty())
        fail(first->number, es("la versión \"") + (first->args[0].key.empty() ? "" : first->args[0].word + "=") +
                                first->args[0].value + "\" de RPT no es conocida" + rpt1);
    // Refuses any argument after the version.
    arguments(*first, 1, 1);

    Band* band = nullptr;
    bool inRepeat = false;
    int repeatCount = 0;
    double repeatStep = 0;
    std::size_t repeatFrom = 0;
    int repeatLine = 0;
    std::size_t elements = 0;
    // The line where each keyword that a template has once was met (0: not yet).
    std::map<std::string, int> once;

    while (auto l = nextLine()) {
        const std::string& kw = l->keyword;
        if (kw == "TITLE" || kw == "TABLE" || kw == "DATASET" || kw == "PAGE" || kw == "FONT" ||
            kw == "SELECT" || kw == "SORT") {
            // operator[] stores 0 for a keyword not yet seen. The line number kept there lets the
            // message for a second occurrence name the first.
            int& at = once[kw];
            if (at != 0) {
                const char* why = kw == "TABLE"  ? ": una plantilla lee una sola tabla"
                                  : kw == "SORT" ? ": una plantilla ordena por un solo campo"
                                                 : "";
                fail(l->number, es("más de una línea ") + kw + es(" (la primera es la línea ") + std::to_string(at) +
                                    ")" + why);
            }
            at = l->number;
        }
        if (kw == "TITLE") {
            t.title = arguments(*l, 1, 1)[0]->value;
        } else if (kw == "TABLE") {
            // CODEPAGE is the only key TABLE takes; its value is read from l.args below.
            t.tables.push_back(arguments(*l, 1, 1, {"CODEPAGE"})[0]->value);
            // A location of 1 to 255 characters fits the 256-byte TableLocation together with its
            // closing NUL.
            if (t.tables.back().empty() || t.tables.back().size() >= 256)
                fail(l->number, es("la ubicación de la tabla está vacía o pasa de 255 caracteres"));
            for (const auto& a : l->args)
                if (a.key == "CODEPAGE") {
                    if (a.value == "850") t.codepage = 850;
                    else if (a.value == "1252") t.codepage = 1252;
                    else fail(l->number, "codepage \"" + a.value + "\" debe ser 850 o 1252");
                }
        } else if (kw == "DATASET") {
            t.dataset = arguments(*l, 1, 1)[0]->value;
            if (t.dataset.empty() || t.dataset.size() > 64) fail(l->number, es("el nombre del conjunto de datos está vacío o pasa de 64 caracteres"));
        } else if (kw == "PAGE") {
            arguments(*l, 0, 0, {"PAPER", "ORIENTATION", "WIDTH", "HEIGHT", "MARGINS"});
            // Letter size is the default when neither paper= nor width= and height= are given.
            double w = 215.9, h = 279.4;
            bool land = false, paper = false, width = false, height = false;
            for (const auto& a : l->args) {
                std::string v = upper(a.value);
                if (a.key == "PAPER") {
                    paper = true;
                    if (v == "LETTER") w = 215.9, h = 279.4;
                    else if (v == "A4") w = 210, h = 297;
                    else if (v == "LEGAL") w = 215.9, h = 355.6;
                    else fail(l->number, "paper \"" + a.value + "\" debe ser letter, a4 o legal");
                } else if (a.key == "ORIENTATION") {
                    if (v == "PORTRAIT") land = false;
                    else if (v == "LANDSCAPE") land = true;
                    else fail(l->number, "orientation \"" + a.value + "\" debe ser portrait o landscape");
                } else if (a.key == "WIDTH") w = number(*l, a, 20, kMaxLength), width = true;
                else if (a.key == "HEIGHT") h = number(*l, a, 20, kMaxLength), height = true;
                else if (a.key == "MARGINS") {
                    double m[4];
                    std::size_t p = 0;
                    for (int i = 0; i < 4; ++i) {
                        std::size_t c = a.value.find(',', p);
                        // Exactly three commas are needed. "10,10,10" has no comma before its
                        // fourth value, and "1,2,3,4,5" has one after it; both are refused.
                        if ((c == std::string::npos) != (i == 3))
                            fail(l->number, "margins \"" + a.value +
                                                   es("\" deben ser cuatro números separados por comas: izquierdo,"
                                                      "superior,derecho,inferior (los decimales con punto)"));
                        // Each part is checked as an argument of its own, so "10,a,10,10" is
                        // refused as not a number, and each margin must lie between 0 and 200.
                        Arg one{"MARGINS", a.word, a.value.substr(p, c == std::string::npos ? std::string::npos : c - p)};
                        m[i] = number(*l, one, 0, 200);
                        p = c + 1;
                    }
                    t.marginLeft = m[0], t.marginTop = m[1], t.marginRight = m[2], t.marginBottom = m[3];
                }
            }
            if (paper && (width || height)) fail(l->number, "PAGE lleva paper= o bien width= y height=, no ambos");
            if (width != height) fail(l->number, "PAGE lleva width= y height= juntos");
            t.landscape = land;
            // The orientation decides which side is longer: paper=a4 orientation=landscape gives
            // 297 by 210, and width=300 height=100 in portrait gives 100 by 300.
            t.pageWidth = land ? std::max(w, h) : std::min(w, h);
            t.pageHeight = land ? std::min(w, h) : std::max(w, h);
            // At least 10 mm must stay inside the margins in each direction: a page 210 mm wide
            // with left and right margins of 100 is refused.
            if (t.pageWidth - t.marginLeft - t.marginRight < 10 ||
                t.pageHeight - t.marginTop - t.marginBottom < 10)
                fail(l->number, es("los márgenes no dejan sitio en la página"));
        } else if (kw == "FONT") {
            // The default of every element: set before the first one.
            if (band)
                fail(l->number, es("FONT después de una línea BAND (el tipo de letra de todos va antes de las "
                                   "bandas)"));
            for (const auto& a : l->args) {
                bool used = false;
                fontArg(*l, a, t.font, used);
                // FONT takes nothing but font arguments.
                if (!used) unknown(*l, a, "family=, size=, bold, italic");
            }
        } else if (kw == "SELECT") {
            t.selection = arguments(*l, 1, 1)[0]->value;
            t.selectionLine = l->number;
            // An empty or blank SELECT is kept without compiling; any other must compile as a
            // condition.
            if (!blank(t.selection)) compiles(l->number, "SELECT", t.selection, true);
        } else if (kw == "SORT") {
            auto p = arguments(*l, 1, 2);
            t.sortField = upper(p[0]->value);
            if (t.sortField.empty()) fail(l->number, es("SORT no nombra ningún campo"));
            // A second word must be a sort direction, so a second field name is refused.
            if (p.size() > 1) {
                std::string d = upper(p[1]->value);
                if (d == "ASCENDING") t.sortAscending = true;
                else if (d == "DESCENDING") t.sortAscending = false;
                else
                    fail(l->number, "\"" + p[1]->value +
                                        "\" no es un sentido de orden (ascending o descending): una plantilla ordena "
                                        "por un solo campo");
            }
        } else if (kw == "FORMULA") {
            auto p = arguments(*l, 2, 2);
            std::string name = upper(p[0]->value);
            if (name.empty()) fail(l->number, "FORMULA sin nombre");
            // Names compare upper-cased, so Total and TOTAL count as the same formula.
            if (const Formula* was = t.formula(name))
                fail(l->number, es("la fórmula ") + name + es(" está definida dos veces (la primera en la línea ") +
                                    std::to_string(was->line) + ")");
            if (blank(p[1]->value)) fail(l->number, "FORMULA " + name + es(" sin expresión"));
            compiles(l->number, "FORMULA " + name, p[1]->value, false);
            t.formulas.push_back({name, p[1]->value, l->number});
        } else if (kw == "BAND") {
            if (inRepeat)
                fail(l->number, es("BAND dentro de REPEAT (al REPEAT de la línea ") + std::to_string(repeatLine) +
                                    " le falta su END)");
            auto p = arguments(*l, 1, 1, {"HEIGHT"});
            std::string k = upper(p[0]->value);
            Band b;
            b.line = l->number;
            if (k == "PAGEHEADER") b.kind = BandKind::PageHeader;
            else if (k == "DETAIL") b.kind = BandKind::Detail;
            else if (k == "PAGEFOOTER") b.kind = BandKind::PageFooter;
            else if (k == "REPORTFOOTER") b.kind = BandKind::ReportFooter;
            else fail(l->number, "la banda \"" + p[0]->value + "\" debe ser pageheader, detail, pagefooter o reportfooter");
            if (const Band* was = t.band(b.kind))
                fail(l->number, "la banda " + k + es(" está definida dos veces (la primera en la línea ") +
                                    std::to_string(was->line) + ")");
            bool hasHeight = false;
            for (const auto& a : l->args)
                if (a.key == "HEIGHT") b.height = number(*l, a, 0.5, kMaxLength), hasHeight = true;
            if (!hasHeight) fail(l->number, "BAND necesita height=");
            t.bands.push_back(std::move(b));
            // band always points at the last band pushed and is set again after each push_back, so
            // it never points into storage the vector has left. REPEAT and element lines add to
            // this band.
            band = &t.bands.back();
        } else if (kw == "REPEAT") {
            if (!band) fail(l->number, es("REPEAT fuera de una banda (va después de una línea BAND)"));
            if (inRepeat)
                fail(l->number, es("REPEAT dentro de REPEAT (al REPEAT de la línea ") + std::to_string(repeatLine) +
                                    " le falta su END)");
            arguments(*l, 0, 0, {"COUNT", "STEP"});
            repeatCount = 0;
            repeatStep = 0;
            bool hasStep = false;
            for (const auto& a : l->args)
                if (a.key == "COUNT") repeatCount = static_cast<int>(number(*l, a, 1, kMaxRepeat));
                else if (a.key == "STEP") repeatStep = number(*l, a, 0, kMaxLength), hasStep = true;
            if (repeatCount == 0) fail(l->number, "REPEAT necesita count=");
            if (!hasStep) fail(l->number, "REPEAT necesita step=");
            inRepeat = true;
            // The REPEAT's body is the set of elements the band gains between here and END.
            repeatFrom = band->elements.size();
            repeatLine = l->number;
        } else if (kw == "END") {
            if (!inRepeat) fail(l->number, "END sin REPEAT");
            arguments(*l, 0, 0);
            inRepeat = false;
            // The body is cut out of the band and replaced by count copies in order. In copy k,
            // each {N} and {n} in the value becomes k. Names were upper-cased, so if= only needs
            // {N}.
            std::vector<Element> body(band->elements.begin() + static_cast<long>(repeatFrom),
                                      band->elements.end());
            band->elements.resize(repeatFrom);
            for (int k = 1; k <= repeatCount; ++k) {
                std::string n = std::to_string(k);
                for (Element e : body) {
                    e.x += (k - 1) * repeatStep;
                    // Copy k moves right by (k-1)*step. A LINE's end x, held in w, moves with it,
                    // while a BOX's width does not. Example: count=3 step=20 with FIELD
                    // name=INV_CODIG{n} x=10 gives INV_CODIG1 at 10, INV_CODIG2 at 30 and
                    // INV_CODIG3 at 50.
                    if (e.kind == ElementKind::Line) e.w += (k - 1) * repeatStep;
                    replaceAll(e.value, "{N}", n);
                    replaceAll(e.value, "{n}", n);
                    replaceAll(e.ifName, "{N}", n);
                    band->elements.push_back(std::move(e));
                    // The count includes the copies, so it bounds the template's size after
                    // expansion.
                    if (++elements > kMaxElements) tooManyElements(l->number);
                }
            }
        } else if (kw == "TEXT" || kw == "FIELD" || kw == "BARCODE" || kw == "LINE" || kw == "BOX") {
            if (!band) fail(l->number, kw + es(" fuera de una banda (va después de una línea BAND)"));
            // The element takes the template's font as it stands now, which is why FONT must come
            // before the first BAND.
            band->elements.push_back(element(*l, t.font));
            // Outside REPEAT nothing replaces {n}: no field is named so.
            if (const Element& e = band->elements.back(); !inRepeat) {
                const bool named = e.source == Source::Field || e.source == Source::Formula;
                if ((named && e.value.find("{N}") != std::string::npos) || e.ifName.find("{N}") != std::string::npos)
                    fail(l->number, es("{n} fuera de REPEAT: solo las copias de un REPEAT ... END numeran sus "
                                       "nombres (escriba el número de la columna, como INV_CODIG1)"));
            }
            if (++elements > kMaxElements) tooManyElements(l->number);
        } else {
            static const std::vector<std::string> keywords = {"RPT",  "TITLE", "TABLE", "DATASET", "PAGE",
                                                              "FONT", "SELECT", "SORT", "FORMULA", "BAND",
                                                              "TEXT", "FIELD", "BARCODE", "LINE", "BOX",
                                                              "REPEAT", "END"};
            // An unknown keyword is refused, with the nearest known keyword suggested when
            // closestName finds one.
            const std::string meant = xb::closestName(kw, keywords);
            fail(l->number, "palabra clave desconocida \"" + l->word + "\"" +
                                (meant.empty() ? std::string() : es("; ¿quiso decir ") + meant + "?"));
        }
    }
    if (inRepeat) fail(repeatLine, "REPEAT sin END (escriba END tras sus elementos)");
    if (t.tables.empty() && t.dataset.empty())
        fail(0, es("no hay línea TABLE ni DATASET (la tabla que lee: TABLE \"\\VURUZORE\\PRODETQ.DBF\")"));
    // The message names the later of the two lines.
    if (!t.tables.empty() && !t.dataset.empty())
        fail(std::max(once["TABLE"], once["DATASET"]), "una plantilla lee una TABLE o un DATASET, no ambos");
    const Band* detail = t.band(BandKind::Detail);
    if (!detail) fail(0, "no hay banda detail (BAND detail height=...)");
    // The detail band must fit on one page along with the page header and footer. With 279.4 mm
    // paper and top and bottom margins of 10, room is 259.4, so a header of 30, a footer of 20 and
    // a detail of 210 (260 in all) is refused.
    double room = t.pageHeight - t.marginTop - t.marginBottom;
    double fixed = 0;
    for (BandKind k : {BandKind::PageHeader, BandKind::PageFooter})
        if (const Band* b = t.band(k)) fixed += b->height;
    if (fixed + detail->height > room)
        fail(detail->line, es("la banda detail no cabe en una página entre la cabecera y el pie (alto útil de la "
                              "página: ") + shortNumber(room) + " mm)");
    // The report footer is checked against the same room, together with the page header and
    // footer.
    if (const Band* b = t.band(BandKind::ReportFooter); b && fixed + b->height > room)
        fail(b->line, es("la banda reportfooter no cabe en una página (alto útil de la página: ") +
                          shortNumber(room) + " mm)");
    return t;
}

}  // namespace

// Returns the first mistake found, checked in this order: a comma at the top level, an unknown
// function, a wrong argument count, then a type mistake. For a condition it then refuses a result
// type other than 'L' or 'U'. Positions are reported 1-based, and an empty string means no
// mistake.
std::string expressionMistake(const std::string& what, const xb::Expression& e, const xb::NameType& names,
                              bool condition) {
    const std::string head = what + " \"" + e.source() + "\"";
    auto at = [&](const xb::TextMistake& m) {
        return head + es(", posición ") + std::to_string(m.pos + 1) + ": " + m.what;
    };
    if (auto m = xb::topLevelComma(e)) return at(*m);
    if (auto m = xb::unknownFunction(e)) return at(*m);
    if (auto m = xb::wrongArgumentCount(e)) return at(*m);
    const xb::TypeCheck t = xb::typeOf(e, names);
    if (t.mistake) return at(*t.mistake);
    if (condition && t.type != 'U' && t.type != 'L')
        return head + " da " + xb::typeName(t.type) +
               es(", no un valor lógico (.T. o .F.): SELECT imprime los registros que cumplen una condición, como "
                  "PRECIO1 > 0");
    return {};
}

Formula* Template::formula(std::string_view name) {
    // Formula names are stored upper-cased, so the name asked for is upper-cased too and the
    // lookup ignores case.
    std::string u = upper(name);
    for (auto& f : formulas)
        if (f.name == u) return &f;
    return nullptr;
}

namespace {
// A text past the bound, in words, with what to do.
std::string tooLarge(std::size_t size) {
    return "es demasiado grande: " + std::to_string(size) + " bytes, m\xE1s de 1 MB, lo que puede tener una "
           "plantilla: ponga en su lugar la plantilla, un archivo de texto de unas decenas de l\xEDneas";
}
}  // namespace

Template parseTemplate(std::string_view text, const std::string& file) {
    if (text.size() > kMaxTemplateBytes) throw TemplateError(file, 0, tooLarge(text.size()));
    // A text with a NUL byte is refused either way; only the message differs, telling UTF-16 apart
    // from other binary files.
    if (text.find('\0') != std::string_view::npos) {
        // UTF-16, as some Windows editors save "Unicode": a byte-order mark,
        // or every other byte NUL in its first characters.
        auto utf16 = [&] {
            if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
                return true;
            // At most 64 bytes are sampled, always an even count. The text counts as UTF-16 when
            // NULs fill at least half the positions of one parity and none of the other:
            // "R\0P\0T\0 \0" has 4 NULs in its 4 odd positions and none at even ones.
            const std::size_t n = std::min<std::size_t>(text.size() & ~std::size_t{1}, 64);
            int even = 0, odd = 0;
            for (std::size_t i = 0; i < n; ++i) (i % 2 ? odd : even) += text[i] == '\0';
            return n >= 8 && (even * 2 >= static_cast<int>(n) / 2 || odd * 2 >= static_cast<int>(n) / 2) &&
                   std::min(even, odd) == 0;
        };
        if (utf16())
            throw TemplateError(file, 0, es("está guardada en UTF-16 (Unicode): ábrala en el editor y guárdela como "
                                            "UTF-8 o ANSI (Windows-1252)"));
        throw TemplateError(file, 0, es("no es un archivo de texto (tiene bytes NUL): una plantilla es un texto "
                                        "escrito con un editor, que empieza por la línea RPT 1"));
    }
    // Code page 1252, or UTF-8 as an editor saves it (with a byte-order mark
    // or without), told apart as the settings file is.
    const std::string text1252 = xb::cp::handTextTo1252(text);
    // text1252 outlives the Parser, whose text_ is a view of it.
    return Parser(text1252, file).run();
}

Template loadTemplate(const std::string& hostPath, const std::string& shownName) {
    std::string text;
    // Both read problems and parse errors name the file by shownName, the name its reader knows,
    // not by hostPath.
    const xb::ReadStatus read = xb::readWholeFile(hostPath, kMaxTemplateBytes, text);
    if (!read.ok())
        throw TemplateError(shownName, 0,
                            read.problem + ": ponga en su lugar la plantilla, un archivo de texto de hasta 1 MB "
                                           "(su formato est\xE1 en launcher/TEMPLATES.md)");
    return parseTemplate(text, shownName);
}

}  // namespace pe
