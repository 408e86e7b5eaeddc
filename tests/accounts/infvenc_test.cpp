// INFVENC end to end: the real runner, headless, on the fixture store of
// fixture.cpp, issue dates 01/01/2024 to 31/03/2024, cut-off 15/03/2024 and
// the configured rate 40. The amounts below are worked out by hand from the
// fixture (balance = net - paid, signed; foreign = balance / the document's
// rate, 1 when it has none, 0 for a zero balance; revalued = foreign x 40;
// days = 15/03/2024 - due date).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;
using accounts_fixture::standardStore;

// Builds the action list shared by the INFVENC tests: the issue range 01/01/2024 to 31/03/2024 and
// the cut-off 15/03/2024 are typed first, then the test's own steps, then "press &Salir". For
// example, script({"press &Aceptar"}) yields five steps. The argument is taken by value, so the
// caller's vector is not changed.
std::vector<std::string> script(std::vector<std::string> middle) {
    // These three typed values fix every date and day count in the expected texts below. cRgo_I3
    // and cRgo_F3 bound the issue dates and cRgo_C1 holds the cut-off. Changing any of them
    // changes the days column and which documents count as overdue.
    std::vector<std::string> s = {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024",
                                  "type cRgo_C1 15/03/2024"};
    // The test's steps go after the typed fields, so each "press" acts on a dialog whose ranges
    // are already filled in.
    s.insert(s.end(), middle.begin(), middle.end());
    // "&Salir" is appended last so that every earlier step runs first. Tests that must not end
    // this way, such as the one whose run stops with an error, build their step list by hand
    // instead.
    s.push_back("press &Salir");
    return s;
}

// Expected text of the single printed page. TODAY and HH:MM:SS stand where the run's date and time
// appear, which is why the comparison goes through masked(). Worked figures: FC 102 has no rate,
// so its foreign amount is 500 / 1 = 500 and its revalued amount is 500 x 40 = 20,000. CD 115
// gives 150 -> 5.00 foreign -> 200 revalued. The accumulated columns are running sums per
// customer: 800, 1,300, 1,200, 1,200, 1,230. The general total is 1,230 + 1,100 + 990 + 200 =
// 3,520, with foreign 518.25 + 20 + 25.75 + 5 = 569.
const char* const kByCustomerPage = R"(--- page 1 ---
Empresa Prueba CxC                                     Fecha:TODAY
Documentos (Cuenta por Cobrar) Vencidos                Hora :HH:MM:SS
Pagina          1
Emision Desde: 01/01/2024 Hasta: 31/03/2024
Documentos Vencidos Al: 15/03/2024 Moneda Extranjera: 40.0000   Documentos:  Todos (*)
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
TP NUMERO     FECHA    DIAS FECHA DE  DIAS            MONTO   EN   MONEDA  MONTO REVALUADO EN   *** ACUMULADO EN MONEDA ****
   DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    EXTRANJERA     MONEDA NACIONAL       NACIONAL      EXTRAJERA
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
COD :00000001 ALFA C.A.                                Lic Nom: JUAN PEREZ
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
FC 00000101 10/01/2024  30 09/02/2024   35            800.00        20.00             800.00             800.00        20.00
FC 00000102 20/02/2024  15 06/03/2024    9            500.00       500.00          20,000.00           1,300.00       520.00
CR 00000103 01/02/2024   0 01/02/2024   43           -100.00        -2.50            -100.00           1,200.00       517.50
FC 00000104 05/02/2024  10 15/02/2024   29              0.00         0.00               0.00           1,200.00       517.50
RT 00000117 12/02/2024   0 12/02/2024   32             30.00         0.75              30.00           1,230.00       518.25
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
             TOTAL VENCIDO CODIGO  :00000001        1,230.00       518.25          20,730.00

== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
COD :00000002 BETA S.R.L.                              Lic Nom:
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
FC 00000107 15/01/2024  30 14/02/2024   30          1,500.00        30.00           1,200.00           1,500.00        30.00
AN 00000111 05/03/2024   0 05/03/2024   10           -400.00       -10.00            -400.00           1,100.00        20.00
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
             TOTAL VENCIDO CODIGO  :00000002        1,100.00        20.00             800.00

== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
COD :00000003 PANADERIA ÑANDU                          Lic Nom: ROSA DIAZ
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
GR 00000113 12/01/2024  30 11/02/2024   33            800.00        20.00             800.00             800.00        20.00
DV 00000114 20/01/2024   0 20/01/2024   55            -50.00        -1.25             -50.00             750.00        18.75
CD 00000115 01/02/2024   0 01/02/2024   43            150.00         5.00             200.00             900.00        23.75
CP 00000116 02/02/2024   0 02/02/2024   42             90.00         2.00              80.00             990.00        25.75
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
             TOTAL VENCIDO CODIGO  :00000003          990.00        25.75           1,030.00

== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
COD :00000009 No registrado
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
DB 00000110 10/02/2024  20 01/03/2024   14            200.00         5.00             200.00             200.00         5.00
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
             TOTAL VENCIDO CODIGO  :00000009          200.00         5.00             200.00

== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
.
            TOTAL GENERAL  :                    3,520.00        569.00         22,760.00
== ======== ========== === ========== ==== ================= ============  ================== ------------------------------
)";

// The whole page by customer: settled (108), voided (109), due on (105) and
// after (106) the cut-off, and issued before the range (112) are left out; the
// fully paid pending invoice 104 shows 0 in foreign currency; the invoice
// without exchange rate (102) keeps its balance as foreign amount; the
// credit note, the advance and the return count negative; the customer
// missing from QZCLI is "No registrado".
TEST(Infvenc, ListingByCustomerWholePage) {
    // "close-preview" shuts the preview that "&Aceptar" opens, so the final "&Salir" reaches the
    // dialog again.
    Result r = run("Infvenc.ListingByCustomer", standardStore(), "INFVENC()",
                   script({"press &Aceptar", "close-preview"}));
    // On failure the message carries the program's stderr and the full step transcript, which are
    // the only traces of where the run stopped.
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // Asserted rather than expected: if the listing was not saved under this name, r.dump() below
    // has nothing meaningful to compare.
    ASSERT_EQ(r.dumps.count("Listado_de_Documentos_CxC_Vencidos_001.txt"), 1u) << r.transcript;
    // The whole page is compared exactly, so any change in a rule line, a column width or trailing
    // spaces fails here. The first differing character locates the problem.
    EXPECT_EQ(masked(r.dump()), kByCustomerPage);
    // The print job reports its page count in the transcript: one page here, against 0 for the
    // empty store.
    EXPECT_NE(r.transcript.find("print job [Listado de Documentos CxC Vencidos]: 1 page(s)"),
              std::string::npos);
}

// The workbook's name in the current folder is a link to a file in another
// folder: the workbook is written through the link, and the desktop is
// asked to open it by that name, which leads to the file written.
TEST(Infvenc, AWorkbookNameThatIsALinkOpensTheFileWritten) {
    namespace fs = std::filesystem;
    // Filled in by the lambda, so it holds the target folder only after run has called that
    // lambda. The assertions below read it after run returns.
    fs::path elsewhere;
    // Receives the drive folder and builds a second folder beside it. It places a real file with
    // unrelated content there, then puts a symlink named VENCIM23.XLS in "out" that points at that
    // file.
    const auto link = [&](const fs::path& drive) {
        // The run's current folder is "out" beside the drive.
        elsewhere = drive.parent_path() / "elsewhere" / "libros";
        // create_directories does nothing if the folder already exists, so repeated runs of this
        // setup do not fail here.
        fs::create_directories(elsewhere);
        // The target already holds plain text before the run. A workbook font read from it later
        // therefore proves that the run wrote through the link.
        std::ofstream(elsewhere / "VENCIM23.XLS", std::ios::binary) << "an earlier workbook";
        // std::filesystem::create_symlink throws filesystem_error where links cannot be created,
        // which would end the test before run.
        fs::create_symlink(elsewhere / "VENCIM23.XLS", drive.parent_path() / "out" / "VENCIM23.XLS");
    };
    // The lambda is passed as run's fifth argument; only the workbook is produced, with no printed
    // listing.
    Result r = run("Infvenc.WorkbookThroughALink", standardStore(), "INFVENC()", script({"press Salida a &Excel"}),
                   link);
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The name in "out" must still be a link afterwards: replacing it with a regular file would
    // leave the file in "elsewhere" with its old text.
    EXPECT_TRUE(fs::is_symlink(r.out / "VENCIM23.XLS"));
    // Asserted because the Sheet below cannot read a file that does not exist.
    ASSERT_TRUE(fs::is_regular_file(elsewhere / "VENCIM23.XLS"));
    // The desktop is asked to open the workbook by its plain name, which resolves through the
    // link.
    EXPECT_NE(r.transcript.find("shell open: VENCIM23.XLS"), std::string::npos) << r.transcript;
    Sheet s(elsewhere / "VENCIM23.XLS");
    // The same font as cell A1 in WorkbookByCustomer, so the target now holds the workbook and not
    // "an earlier workbook".
    EXPECT_EQ(s.cell(1, 1)->font, "Arial,11,1");
}

// Layout of VENCIM23.XLS by customer: eleven columns. In these expectations, row(n, k) joins the
// first k cells of row n with "|", leaves out trailing empty cells, and shows formula cells in
// square brackets. "Fecha:" therefore sits in column 10 and "Pag:" in column 11.
TEST(Infvenc, WorkbookByCustomer) {
    Result r = run("Infvenc.WorkbookByCustomer", standardStore(), "INFVENC()",
                   script({"press Salida a &Excel"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // After writing, the workbook is handed to the desktop under its file name.
    EXPECT_NE(r.transcript.find("shell open: VENCIM23.XLS"), std::string::npos);
    // Rows and columns in Sheet are 1-based, as row 1 / column 1 below shows.
    Sheet s(r.out / "VENCIM23.XLS");

    // Header rows.
    EXPECT_EQ(s.row(1, 11), "Empresa Prueba CxC|||||||||Fecha:" + today());
    // Font strings read as name, size and a flag. The flag is 1 on the title, the heads, the group
    // heads and the totals, and 0 on details and row 4.
    EXPECT_EQ(s.cell(1, 1)->font, "Arial,11,1");
    // Row 2's title is a single cell in column 1, so it is checked with cell() rather than row().
    EXPECT_EQ(s.cell(2, 1)->value, "Documentos (Cuentas por Cobrar) Vencidos");
    EXPECT_EQ(s.cell(2, 1)->font, "Arial,11,1");
    // Only the "Hora :" prefix is checked, because the time after it changes with every run.
    EXPECT_EQ(s.cell(2, 10)->value.substr(0, 6), "Hora :");
    // Rows 3 and 4 echo the dialog's ranges, cut-off, rate and type choice, one text cell each.
    EXPECT_EQ(s.row(3, 1), "Fecha de Emision Desde: 01/01/2024 Hasta: 31/03/2024");
    EXPECT_EQ(s.row(4, 1),
              "Documentos Vencidos Al: 15/03/2024 Moneda Extranjera: 40.0000   Documentos:  Todos (*) ");
    // Row 4 is smaller and uses flag 0, unlike the bold-flagged title rows 1 and 2.
    EXPECT_EQ(s.cell(4, 1)->font, "Arial,8,0");

    // Page number and the two-row heads.
    EXPECT_EQ(s.row(5, 11), "||||||||||Pag:          1");
    // The column heads are split over two rows, row 6 holding the first words and row 7 the rest.
    // Each pair reads as one head, so the text of a column must change in both rows together.
    EXPECT_EQ(s.row(6, 11), "TP|Numero|Fecha de|D\xC3\xAC" "as|Fecha de|D\xC3\xAC" "as|Monto|En Moneda|Revaluado|"
                            "Acumulado|Acumulado");
    // Row 7 is blank in column 1 because "TP" needs no second word.
    EXPECT_EQ(s.row(7, 11), "|Documento|Emisi\xC3\xB3n|Cred.|Vencimiento|Venc.|Vencido|Extranjera|"
                            "Mon.Nacional|Nacional|Extranjera");
    // The two head rows differ in their last two border flags, while detail and total cells later
    // show all four flags set.
    EXPECT_EQ(s.cell(6, 3)->border, "1110");
    EXPECT_EQ(s.cell(7, 3)->border, "1101");
    // Align 2 is the centred value, the same one the detail cells of columns 1-5 use.
    EXPECT_EQ(s.cell(6, 3)->align, 2);
    // Heads use size 8 with the flag set, unlike row 1's size 11.
    EXPECT_EQ(s.cell(6, 3)->font, "Arial,8,1");

    // Groups: head, details, total with its formulas.
    struct Row {
        // Sheet row number to check; the rows left out of the list (8, 21, 28) are blank spacers
        // that are not asserted.
        int row;
        // Expected joined text of that row, in the row() form described above.
        std::string text;
    } rows[] = {
        {9, "Cod| 00000001 ALFA C.A.                                Nom Lic: JUAN PEREZ" + std::string(30, ' ')},
        {10, "FC|00000101|10/01/2024|30|09/02/2024|35|800|20|800|800|20"},
        {11, "FC|00000102|20/02/2024|15|06/03/2024|9|500|500|20000|1300|520"},
        {12, "CR|00000103|01/02/2024|0|01/02/2024|43|-100|-2.5|-100|1200|517.5"},
        {13, "FC|00000104|05/02/2024|10|15/02/2024|29|0|0|0|1200|517.5"},
        {14, "RT|00000117|12/02/2024|0|12/02/2024|32|30|0.75|30|1230|518.25"},
        {15, "|||TOTAL VENCIDO 00000001|||[SUM(G10:G14)]|[SUM(H10:H14)]|[SUM(I10:I14)]"},
        {16, ""},
        {17, "Cod| 00000002 BETA S.R.L.                              Nom Lic: " + std::string(40, ' ')},
        {18, "FC|00000107|15/01/2024|30|14/02/2024|30|1500|30|1200|1500|30"},
        {19, "AN|00000111|05/03/2024|0|05/03/2024|10|-400|-10|-400|1100|20"},
        {20, "|||TOTAL VENCIDO 00000002|||[SUM(G18:G19)]|[SUM(H18:H19)]|[SUM(I18:I19)]"},
        {22, "Cod| 00000003 PANADERIA \xC3\x91" "ANDU                          Nom Lic: ROSA DIAZ" + std::string(31, ' ')},
        {23, "GR|00000113|12/01/2024|30|11/02/2024|33|800|20|800|800|20"},
        {24, "DV|00000114|20/01/2024|0|20/01/2024|55|-50|-1.25|-50|750|18.75"},
        {25, "CD|00000115|01/02/2024|0|01/02/2024|43|150|5|200|900|23.75"},
        {26, "CP|00000116|02/02/2024|0|02/02/2024|42|90|2|80|990|25.75"},
        {27, "|||TOTAL VENCIDO 00000003|||[SUM(G23:G26)]|[SUM(H23:H26)]|[SUM(I23:I26)]"},
        {29, "Cod| 00000009 No registrado"},
        {30, "DB|00000110|10/02/2024|20|01/03/2024|14|200|5|200|200|5"},
        // The last group's total, and the general totals adding every
        // group's total, the last one included.
        {31, "|||TOTAL VENCIDO 00000009|||[SUM(G30:G30)]|[SUM(H30:H30)]|[SUM(I30:I30)]"},
        {32, ""},
        {33, ""},
        {34, "||||TOTALES GENERAL:||[G15+G20+G27+G31]|[H15+H20+H27+H31]|[I15+I20+I27+I31]"},
    };
    // Each mismatch reports its row number, so one failing row does not hide the others.
    for (const auto& row : rows) EXPECT_EQ(s.row(row.row, 11), row.text) << "row " << row.row;
    // Nothing may follow the general totals. Together with the list above this pins the whole
    // sheet's length: 34 rows, the last group ending at 31 with two blank rows before the totals.
    EXPECT_EQ(s.lastRow(), 34);

    // Attributes: details bordered, columns 1-5 centred, amounts in money.
    EXPECT_EQ(s.cell(10, 2)->border, "1111");
    // Columns 1-5 (type, number, dates, credit days) are centred.
    EXPECT_EQ(s.cell(10, 2)->align, 2);
    // Amount cells use the money format; the listed text values such as "800" are the raw numbers
    // behind that format.
    EXPECT_EQ(s.cell(10, 7)->format, "#,##0.00");
    EXPECT_EQ(s.cell(10, 7)->font, "Arial,8,0");
    // Totals are the bold-flagged variant of the detail font.
    EXPECT_EQ(s.cell(15, 7)->font, "Arial,8,1");
    EXPECT_EQ(s.cell(15, 7)->format, "#,##0.00");
    // The general total row is boxed on all four sides like the details.
    EXPECT_EQ(s.cell(34, 7)->border, "1111");
    // Group heads in column 2 use the bold-flagged font too.
    EXPECT_EQ(s.cell(9, 2)->font, "Arial,8,1");

    // Column widths in the sheet's width units, one per column of the by-customer layout.
    const double widths[] = {2.71, 8.86, 9.29, 4.86, 9.29, 4.86, 11, 11, 11, 11, 11};
    // Compared within 0.01 so a stored width that differs only in its last digits still passes.
    for (int c = 1; c <= 11; ++c) EXPECT_NEAR(s.width(c), widths[c - 1], 0.01) << "column " << c;
    // The 34 rows fit one page; Paging shows the first break coming only at row 56.
    EXPECT_TRUE(s.breaks().empty());
    // The page header and footer are stored with the sheet and checked as raw strings.
    EXPECT_EQ(s.header(), "&CDocumentos Vencidos en  Excel&");
    EXPECT_EQ(s.footer(), "Realizado por KVR");
}

// Expected text of the two printed pages ordered by document type. Groups follow type code order,
// AN to RT. Page 1 fills after FC 107, so the FC total sits on page 2 directly under the repeated
// column heads. FC total: 800 + 500 + 0 + 1,500 = 2,800; foreign 20 + 500 + 0 + 30 = 550; revalued
// 800 + 20,000 + 0 + 1,200 = 22,000. The general totals equal those of the by-customer page.
const char* const kByDocumentsPages = R"(--- page 1 ---
Empresa Prueba CxC                                     Fecha:TODAY
Documentos (Cuenta por Cobrar) Vencidos                Hora :HH:MM:SS
Pagina          1
Emision Desde: 01/01/2024 Hasta: 31/03/2024
Documentos Vencidos Al: 15/03/2024 Moneda Extranjera: 40.0000   Documentos:  Todos (*)
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
CODIGO    NOMBRE DEL CLIENTE   NUMERO     FECHA  DIAS FECHA DE   DIAS            MONTO   EN   MONEDA  MONTO REVALUADO EN
CLIENTE                       DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    EXTRANJERA     MONEDA NACIONAL
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : ANTICIPO  TIPO : AN
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000002 BETA S.R.L.          00000111 05/03/2024   0 05/03/2024   10           -400.00       -10.00            -400.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :AN                 -400.00       -10.00            -400.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : CH/DEVUELTO  TIPO : CD
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000003 PANADERIA ÑANDU      00000115 01/02/2024   0 01/02/2024   43            150.00         5.00             200.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :CD                  150.00         5.00             200.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : CH/POSTFECHADO  TIPO : CP
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000003 PANADERIA ÑANDU      00000116 02/02/2024   0 02/02/2024   42             90.00         2.00              80.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :CP                   90.00         2.00              80.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : N/CREDITO  TIPO : CR
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000001 ALFA C.A.            00000103 01/02/2024   0 01/02/2024   43           -100.00        -2.50            -100.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :CR                 -100.00        -2.50            -100.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : N/DEBITO  TIPO : DB
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000009 No registrado 00000110 10/02/2024  20 01/03/2024   14            200.00         5.00             200.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :DB                  200.00         5.00             200.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : N/DEBITO  TIPO : DV
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000003 PANADERIA ÑANDU      00000114 20/01/2024   0 20/01/2024   55            -50.00        -1.25             -50.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :DV                  -50.00        -1.25             -50.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : FACTURA  TIPO : FC
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000001 ALFA C.A.            00000101 10/01/2024  30 09/02/2024   35            800.00        20.00             800.00
00000001 ALFA C.A.            00000102 20/02/2024  15 06/03/2024    9            500.00       500.00          20,000.00
00000001 ALFA C.A.            00000104 05/02/2024  10 15/02/2024   29              0.00         0.00               0.00
00000002 BETA S.R.L.          00000107 15/01/2024  30 14/02/2024   30          1,500.00        30.00           1,200.00
--- page 2 ---
Empresa Prueba CxC                                     Fecha:TODAY
Documentos (Cuenta por Cobrar) Vencidos                Hora :HH:MM:SS
Pagina          2
Emision Desde: 01/01/2024 Hasta: 31/03/2024
Documentos Vencidos Al: 15/03/2024 Moneda Extranjera: 40.0000   Documentos:  Todos (*)
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
CODIGO    NOMBRE DEL CLIENTE   NUMERO     FECHA  DIAS FECHA DE   DIAS            MONTO   EN   MONEDA  MONTO REVALUADO EN
CLIENTE                       DOCUMENT  EMISION   CRE VENCIMIENT VENC          VENCIDO    EXTRANJERA     MONEDA NACIONAL
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :FC                2,800.00       550.00          22,000.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : GIRO  TIPO : GR
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000003 PANADERIA ÑANDU      00000113 12/01/2024  30 11/02/2024   33            800.00        20.00             800.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :GR                  800.00        20.00             800.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
DOCUMENTO : RETENCION  TIPO : RT
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
00000001 ALFA C.A.            00000117 12/02/2024   0 12/02/2024   32             30.00         0.75              30.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
                                   TOTAL VENCIDO   DOCUMETO :RT                   30.00         0.75              30.00

======== ==================== ======== ========== === ========== ==== ================= ============  ==================
.
                                     TOTAL GENERAL  :                    3,520.00        569.00         22,760.00
======== ==================== ======== ========== === ========== ==== ================= ============  ==================
)";

// By document type: "&Ordenar" switches to order 1 and the type groups; a
// return (DV) has no type name and keeps the previous document's; a name
// text shorter than 20 characters ("No registrado") is not padded. The first
// page is full after the fourth invoice (58 lines); the invoices' total is
// printed on page 2 when the next type begins, and no group head is repeated
// at the page change.
TEST(Infvenc, ListingByDocuments) {
    // "&Ordenar" is pressed before "&Aceptar". The label read at position 98,237 must show the new
    // order before the listing is run.
    Result r = run("Infvenc.ListingByDocuments", standardStore(), "INFVENC()",
                   script({"press &Ordenar", "expect-text @98,237 Orden por Documentos",
                           "press &Aceptar", "close-preview"}));
    // Asserted so that a failed run does not produce a second, misleading comparison failure.
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // Both pages are compared whole, including the "--- page 2 ---" separator and the repeated
    // header block.
    EXPECT_EQ(masked(r.dump()), kByDocumentsPages);
}

// Workbook by document type: ten columns. The customer code and name replace the TP column, which
// moves the amounts from G-I to H-J. "Fecha:" therefore falls in column 9 and "Pag:" in column 10.
TEST(Infvenc, WorkbookByDocuments) {
    Result r = run("Infvenc.WorkbookByDocuments", standardStore(), "INFVENC()",
                   script({"press &Ordenar", "press Salida a &Excel"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The file keeps the VENCIM23.XLS name in both orders.
    Sheet s(r.out / "VENCIM23.XLS");
    // Eight separators put "Fecha:" in column 9, one column left of the by-customer layout.
    EXPECT_EQ(s.row(1, 9), "Empresa Prueba CxC||||||||Fecha:" + today());
    // The time after "Hora :" varies, so only the prefix is compared.
    EXPECT_EQ(s.cell(2, 9)->value.substr(0, 6), "Hora :");
    // Ten heads for the ten columns.
    EXPECT_EQ(s.row(5, 10), "|||||||||Pag:          1");
    // As in the customer layout, each head spans rows 6 and 7.
    EXPECT_EQ(s.row(6, 11), "Codigo|Nombre del|Numero|Fecha de|D\xC3\xAC" "as|Fecha de|D\xC3\xAC" "as|Monto|"
                            "En Moneda|Revaluado");
    EXPECT_EQ(s.row(7, 11), "Cliente|Cliente|Documento|Emisi\xC3\xB3n|Cred.|Vencimiento|Venc.|"
                            "Vencido|Extranjera|Mon.Nacional");
    // The last head cell carries the same first-row border flags as the customer layout's heads.
    EXPECT_EQ(s.cell(6, 10)->border, "1110");
    // Pairs a sheet row with its expected joined text, as in WorkbookByCustomer.
    struct Row {
        // Sheet row checked; each single-document group takes four rows (head, detail, total,
        // blank), so group heads fall at 9, 13, 17 and so on.
        int row;
        // Expected row text; formulas appear in square brackets.
        std::string text;
    } rows[] = {
        {9, "DOCUMENTO: ANTICIPO  TIPO : AN"},
        {10, "00000002|BETA S.R.L.                              Nom Lic: " + std::string(40, ' ') + "|00000111|05/03/2024|0|05/03/2024|10|-400|-10|-400"},
        {11, "||TOTAL VENCIDO  DOCUMENTO AN|||||[SUM(H10:H10)]|[SUM(I10:I10)]|[SUM(J10:J10)]"},
        {13, "DOCUMENTO: CH/DEVUELTO  TIPO : CD"},
        {14, "00000003|PANADERIA \xC3\x91" "ANDU                          Nom Lic: ROSA DIAZ" + std::string(31, ' ') + "|00000115|01/02/2024|0|01/02/2024|43|150|5|200"},
        {15, "||TOTAL VENCIDO  DOCUMENTO CD|||||[SUM(H14:H14)]|[SUM(I14:I14)]|[SUM(J14:J14)]"},
        {17, "DOCUMENTO: CH/POSTFECHADO  TIPO : CP"},
        {21, "DOCUMENTO: N/CREDITO  TIPO : CR"},
        {25, "DOCUMENTO: N/DEBITO  TIPO : DB"},
        {26, "00000009|No registrado|00000110|10/02/2024|20|01/03/2024|14|200|5|200"},
        {29, "DOCUMENTO: N/DEBITO  TIPO : DV"},
        {33, "DOCUMENTO: FACTURA  TIPO : FC"},
        {34, "00000001|ALFA C.A.                                Nom Lic: JUAN PEREZ" + std::string(30, ' ') + "|00000101|10/01/2024|30|09/02/2024|35|800|20|800"},
        {38, "||TOTAL VENCIDO  DOCUMENTO FC|||||[SUM(H34:H37)]|[SUM(I34:I37)]|[SUM(J34:J37)]"},
        {40, "DOCUMENTO: GIRO  TIPO : GR"},
        {44, "DOCUMENTO: RETENCION  TIPO : RT"},
        {45, "00000001|ALFA C.A.                                Nom Lic: JUAN PEREZ" + std::string(30, ' ') + "|00000117|12/02/2024|0|12/02/2024|32|30|0.75|30"},
        {46, "||TOTAL VENCIDO  DOCUMENTO RT|||||[SUM(H45:H45)]|[SUM(I45:I45)]|[SUM(J45:J45)]"},
        {49, "||||TOTALES GENERAL:|||[H11+H15+H19+H23+H27+H31+H38+H42+H46]|[I11+I15+I19+I23+I27+I31+I38+I42+I46]|[J11+J15+J19+J23+J27+J31+J38+J42+J46]"},
    };
    // Each mismatch names its row number.
    for (const auto& row : rows) EXPECT_EQ(s.row(row.row, 11), row.text) << "row " << row.row;
    // Column 2 is wide (28.29) because it holds the name and the "Nom Lic:" text padded to a fixed
    // width.
    const double widths[] = {6.71, 28.29, 6.71, 7.71, 3.71, 7.71, 3.71, 10.71, 10.71, 10.71};
    // Ten columns here against eleven by customer; same 0.01 tolerance.
    for (int c = 1; c <= 10; ++c) EXPECT_NEAR(s.width(c), widths[c - 1], 0.01) << "column " << c;
    // The customer code is centred, while the name beside it is left-aligned (align 0).
    EXPECT_EQ(s.cell(10, 1)->align, 2);
    EXPECT_EQ(s.cell(10, 2)->align, 0);
    // Amounts in column 8 onward use the money format.
    EXPECT_EQ(s.cell(10, 8)->format, "#,##0.00");
}

// "Cheques Devuelto (CD)" selects type CD (and sets the title); a name
// fragment keeps the customers whose stored name holds it, so documents of
// a customer missing from QZCLI are dropped.
TEST(Infvenc, TypeChoiceAndNameFragment) {
    Result r = run("Infvenc.TypeChoice", standardStore(), "INFVENC()",
                   script({"choose cRgo_C4 Cheques Devuelto (CD)",
                           "expect-text title Listado de Documentos Vencidos: Cheques Devuelto (CD)",
                           "press &Aceptar", "close-preview", "choose cRgo_C4 Todos (*)",
                           "type cRgo_C2 ANDU", "press &Aceptar", "close-preview"}));
    // Asserted first, so the dump checks below never run on a failed run.
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // One dump per "&Aceptar"; without both, the two strings below could not be taken.
    ASSERT_EQ(r.dumps.size(), 2u);
    // The dumps are taken in r.dumps' iteration order, the first as the CD listing and the second
    // as the name listing.
    auto it = r.dumps.begin();
    // Copies of the two listings' texts, so each can be searched separately below.
    const std::string cd = it->second, name = (++it)->second;
    // The type choice is echoed in the header line after "Documentos:".
    EXPECT_NE(cd.find("Documentos:  Cheques Devuelto (CD)\n"), std::string::npos);
    // With CD 115 the only document, its accumulated columns equal its own amounts: 150.00 and
    // 5.00.
    EXPECT_NE(cd.find("CD 00000115 01/02/2024   0 01/02/2024   43            150.00         5.00             200.00             150.00         5.00\n"),
              std::string::npos);
    // No invoice line of any number may appear under the CD choice.
    EXPECT_EQ(cd.find("FC 0000"), std::string::npos);
    // General totals equal the single CD line: 150, 5 and 200 (5 x 40).
    EXPECT_NE(cd.find("            TOTAL GENERAL  :                      150.00          5.00            200.00\n"),
              std::string::npos);
    // Only PANADERIA: 800 - 50 + 150 + 90.
    EXPECT_NE(name.find("COD :00000003 PANADERIA"), std::string::npos);
    // Customer 00000009 has no stored name, so it cannot hold the fragment.
    EXPECT_EQ(name.find("No registrado"), std::string::npos);
    EXPECT_EQ(name.find("COD :00000001"), std::string::npos);
    // 800 - 50 + 150 + 90 = 990; foreign 20 - 1.25 + 5 + 2 = 25.75; revalued 800 - 50 + 200 + 80 =
    // 1,030.
    EXPECT_NE(name.find("            TOTAL GENERAL  :                      990.00         25.75          1,030.00\n"),
              std::string::npos);
}

// Seller range V2 to V2 and customer range 00000001 to 00000002 (typed as 1
// and 2), with the seller line in the header.
TEST(Infvenc, SellerAndCustomerRanges) {
    // cRgo_I2 and cRgo_F2 take the customer range, typed short; cRgo_I4 and cRgo_F4 take the
    // seller range.
    Result r = run("Infvenc.Ranges", standardStore(), "INFVENC()",
                   script({"type cRgo_I2 1", "type cRgo_F2 2", "type cRgo_I4 V2", "type cRgo_F4 V2",
                           "press &Aceptar", "close-preview"}));
    // Asserted first because the header and total checks below assume a finished run.
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The single listing's text, searched below for lines of the seller and customer ranges.
    const std::string d = r.dump();
    // A seller range adds this line to the header; the other listings here show no such line.
    EXPECT_NE(d.find("Codigo de vendedor: V2         Hasta: V2\n"), std::string::npos) << d;
    // V2 documents of customers 1 and 2: CR 103, FC 107, AN 111.
    EXPECT_NE(d.find("CR 00000103"), std::string::npos);
    // The V2 documents of customers 1 and 2 must each appear.
    EXPECT_NE(d.find("FC 00000107"), std::string::npos);
    EXPECT_NE(d.find("AN 00000111"), std::string::npos);
    // FC 101 belongs to customer 1 but has a different seller, so the seller range drops it.
    EXPECT_EQ(d.find("FC 00000101"), std::string::npos);
    // CD 115 is outside the customer range.
    EXPECT_EQ(d.find("CD 00000115"), std::string::npos);
    // -100 + 1,500 - 400 = 1,000; foreign -2.5 + 30 - 10 = 17.5; revalued -100 + 1,200 - 400 =
    // 700.
    EXPECT_NE(d.find("            TOTAL GENERAL  :                    1,000.00         17.50            700.00\n"),
              std::string::npos) << d;
}

// The code checks: an unknown customer answered No keeps the focus; 1 is
// taken as 00000001; a blank "to" customer opens the list at once (row 2 in
// name order is BETA, 00000002); an unknown seller in the "from" field answered No is
// accepted with the blank code of the failed search.
TEST(Infvenc, CodeChecksThroughTheTranscript) {
    // The steps are built by hand with no dates and no "&Aceptar": only the field checks run, and
    // the expect-focus / expect-text steps assert the dialog's state between the answers.
    Result r = run("Infvenc.Checks", standardStore(), "INFVENC()",
                   {"type cRgo_I2 123", "tab", "answer no", "expect-focus cRgo_I2",
                    "type cRgo_I2 1", "tab", "expect-text cRgo_I2 00000001",
                    "expect-focus cRgo_F2", "tab", "pick 2", "expect-text cRgo_F2 00000002",
                    "type cRgo_I4 V9", "tab", "answer no", "expect-text cRgo_I4 \"\"",
                    "press &Salir"});
    // Any failed expect step shows up as a non-zero status, with the transcript attached to the
    // message.
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The typed 123 appears padded to eight digits, 00000123, in the message.
    EXPECT_NE(r.transcript.find("El Cliente numero: 00000123 No Existe"), std::string::npos)
        << r.transcript;
    // The catalogue question follows the "No Existe" message; answering no keeps the focus.
    EXPECT_NE(r.transcript.find("Desea Seleccionar del Catalogo de cliente?"), std::string::npos);
    EXPECT_NE(r.transcript.find("Error en Captura"), std::string::npos);
    // The blank "to" customer opens the list, and "pick 2" takes its second row.
    EXPECT_NE(r.transcript.find("dialog opened: Seleccione el registro de la lista"),
              std::string::npos);
    // The seller check shows the code as typed.
    EXPECT_NE(r.transcript.find("El VENDEDOR: V9"), std::string::npos);
    // The seller check asks with this wording, which is matched exactly.
    EXPECT_NE(r.transcript.find("Desea Seleccionar del Catalogo de Producto?"), std::string::npos);
}

// An empty QZFAC: a print job without pages; a workbook with the header
// rows, one total row and the general totals, without column heads.
TEST(Infvenc, EmptyDocuments) {
    // A copy of the standard store; only the documents and payments are removed, so customers and
    // sellers stay.
    accounts_fixture::Store empty = standardStore();
    empty.documents.clear();
    empty.payments.clear();
    // Both the print and the workbook paths are run on the same empty data.
    Result r = run("Infvenc.Empty", empty, "INFVENC()",
                   script({"press &Aceptar", "close-preview", "press Salida a &Excel"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The print job still runs but yields no pages.
    EXPECT_NE(r.transcript.find("print job [Listado de Documentos CxC Vencidos]: 0 page(s)"),
              std::string::npos)
        << r.transcript;
    // The workbook is still written, with its header rows.
    Sheet s(r.out / "VENCIM23.XLS");
    // The header's text is present, but only its fixed start is checked because the date after it
    // is today's.
    EXPECT_EQ(s.row(4, 1).substr(0, 24), "Documentos Vencidos Al: ");
    // Row 5 has no page number, and the expected text shows no column heads either.
    EXPECT_EQ(s.row(5, 11), "");
    // One total row with an empty code whose ranges cover the header rows 1-5.
    EXPECT_EQ(s.row(6, 11), "|||TOTAL VENCIDO |||[SUM(G1:G5)]|[SUM(H1:H5)]|[SUM(I1:I5)]");
    // The general totals reference that lone total row: G6, H6, I6.
    EXPECT_EQ(s.row(9, 11), "||||TOTALES GENERAL:||[G6]|[H6]|[I6]");
    // The empty store yields nine rows: six written, two blanks, then the general totals.
    EXPECT_EQ(s.lastRow(), 9);
}

// Sixty invoices of one customer: the listing's first page holds 46 lines
// after the header and the group head, the second goes on without a group
// head; the workbook breaks before row 56, writes "Pag: 2" and the heads
// again, and the total sums the whole group.
TEST(Infvenc, Paging) {
    // longStore(60) gives customer 1 sixty invoices. As the figures below show, invoice 00001000 +
    // n has net 10 x n and foreign amount 10 x n / 40.
    Result r = run("Infvenc.Paging", accounts_fixture::longStore(60), "INFVENC()",
                   script({"press &Aceptar", "close-preview", "press Salida a &Excel"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The dump is split at the page marker so that each page can be checked for what it must not
    // contain.
    const std::string d = masked(r.dump());
    // Asserted so that substr below is not called with npos.
    const auto p2 = d.find("--- page 2 ---");
    ASSERT_NE(p2, std::string::npos);
    const std::string page1 = d.substr(0, p2), page2 = d.substr(p2);
    // Page 1 ends with invoice 46 and neither the next invoice nor any total.
    EXPECT_NE(page1.find("FC 00001046"), std::string::npos);
    EXPECT_EQ(page1.find("FC 00001047"), std::string::npos);
    EXPECT_EQ(page1.find("TOTAL"), std::string::npos);
    // No group head is repeated on page 2.
    EXPECT_EQ(page2.find("COD :"), std::string::npos);
    // The rule line that precedes the first detail of page 2.
    const std::string rule =
        "== ======== ========== === ========== ==== ================= ============  ================== ------------------------------\n";
    // Invoice 47: 10 x 47 = 470, 470 / 40 = 11.75; accumulated 10 x (1 + ... + 47) = 11,280 and
    // 11,280 / 40 = 282.00.
    EXPECT_NE(page2.find(rule + "FC 00001047 01/02/2024  10 11/02/2024   33            470.00        11.75             470.00          11,280.00       282.00\n"),
              std::string::npos)
        << page2;
    // 10 x (1 + ... + 60) = 18,300; foreign 457.50.
    EXPECT_NE(page2.find("             TOTAL VENCIDO CODIGO  :00000001       18,300.00       457.50          18,300.00\n"),
              std::string::npos);

    // The same sixty invoices in the workbook break at a different row from the listing.
    Sheet s(r.out / "VENCIM23.XLS");
    // Rows 1-9 hold the header and the group head, and rows 10-55 hold invoices 1 to 46. Row 56
    // starts page 2.
    EXPECT_EQ(s.breaks(), std::vector<int>{56});
    EXPECT_EQ(s.row(55, 2), "FC|00001046");
    EXPECT_EQ(s.row(56, 11), "||||||||||Pag:          2");
    // Rows 57-58 repeat the two head rows, so invoice 47 lands on 59 and invoice 60 on 72.
    EXPECT_EQ(s.row(57, 1), "TP");
    EXPECT_EQ(s.row(59, 2), "FC|00001047");
    EXPECT_EQ(s.row(72, 2), "FC|00001060");
    // The group total spans rows 10-72, including the repeated head rows 56-58, whose text cells
    // the SUM function ignores.
    EXPECT_EQ(s.formula(73, 7), "SUM(G10:G72)");
    // The general totals at row 76 refer to the only group total, G73.
    EXPECT_EQ(s.formula(76, 7), "G73");
}

// A sheet past the format's 16,384 rows: the run stops with a run-time
// error that names the workbook and the row limit, and the user's earlier
// workbook of that name keeps every byte (no temporary file is left).
TEST(Infvenc, WorkbookPastTheLastRowKeepsTheEarlierFile) {
    // The bytes of the user's workbook before the run, compared byte for byte afterwards.
    std::string earlier;
    // A 4,000-byte pattern, so that any rewrite, truncation or partial copy shows in the
    // comparison.
    for (int i = 0; i < 4000; ++i) earlier += static_cast<char>((i * 37) & 0xFF);
    // 15,500 details alone plus the header rows stay under 16,384. The head rows repeated on every
    // page are what carry the sheet past the limit.
    Result r = run("Infvenc.PastTheLastRow", accounts_fixture::longStore(15500), "INFVENC()",
                   {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024", "type cRgo_C1 15/03/2024",
                    "press Salida a &Excel"},
                   {}, {{"VENCIM23.XLS", earlier}});
    // The run must end with status 1, not complete, once the limit is passed.
    EXPECT_EQ(r.status, 1) << r.stderrText << r.transcript;
    // Opened in binary so that the comparison sees every byte unchanged.
    std::ifstream in(r.out / "VENCIM23.XLS", std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // On failure only the new size is printed, not the 4,000 bytes.
    EXPECT_TRUE(after == earlier) << "the earlier workbook changed: " << after.size() << " bytes";
    // Asserted because the message checks below read this file.
    ASSERT_TRUE(r.hasFile("error.log")) << r.stderrText;
    std::ifstream log(r.out / "error.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The message names the folder, the workbook and the 16,384-row limit.
    EXPECT_NE(text.find("la hoja del libro Excel VENCIM23.XLS en la carpeta " + r.out.string() +
                        " tendría más de 16.384 filas, lo máximo que admite este formato de libro"),
              std::string::npos)
        << text;
    // The second part of the message states that the earlier file was kept and asks for a shorter
    // range.
    EXPECT_NE(text.find("el libro que ya había con ese nombre quedó como estaba: acorte el rango"), std::string::npos)
        << text;
    // A failed workbook is never handed to the desktop.
    EXPECT_EQ(r.transcript.find("shell open"), std::string::npos) << r.transcript;
    // No name holding ".VENCIM23" may remain in "out", so no partially written file is left
    // behind.
    for (const auto& e : std::filesystem::directory_iterator(r.out))
        EXPECT_EQ(e.path().filename().string().find(".VENCIM23"), std::string::npos) << e.path();
}

// The page check runs before the filter: 46 listed invoices fill the first
// page (NC13 reaches 50), and a voided invoice read after them still starts
// page 2 with its heads, so the group total follows those heads and its
// formula spans them.
TEST(Infvenc, WorkbookPageBreakAfterTheLastListedRow) {
    // Forty-six invoices fill exactly the first page's detail rows 10-55.
    accounts_fixture::Store store = accounts_fixture::longStore(46);
    // A copy of the last invoice, renumbered and marked with state "A" so the filter drops it.
    auto voided = store.documents.back();
    voided["FAC_NUMERO"] = accounts_fixture::T("00002000");
    voided["FAC_ESTADO"] = accounts_fixture::T("A");
    // Appended last, so it is read after every listed invoice.
    store.documents.push_back(voided);
    Result r = run("Infvenc.BreakAfterLastRow", store, "INFVENC()",
                   script({"press Salida a &Excel"}));
    // Asserted so that a failed run does not produce misleading row mismatches.
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    Sheet s(r.out / "VENCIM23.XLS");
    // The last listed invoice ends page 1 at row 55.
    EXPECT_EQ(s.row(55, 2), "FC|00001046");
    // The voided record produces no detail row, yet it still starts page 2 at row 56.
    EXPECT_EQ(s.breaks(), std::vector<int>{56});
    EXPECT_EQ(s.row(56, 11), "||||||||||Pag:          2");
    EXPECT_EQ(s.row(57, 1), "TP");
    // Row 58 is the second head row of page 2.
    EXPECT_EQ(s.row(58, 2), "|Documento");
    // The total follows the heads at 59, and its range 10-58 takes in the head rows.
    EXPECT_EQ(s.row(59, 11), "|||TOTAL VENCIDO 00000001|||[SUM(G10:G58)]|[SUM(H10:H58)]|[SUM(I10:I58)]");
    // Two blank rows (60, 61) come before the general totals at 62.
    EXPECT_EQ(s.row(62, 9), "||||TOTALES GENERAL:||[G59]|[H59]|[I59]");
    EXPECT_EQ(s.lastRow(), 62);
}

// Fifty-two groups: the chain of 52 cell terms does not fit one formula
// record, so the general totals are numbers (52 x 100); with 51 groups they
// are a formula.
TEST(Infvenc, GeneralTotalsAsNumbersWhenTheFormulaWouldNotFit) {
    // Fifty-two groups of 100 each: 5,200 in total, 5,200 / 40 = 130 foreign.
    Result r52 = run("Infvenc.Groups52", accounts_fixture::groupsStore(52), "INFVENC()",
                     script({"press Salida a &Excel"}));
    ASSERT_EQ(r52.status, 0) << r52.stderrText << r52.transcript;
    Sheet s52(r52.out / "VENCIM23.XLS");
    // The general totals are read from the sheet's last row, whatever row that is.
    const int g52 = s52.lastRow();
    // The general totals are plain numbers here.
    EXPECT_EQ(s52.row(g52, 9), "||||TOTALES GENERAL:||5200|130|5200");
    // An empty formula marks the cell as a number, not a formula.
    EXPECT_EQ(s52.formula(g52, 7), "");

    // One group fewer keeps the formula form.
    Result r51 = run("Infvenc.Groups51", accounts_fixture::groupsStore(51), "INFVENC()",
                     script({"press Salida a &Excel"}));
    ASSERT_EQ(r51.status, 0) << r51.stderrText << r51.transcript;
    Sheet s51(r51.out / "VENCIM23.XLS");
    // The formula text of the last row's first amount column.
    const std::string f = s51.formula(s51.lastRow(), 7);
    // Fifty-one terms joined by fifty plus signs.
    EXPECT_EQ(std::count(f.begin(), f.end(), '+'), 50) << f;
}

// More than 1000 records in QZFAC (passing or not): the general totals are
// the sums of the scan, the last group included.
TEST(Infvenc, GeneralTotalsAsNumbersForALargeTable) {
    // Three groups of 100: totals 300 and 300 / 40 = 7.5 foreign, together with enough other
    // records to pass 1,000.
    Result r = run("Infvenc.Large", accounts_fixture::groupsStore(3, 998), "INFVENC()",
                   script({"press Salida a &Excel"}));
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // Only the general total row is checked here.
    Sheet s(r.out / "VENCIM23.XLS");
    // The totals are plain numbers, so the expected text shows no brackets.
    EXPECT_EQ(s.row(s.lastRow(), 9), "||||TOTALES GENERAL:||300|7.5|300");
}

// With the empty issue dates of the dialog, only documents issued in the
// current month of today's date are listed, even if others are overdue.
TEST(Infvenc, DefaultIssueDatesAreTheCurrentMonth) {
    // No dates are typed, so the dialog's defaults decide the issue range and the cut-off.
    Result r = run("Infvenc.Defaults", accounts_fixture::currentMonthStore(), "INFVENC()",
                   {"press &Aceptar", "close-preview", "press &Salir"});
    // Asserted before the dump is searched.
    ASSERT_EQ(r.status, 0) << r.stderrText << r.transcript;
    // The single listing produced by the defaults.
    const std::string d = r.dump();
    // Invoice 201 falls in the current month, while 202 does not.
    EXPECT_NE(d.find("FC 00000201"), std::string::npos) << d;
    EXPECT_EQ(d.find("FC 00000202"), std::string::npos) << d;
    // The cut-off also defaults to today.
    EXPECT_NE(d.find("Documentos Vencidos Al: " + today()), std::string::npos);
}

}  // namespace
