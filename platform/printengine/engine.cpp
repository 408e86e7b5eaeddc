// The engine: the exported PE functions over a table of open jobs.
//
// A job goes: opened (template read and checked) -> output chosen, options,
// selection, formulas, table locations, sort field set -> started (the
// table read, records selected and sorted, pages laid out, then shown in a
// preview window, printed or saved) -> closed. Every failure sets the job's
// error number and text (job 0: the engine's own, e.g. a template that does
// not open) and makes the call answer 0.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/printengine/headless.h"
#include "platform/printengine/layout.h"
#include "platform/printengine/paint.h"
#include "platform/printengine/pe_api.h"
#include "platform/printengine/preview.h"
#include "platform/printengine/template.h"
#include "platform/printsys/printsys.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"

// Gives each exported function C linkage and default visibility, so its plain name stays callable
// from outside the shared library even when other symbols are hidden.
#define PE_EXPORT extern "C" __attribute__((visibility("default")))

namespace pe {
namespace {

// Caps how many jobs can be open at once: with 64 open, PEOpenPrintJob refuses the next one with
// kErrEngineBusy until a job is closed.
constexpr std::size_t kMaxJobs = 64;

// Casting to unsigned char before toupper keeps bytes above 127 (CP1252 letters) from being passed
// as negative values; only the C locale's letters change case.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A failure of a call: the error number and the text.
struct Failure {
    std::int32_t code;
    std::string text;
};

// None means no output was chosen; output() handles it the same way as Printer.
enum class Output { None, Window, Printer };

// Everything one job number owns. The settable fields are copied from the template when the job
// opens, and the PESet calls change them until the job starts.
struct Job {
    std::int32_t number = 0;
    std::string reportPath;  // as given
    Template tpl;
    // Only the first entry is read when the job runs; opening refuses a template that names other
    // than exactly one table.
    std::vector<std::string> locations;  // table locations, settable
    std::string selection;
    std::string sortField;
    bool sortAscending = true;
    Output output = Output::None;
    int copies = 1;
    WindowPlacement window;
    WindowOptions options{};
    // Goes NotStarted, then InProgress, then Completed or Failed. Choosing an output and starting
    // are accepted only while it is NotStarted, so a job runs at most once.
    JobStatus status = kStatusNotStarted;
    JobInfo info{};
    std::int32_t errorCode = kErrNone;
    std::string errorText;
    // Shared, so the preview and a later PEPrintWindow work on the same laid-out pages.
    std::shared_ptr<const Document> doc;
    std::unique_ptr<PreviewSurface> preview;
    // Nonzero only while a preview exists; PEGetWindowHandle sets it back to 0 once the window has
    // closed.
    std::int32_t windowHandle = 0;
};

// Process-wide state behind every exported call: the open flag, the jobs by number, the counters
// and job 0's error.
struct Engine {
    bool open = false;
    std::map<std::int32_t, std::unique_ptr<Job>> jobs;
    // Starts at 1, so number 0 never names a job and can stand for the engine itself.
    std::int32_t nextJob = 1;
    std::int32_t nextWindow = 1;
    // Texts handed out by handle (PEGetHandleString frees them).
    std::map<std::int32_t, std::string> texts;
    std::int32_t nextText = 1;
    // Job 0: the engine's own last error.
    std::int32_t errorCode = kErrNone;
    std::string errorText;
};

// A function-local static, built on the first call, so every call shares one engine.
Engine& eng() {
    static Engine e;
    return e;
}

// A null job writes the engine's own error, which callers read as job 0.
void setError(Job* job, std::int32_t code, std::string text) {
    if (job) {
        job->errorCode = code;
        job->errorText = std::move(text);
    } else {
        eng().errorCode = code;
        eng().errorText = std::move(text);
    }
}

void clearError(Job* job) { setError(job, kErrNone, {}); }

// The job of a number; sets the engine's error when there is none.
Job* findJob(std::int32_t n) {
    auto& e = eng();
    if (!e.open) {
        setError(nullptr, kErrEngineNotOpen, "the print engine is not open");
        return nullptr;
    }
    auto it = e.jobs.find(n);
    if (it == e.jobs.end()) {
        // Job 0 is "no job": the engine's last error (why the job did not
        // open) stays, as it tells more than "no such job".
        if (n != 0 || e.errorCode == kErrNone)
            setError(nullptr, kErrBadJob, "no print job number " + std::to_string(n));
        return nullptr;
    }
    // A successful lookup wipes the job's previous error, so the error a caller reads afterwards
    // belongs to the latest call on that job. PEGetErrorCode and PEGetErrorText do not go through
    // here and clear nothing.
    clearError(it->second.get());
    return it->second.get();
}

// Stores the text under a new handle until PEGetHandleString copies it out. The length counts the
// closing NUL, so "abc" reports 4, the buffer size needed to receive it whole. If either pointer
// is null, nothing is stored and the answer is 0.
std::int32_t handOut(std::string text, std::int32_t* handle, std::int32_t* length) {
    if (!handle || !length) return 0;
    auto& e = eng();
    std::int32_t h = e.nextText++;
    if (e.nextText <= 0) e.nextText = 1;
    *length = static_cast<std::int32_t>(text.size() + 1);
    e.texts[h] = std::move(text);
    *handle = h;
    return 1;
}

// A field name as a template or a caller may write it: "NAME",
// "{TABLE.NAME}" or "TABLE.NAME"; upper case, the table part dropped.
std::string bareField(std::string_view s) {
    // Worked example: "{ITEMS.price }" loses its braces, giving "ITEMS.price ". It is cut after
    // the last dot to "price ", trimmed to "price" and returned as "PRICE". "A.B.C" gives "C", and
    // a text of only blanks gives "".
    std::string r(s);
    if (r.size() >= 2 && r.front() == '{' && r.back() == '}') r = r.substr(1, r.size() - 2);
    if (auto dot = r.rfind('.'); dot != std::string::npos) r = r.substr(dot + 1);
    std::size_t a = r.find_first_not_of(' '), z = r.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : upper(r.substr(a, z - a + 1));
}

// The one work area of a running job, as the expression compiler sees it:
// area 1 holds the template's table under its file's base name.
class JobArea : public xb::DataSource {
public:
    // The alias is kept in upper case, so areaOf matches the table's base name, or "A", in any
    // case; every other alias is area 0.
    JobArea(dbf::Table& t, std::string alias) : t_(t), alias_(upper(std::move(alias))) {}
    int selectedArea() const override { return 1; }
    int areaOf(std::string_view a) const override {
        std::string u = upper(std::string(a));
        return (u == alias_ || u == "A") ? 1 : 0;
    }
    // There is only one area, so selecting has nothing to change.
    void select(int) override {}
    int fieldIndex(int area, std::string_view name) const override {
        return area == 1 ? t_.fieldIndex(name) : -1;
    }
    xb::Value getField(int area, int index) const override {
        if (area != 1) throw xb::Error("->", {}, "no such work area", xb::ErrorCode::NoAlias);
        return t_.get(index);
    }
    // Any assignment to a field inside a formula or selection fails at evaluation with this error.
    void putField(int, int, const xb::Value&) override {
        throw xb::Error(":=", {}, "the print engine does not write tables");
    }
    // The same value on every call, since nothing on this side writes the table.
    std::uint64_t generation() const override { return 1; }

private:
    dbf::Table& t_;
    std::string alias_;
};

// Makes the job's area the run time's while it lives.
class AreaScope {
public:
    // Installs the job's area for the lifetime of the scope and puts the previous source back in
    // the destructor. That also happens when generate throws, so the run time is never left
    // pointing at a destroyed JobArea.
    explicit AreaScope(xb::DataSource* ds) : old_(xb::rt().dataSource()) { xb::rt().setDataSource(ds); }
    ~AreaScope() { xb::rt().setDataSource(old_); }

private:
    xb::DataSource* old_;
};

// The texts of the template check are written in UTF-8 and told in code
// page 1252, as every text of the run is.
std::string es(std::string_view utf8) { return xb::cp::utf8To1252(utf8); }

// What a name that is not a field of the table may have meant, and the
// fields it has: "; ¿quiso decir PRECIO1? Sus campos son: INV_CODIG1,
// INV_DESCR1, ...".
std::string fieldsWay(const std::string& name, const dbf::Table& t) {
    // Field names are listed in table order and in upper case. The "quiso decir" suggestion is
    // added only when closestName finds a candidate; otherwise the text lists the fields alone.
    std::vector<std::string> names;
    for (int i = 0; i < t.fieldCount(); ++i) names.push_back(upper(t.fieldInfo(i).name));
    std::string way;
    if (const std::string meant = xb::closestName(name, names); !meant.empty())
        way += es("; ¿quiso decir ") + meant + "? Sus campos son: ";
    else
        way += "; sus campos son: ";
    for (std::size_t i = 0; i < names.size(); ++i) way += (i ? ", " : "") + names[i];
    return way;
}

// The type letter of a field as the expression checks see it.
char fieldType(const dbf::Table& t, int index) {
    // Character-like types (C, M, G) count as C and the numeric ones (N, F, I, Y) as N. Any other
    // type letter is U.
    switch (t.fieldInfo(index).type) {
    case 'C': case 'M': case 'G': return 'C';
    case 'N': case 'F': case 'I': case 'Y': return 'N';
    case 'D': return 'D';
    case 'L': return 'L';
    default: return 'U';
    }
}

// The first mistake of the template's formulas and selection that their
// table shows: a name that is not one of its fields (a formula reads fields,
// not other formulas nor variables), a name of another table, operands of a
// field's type that an operator does not take, a selection that gives no
// logical value. "" when they are sound. `selection`: check the SELECT too.
std::string expressionMistakes(const Template& t, const std::string& path, const std::string& location,
                               const dbf::Table& table, bool selection) {
    // Names may carry no alias, the table's base name in upper case, or "A"; all three mean the
    // one table the template reads.
    const std::string alias = upper(std::string(dbf::path::baseName(location)));
    auto mine = [&](const std::string& a) { return a.empty() || a == alias || a == "A"; };
    // Returns U for names of another area or names that are not fields, so the type check sees
    // them as unknown.
    const xb::NameType types = [&](const std::string& a, const std::string& name) -> char {
        if (!mine(a)) return 'U';
        const int i = table.fieldIndex(name);
        return i < 0 ? 'U' : fieldType(table, i);
    };
    // Each error starts with the template path and its line. Compile errors also give a 1-based
    // position: m.pos 0 is reported as "posición 1".
    auto check = [&](const std::string& what, const std::string& text, int line, bool condition) -> std::string {
        const std::string where = path + es(" línea ") + std::to_string(line) + ": ";
        const std::string head = where + what + " \"" + text + "\" ";
        xb::Expression e;
        try {
            e = xb::Expression::compile(text);
        } catch (const xb::CompileError& err) {
            const xb::TextMistake m = xb::compileMistake(err);
            return where + what + " \"" + text + es("\", posición ") + std::to_string(m.pos + 1) + ": " + m.what;
        } catch (const xb::Error& err) {
            return head + err.what();
        }
        // Checks go in order: the alias first, then whether the field exists. A missing name that
        // matches a formula of the template gets its own hint, because formulas cannot read one
        // another. Only the first offending use is reported.
        for (const xb::FieldUse& u : xb::fieldUses(e)) {
            if (!mine(u.alias))
                return head + "lee " + u.alias + "->" + u.name + ", y la plantilla lee solo la tabla " + location +
                       " (escriba el campo sin alias: " + u.name + ")";
            if (table.fieldIndex(u.name) < 0) {
                if (t.formulas.end() != std::find_if(t.formulas.begin(), t.formulas.end(),
                                                     [&](const Formula& f) { return f.name == u.name; }))
                    return head + "nombra " + u.name + ", que no es un campo de " + location +
                           es(": es una fórmula, y una fórmula lee los campos de la tabla, no otras fórmulas "
                              "(escriba aquí la expresión de ") + u.name + ")";
                return head + "nombra " + u.name + ", que no es un campo de " + location +
                       fieldsWay(u.name, table);
            }
        }
        // Types and the logical result are checked only once every name is known to be a field of
        // this table.
        if (std::string m = expressionMistake(what, e, types, condition); !m.empty()) return where + m;
        return {};
    };
    // Formulas are checked in template order and the first mistake ends the check. The SELECT is
    // checked only when asked for and not blank.
    for (const Formula& f : t.formulas)
        if (std::string m = check("FORMULA " + f.name, f.text, f.line, false); !m.empty()) return m;
    if (selection && !xb::alltrim(t.selection).empty())
        if (std::string m = check("SELECT", t.selection, t.selectionLine, true); !m.empty()) return m;
    return {};
}

// What one element prints, bound once per run.
struct Binding {
    int field = -1;          // table field index
    const xb::Expression* formula = nullptr;
};

// Serves records to layout. bind() and then select() must run before layout calls size, moveTo,
// text or empty: select fills recnos_, and a name that bind never saw makes names_.at throw
// std::out_of_range.
class Run : public RecordCursor {
public:
    Run(Job& job, dbf::Table& t, int codepage) : job_(job), t_(t), codepage_(codepage) {}

    // Checks and compiles the formulas against the table the job reads, and
    // binds every name the template uses.
    void bind() {
        // Checked against the job's current location, not the template's, because
        // PESetNthTableLocation may have pointed the job at another table after it opened. The
        // selection is left out here because select() compiles the job's own selection.
        if (const std::string m = expressionMistakes(job_.tpl, job_.reportPath, job_.locations[0], t_, false);
            !m.empty())
            throw Failure{kErrBadFormula, "plantilla " + m};
        for (const auto& f : job_.tpl.formulas) {
            try {
                // std::map nodes do not move when more formulas are added, so the formula pointers
                // stored in names_ stay valid for the whole run.
                formulas_[f.name] = xb::Expression::compile(f.text);
            } catch (const xb::Error& e) {
                throw Failure{kErrBadFormula, "plantilla " + job_.reportPath + es(" línea ") + std::to_string(f.line) +
                                                  ": FORMULA " + f.name + ": " + e.what()};
            }
        }
        // A formula wins over a field of the same name. A name already bound is skipped, so a name
        // used by many elements is looked up once.
        auto need = [&](const std::string& name, int line) {
            if (names_.count(name)) return;
            Binding b;
            if (auto it = formulas_.find(name); it != formulas_.end()) b.formula = &it->second;
            else if ((b.field = t_.fieldIndex(name)) < 0)
                throw Failure{kErrTemplateSyntax, job_.reportPath + es(" línea ") + std::to_string(line) + ": " +
                                                      name + es(" no es un campo de ") + job_.locations[0] +
                                                      es(" ni una fórmula de la plantilla") +
                                                      fieldsWay(name, t_)};
            names_[name] = b;
        };
        for (const auto& band : job_.tpl.bands)
            for (const auto& e : band.elements) {
                // Elements that print a variable are refused before anything is read, naming the
                // template line.
                if (e.source == Source::Variable)
                    throw Failure{kErrTemplateSyntax,
                                  job_.reportPath + es(" línea ") + std::to_string(e.line) + ": la variable " +
                                      e.value + es(" no la da nadie en un trabajo de impresión (var= es de las "
                                                   "plantillas del motor de informes; aquí, name= o formula=)")};
                if (e.source == Source::Field || e.source == Source::Formula) need(e.value, e.line);
                // The name an element's printing depends on is bound too, so empty() can evaluate
                // it per record.
                if (!e.ifName.empty()) need(e.ifName, e.line);
            }
    }

    // Reads the table: counts, selects and sorts the records to print.
    void select() {
        // An empty expression means no selection, so every record is kept.
        xb::Expression sel;
        if (auto s = xb::alltrim(job_.selection); !s.empty()) {
            try {
                sel = xb::Expression::compile(s);
            } catch (const xb::Error& e) {
                throw Failure{kErrBadFormula, std::string("selection formula: ") + e.what()};
            }
        }
        int sortIndex = -1;
        // The sort field must be a field of the table; a formula name is refused. With no sort
        // field, sortIndex stays -1 and records keep table order.
        if (!job_.sortField.empty() && (sortIndex = t_.fieldIndex(job_.sortField)) < 0)
            throw Failure{kErrBadSortField, "plantilla " + job_.reportPath + ": SORT " + job_.sortField +
                                                ": no es un campo de " + job_.locations[0] +
                                                fieldsWay(job_.sortField, t_)};
        std::vector<std::pair<xb::Value, std::uint32_t>> keyed;
        // numRecords counts every record visited and numSelect counts those kept. Each kept record
        // is stored with its sort key, read at this point, and its record number.
        for (t_.goTop(); !t_.eof(); t_.skip()) {
            ++job_.info.numRecords;
            if (!sel.empty()) {
                bool ok = false;
                try {
                    ok = sel.test();
                } catch (const xb::Error& e) {
                    throw Failure{kErrBadFormula, std::string("selection formula: ") + e.what()};
                }
                if (!ok) continue;
            }
            ++job_.info.numSelect;
            keyed.emplace_back(sortIndex >= 0 ? t_.get(sortIndex) : xb::Value(), t_.recno());
        }
        if (sortIndex >= 0) {
            bool asc = job_.sortAscending;
            // The sort is stable and descending order swaps the arguments, so records with equal
            // keys keep table order either way: with keys 2, 1, 2 at records 1 to 3, descending
            // order gives records 1, 3, 2.
            std::stable_sort(keyed.begin(), keyed.end(), [asc](const auto& a, const auto& b) {
                return asc ? less(a.first, b.first) : less(b.first, a.first);
            });
        }
        for (auto& k : keyed) recnos_.push_back(k.second);
    }

    std::size_t size() const override { return recnos_.size(); }
    // at() throws for an index past the selection. Each move counts one printed record; generate
    // resets the count to 0 before layout begins.
    void moveTo(std::size_t i) override {
        t_.goTo(recnos_.at(i));
        ++job_.info.numPrinted;
    }
    // A picture, when the element has one, decides the text. Otherwise numbers are formatted by
    // str and left-trimmed, texts are taken as they are, and other values go through transform
    // with an empty picture. Only text values are re-coded from code page 850, since the other
    // results are produced here.
    std::string text(const Element& e) override {
        xb::Value v = value(e.value);
        std::string s;
        if (!e.picture.empty()) s = xb::transform(v, e.picture);
        else if (v.isNumber()) s = xb::ltrim(xb::str(v));
        else if (v.isText()) s = v.str();
        else s = xb::transform(v, "");
        if (v.isText() && codepage_ == 850) s = xb::cp::cp850To1252(s);
        return s;
    }
    bool empty(const std::string& name) override { return xb::empty(value(name)); }

private:
    // Values of different types are ordered by their type. False sorts before true, and values of
    // any other type count as equal to each other.
    static bool less(const xb::Value& a, const xb::Value& b) {
        if (a.type() != b.type()) return a.type() < b.type();
        if (a.isText()) return a.str() < b.str();
        if (a.isNumber()) return a.num() < b.num();
        if (a.isDate()) return a.day() < b.day();
        if (a.isLogical()) return !a.log() && b.log();
        return false;
    }
    // A formula is evaluated against the current record. Its failure names the template line (0
    // when the formula is not found) and the record number.
    xb::Value value(const std::string& name) {
        const Binding& b = names_.at(name);
        if (b.formula) {
            try {
                return b.formula->eval();
            } catch (const xb::Error& e) {
                const Formula* f = job_.tpl.formula(name);
                throw Failure{kErrBadFormula, "plantilla " + job_.reportPath + es(" línea ") +
                                                  std::to_string(f ? f->line : 0) + ": FORMULA " + name +
                                                  es(" falla con el registro ") + std::to_string(t_.recno()) + ": " +
                                                  e.what()};
            }
        }
        return t_.get(b.field);
    }

    Job& job_;
    dbf::Table& t_;
    int codepage_;
    std::map<std::string, xb::Expression> formulas_;
    std::map<std::string, Binding> names_;
    std::vector<std::uint32_t> recnos_;
};

std::string hostOf(const std::string& systemPath) { return dbf::path::resolve(systemPath); }

// Checking for a regular file first means a missing table reports "not found" with the host path.
// Exceptions from opening become a Failure with kErrOpenTable.
std::unique_ptr<dbf::Table> openTable(const std::string& location) {
    std::string host = hostOf(location);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host, ec))
        throw Failure{kErrOpenTable, "table " + location + " not found (" + xb::cp::hostTo1252(host) + ")"};
    try {
        return dbf::Table::open(host, dbf::OpenOptions{true, true, "DBFNTX"});
    } catch (const std::exception& e) {
        throw Failure{kErrOpenTable, "table " + location + ": " + e.what()};
    }
}

// Mistakes of the template's expressions are told when the job is opened,
// with the line, as every other one, whether an element prints the formula
// or not (and the launcher clears the selection before it starts the job,
// so a wrong SELECT would otherwise go unseen). A table that cannot be
// opened yet is told when the job starts, which checks the formulas again.
std::string openMistake(const Template& t, const std::string& path) {
    if (t.tables.empty()) return {};
    std::unique_ptr<dbf::Table> table;
    try {
        table = openTable(t.tables[0]);
    } catch (const Failure&) {
        return {};
    }
    return expressionMistakes(t, path, t.tables[0], *table, true);
}

// Reads the table and lays the pages out.
std::shared_ptr<const Document> generate(Job& job) {
    // The table, the area and the run must outlive layout, which reads them through the cursor.
    // All three are destroyed only when this function returns.
    auto table = openTable(job.locations.at(0));
    JobArea area(*table, std::string(dbf::path::baseName(job.locations[0])));
    AreaScope scope(&area);
    Run run(job, *table, job.tpl.codepage);
    run.bind();
    run.select();
    // The date and time are taken once, so every page of the run shows the same values.
    LayoutContext ctx{xb::date::dtoc(xb::date::today()), xb::time()};
    job.info.numPrinted = 0;
    try {
        // The laid-out pages are moved into shared ownership for the preview. Expression errors
        // raised during layout are reported as formula errors.
        return std::make_shared<const Document>(layout(job.tpl, run, ctx));
    } catch (const xb::Error& e) {
        throw Failure{kErrBadFormula, e.what()};
    }
}

// Falls back to "report" when the path has no base name.
std::string templateBase(const Job& job) {
    std::string b(dbf::path::baseName(job.reportPath));
    return b.empty() ? "report" : b;
}

// No printer: the pages were kept as files instead. Said as the runner's
// kit says it, with where the pages are and what to do.
std::string noPrinterText(const std::string& pdf, const std::string& text) {
    // If the PDF path cannot be made absolute, the folder reported is outputFolder() instead of
    // the file's own folder.
    std::error_code ec;
    const std::filesystem::path at = std::filesystem::absolute(pdf, ec);
    const std::string folder = ec ? outputFolder() : at.parent_path().string();
    const std::string pdfName = xb::cp::hostTo1252(std::filesystem::path(pdf).filename().string());
    return printsys::noPrinterWords() + ": el informe no se imprimi\xF3. Qued\xF3 guardado en la carpeta " +
           xb::cp::hostTo1252(folder) + " como " + pdfName + " (su texto en " +
           xb::cp::hostTo1252(std::filesystem::path(text).filename().string()) + "): " +
           printsys::installPrinterWords() + " y vuelva a imprimirlo, o imprima " + pdfName +
           " desde esa carpeta en un equipo con impresora.";
}

// Sends the generated pages where the job's output says.
void output(Job& job) {
    const Document& doc = *job.doc;
    std::string error;
    if (job.output == Output::Window) {
        if (!ensureGuiApp()) throw Failure{kErrOutput, "no Qt application that can paint"};
        WindowPlacement w = job.window;
        if (w.title.empty()) w.title = job.reportPath;
        const bool onScreen = canShowWindows();
        // Where nobody can look at a window, the pages are kept as files
        // (once: the preview shows these same pages).
        std::string pdf, text;
        // Files are written here only when no window can be shown, and the same paths are handed
        // to the host preview.
        if (!onScreen && !saveJobFiles(doc, templateBase(job), pdf, text, error))
            throw Failure{kErrOutput, error};
        // The host's preview comes first, then a Qt window when a screen exists. Otherwise
        // noPreview() stands in, so the job still gets a preview object and a window handle.
        if (hostShowsPreviews()) {
            job.preview = openHostPreview(job.doc, w, job.options, pdf, text);
            if (!job.preview) throw Failure{kErrOutput, "the program could not show the preview window"};
        } else if (onScreen) {
            job.preview = openQtPreview(job.doc, w, job.options);
        } else {
            job.preview = noPreview();
        }
        // Window handles start at 1 and rise with each preview opened.
        job.windowHandle = eng().nextWindow++;
        job.info.dispPageN = 1;
        return;
    }
    // The printer (also when no output was chosen): the system's printer
    // when a person runs the program; unattended, a PDF and its text.
    bool noPrinter = true;
    // printDocument's noPrinter flag tells the two failures apart. No printer falls back to saved
    // files; a printer that failed is an error. An unattended run never tries the printer and
    // saves files.
    const bool person = attended();
    if (person && printDocument(doc, job.copies, noPrinter, error)) return;
    if (!noPrinter) throw Failure{kErrOutput, error};
    std::string pdf, text;
    if (!saveJobFiles(doc, templateBase(job), pdf, text, error)) throw Failure{kErrOutput, error};
    // A person is told that nothing was printed, and where the pages are.
    if (person) throw Failure{kErrOutput, noPrinterText(pdf, text)};
}

}  // namespace
}  // namespace pe

using namespace pe;

// ---- engine -----------------------------------------------------------------

PE_EXPORT std::int32_t PEOpenEngine() {
    // Calling this again keeps the jobs that are already open and clears only the engine's error.
    eng().open = true;
    clearError(nullptr);
    return 1;
}

// Previews are closed before their jobs are destroyed. Unread text handles are dropped, and job
// numbering continues where it stopped.
PE_EXPORT void PECloseEngine() {
    auto& e = eng();
    for (auto& [n, job] : e.jobs)
        if (job->preview) job->preview->close();
    e.jobs.clear();
    e.texts.clear();
    e.open = false;
}

// ---- jobs -------------------------------------------------------------------

PE_EXPORT std::int32_t PEOpenPrintJob(const char* reportPath) {
    // Each refusal sets the engine's error, job 0, because no job number exists yet.
    auto& e = eng();
    if (!e.open) {
        setError(nullptr, kErrEngineNotOpen, "the print engine is not open");
        return 0;
    }
    if (!reportPath || !*reportPath) {
        setError(nullptr, kErrOpenTemplate, "no report template named");
        return 0;
    }
    if (e.jobs.size() >= kMaxJobs) {
        setError(nullptr, kErrEngineBusy, "too many print jobs open");
        return 0;
    }
    std::string path = reportPath;
    // Existence is tested on the resolved host path; messages show both the path as given and the
    // host path in CP1252.
    std::string host = dbf::path::resolve(path);
    std::error_code ec;
    // A missing file is "not found"; what is there but no template file (a
    // folder, a pipe, a device) is refused by the reader, naming the file.
    if (!std::filesystem::exists(host, ec)) {
        setError(nullptr, kErrOpenTemplate,
                 "no se encuentra la plantilla " + path + " (" + xb::cp::hostTo1252(host) +
                     "): p\xF3ngala en esa carpeta, o escriba el archivo de traspaso con el nombre de una "
                     "plantilla que est\xE9 all\xED (MEM_CREAR)");
        return 0;
    }
    auto job = std::make_unique<Job>();
    try {
        job->tpl = loadTemplate(host, path);
    } catch (const TemplateError& err) {
        // An error with a line number is a syntax error in the template; one without a line means
        // the file could not be read as a template.
        setError(nullptr, err.line() > 0 ? kErrTemplateSyntax : kErrOpenTemplate, std::string("plantilla ") + err.what());
        return 0;
    }
    if (!job->tpl.dataset.empty()) {
        setError(nullptr, kErrTemplateSyntax,
                 "plantilla " + path + ": lee el conjunto de datos \"" + job->tpl.dataset +
                     es("\", que solo da el programa que la llama, no una tabla (para imprimirla así, TABLE "
                        "\"\\VURUZORE\\PRODETQ.DBF\" en lugar de DATASET)"));
        return 0;
    }
    // Opening accepts only templates that read exactly one table, which is why later code reads
    // locations[0] without looking further.
    if (job->tpl.tables.size() != 1) {
        setError(nullptr, kErrTemplateSyntax, "plantilla " + path + es(": lee más de una tabla"));
        return 0;
    }
    // A table that cannot be opened yet gives no mistake here; it is reported when the job starts.
    if (const std::string m = openMistake(job->tpl, path); !m.empty()) {
        setError(nullptr, kErrTemplateSyntax, "plantilla " + m);
        return 0;
    }
    job->reportPath = path;
    job->locations = job->tpl.tables;
    job->selection = job->tpl.selection;
    job->sortField = job->tpl.sortField;
    job->sortAscending = job->tpl.sortAscending;
    // Stored so that a copy returned by PEGetJobStatus already carries the size callers must set.
    job->info.structSize = sizeof(JobInfo);
    // Numbers rise from 1; a counter that is no longer positive starts again at 1, so 0 is never
    // handed out.
    std::int32_t n = e.nextJob++;
    if (e.nextJob <= 0) e.nextJob = 1;
    job->number = n;
    e.jobs[n] = std::move(job);
    // A successful open clears the error left by any earlier failed open.
    clearError(nullptr);
    return n;
}

// The preview is closed before the job, and the pages it shares, are released.
PE_EXPORT std::int32_t PEClosePrintJob(std::int32_t n) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (job->preview) job->preview->close();
    eng().jobs.erase(n);
    return 1;
}

// Style and parent are accepted and ignored; a null title becomes empty, and output() then uses
// the report path.
PE_EXPORT std::int32_t PEOutputToWindow(std::int32_t n, const char* title, std::int32_t left,
                                        std::int32_t top, std::int32_t width, std::int32_t height,
                                        std::int32_t /*style*/, std::int32_t /*parent*/) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (job->status != kStatusNotStarted) {
        setError(job, kErrJobStarted, "the job has already been started");
        return 0;
    }
    job->output = Output::Window;
    job->window = WindowPlacement{title ? title : "", left, top, width, height};
    return 1;
}

PE_EXPORT std::int32_t PEOutputToPrinter(std::int32_t n, std::int32_t copies) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (job->status != kStatusNotStarted) {
        setError(job, kErrJobStarted, "the job has already been started");
        return 0;
    }
    // Outside 1 to 999 the job keeps its earlier output choice.
    if (copies < 1 || copies > 999) {
        setError(job, kErrBadArgument, "copies must be 1 to 999");
        return 0;
    }
    job->output = Output::Printer;
    job->copies = copies;
    return 1;
}

// Marked in progress before any work, so a second start is refused even while this one runs.
PE_EXPORT std::int32_t PEStartPrintJob(std::int32_t n, std::int32_t /*waitUntilDone*/) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (job->status != kStatusNotStarted) {
        setError(job, kErrJobStarted, "the job has already been started");
        return 0;
    }
    job->status = kStatusInProgress;
    job->info.startPageN = 1;
    try {
        // A GUI application is required for every output, the printer included.
        if (!ensureGuiApp()) throw Failure{kErrOutput, "no Qt application that can paint"};
        job->doc = generate(*job);
        // Page counts above 65535 are stored as 65535 to fit the 16-bit field.
        job->info.latestPage = static_cast<std::uint16_t>(std::min<std::size_t>(job->doc->pages.size(), 65535));
        output(*job);
    } catch (const Failure& f) {
        job->status = kStatusFailed;
        setError(job, f.code, f.text);
        return 0;
    } catch (const std::exception& ex) {
        job->status = kStatusFailed;
        setError(job, kErrOpenTable, ex.what());
        return 0;
    }
    job->status = kStatusCompleted;
    job->info.printEnded = 1;
    return 1;
}

// Prints one copy. Without a screen the printer is not tried and the pages are saved as files,
// which also answers 1.
PE_EXPORT std::int32_t PEPrintWindow(std::int32_t n, std::int32_t /*wait*/) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (!job->doc || job->output != Output::Window) {
        setError(job, kErrOutput, "the job has no preview window to print");
        return 0;
    }
    std::string error;
    bool noPrinter = true;
    if (canShowWindows() && printDocument(*job->doc, 1, noPrinter, error)) return 1;
    if (!noPrinter) {
        setError(job, kErrOutput, "No se pudo imprimir: " + error);
        return 0;
    }
    std::string pdf, text;
    if (!saveJobFiles(*job->doc, templateBase(*job), pdf, text, error)) {
        setError(job, kErrOutput, error);
        return 0;
    }
    return 1;
}

// A preview the user has closed is dropped on this call, and its handle and shown page go back to
// 0.
PE_EXPORT std::int32_t PEGetWindowHandle(std::int32_t n) {
    Job* job = findJob(n);
    if (!job || !job->preview) return 0;
    if (!job->preview->isOpen()) {
        job->preview.reset();
        job->windowHandle = 0;
        job->info.dispPageN = 0;
    }
    return job->windowHandle;
}

// The page shown is refreshed from the preview before copying. The information is copied only when
// info is given and its size field matches sizeof(JobInfo).
PE_EXPORT std::int32_t PEGetJobStatus(std::int32_t n, JobInfo* info) {
    Job* job = findJob(n);
    if (!job) return kStatusBadJob;
    if (job->preview) job->info.dispPageN = static_cast<std::uint16_t>(job->preview->pageShown());
    if (info) {
        if (info->structSize != sizeof(JobInfo)) {
            setError(job, kErrBadArgument, "job information structure size is not 22");
            return kStatusBadJob;
        }
        *info = job->info;
    }
    return job->status;
}

// Completed, failed and cancelled jobs count as finished; not started or in progress answer 0.
PE_EXPORT std::int32_t PEIsPrintJobFinished(std::int32_t n) {
    Job* job = findJob(n);
    if (!job) return 0;
    return job->status == kStatusCompleted || job->status == kStatusFailed ||
           job->status == kStatusCancelled;
}

// A null pointer and a wrong size field are both refused, and the old options stay.
PE_EXPORT std::int32_t PESetWindowOptions(std::int32_t n, const WindowOptions* options) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (!options || options->structSize != sizeof(WindowOptions)) {
        setError(job, kErrBadArgument, "window options structure size is not 26");
        return 0;
    }
    job->options = *options;
    return 1;
}

// ---- formulas ---------------------------------------------------------------

PE_EXPORT std::int32_t PESetSelectionFormula(std::int32_t n, const char* formula) {
    // Only the syntax is checked here. Field names and the logical result are checked when the job
    // starts and compiles the selection; a blank text removes the selection.
    Job* job = findJob(n);
    if (!job) return 0;
    if (!formula) {
        setError(job, kErrBadArgument, "no selection formula text");
        return 0;
    }
    std::string f = formula;
    if (!xb::alltrim(f).empty()) {
        try {
            xb::parse(f);
        } catch (const xb::Error& e) {
            setError(job, kErrBadFormula, std::string("selection formula: ") + e.what());
            return 0;
        }
    }
    job->selection = f;
    return 1;
}

// The caller reads the text with PEGetHandleString, passing the returned length.
PE_EXPORT std::int32_t PEGetSelectionFormula(std::int32_t n, std::int32_t* handle, std::int32_t* length) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (!handOut(job->selection, handle, length)) {
        setError(job, kErrBadArgument, "no place for the text handle");
        return 0;
    }
    return 1;
}

// A blank selection passes. This re-checks syntax only, like PESetSelectionFormula.
PE_EXPORT std::int32_t PECheckSelectionFormula(std::int32_t n) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (xb::alltrim(job->selection).empty()) return 1;
    try {
        xb::parse(job->selection);
    } catch (const xb::Error& e) {
        setError(job, kErrBadFormula, std::string("selection formula: ") + e.what());
        return 0;
    }
    return 1;
}

// Only a formula the template already has can be replaced, and only in this job's copy of the
// template. The new text is checked against the table when the job starts.
PE_EXPORT std::int32_t PESetFormula(std::int32_t n, const char* name, const char* text) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (!name || !text) {
        setError(job, kErrBadArgument, "no formula name or text");
        return 0;
    }
    Formula* f = job->tpl.formula(name);
    if (!f) {
        setError(job, kErrNoSuchFormula, std::string("the template has no formula ") + name);
        return 0;
    }
    try {
        xb::parse(text);
    } catch (const xb::Error& e) {
        setError(job, kErrBadFormula, std::string("formula ") + name + ": " + e.what());
        return 0;
    }
    f->text = text;
    return 1;
}

PE_EXPORT std::int32_t PECheckFormula(std::int32_t n, const char* name) {
    Job* job = findJob(n);
    if (!job) return 0;
    Formula* f = name ? job->tpl.formula(name) : nullptr;
    if (!f) {
        setError(job, kErrNoSuchFormula, std::string("the template has no formula ") + (name ? name : ""));
        return 0;
    }
    try {
        xb::parse(f->text);
    } catch (const xb::Error& e) {
        setError(job, kErrBadFormula, std::string("formula ") + f->name + ": " + e.what());
        return 0;
    }
    return 1;
}

// Only one sort field, number 0, is supported. The name is reduced by bareField, so "{T.NAME}" and
// "name" both set NAME.
PE_EXPORT std::int32_t PESetNthSortField(std::int32_t n, std::int32_t index, const char* field,
                                         std::int32_t direction) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (index != 0 || !field || (direction != kSortAscending && direction != kSortDescending)) {
        setError(job, kErrBadArgument, "one sort field (number 0), ascending (1) or descending (0)");
        return 0;
    }
    std::string f = bareField(field);
    if (f.empty()) {
        setError(job, kErrBadSortField, "empty sort field");
        return 0;
    }
    job->sortField = f;
    job->sortAscending = direction == kSortAscending;
    return 1;
}

// ---- tables -----------------------------------------------------------------

PE_EXPORT std::int32_t PEGetNTables(std::int32_t n) {
    Job* job = findJob(n);
    return job ? static_cast<std::int32_t>(job->locations.size()) : 0;
}

// At most kLocationBytes - 1 bytes are copied after zeroing the buffer, so the location always
// ends with a NUL; longer locations are cut.
PE_EXPORT std::int32_t PEGetNthTableLocation(std::int32_t n, std::int32_t t, TableLocation* loc) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (!loc || loc->structSize != sizeof(TableLocation)) {
        setError(job, kErrBadArgument, "table location structure size is not 258");
        return 0;
    }
    if (t < 0 || static_cast<std::size_t>(t) >= job->locations.size()) {
        setError(job, kErrBadTableNumber, "no table number " + std::to_string(t));
        return 0;
    }
    std::memset(loc->location, 0, kLocationBytes);
    const std::string& s = job->locations[static_cast<std::size_t>(t)];
    std::memcpy(loc->location, s.data(), std::min(s.size(), kLocationBytes - 1));
    return 1;
}

// The caller's buffer must hold a NUL within kLocationBytes and must not start with one, so the
// copy below stops inside the buffer.
PE_EXPORT std::int32_t PESetNthTableLocation(std::int32_t n, std::int32_t t, const TableLocation* loc) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (!loc || loc->structSize != sizeof(TableLocation)) {
        setError(job, kErrBadArgument, "table location structure size is not 258");
        return 0;
    }
    if (t < 0 || static_cast<std::size_t>(t) >= job->locations.size()) {
        setError(job, kErrBadTableNumber, "no table number " + std::to_string(t));
        return 0;
    }
    const void* nul = std::memchr(loc->location, '\0', kLocationBytes);
    if (!nul || loc->location[0] == '\0') {
        setError(job, kErrBadArgument, "table location empty or not ended by a NUL byte");
        return 0;
    }
    job->locations[static_cast<std::size_t>(t)] = loc->location;
    return 1;
}

// Opens the table and lets it go at once; only whether it opens matters.
PE_EXPORT std::int32_t PETestNthTableConnectivity(std::int32_t n, std::int32_t t) {
    Job* job = findJob(n);
    if (!job) return 0;
    if (t < 0 || static_cast<std::size_t>(t) >= job->locations.size()) {
        setError(job, kErrBadTableNumber, "no table number " + std::to_string(t));
        return 0;
    }
    try {
        openTable(job->locations[static_cast<std::size_t>(t)]);
    } catch (const Failure& f) {
        setError(job, f.code, f.text);
        return 0;
    }
    return 1;
}

// Jobs read tables, so both SQL calls always answer 0.
PE_EXPORT std::int32_t PEGetSqlQuery(std::int32_t n, std::int32_t*, std::int32_t*) {
    Job* job = findJob(n);
    if (job) setError(job, kErrNoSqlQuery, "the template reads a table, not an SQL query");
    return 0;
}

PE_EXPORT std::int32_t PESetSqlQuery(std::int32_t n, const char*) {
    Job* job = findJob(n);
    if (job) setError(job, kErrNoSqlQuery, "the template reads a table, not an SQL query");
    return 0;
}

// ---- errors and texts -------------------------------------------------------

PE_EXPORT std::int32_t PEGetErrorCode(std::int32_t n) {
    // Looked up directly, without findJob, so reading the error does not clear it. A number with
    // no job, 0 or a closed job, gives the engine's own error.
    auto& e = eng();
    auto it = e.jobs.find(n);
    return it == e.jobs.end() ? e.errorCode : it->second->errorCode;
}

// With no error text there is nothing to hand out: the answer is 0 and no handle is made.
PE_EXPORT std::int32_t PEGetErrorText(std::int32_t n, std::int32_t* handle, std::int32_t* length) {
    auto& e = eng();
    auto it = e.jobs.find(n);
    const std::string& text = it == e.jobs.end() ? e.errorText : it->second->errorText;
    if (text.empty()) return 0;
    return handOut(text, handle, length);
}

// Copies at most length - 1 bytes and a NUL, so "abc" with length 3 gives "ab". The handle is
// freed after one read, even when the text was cut.
PE_EXPORT std::int32_t PEGetHandleString(std::int32_t handle, char* buffer, std::int32_t length) {
    auto& e = eng();
    auto it = e.texts.find(handle);
    if (it == e.texts.end() || !buffer || length <= 0) return 0;
    const std::string& s = it->second;
    std::size_t n = std::min(s.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    e.texts.erase(it);
    return 1;
}
