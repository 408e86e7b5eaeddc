// Monthly sales of the working year, month by month: what the matrices per
// customer (MARMESC and its sisters), per brand and product (MARVTASM ...)
// and per seller (MARVENM, UNAVENM) share.
//
// Every member fills a detail work table with one row per sales line of the
// documents of the working year (units and amount placed in the columns of
// the line's month, written by field position), consolidates it into a
// summary table and writes the workbook (and, for some, a listing) from the
// summary. The members differ in how they reach the documents (customers,
// sub-groups, sellers), the detail's layout and key, the consolidation (runs
// of a compound key, or a walk of the product table) and the sheet.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialog.h"
#include "core/validate.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace analysis::mesames {

// ---- what the members read ---------------------------------------------------

// The Spanish month names of the sheet heads, "Enero" .. "Diciembre".
const std::vector<std::string>& monthNames();
// The working year (the year of FECHASYS; 0 when it is empty).
int workingYear();
// A catalogue text as shown (stored in CP850).
std::string shown(const std::string& stored);

// How the documents are reached.
enum class Walk {
    Customers,  // QZCLI in code order, from the chosen code
    SubGroups,  // QZSUBGRU in code order, their customers by QZCLI order 5
    Sellers,    // QZVEN in code order, their documents by QZFAC order 5
};

// The document walk of a fill: the chosen code, the walk, and what each
// sales line of a taken document does. Documents of another year than the
// working year are passed over; an annulled one brings no lines; the lines
// of one customer's document number are brought once per run (an invoice
// and a credit note sharing a number bring them once); with `firstLineDate`
// the lines count only when the first one is dated on the document's date,
// and a document of that number whose date fails the test does not stand
// in the way of the one whose date passes, whichever is walked first.
struct DocumentWalk {
    Walk walk = Walk::Customers;
    std::string code;            // the dialog's code (blank: all)
    bool firstLineDate = true;
    // Sellers: stop at the first seller whose code does not begin with the
    // chosen one (the customer matrices per seller), or pass over it (the
    // seller matrices); and whether a document's seller must begin with the
    // seller's code (trimmed) rather than equal it.
    bool sellerStops = false;
    bool sellerPrefix = false;
    // Called per sales line of a taken document (QZMOVI stands on it; FAC
    // on its document) with the month the line counts in: the month of its
    // own date, or of its document's when the line has none.
    std::function<void(int month)> line;
    // The name of the customer, sub-group or seller found for the header
    // (the last one walked), CP1252.
    std::string foundName;
};

// Opens QZCLI, QZFAC, QZMOVI (and QZSUBGRU, QZVEN when the walk needs them)
// and walks the documents.
void walkDocuments(DocumentWalk& w);

// ---- the detail and summary tables -------------------------------------------

// The twelve fields "MES01".."MES12" (or another prefix) of a layout.
void addMonths(dbf::Structure& s, const char* prefix, int width, int decimals);

// Row paging of the long sheets: when 47 rows are counted on a page, the
// next row starts a page (page break, "Pag: " + the page number in column
// 14, heads repeated); the first row writes the first page's head. The
// counters are the public NROW1, NC13 and NPAG.
class PagedRows {
public:
    PagedRows(core::WorkbookSheet& wb, core::RowCounter& nrow1, core::RowCounter& nc13,
              core::RowCounter& npag, std::function<void(int row)> heads, int pageFont);
    // Before a product row: starts a page when due, writes the heads when
    // not yet written.
    void before();
    // After the product row: NROW1 + 1, NC13 + 1.
    void after();

private:
    core::WorkbookSheet& wb_;
    core::RowCounter &nrow1_, &nc13_, &npag_;
    std::function<void(int)> heads_;
    int font_;
    bool headsWritten_ = false;
};

// The two-row heads of the matrices at `row`: "Código"/"Producto" (or the
// given second words), "Nombre"/..., "Mes" over the month names,
// "Total"/"General".
void monthHeads(core::WorkbookSheet& wb, int row, int font, const std::string& lower1 = "Producto",
                const std::string& lower2 = "Producto");

// A row of twelve month amounts: the label in column 2, the amounts in
// columns 3 to 14 and their sum in column 15.
void amountsRow(core::WorkbookSheet& wb, int row, const std::string& label, const std::array<double, 12>& a,
                const xls::Style& labelStyle, const xls::Style& money);

// ---- the customer matrices (MARMESC, SUBCLI, UNAMESC, INFMTGRD, MARMESV, UNAMESV) --

struct CustomerMatrix {
    std::string entry;                 // the entry's name
    Walk walk = Walk::Customers;
    bool brands = true;                // brand blocks (the MARCA field)
    bool groups = false;               // rows per product group (INFMTGRD)
    bool seller = false;               // CODVEN in both tables
    bool firstLineDate = true;
    std::string detailName, summaryName;  // prefixes; the user code follows
    std::vector<core::WorkTag> detailTags;
    core::WorkTag summaryTag;
    // When the tags are built: after each fill (index file deleted first),
    // when the index file is missing, or (seller variants) detail anew at
    // each run and summary reindexed after the consolidation.
    enum class Tags { AfterFill, WhenMissing, SellerRun } tags = Tags::WhenMissing;
    std::string file;                  // workbook
    // The sheet: row 2's title, the page header's title, whether the rows
    // show the amounts (else the units), the units in "#,##0.000", and the
    // totals in bold.
    std::string sheetTitle = "Listado de Cliente";
    std::string pageTitle;
    bool rowsShowAmounts = false;
    bool units3 = false;
    bool boldTotals = true;
    // The dialog: its title, the code field's label and the code's width.
    // The code stands in CRGO_I1, or in the criterion slot CRGO_C1 for the
    // seller variants.
    std::string dialogTitle = "Listado de Ventas Por Mes a Mes";
    std::string label;
    int codeWidth = 8;
};

// The customer matrices' data, by entry name.
const CustomerMatrix& customerMatrix(std::string_view entry);

// EXCEL of a customer matrix: both tables created when missing (or in
// another layout) with the tags the member builds then, filled and
// consolidated from the dialog's code, and the workbook written; then every
// table closed (the seller variants leave them open).
void customerExcel(const CustomerMatrix& m);

// The code's slot set blank and the one-field dialog of the customer
// matrices with its buttons ("&Aceptar" does nothing; the workbook button
// runs `excel`).
void customerDialog(const CustomerMatrix& m, core::FieldCheck check, std::function<void()> excel);

// EVALCLI23: the customer check of the matrices (8 digits; a blank code
// opens the list at once and stays blank when it is cancelled).
core::FieldCheck EVALCLI23();
// The sub-group check (QZSUBGRU, 4 digits).
core::FieldCheck subGroupCheck();
// The seller checks (VALVEN31, EVALVE15): QZVEN, the code as typed.
core::FieldCheck sellerCheck();

// ---- the product matrices (MARVTASM, SUBVTASM, UNAVTASM, MARVENM, UNAVENM) -----

struct ProductMatrix {
    Walk walk = Walk::Customers;
    bool firstLineDate = true;
    bool amounts = true;               // the MON fields (not UNAVTASM)
    bool seller = false;               // the seller matrices' layouts
    bool brands = true;                // MARCA in the summary
    std::string detailName, summaryName;
    std::string detailTag;             // "MZUMIR1", "TEMZUMIR1"
    std::string detailAlias = "DET", summaryAlias = "TOT";
};

// The tables of a product matrix, and the summary's brand tag.
core::CdxWorkTable detailTable(const ProductMatrix& m);
core::CdxWorkTable summaryTable(const ProductMatrix& m, bool brandTag);
// Opens and empties both tables, fills the detail by the walk (the chosen
// code), rebuilds its tag and consolidates by product into the summary
// (left open in record order, at the top). Returns the name found for the
// header.
std::string fillProducts(const ProductMatrix& m, const std::string& code);

// What the product sheets and the listing show around the summary rows.
struct ProductSheet {
    std::string file;          // workbook
    std::string title;         // row 2 (and the listing's second header line)
    std::string who;           // row 4: the customer, sub-group or seller, or all
    std::string pageTitle;     // the page header's title
    bool unitsFormat3 = false; // the units in "#,##0.000"
    bool amountsLine = false;  // the paged list's "Totales Bs " line
};
// The product rows in brand blocks with brand totals and 47-row paging
// (MARVTASM, SUBVTASM): the summary in MARCA+CODIGO order.
void brandProductSheet(const ProductMatrix& m, const ProductSheet& p);
// The product rows in table order with 47-row paging and the column totals
// (UNAVTASM, UNAVENM).
void pagedProductSheet(const ProductSheet& p);
// The printed listing of the summary rows in table order: twelve month
// columns of units, 50 lines a page, running totals at every page's foot
// (MARVTASM, SUBVTASM, UNAVTASM).
void productListing(const std::string& job, const std::string& who);
// The header rows 1 to 4 of the product sheets.
void productHeader(core::WorkbookSheet& wb, const ProductSheet& p, int f11b, int f8);

// ---- the product matrices' entries -------------------------------------------------

// What an entry of the product matrices holds as its own: the fill, the
// dialog, the listing's job name and the sheet.
struct ProductEntry {
    std::string entry;
    ProductMatrix matrix;
    std::string dialogTitle;
    std::string label;          // the code field's label
    int codeWidth = 8;
    std::string whoPrefix;      // before the chosen code in the header
    std::string job;            // the listing's print job
    ProductSheet sheet;         // the workbook (its `who` is set per run)
};

// The product matrices' data, by entry name.
const ProductEntry& productEntry(std::string_view entry);

// The units per product over the customers, one or all, or over a customer
// sub-group (MARVTASM, SUBVTASM, UNAVTASM). ACEPTAR: the summary filled from
// `code` and printed. EXCEL: filled and written, in brand blocks when the
// summary holds the brands, else as one paged list.
void productPrint(const ProductEntry& e, const std::string& code);
void productExcel(const ProductEntry& e, const std::string& code);
// Their dialog: `code` set blank and kept by the one field; "&Aceptar" runs
// `accept`, the workbook button `excel`.
void productDialog(const ProductEntry& e, xb::Value& code, core::FieldCheck check, std::function<void()> accept,
                   std::function<void()> excel);
// The seller matrices' dialog (MARVENM, UNAVENM): the code in CRGO_I1 (set
// blank); "&Aceptar" does nothing, the workbook button runs `excel`.
void sellerProductDialog(const ProductEntry& e, core::FieldCheck check, std::function<void()> excel);

}  // namespace analysis::mesames
