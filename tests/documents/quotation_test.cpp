// PDF1 and COTXLS end to end: the real `reportes` run headless on quotation
// stores (tests/documents/quotation_fixture.h). PDF1 writes
// \VURUZORE\COTIZA\COT_<number>.pdf, opens it, then shows the designer and
// the preview (two close-preview lines); COTXLS writes FORMACOT.xls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/dbf/table.h"
#include "tests/documents/quotation_fixture.h"
#include "tests/support/recompute.h"
#include "tests/support/runner.h"

namespace {

namespace fs = std::filesystem;
namespace qf = quotation_fixture;
using report_test::Sheet;

// The answers the runner feeds to a PDF1 run, in order: one closes the designer window and the
// other closes the preview window.
const std::vector<std::string> kTwoCloses{"close-preview", "close-preview"};

// Runs `cmd` through popen and collects everything it prints. It returns an empty string when
// popen fails. The callers append 2>&1, so when pdftotext or pdfinfo is missing, its error text
// becomes the output and the following `at` check fails with that text shown.
std::string shell(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string rather
// than an exception, so a missing error.log simply fails the later find checks.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Drops trailing blanks only; leading blanks are kept. Cell values taken from fixed-width
// character fields arrive padded to the field's width, and this lets them compare against the
// unpadded text.
std::string xb_trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The runner puts the simulated drive beside its output directory. The PDF and its COTIZA folder
// are found there, not under r.out.
fs::path driveOf(const report_test::Result& r) { return r.out.parent_path() / "drive"; }

// Every file under `dir` whose name ends with `ext`.
std::vector<std::string> filesUnder(const fs::path& dir, const std::string& ext) {
    // The error_code overload turns a directory that is missing or unreadable into an end
    // iterator, so a run that never created the folder gives an empty list instead of throwing.
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->path().extension() == ext) out.push_back(it->path().string());
    return out;
}

// Writes the fixture store into the drive root, runs `entry` and answers both previews. Tests that
// need a different template or argument pass their own entry.
report_test::Result runPdf(const std::string& name, const qf::Store& s,
                           const std::string& entry = "PDF1(\"COTIZA.RPT\")") {
    return report_test::run(name, [&](const fs::path& root) { qf::write(s, root); }, entry, kTwoCloses);
}

// Returns the position of `needle` in `hay`. When the needle is absent, it records a non-fatal
// failure that prints the whole text and returns npos. Because npos is the largest size_t, a
// missing line also breaks any EXPECT_LT ordering check built on it.
std::size_t at(const std::string& hay, const std::string& needle) {
    std::size_t p = hay.find(needle);
    EXPECT_NE(p, std::string::npos) << "missing \"" << needle << "\" in\n" << hay;
    return p;
}

TEST(QuotationPdf, WrittenOpenedThenDesignerThenPreview) {
    auto r = runPdf("pdf_three", {});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_FALSE(r.hasFile("error.log"));

    // The PDF at its path, opened, before the designer and the preview.
    const fs::path pdf = driveOf(r) / "VURUZORE" / "COTIZA" / "COT_00000042.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << r.transcript;
    // The path is searched separately from the "shell open: " prefix, so any text may sit between
    // the two.
    const std::size_t open = at(r.transcript, "shell open: ");
    at(r.transcript, "COTIZA/COT_00000042.pdf");
    const std::size_t design = at(r.transcript, "preview opened [Dise\xC3\xB1o: COTIZA.RPT]: 1 page(s)");
    const std::size_t designClosed = at(r.transcript, "preview closed [Dise\xC3\xB1o: COTIZA.RPT]");
    const std::size_t preview = at(r.transcript, "preview opened [facturas - COTIZA.RPT]: 1 page(s) -> COTIZA.pdf, COTIZA.txt");
    const std::size_t previewClosed = at(r.transcript, "preview closed [facturas - COTIZA.RPT]");
    // These three comparisons fix the order: the PDF opens before the designer, the designer
    // closes before the preview opens, and the preview opens before it closes.
    EXPECT_LT(open, design);
    EXPECT_LT(designClosed, preview);
    EXPECT_LT(preview, previewClosed);

    // The preview's pages saved once; the first header record only, the
    // apostrophe name as stored, the stored base, tax and total, the summed
    // quantity, the lines with their memos wrapped.
    ASSERT_EQ(r.dumps.count("COTIZA.txt"), 1u);
    const std::string dump = r.dumps.at("COTIZA.txt");
    at(dump, "COTIZACION No.: 00000042");
    at(dump, "Se\xC3\xB1ores: 00000107");
    at(dump, qf::kNameUtf8);
    at(dump, "FECHA..:15/03/2024");
    at(dump, "Valida hasta:30/03/2024");
    // A caption of one line wider than its box's cells prints whole.
    at(dump, "\n    Tel.:0241-5550101");
    // The second header record's customer and number must be absent, showing that only the first
    // record of COTENC is printed.
    EXPECT_EQ(dump.find("Otro Cliente"), std::string::npos);
    EXPECT_EQ(dump.find("00000099"), std::string::npos);
    at(dump, "IT-01      Articulo 01                1.00 UND           10.00        10.00");
    at(dump, "IT-03      Articulo 03                3.00 UND           10.00        30.00");
    at(dump, "Entrega inmediata desde el almacen principal, con certificado de");
    at(dump, "Entrega 3 dias");
    // With the default lines the quantities are 1, 2 and 3, which sum to 6.00.
    at(dump, "Cantidad total:           6.00");
    // The base is the stored 999.99, not the 60 that the lines add up to. The total is 999.99 +
    // 48.00 = 1,047.99.
    at(dump, "Base imponible:         999.99");
    at(dump, "Impuesto:          48.00");
    at(dump, "Total:       1,047.99");
    at(dump, "Condiciones de pago:   Contado");
    at(dump, "Observaciones:         Precios sin flete");

    // The PDF read back: the same quotation, the exporter's creator.
    const std::string text = shell("pdftotext -layout '" + pdf.string() + "' - 2>&1");
    at(text, qf::kNameUtf8);
    at(text, "Articulo 02");
    at(text, "1,047.99");
    // The creator field written by the exporter is checked through pdfinfo.
    at(shell("pdfinfo '" + pdf.string() + "' 2>&1"), "Morvali Version 2016");
}

// Twenty-five lines fill 3 pages, and the summed quantity is 1 + … + 25 = 325.00.
TEST(QuotationPdf, ManyLinesRunOverPagesAndNoLinesGiveAnEmptyQuotation) {
    qf::Store many;
    many.lineCount = 25;
    auto r = runPdf("pdf_many", many);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    at(r.transcript, "preview opened [facturas - COTIZA.RPT]: 3 page(s)");
    const std::string dump = r.dumps.at("COTIZA.txt");
    at(dump, "--- page 3 ---");
    for (int k = 1; k <= 25; ++k) at(dump, "IT-" + qf::two(k) + "      Articulo " + qf::two(k));
    at(dump, "Cantidad total:         325.00");
    EXPECT_TRUE(fs::exists(driveOf(r) / "VURUZORE" / "COTIZA" / "COT_00000042.pdf"));

    qf::Store none;
    none.lineCount = 0;
    // With no lines, the PDF is still written. The totals come from the header, so 1,047.99 stays.
    auto e = runPdf("pdf_none", none);
    ASSERT_EQ(e.status, 0) << e.stderrText << e.transcript;
    const std::string d = e.dumps.at("COTIZA.txt");
    EXPECT_EQ(d.find("IT-"), std::string::npos);
    at(d, "Cantidad total:           0.00");
    at(d, "Total:       1,047.99");
    EXPECT_TRUE(fs::exists(driveOf(e) / "VURUZORE" / "COTIZA" / "COT_00000042.pdf"));
}

// The number "42 A-1  " keeps its two trailing blanks in the file name. No trimming happens
// between the field and the path.
TEST(QuotationPdf, ANumberWithBlanksKeepsThem) {
    qf::Store s;
    s.headers = {qf::header("42 A-1  ", "Cliente")};
    auto r = runPdf("pdf_blanks", s);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_TRUE(fs::exists(driveOf(r) / "VURUZORE" / "COTIZA" / "COT_42 A-1  .pdf"));
}

// COTENC written anew with a quotation number field as wide as `numero` (a
// hand-over table of a suite that stores longer numbers), holding one
// quotation of that number.
void widenNumber(const fs::path& root, const std::string& numero) {
    // The engine reads this file from the drive's VURUZORE folder.
    const std::string path = (root / "VURUZORE" / "COTENC.DBF").string();
    dbf::Structure st;
    {
        // The table is opened exclusively inside its own block, so it is closed before create
        // rewrites the same file.
        auto t = dbf::Table::open(path, {.shared = false, .driver = "DBFNTX"});
        st = t->structure();
    }
    for (auto& f : st)
        if (f.name == "FAC_NUMERO") f.length = static_cast<int>(numero.size());
    // Recreating the table leaves it empty, so the record appended below is the only quotation.
    dbf::Table::create(path, st);
    auto t = dbf::Table::open(path, {.shared = false, .driver = "DBFNTX"});
    t->append();
    t->put("FAC_NUMERO", xb::Value::text(numero));
    t->put("FAC_CODCLI", xb::Value::text("00000107"));
    t->commit();
}

// A number that cannot name the PDF (blank, or longer than a file name may
// be) is refused in a box before the engine opens the template or writes
// anything; the run ends normally. The longest number a file name holds is
// taken.
TEST(QuotationPdf, ABlankOrOverlongNumberIsRefusedInABox) {
    // Each case gives the stored number and the text its refusal box must contain.
    struct Case {
        std::string name, numero, box;
    } cases[] = {
        {"blank", std::string(8, ' '), "La cotizaci\xC3\xB3n no tiene n\xC3\xBAmero"},
        {"long254", std::string(254, '7'),
         "El n\xC3\xBAmero de la cotizaci\xC3\xB3n tiene 254 caracteres: es demasiado largo"},
        {"long248", std::string(248, '7'), "tiene 248 caracteres"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = report_test::run("pdf_refused_" + c.name, [&](const fs::path& root) {
            qf::write({}, root);
            widenNumber(root, c.numero);
        }, "PDF1(\"COTIZA.RPT\")", {"answer ok"});
        EXPECT_EQ(r.status, 0) << r.stderrText << r.transcript;
        EXPECT_FALSE(r.hasFile("error.log"));
        EXPECT_NE(r.transcript.find("box stop"), std::string::npos) << r.transcript;
        EXPECT_NE(r.transcript.find(c.box), std::string::npos) << r.transcript;
        // No PDF may exist anywhere, either on the drive or in the output directory.
        EXPECT_TRUE(filesUnder(driveOf(r), ".pdf").empty());
        EXPECT_TRUE(filesUnder(r.out, ".pdf").empty());
        EXPECT_EQ(r.transcript.find("preview opened"), std::string::npos);
    }
    // This is the longest accepted number. The run goes through the designer and the preview like
    // any normal quotation.
    const std::string longest(247, '7');
    auto r = report_test::run("pdf_longest", [&](const fs::path& root) {
        qf::write({}, root);
        widenNumber(root, longest);
    }, "PDF1(\"COTIZA.RPT\")", kTwoCloses);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_TRUE(fs::exists(driveOf(r) / "VURUZORE" / "COTIZA" / ("COT_" + longest + ".pdf")));
}

// Reads the display settings (WINDOW2) of a BIFF2 file: whether gridlines show.
bool gridlinesShown(const fs::path& xls) {
    // The file is walked as a chain of records: a 2-byte little-endian id, a 2-byte little-endian
    // length, then the body. A record at offset 0 with length 10 puts the next one at 14.
    const std::string b = slurp(xls);
    for (std::size_t p = 0; p + 4 <= b.size();) {
        const unsigned id = static_cast<unsigned char>(b[p]) | static_cast<unsigned char>(b[p + 1]) << 8;
        const unsigned len = static_cast<unsigned char>(b[p + 2]) | static_cast<unsigned char>(b[p + 3]) << 8;
        // The check p + 6 <= size keeps the body's second byte in range. The test takes that byte
        // being 1 as gridlines shown.
        if (id == 0x003E && len >= 2 && p + 6 <= b.size()) return b[p + 5] == 1;
        p += 4 + len;
    }
    // A file with no such record counts as gridlines hidden.
    return false;
}

TEST(QuotationWorkbook, TwentyFiveLines) {
    qf::Store s;
    s.lineCount = 25;
    // The workbook run needs no script answers.
    auto r = report_test::run("xls_many", [&](const fs::path& root) { qf::write(s, root); }, "COTXLS()", {});
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    EXPECT_FALSE(r.hasFile("error.log"));
    ASSERT_TRUE(r.hasFile("FORMACOT.xls"));
    // The workbook is written into the runner's output directory and then opened.
    at(r.transcript, "shell open: FORMACOT.xls");
    Sheet x(r.out / "FORMACOT.xls");

    // The issuer, the quotation and the customer (rows 1 to 8).
    EXPECT_EQ(x.row(1, 7), "|BRANTAVELOS C.A. ");
    EXPECT_EQ(x.row(2, 7), "|RIF : J-281736495-7  NIT : 0093517428");
    EXPECT_EQ(xb_trim(x.cell(3, 2)->value), "CLIENTE: 00000107 " + qf::kNameUtf8);
    EXPECT_EQ(x.cell(3, 2)->font, "Arial,9,1");
    EXPECT_EQ(x.cell(3, 7)->value, "Cotizacion No:00000042");
    EXPECT_EQ(x.cell(3, 7)->font, "Arial,10,1");
    EXPECT_EQ(x.cell(4, 7)->value, "FECHA..:15/03/2024");
    const char* customer[] = {"Calle Real 12", "Valencia", "J-12345678-9", "0241-5550101", "0241-5550102"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(xb_trim(x.cell(4 + i, 2)->value), customer[i]);
        EXPECT_EQ(x.cell(4 + i, 2)->font, "Arial,8,0");
    }
    // Two-row heads.
    EXPECT_EQ(x.row(9, 7), "|ITEM|Descripcion |CANTIDAD|PRECIO|Precio|T. ENTREGA");
    EXPECT_EQ(x.row(10, 7), "|producto|Producto||UNITARIO|TOTAL|OBSERVACION");
    EXPECT_EQ(x.cell(9, 2)->border, "1110");
    EXPECT_EQ(x.cell(10, 2)->border, "1101");

    // Lines from row 11, all borders; the memo cut to a cell's 255 characters.
    for (int k = 1; k <= 25; ++k) {
        const int row = 10 + k;
        EXPECT_EQ(xb_trim(x.cell(row, 2)->value), "IT-" + qf::two(k));
        EXPECT_EQ(xb_trim(x.cell(row, 3)->value), "Producto " + qf::two(k));
        EXPECT_EQ(x.cell(row, 4)->value, std::to_string(k));
        EXPECT_EQ(x.cell(row, 6)->value, std::to_string(10 * k));
        EXPECT_EQ(x.cell(row, 6)->format, "#,##0.00");
        EXPECT_EQ(x.cell(row, 6)->border, "1111");
        EXPECT_EQ(x.cell(row, 7)->font, "Arial,9,1");
    }
    EXPECT_EQ(x.cell(11, 7)->value, qf::longMemo().substr(0, 255));
    EXPECT_EQ(x.cell(13, 7)->value, "Entrega 3 dias");

    // Row 37: the base as the formula over column 6 (the stored FAC_BRUTO is
    // not used), the stored tax and total below.
    EXPECT_EQ(x.cell(36, 6), nullptr);
    EXPECT_EQ(x.cell(37, 6)->value, "Base Imponible");
    EXPECT_EQ(x.formula(37, 7), "SUM(F5:F36)");
    EXPECT_EQ(x.cell(38, 6)->value, "Impuesto 12% IVA");
    // The tax and total are the stored values, not values derived from the lines.
    EXPECT_EQ(x.cell(38, 7)->value, "48");
    EXPECT_EQ(x.cell(39, 6)->value, "Total Cotizacion");
    EXPECT_EQ(x.cell(39, 7)->value, "1047.99");
    EXPECT_EQ(x.cell(39, 7)->format, "#,##0.00");
    EXPECT_EQ(x.cell(39, 7)->border, "1111");

    // The offer terms from row 40: seven fixed lines, then three brand lines.
    EXPECT_EQ(x.cell(40, 2)->value, "LAS CONDICIONES DE OFERTA PARA LA SOLICITUD EN REFERENCIA SON:");
    EXPECT_EQ(xb_trim(x.cell(41, 2)->value), "MODALIDA DE PAGO :  Contado");
    EXPECT_EQ(x.cell(42, 2)->value, "VALIDEZ DEL LA OFERTA HASTA: 30/03/2024");
    EXPECT_EQ(x.cell(46, 2)->value,
              "EL ORIGEN Y MARCA DE LOS MATERIALES DE CONEXIONES ASTM A234 WPB COTIZADOS SON: ");
    for (int row = 47; row <= 49; ++row) {
        ASSERT_NE(x.cell(row, 2), nullptr) << row;
        EXPECT_NE(x.cell(row, 2)->value.find("MARCA"), std::string::npos);
        EXPECT_EQ(x.cell(row, 2)->border, "0000");
    }
    // Rows 40 to 46 hold the seven fixed terms and rows 47 to 49 the brand lines, which makes 49
    // the last row.
    EXPECT_EQ(x.lastRow(), 49);
    EXPECT_EQ(x.footer(), "Realizado por Veltrasino");
    EXPECT_EQ(x.header(), "");
    EXPECT_TRUE(gridlinesShown(r.out / "FORMACOT.xls"));
    EXPECT_DOUBLE_EQ(x.width(3), 34.29);
}

TEST(QuotationWorkbook, NoLinesAndTheBaseRecomputedByTheSpreadsheetProgram) {
    qf::Store none;
    none.lineCount = 0;
    auto e = report_test::run("xls_none", [&](const fs::path& root) { qf::write(none, root); }, "COTXLS()", {});
    ASSERT_EQ(e.status, 0) << e.stderrText << e.transcript;
    Sheet n(e.out / "FORMACOT.xls");
    // With no lines, the totals start at row 12 and the sum shrinks to F5:F11. Row 11 stays empty.
    EXPECT_EQ(n.cell(11, 2), nullptr);
    EXPECT_EQ(n.cell(12, 6)->value, "Base Imponible");
    EXPECT_EQ(n.formula(12, 7), "SUM(F5:F11)");
    EXPECT_EQ(n.cell(14, 7)->value, "1047.99");

    // The skip comes only after the no-lines workbook has been checked, so those checks run even
    // without LibreOffice.
    if (!report_test::haveLibreOffice()) GTEST_SKIP() << "soffice (LibreOffice) is not installed";
    qf::Store s;
    s.lineCount = 25;
    auto r = report_test::run("xls_office", [&](const fs::path& root) { qf::write(s, root); }, "COTXLS()", {});
    ASSERT_EQ(r.status, 0) << r.stderrText;
    // The recomputed rows as CSV lines.
    std::vector<std::string> rows;
    for (const auto& cells : report_test::recomputed(r.out / "FORMACOT.xls", report_test::Numbers::Plain)) {
        std::string line;
        // Each recomputed row is joined into one comma-separated line so it can be searched.
        for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + cells[i];
        rows.push_back(line);
    }
    ASSERT_FALSE(rows.empty()) << "LibreOffice did not convert FORMACOT.xls";
    // Rows are zero-based here, so rows[36] is sheet row 37, where the base formula sits.
    ASSERT_GE(rows.size(), 39u);
    // 10 x (1 + ... + 25) = 3,250, whatever FAC_BRUTO holds; tax and total as stored.
    at(rows[36], ",Base Imponible,3250");
    at(rows[37], ",Impuesto 12% IVA,48");
    at(rows[38], ",Total Cotizacion,1047.99");
}

// A quotation that cannot be rendered: a clear error (error.log, exit code
// 1) and nothing written in \VURUZORE\COTIZA or anywhere else.
TEST(QuotationBadInput, RefusedWithAClearErrorAndNothingWritten) {
    struct Case {
        std::string name, entry, expect;
        std::function<void(qf::Store&)> change;
        // Most cases need no change after the store is written; the empty function is skipped
        // below.
        std::function<void(const fs::path&)> after = {};
    } cases[] = {
        {"no_enc", "PDF1(\"COTIZA.RPT\")", "COTENC", [](qf::Store& s) { s.withHeader = false; }},
        {"no_det", "PDF1(\"COTIZA.RPT\")", "COTDET", [](qf::Store& s) { s.withLines = false; }},
        {"empty_enc", "PDF1(\"COTIZA.RPT\")", "COTENC.DBF holds no quotation", [](qf::Store& s) { s.headers.clear(); }},
        {"xls_no_enc", "COTXLS()", "COTENC", [](qf::Store& s) { s.withHeader = false; }},
        {"xls_empty_enc", "COTXLS()", "COTENC.DBF holds no quotation", [](qf::Store& s) { s.headers.clear(); }},
        {"number_dots", "PDF1(\"COTIZA.RPT\")", "quotation number \"..\\x",
         [](qf::Store& s) { s.headers = {qf::header("..\\x", "Cliente")}; }},
        {"number_slash", "PDF1(\"COTIZA.RPT\")", "quotation number \"a/b",
         [](qf::Store& s) { s.headers = {qf::header("a/b", "Cliente")}; }},
        {"template_dots", "PDF1(\"..\\x.RPT\")", "is not a bare file name", [](qf::Store&) {}},
        {"template_drive", "PDF1(\"C:x.RPT\")", "is not a bare file name", [](qf::Store&) {}},
        {"template_missing", "PDF1(\"NOPE.RPT\")", "no se encuentra la plantilla \\VURUZORE\\REPortes\\NOPE.RPT (", [](qf::Store&) {}},
        {"template_bad", "PDF1(\"COTIZA.RPT\")", "2: palabra clave desconocida \"FROB\"", [](qf::Store&) {},
         [](const fs::path& root) {
             // Overwrites the template after the store is written. Its second line holds an
             // unknown keyword, which the error must name together with the line number 2.
             std::ofstream(root / "VURUZORE" / "REPortes" / "COTIZA.RPT", std::ios::binary) << "RPT 1\nFROB\n";
         }},
        {"no_argument", "PDF1()", "PDF1() lleva 1 argumento, y aquí recibe 0", [](qf::Store&) {}},
        {"a_number", "PDF1(7)", "PDF1 lleva un argumento de texto, entre comillas", [](qf::Store&) {}},
    };
    for (const auto& c : cases) {
        // A fresh default store for each case keeps one case's change from leaking into the next.
        qf::Store s;
        c.change(s);
        auto r = report_test::run("bad_" + c.name, [&](const fs::path& root) {
            qf::write(s, root);
            if (c.after) c.after(root);
        }, c.entry, kTwoCloses);
        // Every refusal must end with status 1 and an error.log, and must leave no PDF, no
        // workbook and no preview behind.
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.stderrText;
        ASSERT_TRUE(r.hasFile("error.log")) << c.name;
        const std::string log = slurp(r.out / "error.log");
        EXPECT_NE(log.find(c.expect), std::string::npos) << c.name << "\n" << log;
        EXPECT_TRUE(filesUnder(driveOf(r), ".pdf").empty()) << c.name;
        EXPECT_TRUE(filesUnder(r.out, ".pdf").empty()) << c.name;
        EXPECT_FALSE(r.hasFile("FORMACOT.xls")) << c.name;
        EXPECT_EQ(r.transcript.find("preview opened"), std::string::npos) << c.name;
    }
}

// A pipe in the place of a file the quotation reads (its lines, their memo
// file) or writes (the workbook, the PDF) is refused naming the file: the
// run ends with the error (a pipe opened the ordinary way would hold it for
// ever; the runner's timeout bounds the wait).
TEST(QuotationBadInput, PipesInPlaceOfItsFilesAreRefusedNamingThem) {
    struct Case {
        std::string name, entry, file;
        std::function<fs::path(const fs::path& root)> place;
    } cases[] = {
        {"pipe_memo", "COTXLS()", "COTDET.DBT",
         [](const fs::path& root) {
             // The memo file looked for first is gone: the dBase one is read.
             for (const auto& e : fs::directory_iterator(root / "VURUZORE"))
                 if (e.path().filename().string() == "COTDET.FPT" || e.path().filename().string() == "COTDET.fpt")
                     fs::remove(e.path());
             return root / "VURUZORE" / "COTDET.DBT";
         }},
        {"pipe_lines", "COTXLS()", "COTDET.DBF", [](const fs::path& root) { return root / "VURUZORE" / "COTDET.DBF"; }},
        {"pipe_workbook", "COTXLS()", "FORMACOT.xls",
         [](const fs::path& root) { return root.parent_path() / "out" / "FORMACOT.xls"; }},
        {"pipe_pdf", "PDF1(\"COTIZA.RPT\")", "COT_00000042.pdf",
         [](const fs::path& root) {
             // The COTIZA folder must exist before the pipe can be made inside it.
             fs::create_directories(root / "VURUZORE" / "COTIZA");
             return root / "VURUZORE" / "COTIZA" / "COT_00000042.pdf";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = report_test::run("bad_" + c.name, [&](const fs::path& root) {
            qf::write(qf::Store{}, root);
            const fs::path pipe = c.place(root);
            // Any existing file is removed first because mkfifo fails on an existing path. The
            // ASSERT only leaves the setup lambda.
            fs::remove(pipe);
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << pipe;
        }, c.entry, kTwoCloses);
        // Status 124 means the runner's timeout ended a run still blocked on the pipe.
        ASSERT_NE(r.status, 124) << "still waiting when the runner's timeout ended it";
        EXPECT_EQ(r.status, 1) << r.stderrText;
        const std::string log = slurp(r.out / "error.log");
        EXPECT_NE(log.find(c.file), std::string::npos) << log;
        // The message may name the pipe in either of the two accepted wordings.
        EXPECT_TRUE(log.find("pipe (FIFO)") != std::string::npos || log.find("tuber") != std::string::npos) << log;
        EXPECT_TRUE(filesUnder(driveOf(r), ".pdf").empty());
        EXPECT_EQ(r.transcript.find("preview opened"), std::string::npos);
    }
}

}  // namespace
