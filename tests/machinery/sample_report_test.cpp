// The sample report module end to end, headless: dialog with a date range,
// a customer range and a criterion; a paged listing; a paged workbook with
// _SUM formulas; a per-user CDX work table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/dialog.h"
#include "platform/dbf/path.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/compiler.h"
#include "platform/xls/reader.h"
#include "tests/machinery/sample_report.h"
#include "tests/machinery/support.h"

namespace {

using namespace machinery;

class SampleReport : public Run {
protected:
    void SetUp() override {
        Run::SetUp();
        makeCatalogues();
        std::vector<Row> docs;
        // 60 documents in March 2024: customers 123, 200 and 400 in turn,
        // every sixth annulled; and 5 in February.
        for (int i = 1; i <= 60; ++i) {
            const char* cli = i % 3 == 1 ? "00000123" : i % 3 == 2 ? "00000200" : "00000400";
            docs.push_back({{"FAC_TIPO", T("FC")},
                            {"FAC_NUMERO", T(xb::strzero(i, 8))},
                            {"FAC_CODCLI", T(cli)},
                            {"FAC_FECHA", D(2024, 3, 1 + (i % 28))},
                            {"FAC_ESTADO", T(i % 6 == 0 ? "A" : "P")},
                            {"FAC_NETO", N(i * 10.0)}});
        }
        for (int i = 61; i <= 65; ++i)
            docs.push_back({{"FAC_TIPO", T("FC")}, {"FAC_NUMERO", T(xb::strzero(i, 8))},
                            {"FAC_CODCLI", T("00000123")}, {"FAC_FECHA", D(2024, 2, 10)},
                            {"FAC_ESTADO", T("P")}, {"FAC_NETO", N(1000)}});
        makeTable("QZFAC", docs);
        sample_report::registerEntry();
    }
};

TEST_F(SampleReport, DialogListingWorkbookAndWorkTable) {
    script({
        "expect-disabled cRgo_F1",
        "type cRgo_I2 123",
        "type cRgo_F2 200",
        "type cRgo_C1 X",
        "tab",  // refused: X is not one of A, P, C
        "expect-focus cRgo_C1",
        "type cRgo_C1 P",
        "press &Aceptar",
        "close-preview",
        "expect-text cRgo_I1 01/03/2024",
        "press Salida a &Excel",
        "press &Ordenar",
        "expect-text @95,237 Ordenado por Numero",
        "press &Salir",
    });
    xb::evaluate("INFMUESTRA()");
    session->finish();

    // Customers 123 and 200, state P, March: 40 documents minus the
    // annulled ones among them (i % 6 == 0 falls on customer 400 only when
    // i % 3 == 0, so none of these): 40 lines.
    double expected = 0;
    int lines = 0;
    for (int i = 1; i <= 60; ++i)
        if (i % 3 != 0 && i % 6 != 0) expected += i * 10.0, ++lines;
    ASSERT_EQ(lines, 40);

    const auto dumps = this->dumps();
    ASSERT_EQ(dumps.size(), 1u);
    const std::string& dump = dumps.begin()->second;
    EXPECT_NE(dump.find("Pagina          1"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("--- page 2 ---"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Desde: 01/03/2024 Hasta: 31/03/2024"), std::string::npos);
    EXPECT_NE(dump.find("    Totales:" + xb::str(lines, 6, 0) + xb::str(expected, 30, 2)), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("Fecha:15/03/2024"), std::string::npos);

    const auto book = xls::readWorkbook((out / "MUESTRA.XLS").string());
    ASSERT_TRUE(book.sawEof);
    EXPECT_EQ(book.cell(4, 5)->text, "Pag:          1");
    EXPECT_EQ(book.cell(5, 2)->text, "Numero");
    // Detail rows 7 .. 46, the total row 47 with its formula.
    EXPECT_EQ(book.cell(7, 3)->text, "00000123");
    ASSERT_NE(book.cell(47, 5), nullptr);
    EXPECT_EQ(book.cell(47, 5)->kind, xls::CellRead::Kind::Formula);
    EXPECT_EQ(book.cell(47, 5)->formula, "SUM(E7:E46)");
    // Summary from the work table: two customers.
    EXPECT_EQ(book.cell(49, 3)->text, "Cliente");
    EXPECT_EQ(book.cell(50, 3)->text, "00000123");
    EXPECT_EQ(book.cell(51, 3)->text, "00000200");
    EXPECT_EQ(book.cell(50, 4)->number + book.cell(51, 4)->number, 40);
    EXPECT_DOUBLE_EQ(book.cell(50, 5)->number + book.cell(51, 5)->number, expected);
    EXPECT_EQ(book.cell(52, 5)->formula, "SUM(E50:E51)");
    EXPECT_EQ(book.footer.value_or(""), "Realizado por KVR");
    EXPECT_TRUE(dbf::path::exists("\\VURUZORE\\KVRTEM\\SMP00.DBF"));
    EXPECT_TRUE(dbf::path::exists("\\VURUZORE\\KVRTEM\\SMP00.CDX"));
}

TEST_F(SampleReport, NoSelectedRecordsStillWritesHeadsAndZeroTotals) {
    script({
        "type cRgo_I1 01/01/2023",
        "type cRgo_F1 31/01/2023",
        "press Salida a &Excel",
        "press &Aceptar",
        "close-preview",
        "press &Salir",
    });
    xb::evaluate("INFMUESTRA()");
    session->finish();
    const auto book = xls::readWorkbook((out / "MUESTRA.XLS").string());
    EXPECT_EQ(book.cell(5, 2)->text, "Numero");
    EXPECT_EQ(book.cell(7, 4)->text, "Totales..:");
    EXPECT_EQ(book.cell(7, 5)->kind, xls::CellRead::Kind::Formula);
    EXPECT_EQ(book.cell(9, 3)->text, "Cliente");
    // The listing: one page (the table is not empty) with zero totals.
    const std::string dump = dumps().begin()->second;
    EXPECT_NE(dump.find("--- page 1 ---"), std::string::npos);
    EXPECT_NE(dump.find("    Totales:     0" + xb::str(0, 30, 2)), std::string::npos) << dump;
}

#ifdef REPORTES_SAMPLE_BIN
// The same report through the runner program: settings file, start-up,
// the command line "INFMUESTRA()", the kit's script, the end of the run.
TEST_F(SampleReport, ThroughTheRunnerProgram) {
    makeTable("QZEMP", {{{"EMP_NOMBRE", T("Empresa Demo KVR")}, {"EMP_RIF", T("J-30000000-1")}}});
    std::filesystem::create_directories(root / "VURUZORE" / "exe");
    {
        std::ofstream ini(root / "VURUZORE" / "exe" / "VURUZORE.Ini", std::ios::binary);
        ini << "[Belkane]\r\nFECHA=15/03/2024\r\nIdusuario=07\r\n"
               "[VIZADA]\r\nNOMBREP=Empresa Demo KVR\r\n";
    }
    const auto scriptFile = root / "runner-script.txt";
    {
        std::ofstream s(scriptFile, std::ios::binary);
        s << "type cRgo_I2 200\ntype cRgo_F2 400\npress &Aceptar\nclose-preview\n"
             "press Salida a &Excel\npress &Salir\n";
    }
    const auto runOut = root / "runner-out";
    std::filesystem::create_directories(runOut);
    const std::string cmd = "cd '" + runOut.string() + "' && REPORTES_DRIVE='" + root.string() +
                            "' REPORTES_KIT=headless REPORTES_SCRIPT='" + scriptFile.string() +
                            "' REPORTES_OUT='" + runOut.string() + "' QT_QPA_PLATFORM=offscreen '" +
                            REPORTES_SAMPLE_BIN + "' 'INFMUESTRA()' > runner.log 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream t(runOut / "transcript.txt");
    std::string transcript((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rc, 0) << transcript;
    // The finished workbook is handed to the desktop by its name in the
    // current folder (not mapped under the drive root again).
    EXPECT_NE(transcript.find("shell open: MUESTRA.XLS"), std::string::npos) << transcript;

    // Customers 200 and 400, every state: the documents of i % 3 != 1 in
    // March; the annulled ones are filtered only with a state criterion.
    double expected = 0;
    int lines = 0;
    for (int i = 1; i <= 60; ++i)
        if (i % 3 != 1) expected += i * 10.0, ++lines;
    std::string dump;
    for (const auto& e : std::filesystem::directory_iterator(runOut))
        if (e.path().extension() == ".txt" && e.path().filename() != "transcript.txt") {
            std::ifstream in(e.path());
            dump.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    EXPECT_NE(dump.find("Fecha:15/03/2024"), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Totales:" + xb::str(lines, 6, 0) + xb::str(expected, 30, 2)),
              std::string::npos) << dump;
    const auto book = xls::readWorkbook((runOut / "MUESTRA.XLS").string());
    EXPECT_EQ(book.cell(50, 3)->text, "00000200");
    EXPECT_EQ(book.cell(51, 3)->text, "00000400");
    // The per-user work table carries the user code of the settings file.
    EXPECT_TRUE(std::filesystem::exists(root / "VURUZORE" / "KVRTEM" / "SMP07.DBF"));
}
#endif

}  // namespace
