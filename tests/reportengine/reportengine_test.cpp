/*
 * Exercises the report engine at four levels: the template parser, the parsing of variable
 * literals, the cursor that walks a program-supplied dataset through callbacks, and the page
 * filler, then `frReportManager` end to end. Each manager test follows the same call order:
 * `SetUserDataSet`, `LoadFromFile`, `AddVariable`/`SetProperty`, `PrepareReport`, `DoExport`, then
 * `DestroyFR`. `Rows` keeps its rows in memory and logs every callback, so tests can assert the
 * exact order in which the engine walks them. The `Engine` fixture builds a temporary drive root
 * that the backslash paths resolve under. `pdftotext` and `pdfinfo` read the exported PDF back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dbf/path.h"
#include "platform/printengine/dump.h"
#include "platform/printengine/template.h"
#include "platform/reportengine/report_manager.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/error.h"

namespace fs = std::filesystem;
using xb::Value;

namespace {

// The detail elements are taken by index (0 ITEM, 1 descripcion, 2 MontoR), so reordering these
// FIELD lines breaks the tests. `descripcion` is written in lower case while the dataset declares
// `Descripcion`. That tests name matching without regard to case.
const char* kTemplate =
    "RPT 1\n"
    "DATASET \"aDaten\"\n"
    "PAGE paper=letter margins=10,10,10,10\n"
    "BAND pageheader height=10\n"
    "FIELD x=0 y=0 w=100 h=4.5 var=cTitol\n"
    "BAND detail height=4.5\n"
    "FIELD x=0 y=0 w=25 h=4.5 name=ITEM\n"
    "FIELD x=30 y=0 w=50 h=4.5 name=descripcion\n"
    "FIELD x=90 y=0 w=30 h=4.5 name=MontoR picture=\"999,999.99\" align=right\n"
    "BAND reportfooter height=6\n"
    "TEXT x=60 y=0 w=25 h=4.5 value=\"Total:\"\n"
    "FIELD x=90 y=0 w=30 h=4.5 var=TOTAL picture=\"999,999.99\" align=right\n";

// Returns the command's standard output, or an empty string if `popen` fails. Callers add `2>&1`
// so tool errors land in the text, and the exit status from `pclose` is dropped.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Rows handed over through the five callbacks, each call written down.
struct Rows {
    std::vector<std::vector<Value>> rows;
    std::vector<std::string> columns{"ITEM", "Descripcion", "MontoR"};
    // One-based position. `eof` holds once `index` passes `rows.size()`. With three rows that
    // happens after `first` and three `next` calls, at index 4.
    std::size_t index = 1;
    // Log of each callback in call order, compared whole by the cursor test.
    std::vector<std::string> calls;

    fr::UserDataSet dataSet() {
        fr::UserDataSet d;
        d.name = "aDaten";
        d.columns = columns;
        // The comma operator logs the call first, then resets the position.
        d.first = [this] { calls.push_back("first"), index = 1; };
        d.next = [this] { calls.push_back("next"), ++index; };
        d.prior = [this] { calls.push_back("prior"), --index; };
        d.eof = [this] { calls.push_back("eof"); return index > rows.size(); };
        // Finds the column by exact, case-sensitive name; an unknown name gives a default `Value`.
        // `rows.at` throws if the position is 0 or past the end.
        d.value = [this](const std::string& c) {
            calls.push_back("value " + c);
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (columns[i] == c) return rows.at(index - 1)[i];
            return Value();
        };
        return d;
    }
};

// The amounts sum to 1250.50 + 80 + 19.25 = 1349.75, the figure the tests pass as TOTAL.
Rows threeRows() {
    Rows r;
    r.rows = {{Value::text("A-1"), Value::text("Tubo de acero"), Value::number(1250.5, 16, 2)},
              {Value::text("B-2"), Value::text("Codo 90 grados"), Value::number(80, 16, 2)},
              {Value::text("C-3"), Value::text("Brida ciega"), Value::number(19.25, 16, 2)}};
    return r;
}

// Turns a `std::exception` into its message and no throw into "(no error)", so a failed `find`
// prints readable text. Other exception types still propagate.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps parallel test processes apart. `remove_all` first
        // clears anything left by an earlier run.
        root = fs::temp_directory_path() / ("reportengine_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "VURUZORE" / "REPortes");
        // From here on a path such as `\VURUZORE\COTIZA\X.pdf` resolves under `root`, as the PDF
        // checks below rely on.
        dbf::path::setDriveRoot(root.string());
    }
    void TearDown() override { fs::remove_all(root); }
    void writeTemplate(const std::string& name, const std::string& text) {
        // Binary mode writes the bytes unchanged, so byte-order marks and code page 1252 letters
        // reach the file as given.
        std::ofstream(root / "VURUZORE" / "REPortes" / name, std::ios::binary) << text;
    }
    fs::path root;
};

}  // namespace

TEST(ReportTemplate, DataSetAndVariablesParse) {
    // The second argument is the file name the parser puts in its error messages.
    pe::Template t = pe::parseTemplate(kTemplate, "Q.RPT");
    EXPECT_EQ(t.dataset, "aDaten");
    EXPECT_TRUE(t.tables.empty());
    const pe::Element& title = t.band(pe::BandKind::PageHeader)->elements.at(0);
    EXPECT_EQ(title.source, pe::Source::Variable);
    // A variable keeps its spelling, while a field name is stored upper-cased, as the next check
    // shows.
    EXPECT_EQ(title.value, "cTitol");  // as written
    const pe::Element& item = t.band(pe::BandKind::Detail)->elements.at(1);
    EXPECT_EQ(item.source, pe::Source::Field);
    EXPECT_EQ(item.value, "DESCRIPCION");
}

TEST(ReportTemplate, ErrorsNameFileAndLine) {
    const std::string band = "BAND detail height=5\n";
    struct Case {
        std::string text, expect;
    } cases[] = {
        {"RPT 1\nDATASET \"a\"\nDATASET \"b\"\n" + band, "Q.RPT línea 3: más de una línea DATASET"},
        {"RPT 1\nDATASET\n" + band, "Q.RPT línea 2: DATASET necesita 1 argumento"},
        {"RPT 1\nDATASET \"a\" extra\n" + band, "Q.RPT línea 2: DATASET no lleva la palabra \"extra\""},
        {"RPT 1\nDATASET \"a\"\nTABLE \"X.DBF\"\n" + band, "no ambos"},
        {"RPT 1\n" + band, "no hay línea TABLE ni DATASET"},
        {"RPT 1\nDATASET \"a\"\n" + band + "FIELD x=0 y=0 w=5 h=5 var=\n", "Q.RPT línea 4: var= está vacío"},
        {"RPT 1\nDATASET \"a\"\n" + band + "TEXT x=0 y=0 w=5 h=5 var=X\n", "Q.RPT línea 4: TEXT no lleva la clave \"var\""},
        {"RPT 1\nDATASET \"a\"\n" + band + "FIELD x=0 y=0 w=5 h=5 var=X name=Y\n",
         "Q.RPT línea 4: FIELD con más de un valor (\"name\")"},
    };
    for (const auto& c : cases) {
        // Expected texts are written in UTF-8 here and converted, since the engine's messages are
        // in code page 1252.
        std::string e = errorOf([&] { pe::parseTemplate(c.text, "Q.RPT"); });
        EXPECT_NE(e.find(xb::cp::utf8To1252(c.expect)), std::string::npos) << c.text << " -> " << e;
    }
}

TEST(ReportVariables, LiteralsAndNumbersOnly) {
    struct Ok {
        const char* expr;
        Value want;
    } ok[] = {
        {"'abc'", Value::text("abc")},
        {"'Ferreter\xEDa O''Brien, C.A.'", Value::text("Ferreter\xEDa O'Brien, C.A.")},
        {"''", Value::text("")},
        {"''''", Value::text("'")},
        {"12.50", Value::number(12.5)},
        {"-3", Value::number(-3)},
        {" 7 ", Value::number(7)},
    };
    for (const auto& c : ok) {
        // Accepted forms are single-quoted text, with '' standing for one quote, or a plain number
        // with spaces allowed around it. Expressions, calls, double quotes, an empty text and a
        // lone "-" are refused with a message naming the variable.
        Value v = fr::variableValue("V", c.expr);
        EXPECT_EQ(v.type(), c.want.type()) << c.expr;
        EXPECT_EQ(v.str(), c.want.str()) << c.expr;
        EXPECT_DOUBLE_EQ(v.num(), c.want.num()) << c.expr;
    }
    for (const char* bad : {"abc", "'abc", "'a'b'", "'a' + 'b'", "1+1", "DATE()", "", "-", "1.2.3", "\"x\""}) {
        std::string e = errorOf([&] { fr::variableValue("cCompany", bad); });
        EXPECT_NE(e.find("variable cCompany"), std::string::npos) << bad << " -> " << e;
    }
}

TEST(ReportDataSet, WalkedThroughTheCallbacks) {
    pe::Template t = pe::parseTemplate(kTemplate, "Q.RPT");
    Rows r = threeRows();
    fr::UserDataSet d = r.dataSet();
    std::vector<fr::Variable> vars{{"TITOL", "cTitol", Value::text("T")}, {"TOTAL", "TOTAL", Value::number(1)}};
    // Construction counts the rows by walking them once (`first`, then `eof`/`next` until `eof` is
    // true). For three rows that is four `eof` calls.
    fr::DataSetCursor c(t, "Q.RPT", d, vars, false);
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"first", "eof", "next", "eof", "next", "eof", "next", "eof"}));
    r.calls.clear();
    const pe::Element& descr = t.band(pe::BandKind::Detail)->elements.at(1);
    // The cursor moves relative to where it stands. `moveTo(0)` calls `first`, 0→2 calls `next`
    // twice, and 2→1 calls `prior` once. A value is fetched only when `text` asks for it.
    c.moveTo(0);
    c.moveTo(2);
    EXPECT_EQ(c.text(descr), "Brida ciega");
    c.moveTo(1);
    EXPECT_EQ(c.text(descr), "Codo 90 grados");
    // the column asked for by its declared name, exactly
    EXPECT_EQ(r.calls, (std::vector<std::string>{"first", "next", "next", "value Descripcion", "prior",
                                                 "value Descripcion"}));
    const pe::Element& amount = t.band(pe::BandKind::Detail)->elements.at(2);
    // The number 80 with two decimals goes through the picture 999,999.99 and comes back unpadded
    // as "80.00".
    EXPECT_EQ(c.text(amount), "80.00");
}

TEST(ReportDataSet, PagesLaidOut) {
    pe::Template t = pe::parseTemplate(kTemplate, "Q.RPT");
    Rows r = threeRows();
    std::vector<fr::Variable> vars{{"TITOL", "cTitol", fr::variableValue("cTitol", "'COTIZACION No.: 7'")},
                                   {"TOTAL", "TOTAL", Value::number(1349.75)}};
    pe::Document doc = fr::fillTemplate(t, "Q.RPT", r.dataSet(), vars, false);
    EXPECT_EQ(pe::dumpText(doc),
              "--- page 1 ---\n"
              "\n"
              "\n"
              "    COTIZACION No.: 7\n"
              "\n"
              "    A-1        Tubo de acero               1,250.50\n"
              "\n"
              "    B-2        Codo 90 grados                 80.00\n"
              "    C-3        Brida ciega                    19.25\n"
              "                           Total:          1,349.75\n");
    // Design mode with no rows and no variables prints each source as a bracketed placeholder.
    // Columns show the dataset's declared spelling (`[Descripcion]`), not the template's.
    pe::Document design = fr::fillTemplate(t, "Q.RPT", Rows{}.dataSet(), {}, true);
    std::string dd = pe::dumpText(design);
    for (const char* name : {"[cTitol]", "[ITEM]", "[Descripcion]", "[MontoR]", "[TOTAL]"})
        EXPECT_NE(dd.find(name), std::string::npos) << name << "\n" << dd;
}

// The quotation's template with a mistake, or something that is no template
// file in its place, is refused at LoadFromFile naming the file, the line,
// the word and the problem; a pipe is not waited for.
TEST_F(Engine, TemplateMistakesAndFilesThatAreNoTemplatesAreRefused) {
    const std::string head = "RPT 1\nDATASET \"aDaten\"\n";
    const std::string band = "BAND detail height=5\n";
    writeTemplate("M1.RPT", head + "BANDA detail height=5\n");
    writeTemplate("M2.RPT", head + "PAGE paper=letter colour=red\n" + band);
    // Each file below carries exactly one mistake, matched to its message in `cases`.
    writeTemplate("M3.RPT", head + band + "FIELD x=0 y=0 w=5 h=5 name=ITEM bolt\n");
    writeTemplate("M4.RPT", head + band + "REPEAT count=2 step=5\nFIELD x=0 y=0 w=5 h=5 name=ITEM\n");
    writeTemplate("M5.RPT", head + band + "FIELD x=abc y=0 w=5 h=5 name=ITEM\n");
    // `substr(6)` drops "RPT 1\n", which is six characters, so the file opens with version 2
    // instead.
    writeTemplate("M6.RPT", "RPT 2\n" + head.substr(6) + band);
    writeTemplate("M7.RPT", head + "SELECT \"MontoR >\"\n" + band);
    writeTemplate("M8.RPT", head + "FORMULA DOBLE \"MontoR * 2\"\n" + band);
    writeTemplate("M9.RPT", head + "\nSELECT \"MontoR > 0\"\n" + band);
    const fs::path dir = root / "VURUZORE" / "REPortes";
    // With no writer, reading this FIFO would block. The manager has to refuse it by file type
    // before opening it, or the test hangs.
    ASSERT_EQ(::mkfifo((dir / "TUBO.RPT").c_str(), 0644), 0);
    fs::create_directory(dir / "CARPETA.RPT");
    // Reading `/dev/zero` never ends, so this link must be refused as a device.
    fs::create_symlink("/dev/zero", dir / "CERO.RPT");
    struct Case {
        const char* name;
        const char* problem;
    } cases[] = {
        {"M1.RPT", "M1.RPT línea 3: palabra clave desconocida \"BANDA\"; ¿quiso decir BAND?"},
        {"M2.RPT", "M2.RPT línea 3: PAGE no lleva la clave \"colour\" (lleva paper=, orientation=, width=, height=, "
                   "margins=)"},
        {"M3.RPT", "M3.RPT línea 4: FIELD no lleva la palabra \"bolt\""},
        {"M4.RPT", "M4.RPT línea 4: REPEAT sin END"},
        {"M5.RPT", "M5.RPT línea 4: x no es un número: \"abc\""},
        {"M6.RPT", "M6.RPT línea 1: la versión \"2\" de RPT no es conocida"},
        {"M7.RPT", "M7.RPT línea 3: SELECT \"MontoR >\", posición 9: la expresión termina antes de tiempo: falta un "
                   "valor después de «>»"},
        {"M8.RPT", "M8.RPT línea 3: el motor de informes no lleva FORMULA (un FIELD imprime una columna del "
                   "conjunto de datos con name= o una variable con var=)"},
        {"M9.RPT", "M9.RPT línea 4: el motor de informes no lleva SELECT (imprime todas las filas de su conjunto "
                   "de datos)"},
        {"TUBO.RPT", "TUBO.RPT: no es un archivo sino una tubería (FIFO): ponga en su lugar la plantilla"},
        {"CARPETA.RPT", "CARPETA.RPT: no es un archivo sino una carpeta"},
        {"CERO.RPT", "CERO.RPT: no es un archivo sino un dispositivo"},
    };
    for (const auto& c : cases) {
        // A fresh manager per case, so one refusal cannot leave state behind for the next.
        fr::frReportManager oFr;
        const std::string e =
            errorOf([&] { oFr.LoadFromFile("\\VURUZORE\\REPortes\\" + std::string(c.name)); });
        // The message carries the word "plantilla" and the path in the same backslash form it was
        // given.
        EXPECT_NE(e.find("plantilla \\VURUZORE\\REPortes\\" + xb::cp::utf8To1252(c.problem)), std::string::npos)
            << c.name << " -> " << e;
    }
}

// A quotation template saved by an editor in UTF-8, with a byte-order mark
// or without one, prints its accented words as in code page 1252.
TEST_F(Engine, Utf8TemplatesPrintTheirOwnWords) {
    std::string utf8 = kTemplate;
    // The same template in UTF-8 and in code page 1252. All three files, the last with a
    // byte-order mark, must print the same words. `pdftotext` emits UTF-8, so the check looks for
    // the UTF-8 form.
    utf8.replace(utf8.find("Total:"), 6, "Total (Bol\xC3\xADvares):");
    std::string cp1252 = kTemplate;
    cp1252.replace(cp1252.find("Total:"), 6, "Total (Bol\xEDvares):");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"CP.RPT", cp1252}, {"U8.RPT", utf8}, {"BOM.RPT", "\xEF\xBB\xBF" + utf8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTemplate(c.name, c.bytes);
        Rows r = threeRows();
        fr::UserDataSet d = r.dataSet();
        fr::frReportManager oFr;
        // Columns are passed as one semicolon-separated list and the five callbacks one by one.
        oFr.SetUserDataSet("aDaten", "ITEM;Descripcion;MontoR", d.first, d.next, d.prior, d.eof, d.value);
        oFr.LoadFromFile("\\VURUZORE\\REPortes\\" + std::string(c.name));
        // A text value goes through the same literal rules as `variableValue`. The numeric
        // overload takes the number directly.
        oFr.AddVariable("TITOL", "cTitol", "'Cliente'");
        oFr.AddVariable("TOTAL", "TOTAL", 1349.75);
        const std::string file = "\\VURUZORE\\COTIZA\\" + std::string(c.name) + ".pdf";
        // The COTIZA folder is not made by `SetUp`, so the export itself must create it for the
        // file to exist.
        oFr.SetProperty("PDFExport", "FileName", Value::text(file));
        oFr.SetProperty("PDFExport", "ShowDialog", Value::logical(false));
        oFr.PrepareReport();
        oFr.DoExport("PDFExport");
        const fs::path pdf = root / "VURUZORE" / "COTIZA" / (std::string(c.name) + ".pdf");
        ASSERT_TRUE(fs::exists(pdf));
        const std::string text = run("pdftotext -layout '" + pdf.string() + "' - 2>&1");
        EXPECT_NE(text.find("Total (Bol\xC3\xADvares):"), std::string::npos) << text;
        oFr.DestroyFR();
    }
}

TEST_F(Engine, ExportsThePdfIntoItsFolder) {
    writeTemplate("Q.RPT", kTemplate);
    Rows r = threeRows();
    fr::UserDataSet d = r.dataSet();
    fr::frReportManager oFr;
    oFr.SetUserDataSet("aDaten", "ITEM;Descripcion;MontoR", d.first, d.next, d.prior, d.eof, d.value);
    oFr.LoadFromFile("\\VURUZORE\\REPortes\\Q.RPT");
    // The title is given as a quoted literal and read back without its quotes.
    oFr.SetTitle("'facturas'");
    EXPECT_EQ(oFr.title(), "facturas");
    oFr.AddVariable("TITOL", "cTitol", "'Cliente O''Neil'");
    oFr.AddVariable("TOTAL", "TOTAL", 1349.75);
    oFr.SetProperty("PDFExport", "FileName", Value::text("\\VURUZORE\\COTIZA\\COT_7.pdf"));
    oFr.SetProperty("PDFExport", "Creator", Value::text("Morvali Version 2016"));
    oFr.SetProperty("PDFExport", "ShowDialog", Value::logical(false));
    oFr.PrepareReport();
    oFr.DoExport("PDFExport");
    const fs::path pdf = root / "VURUZORE" / "COTIZA" / "COT_7.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = run("pdftotext -layout '" + pdf.string() + "' - 2>&1");
    EXPECT_NE(text.find("Cliente O'Neil"), std::string::npos) << text;
    EXPECT_NE(text.find("Codo 90 grados"), std::string::npos) << text;
    EXPECT_NE(text.find("1,349.75"), std::string::npos) << text;
    EXPECT_NE(run("pdfinfo '" + pdf.string() + "' 2>&1").find("Morvali Version 2016"), std::string::npos);
    oFr.DestroyFR();
    // After `DestroyFR` the manager is released, and any later `PrepareReport` throws.
    EXPECT_NE(errorOf([&] { oFr.PrepareReport(); }).find("released"), std::string::npos);
}

TEST_F(Engine, RefusesWithClearErrors) {
    writeTemplate("BAD.RPT", "RPT 1\nDATASET \"aDaten\"\nBAND detail height=5\nFROB\n");
    writeTemplate("TABLE.RPT", "RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\n");
    writeTemplate("COL.RPT", "RPT 1\nDATASET \"aDaten\"\nBAND detail height=5\nFIELD x=0 y=0 w=5 h=5 name=NOPE\n");
    writeTemplate("VAR.RPT", "RPT 1\nDATASET \"aDaten\"\nBAND detail height=5\nFIELD x=0 y=0 w=5 h=5 var=cFax\n");
    Rows r = threeRows();
    auto load = [&](const std::string& name) {
        fr::frReportManager oFr;
        fr::UserDataSet d = r.dataSet();
        oFr.SetUserDataSet("aDaten", "ITEM;Descripcion;MontoR", d.first, d.next, d.prior, d.eof, d.value);
        oFr.LoadFromFile("\\VURUZORE\\REPortes\\" + name);
        oFr.PrepareReport();
    };
    // The message ends with a parenthesised reason after the path.
    EXPECT_NE(errorOf([&] { load("MISSING.RPT"); }).find("no se encuentra la plantilla \\VURUZORE\\REPortes\\MISSING.RPT ("), std::string::npos);
    EXPECT_NE(errorOf([&] { load("BAD.RPT"); }).find(xb::cp::utf8To1252("BAD.RPT línea 4: palabra clave desconocida")), std::string::npos);
    // The parser accepts a TABLE template, but the manager refuses it because it prints only from
    // a program-supplied dataset.
    EXPECT_NE(errorOf([&] { load("TABLE.RPT"); }).find("TABLE.RPT: lee una tabla"), std::string::npos);
    // Field names are checked against the columns declared in `SetUserDataSet`, and the message
    // lists them in declared order.
    EXPECT_NE(errorOf([&] { load("COL.RPT"); }).find(xb::cp::utf8To1252("plantilla \\VURUZORE\\REPortes\\COL.RPT línea 4: NOPE no es una columna del "
                                        "conjunto de datos \"aDaten\" (sus columnas son: ITEM, Descripcion, MontoR)")), std::string::npos);
    // Every `var=` in the template must have a matching `AddVariable`, and none was given for
    // `cFax`.
    EXPECT_NE(errorOf([&] { load("VAR.RPT"); }).find(xb::cp::utf8To1252("VAR.RPT línea 4: la variable cFax no la da el programa")),
              std::string::npos);

    fr::frReportManager oFr;
    EXPECT_NE(errorOf([&] { oFr.AddVariable("FIRMA", "cCompany", "DATE()"); }).find("variable cCompany"),
              std::string::npos);
    // Only the `PDFExport` object is known, and within it only known property names; anything else
    // is refused by name.
    EXPECT_NE(errorOf([&] { oFr.SetProperty("XLSExport", "FileName", Value::text("x")); }).find("XLSExport"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { oFr.SetProperty("PDFExport", "Colour", Value::logical(true)); }).find("Colour"),
              std::string::npos);
    // Exporting before any template is loaded is refused.
    EXPECT_NE(errorOf([&] { oFr.DoExport("PDFExport"); }).find("no template"), std::string::npos);
}
