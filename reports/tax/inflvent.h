// The plain VAT sales book and what the tax books build on it: the VAT-rate
// function RATAA, the derived values of one document of the book, the
// customer or supplier of a document, and the printed frame of the plain
// book (the "**A CONTRIBUYENTES**" / "** NO CONTRIBUYENTE **" listing) that
// the sales books, the document registers and the purchase books print, and
// the plain book's workbook.
//
// A printed book reads like this:
//
//   tax::book::Frame f{.job = "Listado de Libro de Ventas", .title = "LIBRO DE VENTAS"};
//   tax::book::PlainListing book(f, {"Desde: ... Hasta: ..."});
//   book.print(fac, [&](tax::book::PlainListing& b) {
//       if (!core::passes(filter)) return;
//       const Document d = fields.read(Signs::Sales, true);
//       b.detail(line, amounts);
//   });
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/listing.h"
#include "core/workbook.h"
#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace tax::book {

// ---- the VAT rate ---------------------------------------------------------------

// RATAA: tax x 100 / base, the rate in percent at full precision; a base of
// 0 shows the information box "Division por Cero Rataa()" and gives no value
// (nil). Registered by name for compiled texts.
xb::Value RATAA(double tax, double base);
// RATAO: the same, with the box "Division por Cero RataO()".
xb::Value RATAO(double tax, double base);

// The rate as the listing prints it: STR(rate, 5, 2), or five blanks when the
// rate has no value.
std::string rateText(const xb::Value& rate);
// Whether a rate has a value, and the value (0 when none).
bool hasRate(const xb::Value& rate);
double rateOf(const xb::Value& rate);

// ---- one document of a book ---------------------------------------------------

// Which types count negative: the sales books ("CR" negates base and tax;
// every type but "FC" and "DB" negates the total), the registers (no sign),
// the purchase books ("DB" negates base, tax and total).
enum class Signs { Sales, None, Purchases };

// The header record of one document, with the values the books derive.
struct Document {
    xb::Value fecha;
    std::string tipo, numero, estado, codcli, subcli, contri, numcon, docfis, asodoc, tercer;
    double bruto = 0, descue = 0, exoner = 0, otros = 0, impto = 0, neto = 0, impotr = 0;
    double impics = 0, icsA2 = 0, imppvp = 0, retiva = 0, impper = 0, ivaper = 0;
    xb::Value fechap;

    bool untaxed = false;      // FAC_NETO = FAC_BRUTO
    double sign = 1;           // of the total (and of the printed exempt sum)
    double discount = 0;       // FAC_BRUTO x FAC_DESCUE / 100 when positive
    double baseRaw = 0;        // FAC_BRUTO - (FAC_EXONER + discount), before the sign
    double baseSigned = 0;     // baseRaw with the type's sign
    double base = 0;           // baseSigned, 0 for an untaxed document
    xb::Value rate;            // RATAA(FAC_IMPTO, baseRaw) when FAC_IMPTO <> 0, else 0
    double tax = 0;            // FAC_IMPTO with the type's sign, 0 when untaxed
    double total = 0;          // FAC_NETO with the sign
    double otherTaxes = 0;     // FAC_IMPICS + FAC_ICS_A2 + FAC_IMPPVP, 0 when untaxed
    double ntBase = 0;         // FAC_NETO - FAC_EXONER - FAC_IMPTO unless FAC_CONTRI = "S"
    double ntTax = 0;          // FAC_IMPTO unless FAC_CONTRI = "S"
    double exemptSum = 0;      // what the printed exempt total adds
    bool taxpayer() const { return contri == "S"; }
    int day() const;
};

// The header-record fields of a document table, bound once.
class DocumentFields {
public:
    explicit DocumentFields(dbf::Table& t);
    // The current record. `discount`: the sales books apply FAC_DESCUE;
    // `rateFn` RATAA or RATAO.
    Document read(Signs signs, bool discount,
                  xb::Value (*rateFn)(double, double) = &RATAA) const;

private:
    dbf::Field fecha_, tipo_, numero_, estado_, codcli_, subcli_, contri_, numcon_, docfis_,
        asodoc_, tercer_, bruto_, descue_, exoner_, otros_, impto_, neto_, impotr_, impics_,
        icsA2_, imppvp_, retiva_, impper_, ivaper_, fechap_;
};

// ---- the party of a document ----------------------------------------------------

struct Party {
    bool found = false;
    std::string codigo, nombre, rif;  // nombre converted to the Windows code page
    double poriva = 0;                // CLI_PORIVA
};

// The party table (QZCLI, or QZPRO under the alias CLI) sought by code.
class PartyLookup {
public:
    explicit PartyLookup(dbf::Table& t);
    Party find(const std::string& code);

private:
    dbf::Table& t_;
    dbf::Field codigo_, nombre_, rif_, poriva_;
};

// The printed name (first 23 characters) and RIF of a document's party:
// "No registrado            " and "J-0000000000" when it is missing; the
// first 12 characters of CLI_RIF, or `emptyRif` when CLI_RIF is empty.
std::string printedName(const Party& p);
std::string printedRif(const Party& p, const std::string& emptyRif);
// The workbook's name and RIF: "NO EXISTE EL CLIENTE" / "NO TIENE RIF" when
// missing; CLI_RIF as stored, or `emptyRif` when it is empty.
std::string sheetName(const Party& p);
std::string sheetRif(const Party& p, const std::string& emptyRif);

// ---- the printed frame ------------------------------------------------------------

// What a book changes in the frame.
struct Frame {
    std::string job;                          // print-job title
    std::string title;                        // bold title under the company
    std::string word = "VENTAS";              // in the second head line
    std::string fourthStart = "Nro  FACTURAS    ";  // before "NOMBRE O RAZON SOCIAL"
    double ntRate = 16;                       // the non-taxpayer rate
};

// The rule line above and below the heads.
extern const char* const kRule;
// The four head lines of a frame (second, third, fourth and the rule).
std::vector<std::string> headLines(const Frame& f);

// The seven running sums, never reset.
struct Sums {
    double total = 0, exempt = 0, base = 0, tax = 0, other = 0, ntBase = 0, ntTax = 0;
    // The amounts of the page foot, from the total on.
    std::string amounts() const;
};

// The parts of one detail line.
struct DetailLine {
    int day = 0;
    std::string numero, tipo, name, rif;
    double total = 0, exoner = 0, base = 0;
    xb::Value rate;
    double tax = 0;
    std::string middle;      // STR(other taxes, 12, 2), or the voucher and the amount withheld
    bool taxpayer = true;    // the line ends with one blank
    double ntBase = 0, ntRate = 16, ntTax = 0;
    std::string text() const;
};

class PlainListing {
public:
    PlainListing(Frame f, std::vector<std::string> params);
    ~PlainListing();

    // The paged listing over the driving table from where it stands:
    // `current` handles the record the table stands on (prints it through
    // detail() when it is listed); the table is then skipped. The preview
    // opens at the end and this returns when it is closed.
    void print(dbf::Table& driver, const std::function<void(PlainListing&)>& current);

    // A detail line and its amounts for the running sums.
    void detail(const std::string& line, const Sums& add);
    // The detail line of a document and its party, with the document's
    // amounts: the other taxes in the middle column, the frame's
    // non-taxpayer rate; `emptyRif` stands for a party's empty CLI_RIF.
    void document(const Document& d, const Party& p, const std::string& emptyRif);
    // The same with `middle` in the middle column and `other` in its sum.
    void document(const Document& d, const Party& p, const std::string& emptyRif,
                  const std::string& middle, double other);
    // The subtotal block printed once before the first document of the
    // second numbering series.
    void modelTotals();

    const Sums& sums() const { return sums_; }

private:
    Frame f_;
    std::vector<std::string> params_;
    Sums sums_;
    std::unique_ptr<core::Listing> lst_;
};

// ---- the workbook ------------------------------------------------------------------

// The plain book's workbook "IVA001.xls": the usual formats and the fonts of
// set C registered, the widths of its fourteen columns, the header with
// `title` and the parameter line `params`, the RIF and NIT in row 3 and
// `heads` in row 4. The rows are written through sheet() in the styles below.
class PlainSheet {
    core::UsualFormats fmt_;
    std::vector<int> font_;
    core::WorkbookSheet wb_;

public:
    PlainSheet(const std::string& title, const std::string& params, const std::vector<std::string>& heads);

    core::WorkbookSheet& sheet() { return wb_; }

    // The totals row `t`: "Totales..:" and columns 5 to 14, with the row
    // "TOTAL IMP." and `taxes` under it; then the page break at `nrow` and
    // the workbook finished.
    bool finish(int t, const std::array<double, 10>& totals, double taxes, int nrow);

    const xls::Style centred, plain, money;  // the detail cells
};

// The parameter line of the books: "Desde: " + from + " Hasta: " + to of
// range row 1.
std::string periodLine();
// The from date of range row 1 as the yyyymmdd text the date orders seek.
xb::Value fromKey();

// The dialog of the books chosen by period and state: range row 1 and the
// state (A, P or C) emptied, then "&Aceptar" runs `inf` (as ACEPTAR) and
// "&Salida a Excel" runs `excel`, until the dialog is closed.
void stateDialog(const std::string& title, const std::function<void()>& inf,
                 const std::function<void()>& excel);

// Registers RATAA and RATAO by name. Idempotent.
void registerRateFunctions();

}  // namespace tax::book
