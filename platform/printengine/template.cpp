#include "platform/printengine/template.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace pe {
namespace {

constexpr std::size_t kMaxTemplateBytes = 1 << 20;
constexpr double kMaxLength = 2000;  // mm: no page is larger
constexpr int kMaxRepeat = 100;
constexpr std::size_t kMaxElements = 10000;

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// One argument of a line: `key=value`, a quoted text (key empty, quoted) or
// a bare word (key empty).
struct Arg {
    std::string key;    // upper case; "" for a positional argument
    std::string value;  // as written (quotes removed)
    bool quoted = false;
};

struct Line {
    int number = 0;
    std::string keyword;  // upper case
    std::vector<Arg> args;
};

class Parser {
public:
    Parser(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

    Template run();

private:
    [[noreturn]] void fail(int line, const std::string& what) const {
        throw TemplateError(file_, line, what);
    }
    std::optional<Line> nextLine();
    void tokenize(std::string_view s, Line& out);

    double number(const Line& l, const Arg& a, double lo, double hi) const;
    Element element(const Line& l, const FontSpec& deflt);
    void fontArg(const Line& l, const Arg& a, FontSpec& f, bool& used) const;

    std::string_view text_;
    std::string file_;
    std::size_t pos_ = 0;
    int lineNo_ = 0;
};

std::optional<Line> Parser::nextLine() {
    while (pos_ < text_.size()) {
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view s = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        ++lineNo_;
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
        std::size_t first = s.find_first_not_of(" \t");
        if (first == std::string_view::npos || s[first] == '#') continue;
        Line l;
        l.number = lineNo_;
        tokenize(s.substr(first), l);
        return l;
    }
    return std::nullopt;
}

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
                if (i >= s.size()) fail(out.number, "unterminated quoted text");
                if (s[i] == '"') {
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
            if (i < s.size() && s[i] != ' ' && s[i] != '\t')
                fail(out.number, "blank expected after a quoted text");
        } else {
            while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
                if (s[i] == '"') fail(out.number, "quote inside a bare word");
                a.value.push_back(s[i++]);
            }
        }
    };
    skipBlanks();
    std::size_t k = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    out.keyword = upper(s.substr(k, i - k));
    for (;;) {
        skipBlanks();
        if (i >= s.size()) break;
        Arg a;
        if (s[i] != '"') {
            std::size_t eq = i;
            while (eq < s.size() && s[eq] != '=' && s[eq] != ' ' && s[eq] != '\t' && s[eq] != '"')
                ++eq;
            if (eq < s.size() && s[eq] == '=') {
                a.key = upper(s.substr(i, eq - i));
                if (a.key.empty()) fail(out.number, "'=' without a key");
                i = eq + 1;
            }
        }
        readValue(a);
        out.args.push_back(std::move(a));
    }
}

double Parser::number(const Line& l, const Arg& a, double lo, double hi) const {
    double d = 0;
    const char* b = a.value.data();
    const char* e = b + a.value.size();
    auto r = std::from_chars(b, e, d);
    if (a.value.empty() || r.ec != std::errc() || r.ptr != e || !std::isfinite(d))
        fail(l.number, a.key + " is not a number: \"" + a.value + "\"");
    if (d < lo || d > hi)
        fail(l.number, a.key + " out of range: " + a.value);
    return d;
}

void Parser::fontArg(const Line& l, const Arg& a, FontSpec& f, bool& used) const {
    used = true;
    if (a.key == "SIZE") f.size = number(l, a, 1, 200);
    else if (a.key == "FAMILY") f.family = a.value;
    else if (a.key.empty() && !a.quoted && upper(a.value) == "BOLD") f.bold = true;
    else if (a.key.empty() && !a.quoted && upper(a.value) == "ITALIC") f.italic = true;
    else used = false;
}

Element Parser::element(const Line& l, const FontSpec& deflt) {
    Element e;
    e.line = l.number;
    e.font = deflt;
    if (l.keyword == "TEXT") e.kind = ElementKind::Text;
    else if (l.keyword == "FIELD") e.kind = ElementKind::Field;
    else if (l.keyword == "BARCODE") e.kind = ElementKind::Barcode;
    else if (l.keyword == "LINE") e.kind = ElementKind::Line;
    else e.kind = ElementKind::Box;
    bool hasSource = false;
    for (const auto& a : l.args) {
        bool used = false;
        fontArg(l, a, e.font, used);
        if (used) {
            if (e.kind == ElementKind::Line || e.kind == ElementKind::Box)
                fail(l.number, "a " + l.keyword + " takes no font");
            continue;
        }
        const std::string& k = a.key;
        if (k == "X") e.x = number(l, a, -kMaxLength, kMaxLength);
        else if (k == "Y") e.y = number(l, a, -kMaxLength, kMaxLength);
        else if (k == "W" || k == "X2") e.w = number(l, a, -kMaxLength, kMaxLength);
        else if (k == "H" || k == "Y2") e.h = number(l, a, -kMaxLength, kMaxLength);
        else if (k == "WIDTH") e.penWidth = number(l, a, 0.01, 10);
        else if (k == "ALIGN") {
            std::string v = upper(a.value);
            if (v == "LEFT") e.align = Align::Left;
            else if (v == "CENTER" || v == "CENTRE") e.align = Align::Center;
            else if (v == "RIGHT") e.align = Align::Right;
            else fail(l.number, "align must be left, center or right");
        } else if (k == "LINES") e.lines = static_cast<int>(number(l, a, 1, 50));
        else if (k == "IF") e.ifName = upper(a.value);
        else if (k == "PICTURE") e.picture = a.value;
        else if (k == "RATIO") e.ratio = number(l, a, 2, 3);
        else if (k == "MODULE") e.module = number(l, a, 0.05, 2);
        else if (k == "VALUE" && e.kind == ElementKind::Text) {
            e.source = Source::Literal;
            e.value = a.value;
            hasSource = true;
        } else if (k == "VAR" && e.kind == ElementKind::Field) {
            if (hasSource) fail(l.number, "more than one value source");
            hasSource = true;
            e.source = Source::Variable;
            e.value = a.value;  // as written; matched without regard to case
            if (e.value.empty()) fail(l.number, "var is empty");
        } else if ((k == "NAME" || k == "FORMULA" || k == "SPECIAL") &&
                   (e.kind == ElementKind::Field || e.kind == ElementKind::Barcode)) {
            if (hasSource) fail(l.number, "more than one value source");
            hasSource = true;
            e.value = upper(a.value);
            if (e.value.empty()) fail(l.number, k + " is empty");
            if (k == "NAME") e.source = Source::Field;
            else if (k == "FORMULA") e.source = Source::Formula;
            else {
                e.source = Source::Special;
                if (e.value != "PAGE" && e.value != "DATE" && e.value != "TIME" && e.value != "TITLE")
                    fail(l.number, "special must be page, date, time or title");
            }
        } else if (k.empty() && !a.quoted && upper(a.value) == "TEXT" &&
                   e.kind == ElementKind::Barcode) {
            e.humanText = true;
        } else {
            fail(l.number, "unknown argument \"" + (k.empty() ? a.value : k) + "\" of " + l.keyword);
        }
    }
    if ((e.kind == ElementKind::Text || e.kind == ElementKind::Field ||
         e.kind == ElementKind::Barcode) && !hasSource)
        fail(l.number, l.keyword + " without a value (value=, name=, formula= or special=)");
    if (e.kind != ElementKind::Line && (e.w <= 0 || e.h <= 0))
        fail(l.number, l.keyword + " needs a positive w and h");
    return e;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}

Template Parser::run() {
    Template t;
    auto first = nextLine();
    if (!first || first->keyword != "RPT" || first->args.size() != 1 || first->args[0].value != "1")
        fail(first ? first->number : 0, "not a report template (the first line must be \"RPT 1\")");

    Band* band = nullptr;
    bool inRepeat = false;
    int repeatCount = 0;
    double repeatStep = 0;
    std::size_t repeatFrom = 0;
    int repeatLine = 0;
    std::size_t elements = 0;

    while (auto l = nextLine()) {
        const std::string& kw = l->keyword;
        auto positional = [&](std::size_t n) {
            std::vector<const Arg*> v;
            for (const auto& a : l->args)
                if (a.key.empty()) v.push_back(&a);
            if (v.size() < n) fail(l->number, kw + " needs " + std::to_string(n) + " argument(s)");
            return v;
        };
        if (kw == "TITLE") {
            t.title = positional(1)[0]->value;
        } else if (kw == "TABLE") {
            t.tables.push_back(positional(1)[0]->value);
            if (t.tables.back().empty() || t.tables.back().size() >= 256)
                fail(l->number, "table location empty or longer than 255 characters");
            for (const auto& a : l->args)
                if (a.key == "CODEPAGE") {
                    if (a.value == "850") t.codepage = 850;
                    else if (a.value == "1252") t.codepage = 1252;
                    else fail(l->number, "codepage must be 850 or 1252");
                } else if (!a.key.empty()) fail(l->number, "unknown argument " + a.key + " of TABLE");
        } else if (kw == "DATASET") {
            if (!t.dataset.empty()) fail(l->number, "more than one DATASET line");
            auto p = positional(1);
            if (p.size() != 1 || l->args.size() != 1) fail(l->number, "DATASET takes one name");
            t.dataset = p[0]->value;
            if (t.dataset.empty() || t.dataset.size() > 64) fail(l->number, "data set name empty or longer than 64 characters");
        } else if (kw == "PAGE") {
            double w = 215.9, h = 279.4;
            bool land = false;
            for (const auto& a : l->args) {
                std::string v = upper(a.value);
                if (a.key == "PAPER") {
                    if (v == "LETTER") w = 215.9, h = 279.4;
                    else if (v == "A4") w = 210, h = 297;
                    else if (v == "LEGAL") w = 215.9, h = 355.6;
                    else fail(l->number, "paper must be letter, a4 or legal");
                } else if (a.key == "ORIENTATION") {
                    if (v == "PORTRAIT") land = false;
                    else if (v == "LANDSCAPE") land = true;
                    else fail(l->number, "orientation must be portrait or landscape");
                } else if (a.key == "WIDTH") w = number(*l, a, 20, kMaxLength);
                else if (a.key == "HEIGHT") h = number(*l, a, 20, kMaxLength);
                else if (a.key == "MARGINS") {
                    double m[4];
                    std::size_t p = 0;
                    for (int i = 0; i < 4; ++i) {
                        std::size_t c = a.value.find(',', p);
                        if ((c == std::string::npos) != (i == 3))
                            fail(l->number, "margins must be four numbers: left,top,right,bottom");
                        Arg one{"MARGINS", a.value.substr(p, c == std::string::npos ? std::string::npos : c - p)};
                        m[i] = number(*l, one, 0, 200);
                        p = c + 1;
                    }
                    t.marginLeft = m[0], t.marginTop = m[1], t.marginRight = m[2], t.marginBottom = m[3];
                } else fail(l->number, "unknown argument " + (a.key.empty() ? a.value : a.key) + " of PAGE");
            }
            t.landscape = land;
            t.pageWidth = land ? std::max(w, h) : std::min(w, h);
            t.pageHeight = land ? std::min(w, h) : std::max(w, h);
            if (t.pageWidth - t.marginLeft - t.marginRight < 10 ||
                t.pageHeight - t.marginTop - t.marginBottom < 10)
                fail(l->number, "margins leave no room on the page");
        } else if (kw == "FONT") {
            for (const auto& a : l->args) {
                bool used = false;
                fontArg(*l, a, t.font, used);
                if (!used) fail(l->number, "unknown argument of FONT");
            }
        } else if (kw == "SELECT") {
            t.selection = positional(1)[0]->value;
        } else if (kw == "SORT") {
            auto p = positional(1);
            t.sortField = upper(p[0]->value);
            if (p.size() > 1) {
                std::string d = upper(p[1]->value);
                if (d == "ASCENDING") t.sortAscending = true;
                else if (d == "DESCENDING") t.sortAscending = false;
                else fail(l->number, "sort direction must be ascending or descending");
            }
        } else if (kw == "FORMULA") {
            auto p = positional(2);
            std::string name = upper(p[0]->value);
            if (t.formula(name)) fail(l->number, "formula " + name + " defined twice");
            t.formulas.push_back({name, p[1]->value});
        } else if (kw == "BAND") {
            if (inRepeat) fail(l->number, "BAND inside REPEAT");
            auto p = positional(1);
            std::string k = upper(p[0]->value);
            Band b;
            if (k == "PAGEHEADER") b.kind = BandKind::PageHeader;
            else if (k == "DETAIL") b.kind = BandKind::Detail;
            else if (k == "PAGEFOOTER") b.kind = BandKind::PageFooter;
            else if (k == "REPORTFOOTER") b.kind = BandKind::ReportFooter;
            else fail(l->number, "band must be pageheader, detail, pagefooter or reportfooter");
            if (t.band(b.kind)) fail(l->number, "band " + k + " defined twice");
            bool hasHeight = false;
            for (const auto& a : l->args)
                if (a.key == "HEIGHT") b.height = number(*l, a, 0.5, kMaxLength), hasHeight = true;
                else if (!a.key.empty()) fail(l->number, "unknown argument " + a.key + " of BAND");
            if (!hasHeight) fail(l->number, "BAND needs height=");
            t.bands.push_back(std::move(b));
            band = &t.bands.back();
        } else if (kw == "REPEAT") {
            if (!band) fail(l->number, "REPEAT outside a band");
            if (inRepeat) fail(l->number, "REPEAT inside REPEAT");
            repeatCount = 0;
            repeatStep = 0;
            for (const auto& a : l->args)
                if (a.key == "COUNT") repeatCount = static_cast<int>(number(*l, a, 1, kMaxRepeat));
                else if (a.key == "STEP") repeatStep = number(*l, a, 0, kMaxLength);
                else fail(l->number, "unknown argument of REPEAT");
            if (repeatCount == 0) fail(l->number, "REPEAT needs count=");
            inRepeat = true;
            repeatFrom = band->elements.size();
            repeatLine = l->number;
        } else if (kw == "END") {
            if (!inRepeat) fail(l->number, "END without REPEAT");
            inRepeat = false;
            std::vector<Element> body(band->elements.begin() + static_cast<long>(repeatFrom),
                                      band->elements.end());
            band->elements.resize(repeatFrom);
            for (int k = 1; k <= repeatCount; ++k) {
                std::string n = std::to_string(k);
                for (Element e : body) {
                    e.x += (k - 1) * repeatStep;
                    if (e.kind == ElementKind::Line) e.w += (k - 1) * repeatStep;
                    replaceAll(e.value, "{N}", n);
                    replaceAll(e.value, "{n}", n);
                    replaceAll(e.ifName, "{N}", n);
                    band->elements.push_back(std::move(e));
                    if (++elements > kMaxElements) fail(l->number, "too many elements");
                }
            }
        } else if (kw == "TEXT" || kw == "FIELD" || kw == "BARCODE" || kw == "LINE" || kw == "BOX") {
            if (!band) fail(l->number, kw + " outside a band");
            band->elements.push_back(element(*l, t.font));
            if (++elements > kMaxElements) fail(l->number, "too many elements");
        } else {
            fail(l->number, "unknown keyword \"" + kw + "\"");
        }
    }
    if (inRepeat) fail(repeatLine, "REPEAT without END");
    if (t.tables.empty() && t.dataset.empty()) fail(0, "no TABLE or DATASET line");
    if (!t.tables.empty() && !t.dataset.empty()) fail(0, "a template reads a TABLE or a DATASET, not both");
    if (!t.band(BandKind::Detail)) fail(0, "no detail band");
    double room = t.pageHeight - t.marginTop - t.marginBottom;
    double fixed = 0;
    for (BandKind k : {BandKind::PageHeader, BandKind::PageFooter})
        if (const Band* b = t.band(k)) fixed += b->height;
    if (fixed + t.band(BandKind::Detail)->height > room)
        fail(0, "the detail band does not fit on a page between header and footer");
    if (const Band* b = t.band(BandKind::ReportFooter); b && fixed + b->height > room)
        fail(0, "the report footer does not fit on a page");
    return t;
}

}  // namespace

Formula* Template::formula(std::string_view name) {
    std::string u = upper(name);
    for (auto& f : formulas)
        if (f.name == u) return &f;
    return nullptr;
}

Template parseTemplate(std::string_view text, const std::string& file) {
    if (text.size() > kMaxTemplateBytes) throw TemplateError(file, 0, "file larger than 1 MB");
    if (text.find('\0') != std::string_view::npos)
        throw TemplateError(file, 0, "not a text file (holds NUL bytes)");
    return Parser(text, file).run();
}

Template loadTemplate(const std::string& hostPath, const std::string& shownName) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) throw TemplateError(shownName, 0, "cannot open the file");
    std::string text;
    char buf[8192];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxTemplateBytes) throw TemplateError(shownName, 0, "file larger than 1 MB");
    }
    if (in.bad()) throw TemplateError(shownName, 0, "read error");
    return parseTemplate(text, shownName);
}

}  // namespace pe
