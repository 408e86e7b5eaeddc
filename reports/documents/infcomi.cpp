// INFCOMI: commissions per seller on the collections of a period, at the percentage of the product
// for the line's price level ("Com001.xls"); the head of the commission family (infcomi.h).
#include "reports/documents/infcomi.h"

#include <string>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/validate.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

namespace documents::comisiones {

using xb::Value;

// Holds the shared body of the commission reports. run seeds the period and seller slots and shows
// the dialog, and its workbook button runs TEMPORAL, which creates the per-user work table, fills
// it through C_TABLA1 with one row per document paid by a receipt of the period, and then indexes
// it by CODVEN. One of two sheets then walks that index seller by seller. excelLines re-reads each
// document's QZMOVI lines and prices them under the Member's line rule, while excelCollected uses
// the PAGOCOMI amounts accumulated during the fill with the seller's VEN_PORCOB. sellerCheck
// validates a seller code against QZVEN for every dialog of the family.
bool sellerCheck(core::FieldCtx& c) {
    core::ValidatorRules s;
    s.table = "QZVEN";
    s.alias = "VEN";
    s.codeField = "VEN_CODIGO";
    s.pickType = "VEN";
    s.labelFrom = "El Vendedor numero: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Vendedor?";
    s.blankFrom = s.blankTo = core::ValidatorRules::Blank::Pick;
    return core::CodeValidator(s).check(c.slot, c.field, 1);
}

bool VALINFCOMI01(core::FieldCtx& c) { return sellerCheck(c); }

namespace {

using core::dtoc;
using core::win;

// Only the Collected rule stores amounts in the work table; the four line rules leave PAGOCOMI and
// TIPODOC out and price QZMOVI lines while the sheet is written.
bool collected(const Member& m) { return m.rule == Rule::Collected; }

core::CdxWorkTable workTable(const Member& m) {
    // The six shared columns are the paid document's number, the receipt's payment date, the
    // document date, the seller, the customer and the order number. NUMERO_PED is 8 characters
    // wide, which matches the blank value written for a document that is not found.
    dbf::Structure st = {{"NUMERO_FAC", 'C', 8, 0}, {"PAGO_FAC", 'D', 8, 0},
                         {"FECHA_FAC", 'D', 8, 0},  {"CODVEN", 'C', 4, 0},
                         {"CODIGO_FAC", 'C', 8, 0}, {"NUMERO_PED", 'C', 8, 0}};
    // PAGOCOMI is 12 wide with 2 decimals and holds the signed, VAT-free sum of every application
    // to the document.
    if (collected(m)) {
        st.push_back({"PAGOCOMI", 'N', 12, 2});
        st.push_back({"TIPODOC", 'C', 2, 0});
    }
    // The path comes from the Member's workPrefix through perUserTable, so members with different
    // prefixes get different tables. The CODVEN key under the Member's tag is what groups one
    // seller's rows for the sheets.
    return core::CdxWorkTable{.path = core::perUserTable(m.workPrefix),
                              .alias = "DB2",
                              .structure = st,
                              .key = "CODVEN",
                              .tag = m.tag};
}

// The amount of an application that INFCOMI3 counts: without VAT (the
// firm's liquor taxes added to the rate for the documents of module "L"),
// positive for invoices, debit notes, advances and returned cheques, and
// negative for anything else, also for a document that is not found.
double commissionable(double applied, bool found, double iva, const std::string& modulo,
                      const std::string& tipo) {
    // A document that is not found keeps the whole applied amount, because no rate is removed, and
    // it is then negated below.
    double rate = found ? iva : 0;
    const std::string firm = core::EMPRESA();
    // The extra liquor rate is added only for found module "L" documents. Each firm name is
    // matched as a substring of EMPRESA(), and a firm that matches neither name keeps the bare VAT
    // rate.
    if (found && modulo == "L") {
        if (firm.find("Zumi") != std::string::npos)
            rate += 8.5;
        else if (firm.find("Qyo") != std::string::npos)
            rate += 10;
    }
    // Example: 112 applied at iva 12 outside module "L" gives 112 / 1.12 = 100. The same amount in
    // module "L" for the first firm gives a rate of 20.5, so the result is 112 / 1.205 ≈ 92.95.
    const double amount = applied / (1 + rate / 100);
    // A found document of any type other than FC, DB, AN or CD is subtracted, and so is a missing
    // one, whose type arrives empty.
    const bool positive = found && (tipo == "FC" || tipo == "DB" || tipo == "AN" || tipo == "CD");
    return positive ? amount : -amount;
}

// C_TABLA1: the receipts whose payment date lies in the period (of the
// seller given), and through their applications every document they paid:
// one work row per trimmed document number.
void C_TABLA1(const Member& m, dbf::Table& work, const std::string& seller) {
    dbf::Table& xfac = core::useTable("XFAC", core::BD("QZFAC"), 1);
    dbf::Table& facp = core::useTable("FACP", core::BD("QZFACP"), 2);
    dbf::Table& rec = core::useTable("REC", core::BD("QZRECC"), 3);
    const Value from = core::slot("CRGO_I1"), to = core::slot("CRGO_F1");
    // dtos yields YYYYMMDD, so the key is the year and month of the from-date. If no receipt key
    // matches, the scan starts from the top instead. Either way the scan runs to end of file, and
    // the inclusive date test below decides each row.
    if (!rec.seek(Value::text(xb::left(xb::date::dtos(from.day()), 6)))) rec.goTop();

    dbf::Field rNumero = rec.field("FAC_NUMERO"), rFechap = rec.field("FAC_FECHAP"),
               rCodven = rec.field("FAC_CODVEN"), rCodcli = rec.field("FAC_CODCLI");
    dbf::Field aRecnum = facp.field("FAC_RECNUM"), aTipo = facp.field("FAC_TIPO"),
               aNumero = facp.field("FAC_NUMERO"), aFecha = facp.field("FAC_FECHA"),
               aNeto = facp.field("FAC_NETO");
    dbf::Field xNumped = xfac.field("FAC_NUMPED"), xIva = xfac.field("FAC_IVA"),
               xModulo = xfac.field("FAC_MODULO"), xTipo = xfac.field("FAC_TIPO");
    dbf::Field wNumero = work.field("NUMERO_FAC"), wPago = work.field("PAGO_FAC"),
               wFecha = work.field("FECHA_FAC"), wCodven = work.field("CODVEN"),
               wCodigo = work.field("CODIGO_FAC"), wPedido = work.field("NUMERO_PED");
    dbf::Field wPagocomi = collected(m) ? work.field("PAGOCOMI") : dbf::Field();
    dbf::Field wTipodoc = collected(m) ? work.field("TIPODOC") : dbf::Field();

    core::WorkRows rows(work);
    for (; !rec.eof(); rec.skip()) {
        const xb::DayNumber pago = rFechap.day();
        // An empty payment date is skipped before the range comparison, so such a receipt never
        // counts.
        if (xb::empty(rFechap.value()) || pago < from.day() || pago > to.day()) continue;
        // With a seller given, a receipt of no seller is not that seller's.
        const std::string codven = xb::alltrim(rCodven.str());
        if (!seller.empty() && (codven.empty() || !xb::textEquals(seller, codven))) continue;
        const std::string recibo = rNumero.str();
        // The applications are read from the seek position while FAC_RECNUM still equals this
        // receipt's number. This only gathers all of them if FACP's order puts each receipt's
        // applications together. An unmatched seek leaves a row of another receipt or eof, so the
        // loop body does not run.
        for (facp.seek(rNumero.value()); !facp.eof() && aRecnum.str() == recibo; facp.skip()) {
            const std::string numero = xb::alltrim(aNumero.str());
            // The key joins the untrimmed type and the untrimmed number, so both keep their
            // padding as stored.
            const bool found = xfac.seek(Value::text(aTipo.str() + aNumero.str()));
            // The row is chosen by the trimmed number, so a document paid by several receipts has
            // one row. Its dates, seller and customer end up as those of the last receipt read,
            // while PAGOCOMI accumulates over every receipt.
            rows.row(numero);
            wNumero.put(aNumero.value());
            wPago.put(rFechap.value());
            wFecha.put(aFecha.value());
            wCodven.put(rCodven.value());
            wCodigo.put(rCodcli.value());
            // A document missing from QZFAC gets eight spaces as its order number.
            wPedido.put(found ? xNumped.value() : Value::text(std::string(8, ' ')));
            if (collected(m)) {
                // The row's current PAGOCOMI is read and added to rather than overwritten.
                // Example: applications of 100 and 50 to one invoice leave 150 in the row.
                wPagocomi.put(Value::number(
                    wPagocomi.num() + commissionable(aNeto.num(), found, xIva.num(), xModulo.str(),
                                                     found ? xTipo.str() : std::string())));
                wTipodoc.put(aTipo.value());
            }
            work.unlock();
        }
    }
    // Only FACP and REC are closed here; XFAC stays open after the fill.
    dbf::workspace().close("FACP");
    dbf::workspace().close("REC");
}

// The order of steps matters: the table is opened, ARCHIVO is set when the Member asks for it
// (INFCOMI and INFCOMIV do), then C_TABLA1 fills it, and only afterwards is the index built. The
// returned indexed table is the one the sheets read.
dbf::Table& TEMPORAL(const Member& m, const std::string& seller) {
    const core::CdxWorkTable w = workTable(m);
    dbf::Table& t = w.open();
    if (m.setsArchivo) xb::rt().set("ARCHIVO", Value::text(w.path));
    C_TABLA1(m, t, seller);
    return w.index();
}

// The commission of a line under the four line rules: base, rate and
// commission (columns 4, 5 and 6).
struct LineAmounts {
    double base = 0, rate = 0, commission = 0;
};

// The price level "A".."H" of a line as 1..8; 0 outside.
int levelOf(const std::string& tippvp) {
    if (tippvp.size() != 1 || tippvp[0] < 'A' || tippvp[0] > 'H') return 0;
    // Example: "C" gives 3, which reads INV_CP3 or INV_A3 at vector index 2. A blank or unexpected
    // level gives 0, which the rules turn into a zero rate and a zero commission.
    return tippvp[0] - 'A' + 1;
}

// Header rows 1 to 3; the column of "Detalle Reporte" and the title's font
// differ between the two layouts.
void headerRows(core::WorkbookSheet& wb, const Member& m, int fBold, int fTitle, int fDetail,
                int fDetailBold, int detalleColumn) {
    wb.text(1, 2, core::EMPRESA(), {.font = fBold});
    wb.text(1, 6, "Fecha:" + dtoc(core::FECHASYS()), {.font = fDetail});
    wb.text(2, 6, "Hora :" + xb::time(), {.font = fDetail});
    wb.text(2, 2, m.sheetTitle, {.font = fTitle});
    wb.text(3, 2, "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1")),
            {.font = fDetailBold});
    wb.text(3, detalleColumn, "Detalle Reporte", {.font = fBold});
}

// The sheet of the four line rules.
void excelLines(const Member& m, dbf::Table& work, const std::string& seller) {
    // NROW is set to 5 below and NC13 starts at 1, so the first invoice heading falls on row 6,
    // directly under the head rows 4 and 5.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 1);
    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    xls::XLSFORMAT("#,##0.00");
    const int fBold = xls::XLSFONT("Arial", 10, true), fDetail = xls::XLSFONT("Times New Roman", 10),
              fDetailBold = xls::XLSFONT("Times New Roman", 10, true);
    // Unit rules head the columns with "X BOTELLAS" and print the base as a plain count; the
    // percentage rules print it in the money format.
    const bool units = m.rule == Rule::LineUnit || m.rule == Rule::LevelUnit;

    core::WorkbookSheet wb(m.workbook);
    wb.widths({{1, 0.33}, {2, 10.57}, {3, 27.0}, {4, 17.29}, {5, 17.29}, {6, 17.29}});
    headerRows(wb, m, fBold, fBold, fDetail, fDetailBold, 4);
    NROW = 5;
    // The repeat flag changes only the second line of the sales column, and only for the heads
    // printed above each later seller.
    auto heads = [&](int row, bool repeat) {
        const xls::Style up{.font = fBold, .border = core::kHeadUpper, .align = xls::kCentre};
        const xls::Style low{.font = fBold, .border = core::kHeadLower, .align = xls::kCentre};
        const xls::Style lowPlain{.border = core::kHeadLower};
        const char* x = units ? "X BOTELLAS" : "X PRODUCTOS";
        wb.text(row, 2, "CODIGO.", up);
        wb.text(row + 1, 2, "", lowPlain);
        wb.text(row, 3, "NOMBRE DEL PRODUCTO", up);
        wb.text(row + 1, 3, "", lowPlain);
        wb.text(row, 4, "VENTAS ", up);
        wb.text(row + 1, 4, repeat ? (units ? "X BOTELLAS" : "X POTALLAS") : x, low);
        wb.text(row, 5, "COMISIONES.", up);
        wb.text(row + 1, 5, x, low);
        wb.text(row, 6, "TOTAL COMISION", up);
        wb.text(row + 1, 6, "EN Bs.", low);
    };
    heads(4, false);

    auto& ws = dbf::workspace();
    dbf::Table& ven = core::useTable("VEN", core::BD("QZVEN"), 1);
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 1);
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    dbf::Field vCodigo = ven.field("VEN_CODIGO"), vNombre = ven.field("VEN_NOMBRE");
    dbf::Field mModulo = mov.field("MOV_MODULO"), mCodcli = mov.field("MOV_CODCLI"),
               mDocume = mov.field("MOV_DOCUME"), mCodigo = mov.field("MOV_CODIGO"),
               mTippvp = mov.field("MOV_TIPPVP"), mPvp = mov.field("MOV_PVP"),
               mCanund = mov.field("MOV_CANUND"), mCompor = mov.field("MOV_COMPOR"),
               mComuni = mov.field("MOV_COMUNI");
    dbf::Field cNombre = cli.field("CLI_NOMBRE"), iDescri = inv.field("INV_DESCRI");
    // The eight price-level columns are kept in order so that level n reads element n-1 of each
    // vector.
    std::vector<dbf::Field> iCp, iA;
    for (int n = 1; n <= 8; ++n) {
        iCp.push_back(inv.field("INV_CP" + std::to_string(n)));
        iA.push_back(inv.field("INV_A" + std::to_string(n)));
    }
    dbf::Field wNumero = work.field("NUMERO_FAC"), wPago = work.field("PAGO_FAC"),
               wCodven = work.field("CODVEN"), wCodigo = work.field("CODIGO_FAC"),
               wPedido = work.field("NUMERO_PED");

    auto line = [&]() {
        LineAmounts a;
        const int level = levelOf(mTippvp.str());
        switch (m.rule) {
        // Example: level "B" with INV_CP2 = 5 and MOV_PVP = 200 gives a base of 200, a rate of 5
        // and a commission of 5 × 200 / 100 = 10.
        case Rule::LevelPercent:
            a.base = mPvp.num();
            a.rate = level ? iCp[static_cast<std::size_t>(level - 1)].num() : 0;
            a.commission = a.rate * mPvp.num() / 100;
            break;
        case Rule::LinePercent:
            a.base = mPvp.num();
            a.rate = mCompor.num();
            a.commission = mCompor.num() * mPvp.num() / 100;
            break;
        // Example: 12 units at MOV_COMUNI 0.50 gives a base of 12, a rate of 0.5 and a commission
        // of 6.
        case Rule::LineUnit:
            a.base = mCanund.num();
            a.rate = mComuni.num();
            a.commission = mComuni.num() * mCanund.num();
            break;
        case Rule::LevelUnit:
            a.base = mCanund.num();
            a.rate = level ? iA[static_cast<std::size_t>(level - 1)].num() : 0;
            a.commission = a.rate * mCanund.num();
            break;
        // run sends the Collected rule to excelCollected, so this case leaves all three amounts at
        // zero.
        case Rule::Collected:
            break;
        }
        return a;
    };

    const xls::Style detail{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style money{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style sub{.font = fBold, .border = xls::kAllEdges};
    const xls::Style subMoney{.font = fBold, .format = fmt.money, .border = xls::kAllEdges};
    double baseSum = 0, commissionSum = 0;
    work.goTop();
    // With no seller given, every row qualifies. The loop below ends at the first row of another
    // seller rather than skipping past it.
    auto ofSeller = [&] { return seller.empty() || xb::textEquals(seller, xb::alltrim(wCodven.str())); };
    while (!work.eof() && ofSeller()) {
        const std::string codven = wCodven.str();
        ven.seek(wCodven.value());
        // Lines are found by module "3" followed by the untrimmed customer and document numbers,
        // which is the same concatenation the inner loop compares.
        const std::string key = "3" + wCodigo.str() + wNumero.str();
        mov.seek(Value::text(key));
        cli.seek(wCodigo.value());
        wb.text(NC13 + NROW, 2,
                " NUMERO FACTURA: " + wNumero.str() + "  CLIENTE:  " + xb::left(win(cNombre.str()), 30) +
                    " FECHA DE PAGO:" + dtoc(wPago.value()) + "      No Ped: " + wPedido.str(),
                {.font = fBold});
        ++NC13;
        // An invoice with no matching lines prints only its heading row.
        for (; !mov.eof() && mModulo.str() + mCodcli.str() + mDocume.str() == key; mov.skip()) {
            inv.seek(mCodigo.value());
            const LineAmounts a = line();
            const int r = NC13 + NROW;
            wb.text(r, 2, mCodigo.str(), detail);
            wb.text(r, 3, win(iDescri.str()), detail);
            wb.number(r, 4, a.base, units ? detail : money);
            wb.number(r, 5, a.rate, money);
            wb.number(r, 6, a.commission, money);
            baseSum += a.base;
            commissionSum += a.commission;
            ++NC13;
        }
        // The code and name are captured before skip(), because the subtotal is written only after
        // the table has moved on to the next row.
        const std::string vcode = vCodigo.str(), vname = win(vNombre.str());
        work.skip();
        // A subtotal is written at end of file, before a row of an excluded seller, or before a
        // row with a different CODVEN. The CODVEN index keeps each seller's rows adjacent, so each
        // seller gets one subtotal.
        if (work.eof() || !ofSeller() || wCodven.str() != codven) {
            ++NC13;
            const int r = NC13 + NROW;
            wb.text(r, 2, "Cod: " + vcode, sub);
            wb.text(r, 3, "Vendedor: " + xb::left(vname, 24), sub);
            wb.number(r, 4, baseSum, subMoney);
            wb.text(r, 5, "", sub);
            wb.number(r, 6, commissionSum, subMoney);
            baseSum = commissionSum = 0;
            // Three rows are left after a subtotal. When another seller follows, NROW grows by
            // one, so "Detalle Reporte" and the two head rows come next and the following invoice
            // heading sits right under them.
            NC13 += 3;
            if (!work.eof() && ofSeller()) {
                wb.text(NC13 + NROW, 4, "Detalle Reporte", {.font = fBold});
                ++NROW;
                heads(NC13 + NROW, true);
                ++NC13;
            }
        }
        // One empty row is left after each invoice's lines.
        ++NC13;
    }
    wb.finish("COMISIONES VENDEDORES", "Realizado por KVR", false);
    ws.close("CLI");
    ws.close("MOV");
    ws.close("INV");
}

// The sheet of INFCOMI3: one row per paid document, grouped by seller.
void excelCollected(const Member& m, dbf::Table& work, const std::string& seller) {
    // In this layout the detail position is kept in the local row, starting at 6. NC13 is set only
    // at the end, to the last row used.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 1);
    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    xls::XLSFORMAT("#,##0.00");
    const int fBold = xls::XLSFONT("Arial", 10, true), fSmall = xls::XLSFONT("Arial", 7, true),
              fDetail = xls::XLSFONT("Times New Roman", 10),
              fDetailBold = xls::XLSFONT("Times New Roman", 10, true);

    core::WorkbookSheet wb(m.workbook);
    wb.widths({{1, 0.33}, {2, 10.57}, {3, 9.0}, {4, 35.0}, {5, 9.0}, {6, 17.29}, {7, 5.0}, {8, 17.29}});
    headerRows(wb, m, fBold, fSmall, fDetail, fDetailBold, 5);
    NROW = 5;
    auto heads = [&](int row) {
        const xls::Style up{.font = fSmall, .border = core::kHeadUpper, .align = xls::kCentre};
        const xls::Style low{.font = fSmall, .border = core::kHeadLower, .align = xls::kCentre};
        wb.text(row, 2, "TIPO", {.font = fSmall, .border = core::kHeadUpper});
        wb.text(row + 1, 2, "DOCUMENTO", {.font = fSmall, .border = core::kHeadLower});
        wb.text(row, 3, "PEDIDO", {.border = core::kHeadUpper});
        wb.text(row + 1, 3, " ", {.border = core::kHeadLower});
        const char* upper[] = {"NOMBRE DE ", "FECHA DE.", "MONTO DEL", " %", "TOTAL "};
        const char* lower[] = {"CLIENTE", "PAGO", "PAGO", "", "COMISION"};
        for (int i = 0; i < 5; ++i) {
            wb.text(row, 4 + i, upper[i], up);
            wb.text(row + 1, 4 + i, lower[i], low);
        }
    };
    heads(4);

    auto& ws = dbf::workspace();
    dbf::Table& ven = core::useTable("VEN", core::BD("QZVEN"), 1);
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    dbf::Field vCodigo = ven.field("VEN_CODIGO"), vNombre = ven.field("VEN_NOMBRE"),
               vPorcob = ven.field("VEN_PORCOB");
    dbf::Field cNombre = cli.field("CLI_NOMBRE");
    dbf::Field wNumero = work.field("NUMERO_FAC"), wPago = work.field("PAGO_FAC"),
               wCodven = work.field("CODVEN"), wCodigo = work.field("CODIGO_FAC"),
               wPedido = work.field("NUMERO_PED"), wPagocomi = work.field("PAGOCOMI"),
               wTipodoc = work.field("TIPODOC");

    const xls::Style detail{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style sub{.font = fBold, .border = xls::kAllEdges};
    const xls::Style subMoney{.font = fBold, .format = fmt.money, .border = xls::kAllEdges};
    double paidSum = 0, commissionSum = 0;
    int row = 6;
    work.goTop();
    auto ofSeller = [&] { return seller.empty() || xb::textEquals(seller, xb::alltrim(wCodven.str())); };
    while (!work.eof() && ofSeller()) {
        const std::string codven = wCodven.str();
        const bool found = ven.seek(wCodven.value());
        cli.seek(wCodigo.value());
        // PAGOCOMI is already net of VAT and signed by document type, so credit documents lower
        // the seller's totals.
        const double paid = wPagocomi.num();
        // A seller missing from QZVEN gets 0 percent, a blank percentage cell and a zero
        // commission.
        const double percent = found ? vPorcob.num() : 0;
        // Example: 1,000 paid at a VEN_PORCOB of 3 gives a commission of 30.
        const double commission = percent * paid / 100;
        wb.text(row, 2, wTipodoc.str() + "-" + wNumero.str(), detail);
        wb.text(row, 3, wPedido.str(), detail);
        wb.text(row, 4, xb::left(win(cNombre.str()), 30), detail);
        wb.text(row, 5, dtoc(wPago.value()), detail);
        wb.number(row, 6, paid, detail);
        if (found)
            wb.number(row, 7, percent, detail);
        else
            wb.text(row, 7, "", detail);
        wb.number(row, 8, commission, detail);
        paidSum += paid;
        commissionSum += commission;
        const std::string vcode = vCodigo.str(), vname = win(vNombre.str());
        work.skip();
        // After a seller's last row, the code and name go two rows below it and the totals five
        // rows below it. If another seller follows, "Detalle Reporte" goes at d+6, the heads at
        // d+7 and d+8, and detail resumes at d+9.
        if (work.eof() || !ofSeller() || wCodven.str() != codven) {
            const int d = row;
            wb.text(d + 2, 3, "Cod: " + vcode, {.font = fBold});
            wb.text(d + 2, 4, "Vendedor: " + xb::left(vname, 24), {.font = fBold});
            wb.text(d + 5, 4, "COMISION POR % ", sub);
            wb.number(d + 5, 6, paidSum, subMoney);
            wb.text(d + 5, 7, "", sub);
            wb.number(d + 5, 8, commissionSum, subMoney);
            paidSum = commissionSum = 0;
            if (!work.eof() && ofSeller()) {
                wb.text(d + 6, 4, "Detalle Reporte", {.font = fBold});
                heads(d + 7);
                row = d + 9;
            }
        } else {
            ++row;
        }
    }
    NC13 = row;
    wb.finish("COMISIONES VENDEDORES", "Realizado por KVR", false);
    ws.close("CLI");
}

}  // namespace

void run(const Member& m, const core::SlotRef& seller, core::FieldCheck check) {
    xb::PrivateFrame vars;
    // Both dates start empty. The workbook action fills any that are still empty from the working
    // date's month before the table is built.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    // The seller starts as four spaces, so a field left untouched trims to an empty code, which
    // selects every seller.
    seller.set(Value::text(std::string(4, ' ')));

    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg(m.title, o);
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField("Cod de Vendedor:", "9999").widthLimit(3).bindTo(seller).check(check));
    // The lambda holds its own copy of the SlotRef and reads the value only when the button runs,
    // so it uses the code typed in the dialog.
    auto excel = [&m, seller] {
        kit::CallFrame frame("EXCEL");
        core::fillEmptyDates(1, core::MonthOf::WorkingDate);
        const std::string code = xb::alltrim(seller.get().str());
        dbf::Table& work = TEMPORAL(m, code);
        if (collected(m))
            excelCollected(m, work, code);
        else
            excelLines(m, work, code);
    };
    dlg.buttons({core::exitButton("&Salir    "), core::rangeButton("&Rango    "),
                 core::workbookButton(excel, "&Salida a Excel")},
                20);
    dlg.run();
}

namespace {

// INFCOMI prices lines at the product's level percentage on the unit price. It uses the per-user
// COMI table under tag TABLA1 and publishes the table's path in ARCHIVO.
const Member kMember{.title = "Comisiones Por Vendedor",
                     .workPrefix = "COMI",
                     .tag = "TABLA1",
                     .rule = Rule::LevelPercent,
                     .workbook = "Com001.xls",
                     .sheetTitle = "Comisiones de cobranzas por producto.",
                     .setsArchivo = true};

void INFCOMI() {
    kit::CallFrame frame("INFCOMI");
    run(kMember, core::SlotRef::var("CRGO_C1"), VALINFCOMI01);
}

// The entry is registered during this file's static initialisation.
const bool registered = core::registerEntry("INFCOMI", INFCOMI);

}  // namespace

}  // namespace documents::comisiones
