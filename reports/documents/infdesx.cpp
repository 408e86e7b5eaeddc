// INFDESX: every sales-invoice, sales-return and delivery-note line of a
// period, product by product, with a total per product and grand totals of
// boxes and amounts ("despx.xls"). A per-user work table first finds the
// products that have qualifying lines.
#include <string>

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
#include "reports/documents/productranges.h"

namespace documents::despachos {

using xb::Value;

namespace {

using core::dtoc;
using core::win;
// Builds the product sales sheet of INFDESX in two passes over QZMOVI lines. INFDESX seeds the
// criterion slots and runs the dialog. Its workbook action INF looks up the customer's name, has
// C_TABLA1 fill a fresh per-user work table with one row per product in the code range that has
// qualifying lines, indexes that table and hands it to EXCEL. EXCEL filters those rows by product,
// group and customer, then re-reads each product's lines under the same LineTest plus the
// document, seller and brand criteria, writing one row per line, a total per product and the grand
// totals. trimmed, used throughout, returns a slot's text without its surrounding blanks.
std::string trimmed(const char* slot) { return xb::alltrim(core::slot(slot).str()); }

// TABL121 with the user code at the end, in the temporary folder, erased and
// made anew on every run.
core::NtxWorkTable workTable() {
    return core::NtxWorkTable{.name = "TABL121" + core::USU(),
                              .place = core::WorkPlace::Temp,
                              .structure = {{"CODIGO", 'C', 20, 0},
                                            {"SALDO_INI", 'N', 16, 2},
                                            {"SALDO_FIN", 'N', 16, 2},
                                            {"CONTAMOV", 'N', 16, 2},
                                            {"GRUPO", 'C', 6, 0},
                                            {"MARCA", 'C', 6, 0},
                                            {"CLIMOV", 'C', 8, 0}},
                              .key = "CODIGO",
                              .deleteFirst = true};
}

// The tests of the fill that the sheet applies again to each line: period,
// modules "3", "5" and "7", warehouse, customer (with its origins) and the
// origin typed under "FAC N/E".
class LineTest {
public:
    // The criteria are read once at construction, so a LineTest reflects the slots as they are
    // when it is built. C_TABLA1 and EXCEL each build their own.
    explicit LineTest(dbf::Table& mov) {
        modulo_ = mov.field("MOV_MODULO");
        fecha_ = mov.field("MOV_FECHA");
        almace_ = mov.field("MOV_ALMACE");
        codcli_ = mov.field("MOV_CODCLI");
        origen_ = mov.field("MOV_ORIGEN");
        from_ = core::slot("CRGO_I1").day();
        to_ = core::slot("CRGO_F1").day();
        almacen_ = trimmed("CRGO_C1");
        cliente_ = trimmed("CRGO_C4");
        origin_ = trimmed("CRGO_C5");
    }
    bool passes() const {
        const std::string m = modulo_.str();
        // Only modules "3", "5" and "7" pass, and both period bounds are inclusive.
        if (m != "3" && m != "5" && m != "7") return false;
        const xb::DayNumber d = fecha_.day();
        if (d < from_ || d > to_) return false;
        // An empty criterion is ignored, but a warehouse that is set rejects any line whose
        // warehouse is blank.
        if (!almacen_.empty()) {
            const std::string a = xb::alltrim(almace_.str());
            if (a.empty() || a != almacen_) return false;
        }
        const std::string o = xb::alltrim(origen_.str());
        // With a customer given, a line must both belong to that customer and have origin FAC, N/E
        // or D/V. The typed origin below is then checked on top of that.
        if (!cliente_.empty()) {
            const std::string c = xb::alltrim(codcli_.str());
            if (c.empty() || c != cliente_) return false;
            if (o != "FAC" && o != "N/E" && o != "D/V") return false;
        }
        if (!origin_.empty() && o != origin_) return false;
        return true;
    }

private:
    dbf::Field modulo_, fecha_, almace_, codcli_, origen_;
    xb::DayNumber from_ = 0, to_ = 0;
    std::string almacen_, cliente_, origin_;
};

// Whether a trimmed code lies in the range of range row n (always, when its
// "from" is empty).
bool inRange(const std::string& code, int n) {
    const std::string i = "CRGO_I" + std::to_string(n), f = "CRGO_F" + std::to_string(n);
    // Only the "from" slot decides whether the row is active. When it is, the trimmed code is
    // compared as text through opCompare against both trimmed bounds; for example, "A100" to
    // "A199" accepts "A150".
    if (xb::empty(core::slot(i))) return true;
    const Value c = Value::text(code);
    return xb::opCompare(">=", c, Value::text(trimmed(i.c_str()))) &&
           xb::opCompare("<=", c, Value::text(trimmed(f.c_str())));
}

// C_TABLA1: from the first line of module "3" on (a soft seek, so that returns
// and delivery notes count also where no invoice line exists) through module
// "7", one work row per product with qualifying lines.
void C_TABLA1(dbf::Table& work) {
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 1);
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    const LineTest test(mov);
    dbf::Field mModulo = mov.field("MOV_MODULO"), mCodigo = mov.field("MOV_CODIGO"),
               mCajas = mov.field("MOV_CAJAS"), mGrupo = mov.field("MOV_GRUPO"),
               mCodcli = mov.field("MOV_CODCLI");
    dbf::Field iCodmar = inv.field("INV_CODMAR");
    dbf::Field wCodigo = work.field("CODIGO"), wGrupo = work.field("GRUPO"),
               wMarca = work.field("MARCA"), wClimov = work.field("CLIMOV");

    core::WorkRows rows(work);
    core::WorkFill fill(work, {});
    mov.seek(Value::text("3"), /*soft=*/true);
    // The walk starts at module "3" and stops at the first module above "7". Module "4" and "6"
    // lines met in between are rejected by LineTest.
    for (; !mov.eof() && mModulo.str() <= std::string("7"); mov.skip()) {
        if (!test.passes()) continue;
        const std::string code = xb::alltrim(mCodigo.str());
        // Range row 2 is tested against the trimmed product code.
        if (!inRange(code, 2)) continue;
        // rows.row(code) finds or adds the product's row, so CONTAMOV counts its qualifying lines
        // and SALDO_FIN sums their boxes. GRUPO, MARCA and CLIMOV keep the values of the last line
        // read.
        rows.row(code);
        wCodigo.put(mCodigo.value());
        fill.add("CONTAMOV", 1);
        fill.add("SALDO_FIN", mCajas.num());
        inv.seek(mCodigo.value());
        wGrupo.put(mGrupo.value());
        wMarca.put(iCodmar.value());
        wClimov.put(mCodcli.value());
        work.unlock();
    }
}

// The sheet.
void EXCEL(dbf::Table& work, const std::string& customerName) {
    // NC13 starts at 0 and NROW is set to 5. Each product adds 3 before its heading, so the first
    // heading lands on row 8, below the customer line on row 7.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 0),
        NFILAP("NFILAP", 0);
    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const int fBold = xls::XLSFONT("Arial", 10, true), fDetail = xls::XLSFONT("Times New Roman", 10),
              fDetailBold = xls::XLSFONT("Times New Roman", 10, true);

    core::WorkbookSheet wb("despx.xls");
    wb.widths({{1, 7.86}, {2, 34.0}, {3, 3.43}, {4, 2.0}, {5, 3.43}, {6, 3.71}, {7, 8.0}, {8, 1.57},
               {9, 1.57}, {10, 7.29}, {11, 9.47}, {12, 9.47}, {13, 9.47}});
    wb.header({.companyColumn = 1,
               .title = "Ventas Por Productos. ( " + core::slot("CRGO_C2").str() + " )",
               .dateColumn = 13,
               .date = Value::date(xb::date::today()),
               .params = {"Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " +
                          dtoc(core::slot("CRGO_F1"))},
               .paramsColumn = 1,
               .dateFont = fDetail,
               .paramsFont = fDetailBold,
               .dateAlign = xls::kAlignRight},
              fBold, fBold, fDetail);
    wb.text(3, 5, "Detalle Reporte", {.font = fBold});
    NROW = 5;

    const char* upper[] = {"Numero", "Nombre", "Tip", "Id", "Id", "Id", "Fecha",
                           "Id", "U", "Unid.", "Cantidad", "Precio", "Total"};
    const char* lower[] = {"Docume.", "Cliente", "Ope", "Al", "Gru", "Ven", "Ope.",
                           "Us", "G", "Med.", "", "", ""};
    for (int c = 1; c <= 13; ++c) {
        wb.text(4, c, upper[c - 1], {.font = fBold, .border = core::kHeadUpper, .align = xls::kCentre});
        wb.text(5, c, lower[c - 1], {.font = fBold, .border = core::kHeadLower, .align = xls::kCentre});
    }
    const std::string customer = trimmed("CRGO_C4");
    if (!customer.empty())
        wb.text(7, 1, "Cliente: " + core::slot("CRGO_C4").str() + " " + customerName,
                {.font = fBold, .align = xls::kAlignLeft});

    // The row filter over the work table's product, group and customer.
    core::FilterText f;
    // Each filter text is an xBase expression on alias E and is added only when its criterion is
    // set. With none set, every row passes.
    f.addIf(!xb::empty(core::slot("CRGO_I2")),
            "E->CODIGO >=alltrim(cRgo_I2).and.E->CODIGO <=alltrim(cRgo_F2)");
    f.addIf(!xb::empty(core::slot("CRGO_I3")),
            "E->GRUPO >=alltrim(cRgo_I3).and.E->GRUPO <=alltrim(cRgo_F3)");
    // CLIMOV holds the customer of the product's last qualifying line. With a customer set, every
    // qualifying line already belongs to that customer, so the comparison agrees with the fill.
    f.addIf(!customer.empty(), "alltrim(cRgo_C4)=alltrim(E->CLIMOV) ");
    const xb::BlockPtr BLOQ = f.compile();

    // MOV is opened on order 2 here, because the loop below seeks by product code and walks while
    // MOV_CODIGO matches.
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 2);
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    const LineTest test(mov);
    dbf::Field mCodigo = mov.field("MOV_CODIGO"), mDocume = mov.field("MOV_DOCUME"),
               mCodcli = mov.field("MOV_CODCLI"), mOrigen = mov.field("MOV_ORIGEN"),
               mOperac = mov.field("MOV_OPERAC"), mAsotip = mov.field("MOV_ASOTIP"),
               mAsodoc = mov.field("MOV_ASODOC"), mAlmace = mov.field("MOV_ALMACE"),
               mGrupo = mov.field("MOV_GRUPO"), mCodven = mov.field("MOV_CODVEN"),
               mFecha = mov.field("MOV_FECHA"), mUsuari = mov.field("MOV_USUARI"),
               mTipo = mov.field("MOV_TIPO"), mUnidad = mov.field("MOV_UNIDAD"),
               mCajas = mov.field("MOV_CAJAS"), mPvp = mov.field("MOV_PVP"),
               mTotal = mov.field("MOV_TOTAL"), mMultma = mov.field("MOV_MULTMA");
    dbf::Field iDescri = inv.field("INV_DESCRI"), cNombre = cli.field("CLI_NOMBRE");
    dbf::Field wCodigo = work.field("CODIGO"), wContamov = work.field("CONTAMOV");

    const std::string seller = trimmed("CRGO_C3"), brand = trimmed("CRGO_I4");
    const xls::Style detail{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style detailBold{.font = fDetailBold, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style heading{.font = fBold, .format = fmt.money};
    double boxes = 0, amounts = 0;
    int sequence = 0;
    // The compiled filter names fields through E->, so E is made the current area before any row
    // is tested.
    dbf::workspace().select("E");
    for (work.goTop(); !work.eof(); work.skip()) {
        // A product with no counted lines, or one that fails the filter, produces nothing at all,
        // not even a heading.
        if (wContamov.num() <= 0 || !core::passes(BLOQ)) continue;
        inv.seek(wCodigo.value());
        const std::string name = wCodigo.str() + " " + win(iDescri.str());
        NC13 = NC13 + 3;
        const int head = NC13 + NROW;
        wb.text(head, 2, core::strWhole(++sequence, 8), heading);
        wb.text(head, 3, name, heading);
        // The total formulas name NFILAP and NC13 in their text, so both must still hold this
        // product's values when its total row is written.
        NFILAP = head;

        for (mov.seek(wCodigo.value()); !mov.eof() && mCodigo.str() == wCodigo.str(); mov.skip()) {
            if (!test.passes()) continue;
            // Range row 5 is tested against the trimmed document number.
            if (!inRange(xb::alltrim(mDocume.str()), 5)) continue;
            // Seller and brand are matched as exact trimmed codes. A brand criterion also rejects
            // lines whose MOV_MULTMA is blank.
            if (!seller.empty() && xb::alltrim(mCodven.str()) != seller) continue;
            if (!brand.empty()) {
                const std::string b = xb::alltrim(mMultma.str());
                if (b.empty() || b != brand) continue;
            }
            NC13 = NC13 + 1;
            const int r = NC13 + NROW;
            const std::string origen = xb::alltrim(mOrigen.str());
            // A FAC line that carries both an associated type and an associated document number
            // gets its origin cell in bold.
            const bool fromDocument =
                origen == "FAC" && !xb::alltrim(mAsotip.str()).empty() && !xb::alltrim(mAsodoc.str()).empty();
            wb.text(r, 1, mDocume.str(), detail);
            wb.text(r, 2, cli.seek(mCodcli.value()) ? win(cNombre.str()) : "NO EXISTE EL CLIENTE", detail);
            // Lines of origin INV show their operation instead of their origin.
            wb.text(r, 3, origen == "INV" ? mOperac.str() : mOrigen.str(), fromDocument ? detailBold : detail);
            wb.text(r, 4, mAlmace.str(), detail);
            wb.text(r, 5, mGrupo.str(), detail);
            wb.text(r, 6, mCodven.str(), detail);
            wb.text(r, 7, xb::date::dtoc(mFecha.day()), detail);
            wb.text(r, 8, mUsuari.str(), detail);
            wb.text(r, 9, mTipo.str(), detail);
            wb.text(r, 10, win(mUnidad.str()), detail);
            wb.number(r, 11, mCajas.num(), detail);
            wb.number(r, 12, mPvp.num(), detail);
            wb.number(r, 13, mTotal.num(), detailBold);
            // The grand totals add every printed line across all products, separately from the
            // per-product formulas.
            boxes += mCajas.num();
            amounts += mTotal.num();
        }

        NC13 = NC13 + 1;
        const int t = NC13 + NROW;
        wb.text(t, 3, name, heading);
        wb.text(t, 10, "Total : ", heading);
        wb.formula(t, 11, "_SUM(NFILAP-1,11,nc13+NROW-1,11)", heading);
        wb.formula(t, 13, "_SUM(NFILAP-1,13,nc13+NROW-1,13)", heading);
    }

    // The grand totals go one and two rows below the last total row. With no product printed, last
    // is 5, so they land on rows 6 and 7.
    const int last = NC13 + NROW;
    wb.text(last + 1, 9, "Total Bulto", heading);
    wb.number(last + 1, 11, boxes, heading);
    wb.text(last + 2, 10, "Total Ventas Bolivares", heading);
    wb.number(last + 2, 13, amounts, heading);
    wb.finish("Despacho de Productos  en  Excel", "Realizado por KVR", false);
    auto& ws = dbf::workspace();
    ws.close(work.alias());
    ws.close("CLI");
    ws.close("MOV");
}

// The workbook action ("&Aceptar  " and "&Salida a Excel").
void INF() {
    kit::CallFrame frame("INF");
    // Empty dates are filled from today's month, whereas the commission dialog uses the working
    // date.
    core::fillEmptyDates(1, core::MonthOf::Today);
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    std::string customerName;
    // The name is looked up by the untrimmed customer slot. An unknown or blank code leaves the
    // name empty, and the sheet's customer line is printed only when the code is set.
    if (cli.seek(core::slot("CRGO_C4"))) customerName = win(cli.get("CLI_NOMBRE").str());
    const core::NtxWorkTable w = workTable();
    // The table is created empty, filled, and then indexed on CODIGO, so the sheet walks the
    // products in code order.
    C_TABLA1(w.create());
    dbf::Table& work = w.index();
    EXCEL(work, customerName);
}

void INFDESX() {
    kit::CallFrame frame("INFDESX");
    xb::PrivateFrame vars;
    productranges::rangeSlots();
    // The blank values fix each field's width: warehouse 2, operation 35, seller 3, customer 10
    // and origin 3.
    core::setSlot("CRGO_C1", Value::text(std::string(2, ' ')));
    core::setSlot("CRGO_C2", Value::text(std::string(35, ' ')));  // the operation: no field
    core::setSlot("CRGO_C3", Value::text(std::string(3, ' ')));
    core::setSlot("CRGO_C4", Value::text(std::string(10, ' ')));
    core::setSlot("CRGO_C5", Value::text(std::string(3, ' ')));

    // Four criterion fields in a dialog that counts five rows (the operation's
    // row has no field): ROUND((5 + 5 + 9) x 19.4) = 369.
    core::DialogOptions o = productranges::options();
    o.countedCriteria = 5;
    core::ParamDialog dlg("Ventas Por Productos", o);
    productranges::ranges(dlg, "C\xF3" "digo Factura");
    dlg.criterion(core::critField("Almacen", "").widthLimit(2).check(
        [](core::FieldCtx& c) { return core::VENTANA_I(7, c.slot, c.field); }));
    dlg.criterion(core::critField("Vendedor", "").bindTo(core::SlotRef::var("CRGO_C3")));
    dlg.criterion(core::critField("Cliente.:", "")
                      .bindTo(core::SlotRef::var("CRGO_C4"))
                      .check([](core::FieldCtx& c) { return core::VENTANA_I(8, c.slot, c.field); }));
    dlg.criterion(core::critField("FAC N/E", "").bindTo(core::SlotRef::var("CRGO_C5")));
    productranges::run(dlg, INF);
}

// The entry is registered during this file's static initialisation.
const bool registered = core::registerEntry("INFDESX", INFDESX);

}  // namespace

}  // namespace documents::despachos
