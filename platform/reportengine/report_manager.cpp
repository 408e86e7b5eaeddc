/*
 * The report engine's implementation: frReportManager gathers a user data set's callbacks, a
 * parsed template, variables, a title and PDF settings, and PrepareReport, DesignReport and
 * ShowReport pass them to fillTemplate. fillTemplate builds a DataSetCursor, which checks every
 * template element's name against the columns and variables, counts the rows once, and then gives
 * pe::layout its values by stepping the data set. The prepared document is shared, so the preview
 * and the PDF writer read the same pages. LoadFromFile must come before any call that needs a
 * template, and failures leave as xb::Error with subsystem "FRH".
 */
#include "platform/reportengine/report_manager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "platform/dbf/path.h"
#include "platform/kit/kit.h"
#include "platform/printengine/dump.h"
#include "platform/printengine/headless.h"
#include "platform/printengine/layout.h"
#include "platform/printengine/paint.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/error.h"
#include "platform/xbase/wholefile.h"

namespace fr {
namespace {

// Rows of a data set the layout walks at most (a data set whose "at end"
// never comes is refused instead of looping for ever).
constexpr std::size_t kMaxRows = 1'000'000;
// AddVariable refuses a new name once this many are held; replacing the value of a name already
// held still works.
constexpr std::size_t kMaxVariables = 1000;

// Every failure of the engine goes through here: an External error of subsystem "FRH" with no
// argument values attached.
[[noreturn]] void fail(const std::string& operation, const std::string& what) {
    throw xb::Error(operation, {}, what, xb::ErrorCode::External, "FRH");
}

// Upper-cases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching
// std::toupper as negative values.
std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// The one comparison behind every lookup here: data set name, columns, variables, exporter and
// property names all match without regard to case.
bool sameName(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

// A value as printed: its picture applied, a number without leading blanks
// (its box aligns it),
// a text with its line breaks as blanks (a memo wraps inside its box).
std::string printable(const xb::Value& v, const std::string& picture) {
    // Numbers lose the leading blanks that str or transform pad them with, so "    5" prints as
    // "5"; texts without a picture go out unchanged, and dates, logicals and other kinds go
    // through transform with an empty picture.
    std::string s;
    if (!picture.empty()) s = v.isNumber() ? xb::ltrim(xb::transform(v, picture)) : xb::transform(v, picture);
    else if (v.isNumber()) s = xb::ltrim(xb::str(v));
    else if (v.isText()) s = v.str();
    else s = xb::transform(v, "");
    // CR, LF and tab each become one blank, so a memo's line breaks do not break the box's line.
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return s;
}

// The engine's pages as the kit's preview paints them.
class DocumentPages final : public kit::PageSource {
public:
    // Holding the document by shared pointer keeps its pages alive for as long as the preview
    // holds this source.
    explicit DocumentPages(std::shared_ptr<const pe::Document> doc) : doc_(std::move(doc)) {}
    int pageCount() const override { return static_cast<int>(doc_->pages.size()); }
    // The engine's sizes are divided by 25.4 to give inches: a 210 wide page is 8.27 in.
    double pageWidthIn() const override { return doc_->width / 25.4; }
    double pageHeightIn() const override { return doc_->height / 25.4; }
    // Dots per inch become dots per engine unit for paintPage, e.g. 96 dpi gives about 3.78; a
    // page number out of range paints nothing.
    void paint(QPainter& p, int page, double dotsPerInch) const override {
        if (page >= 0 && page < pageCount())
            pe::paintPage(p, doc_->pages[static_cast<std::size_t>(page)], dotsPerInch / 25.4);
    }

private:
    std::shared_ptr<const pe::Document> doc_;
};

// Shows the pages in a preview window and returns when it is closed.
void showAndWait(const std::string& title, std::shared_ptr<const pe::Document> doc,
                 std::vector<std::string> savedAs) {
    // The owner window's loop runs inside activate(true); the timer polls the preview every 100
    // and ends that loop once the preview is closed.
    kit::PreviewWindow preview(title, std::make_shared<DocumentPages>(std::move(doc)), kit::PreviewOptions{},
                               std::move(savedAs));
    kit::Window owner("frReportManager");
    kit::Timer check(owner, 100, [&] {
        if (!preview.isOpen()) owner.end();
    });
    check.start();
    owner.activate(true);
    // Stopped before return, because its callback captures the preview and the owner by reference
    // and they are destroyed when this function ends.
    check.stop();
}

// Only ASCII '0' to '9'.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Two forms only: 'text' with '' for one quote, e.g. 'It''s' gives It's, or a plain number;
// anything else, such as 'a'b or 1e5, is refused naming the variable.
xb::Value variableValue(const std::string& name, std::string_view s) {
    auto refuse = [&] {
        fail("AddVariable", "the value of variable " + name +
                                " is neither a text between single quotes nor a number");
    };
    if (!s.empty() && s.front() == '\'') {
        std::string out;
        std::size_t i = 1;
        for (;;) {
            // The text ran out before a closing quote, e.g. 'abc.
            if (i >= s.size()) refuse();  // no closing quote
            if (s[i] == '\'') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    out += '\'';
                    i += 2;
                    continue;
                }
                if (i + 1 != s.size()) refuse();  // something after the closing quote
                return xb::Value::text(std::move(out));
            }
            out += s[i++];
        }
    }
    // A number: optional sign, digits, optional point and decimals.
    std::string_view t = s;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // Blanks around the number are dropped first, so " -12.50 " is read as -12.50; one leading
    // sign is allowed.
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    std::size_t digits = 0, decimals = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (isDigit(t[i])) {
            ++digits;
            if (point) ++decimals;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            refuse();
        }
    }
    // No digits refuses "", "-" and "."; more than 40 characters is refused before parsing.
    if (digits == 0 || t.size() > 40) refuse();
    // std::from_chars takes no leading '+', so it is dropped here; t is not empty, since at least
    // one digit was counted.
    std::string plain(t[0] == '+' ? t.substr(1) : t);
    double d = 0;
    auto r = std::from_chars(plain.data(), plain.data() + plain.size(), d);
    if (r.ec != std::errc() || !std::isfinite(d)) refuse();
    // The decimals are counted from the text, so "12.50" keeps two decimals though its value is
    // 12.5.
    return xb::Value::number(d, -1, static_cast<int>(decimals));
}

// ---- the data set as the layout's records ----

DataSetCursor::DataSetCursor(const pe::Template& t, const std::string& file, const UserDataSet& data,
                         const std::vector<Variable>& vars, bool design)
    : data_(data), vars_(vars), design_(design) {
    // Messages are written in UTF-8 here and converted, since the program's texts are code page
    // 1252.
    auto es = [](std::string_view utf8) { return xb::cp::utf8To1252(utf8); };
    if (t.dataset.empty())
        fail("PrepareReport", "plantilla " + file + es(": lee una tabla (TABLE); el motor de informes llena sus "
                                                        "plantillas con su conjunto de datos (DATASET \"nombre\")"));
    // In design mode the data set's name and the variables are not checked, because only names are
    // shown; the column checks still apply.
    if (!design && !sameName(t.dataset, data.name))
        fail("PrepareReport", "plantilla " + file + ": lee el conjunto de datos \"" + t.dataset +
                                  "\", y el programa da \"" + data.name + "\" (escriba DATASET \"" + data.name +
                                  "\")");
    // The list of column names, joined by ", ", used only in the message about an unknown column.
    std::string columns;  // the data set's columns, for the way on
    for (const auto& c : data.columns) columns += (columns.empty() ? "" : ", ") + c;
    for (const auto& band : t.bands)
        for (const auto& e : band.elements) {
            auto at = [&](const std::string& what) {
                return "plantilla " + file + es(" línea ") + std::to_string(e.line) + ": " + what;
            };
            // A Field must name a column, a Variable must name a given variable, a Formula is
            // always refused, and an if= name must be a column or a variable; each message names
            // the file and the element's line.
            if (e.source == pe::Source::Field && !column(e.value))
                fail("PrepareReport", at(e.value + " no es una columna del conjunto de datos \"" + data.name +
                                         "\" (sus columnas son: " + columns + ")"));
            if (e.source == pe::Source::Variable && !variableOf(e.value) && !design)
                fail("PrepareReport", at("la variable " + e.value +
                                         es(" no la da el programa (las variables las da AddVariable)")));
            if (e.source == pe::Source::Formula)
                fail("PrepareReport", at(es("el motor de informes no lleva fórmulas (formula=): un FIELD imprime una "
                                            "columna con name= o una variable con var=")));
            if (!e.ifName.empty() && !column(e.ifName) && !variableOf(e.ifName) && !design)
                fail("PrepareReport", at("if=" + e.ifName + " no es una columna ni una variable"));
        }
    // Design mode lays out a single record and never calls the data set's callbacks.
    if (design) {
        rows_ = 1;
        return;
    }
    // All five callbacks are needed before the walk, since moveTo and text call them later.
    if (!data.first || !data.next || !data.prior || !data.eof || !data.value)
        fail("PrepareReport", "the data set \"" + data.name + "\" lacks one of its five callbacks");
    // The rows are counted once: first, then next until eof. A data set whose eof never comes
    // fails after 1,000,000 rows.
    data_.first();
    while (!data_.eof()) {
        if (++rows_ > kMaxRows)
            fail("PrepareReport", "the data set \"" + data.name + "\" has more than " +
                                      std::to_string(kMaxRows) + " rows");
        data_.next();
    }
    // After counting, the data set stands past its last row, so pos_ equals rows_ and the first
    // moveTo steps from there.
    pos_ = rows_;
}

std::size_t DataSetCursor::size() const { return rows_; }

void DataSetCursor::moveTo(std::size_t i) {
    if (design_) return;
    // Goes back by rewinding when the target is nearer the first row: with pos_ 100, moveTo(30)
    // rewinds and makes 30 next calls instead of 70 prior calls, while moveTo(80) makes 20 prior
    // calls; moveTo(0) always rewinds.
    if (i < pos_ && (i == 0 || i < pos_ - i)) {  // back, and nearer the first row
        data_.first();
        pos_ = 0;
    }
    while (pos_ < i) data_.next(), ++pos_;
    while (pos_ > i) data_.prior(), --pos_;
}

std::string DataSetCursor::text(const pe::Element& e) {
    // Field names were checked against the columns in the constructor, which is what this
    // dereference relies on.
    const std::string& col = *column(e.value);
    // The declared column name is shown, so a template's name=DESCRIPCION shows as "[Descripcion]"
    // if the program declared it so.
    if (design_) return "[" + col + "]";
    // The value callback is asked by the declared name, never by the template's spelling.
    return printable(data_.value(col), e.picture);
}

std::string DataSetCursor::variable(const pe::Element& e) {
    if (design_) return "[" + e.value + "]";
    const Variable* v = variableOf(e.value);
    // A name matching no variable prints as an empty text.
    return v ? printable(v->value, e.picture) : std::string();
}

bool DataSetCursor::empty(const std::string& name) {
    if (design_) return false;
    // A column is checked first, then a variable; a name that is neither counts as empty, and in
    // design mode nothing does.
    if (const std::string* col = column(name)) return xb::empty(data_.value(*col));
    const Variable* v = variableOf(name);
    return !v || xb::empty(v->value);
}

// Linear scan in declaration order, so the first column that matches wins; the pointer is into the
// data set's columns.
const std::string* DataSetCursor::column(const std::string& name) const {
    for (const auto& c : data_.columns)
        if (sameName(c, name)) return &c;
    return nullptr;
}

const Variable* DataSetCursor::variableOf(const std::string& name) const {
    for (const auto& v : vars_)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

pe::Document fillTemplate(const pe::Template& t, const std::string& file, const UserDataSet& data,
                          const std::vector<Variable>& variables, bool design) {
    DataSetCursor cursor(t, file, data, variables, design);
    // The date and time are taken when the filling starts, once for all pages.
    pe::LayoutContext ctx{xb::date::dtoc(xb::date::today()), xb::time()};
    return pe::layout(t, cursor, ctx);
}

frReportManager::frReportManager() = default;
frReportManager::~frReportManager() = default;

// Release is checked first, so a released engine says so rather than that no template is loaded.
void frReportManager::needTemplate(const char* operation) const {
    if (released_) fail(operation, "the report engine has been released");
    if (!tpl_) fail(operation, "no template is loaded");
}

std::string frReportManager::templateFile() const { return std::string(dbf::path::fileName(path_)); }

const pe::Template& frReportManager::tmpl() const {
    needTemplate("template");
    return *tpl_;
}

void frReportManager::SetIcon(int icon) { icon_ = icon; }

// The columns are split on ';' and trimmed, e.g. "ITEM; Descripcion" gives ITEM and Descripcion.
// Because the loop runs while p <= size, "" and "A;" both yield an empty name and fail, as does
// "A;;B".
void frReportManager::SetUserDataSet(std::string name, std::string_view columns, std::function<void()> first,
                                     std::function<void()> next, std::function<void()> prior,
                                     std::function<bool()> eof,
                                     std::function<xb::Value(const std::string&)> value) {
    UserDataSet d;
    d.name = std::move(name);
    std::size_t p = 0;
    while (p <= columns.size()) {
        std::size_t q = columns.find(';', p);
        if (q == std::string_view::npos) q = columns.size();
        std::string c = xb::alltrim(columns.substr(p, q - p));
        if (c.empty()) fail("SetUserDataSet", "an empty column name in \"" + std::string(columns) + "\"");
        d.columns.push_back(std::move(c));
        p = q + 1;
    }
    d.first = std::move(first);
    d.next = std::move(next);
    d.prior = std::move(prior);
    d.eof = std::move(eof);
    d.value = std::move(value);
    // The data set is replaced in one assignment only after every column parsed, so a failure
    // keeps the one set before.
    data_ = std::move(d);
}

void frReportManager::LoadFromFile(std::string_view path) {
    if (released_) fail("LoadFromFile", "the report engine has been released");
    // The path as given is kept for messages and for path_; only the resolved host path touches
    // the file system.
    const std::string shown(path);
    const std::string host = dbf::path::resolve(path);
    std::error_code ec;
    // Missing: "not found"; a folder, a pipe or a device in its place is
    // refused by the reader, naming the file.
    if (!std::filesystem::exists(host, ec))
        throw xb::Error("LoadFromFile", {xb::Value::text(shown)},
                        "no se encuentra la plantilla " + shown + " (" + xb::cp::hostTo1252(host) +
                            "): inst\xE1lela de nuevo con launcher/install-engine.sh",
                        xb::ErrorCode::External, "FRH");
    try {
        // The new template replaces tpl_ before the checks below, so any failure from here on
        // leaves no template loaded, not the earlier one.
        tpl_ = std::make_unique<pe::Template>(pe::loadTemplate(host, shown));
    } catch (const pe::TemplateError& e) {
        throw xb::Error("LoadFromFile", {xb::Value::text(shown)}, std::string("plantilla ") + e.what(),
                        xb::ErrorCode::External, "FRH");
    }
    if (tpl_->dataset.empty()) {
        tpl_.reset();
        fail("LoadFromFile", "plantilla " + shown +
                                 xb::cp::utf8To1252(": lee una tabla (TABLE); el motor de informes llena sus "
                                                    "plantillas con su conjunto de datos (DATASET \"nombre\")"));
    }
    // The engine prints the data set's columns and the program's variables,
    // every row: a formula or a selection would go unused, and is refused
    // now rather than passed over.
    const int formulaLine = tpl_->formulas.empty() ? 0 : tpl_->formulas.front().line;
    const int selectLine = tpl_->selectionLine;
    if (formulaLine > 0 || selectLine > 0) {
        tpl_.reset();
        if (formulaLine > 0 && (selectLine == 0 || formulaLine < selectLine))
            fail("LoadFromFile", "plantilla " + shown + xb::cp::utf8To1252(" línea ") + std::to_string(formulaLine) +
                                     xb::cp::utf8To1252(": el motor de informes no lleva FORMULA (un FIELD "
                                                        "imprime una columna del conjunto de datos con name= o "
                                                        "una variable con var=)"));
        fail("LoadFromFile", "plantilla " + shown + xb::cp::utf8To1252(" línea ") + std::to_string(selectLine) +
                                 xb::cp::utf8To1252(": el motor de informes no lleva SELECT (imprime todas las "
                                                    "filas de su conjunto de datos)"));
    }
    // Dropping the prepared pages means pages from an earlier template are never shown or
    // exported.
    path_ = shown;
    prepared_.reset();
}

void frReportManager::SetTitle(std::string_view title) {
    // A quoted title is read as a text constant, so "'facturas'" gives facturas; any other title
    // is taken verbatim.
    if (!title.empty() && title.front() == '\'') title_ = variableValue("title", title).str();
    else title_ = std::string(title);
}

// The name is trimmed; a name already held, in any case, keeps its first spelling but takes the
// new category and value.
void frReportManager::AddVariable(std::string_view category, std::string_view name, std::string_view value) {
    const std::string n = xb::alltrim(name);
    if (n.empty()) fail("AddVariable", "a variable without a name");
    xb::Value v = variableValue(n, value);
    for (auto& var : variables_)
        if (sameName(var.name, n)) {
            var.category = std::string(category);
            var.value = std::move(v);
            return;
        }
    if (variables_.size() >= kMaxVariables) fail("AddVariable", "too many variables");
    variables_.push_back({std::string(category), n, std::move(v)});
}

void frReportManager::AddVariable(std::string_view category, std::string_view name, double value) {
    if (!std::isfinite(value)) fail("AddVariable", "the value of variable " + std::string(name) + " is not a number");
    // A number as it is: through its text, so that both forms take one road.
    char buf[64];
    // Written in fixed notation and read back by variableValue, so the decimals come from the
    // digits written, e.g. 3.25 is held as 3.25 with two decimals.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    AddVariable(category, name, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void frReportManager::SetProperty(std::string_view object, std::string_view property, const xb::Value& value) {
    if (!sameName(object, "PDFExport"))
        fail("SetProperty", "no exporter \"" + std::string(object) + "\" (the engine has \"PDFExport\")");
    // Property names match in any case; the logical and text helpers throw when the value's type
    // does not fit the property.
    const std::string p = upper(property);
    auto logical = [&]() {
        if (!value.isLogical()) fail("SetProperty", "PDFExport." + std::string(property) + " takes .T. or .F.");
        return value.log();
    };
    auto text = [&]() {
        if (!value.isText()) fail("SetProperty", "PDFExport." + std::string(property) + " takes a text");
        return value.str();
    };
    if (p == "FILENAME") pdfFile_ = xb::alltrim(text());
    else if (p == "CREATOR") pdfCreator_ = text();
    else if (p == "OPENAFTEREXPORT") pdfOpenAfter_ = logical();
    else if (p == "SHOWDIALOG") {
        // The exporter writes where FileName says; it asks nothing.
        pdfShowDialog_ = logical();
    } else if (p == "EMBEDDEDFONTS") pdfEmbeddedFonts_ = logical();  // the PDF embeds its fonts always
    else if (p == "PRINTOPTIMIZED") pdfPrintOptimized_ = logical();
    else fail("SetProperty", "PDFExport has no property \"" + std::string(property) + "\"");
}

void frReportManager::PrepareReport() {
    needTemplate("PrepareReport");
    // The data set is walked again on every call; the title goes onto a copy, because the shared
    // document is const.
    prepared_ = std::make_shared<const pe::Document>(fillTemplate(*tpl_, path_, data_, variables_, false));
    if (!title_.empty()) {
        auto d = std::make_shared<pe::Document>(*prepared_);
        d->title = title_;
        prepared_ = std::move(d);
    }
}

void frReportManager::DoExport(std::string_view exporter) {
    needTemplate("DoExport");
    if (!sameName(exporter, "PDFExport"))
        fail("DoExport", "no exporter \"" + std::string(exporter) + "\" (the engine has \"PDFExport\")");
    if (!prepared_) fail("DoExport", "the report has not been prepared");
    if (pdfFile_.empty()) fail("DoExport", "PDFExport has no FileName");
    const std::string host = dbf::path::resolve(pdfFile_);
    std::error_code ec;
    // Missing folders of the PDF's path are created first; a failure there is reported with its
    // cause before any writing.
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    if (ec) fail("DoExport", xb::notWritten(pdfFile_, xb::writeCause(ec.value()), "PDF"));
    std::string error;
    int why = 0;
    // The writer's own error number is used when it gives one, EIO otherwise.
    if (!pe::writePdf(*prepared_, host, error, pdfCreator_, &why))
        fail("DoExport", xb::outputNotWritten("PDF", host, why ? why : EIO, error, xb::earlierKept(host, "archivo")));
    if (pdfOpenAfter_) kit::shellOpen(pdfFile_, false);
}

void frReportManager::DesignReport() {
    needTemplate("DesignReport");
    // The design pages are laid out fresh each time and never stored in prepared_, so they do not
    // replace the prepared report.
    auto design = std::make_shared<const pe::Document>(fillTemplate(*tpl_, path_, data_, variables_, true));
    showAndWait("Dise\xF1o: " + templateFile(), std::move(design), {});
}

void frReportManager::ShowReport() {
    needTemplate("ShowReport");
    // Prepares only when nothing is prepared, so a report prepared before is shown without walking
    // the data set again.
    if (!prepared_) PrepareReport();
    std::vector<std::string> saved;
    // Headless, the pages are written once as PDF and text under the template's base name, and
    // those files are passed to the preview.
    if (kit::headless()) {
        // Nobody looks at a headless preview: its pages are saved once.
        std::string base = std::string(dbf::path::baseName(path_));
        std::string pdf, txt, error;
        if (!pe::saveJobFiles(*prepared_, base, pdf, txt, error)) fail("ShowReport", error);
        saved = {pdf, txt};
    }
    showAndWait((title_.empty() ? tpl_->title : title_) + " - " + templateFile(), prepared_, std::move(saved));
}

// Clearing the data set drops its callbacks and what they capture; released_ then makes
// LoadFromFile and every call that needs a template fail.
void frReportManager::DestroyFR() {
    tpl_.reset();
    prepared_.reset();
    variables_.clear();
    data_ = {};
    released_ = true;
}

}  // namespace fr
