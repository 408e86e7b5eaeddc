// INFBACKG: products delivered and not invoiced, from the delivery-note lines of QZMOVI
// ("SALDnte.xls"); the head of the pair whose clinic member is INFNOTA4 (infbackg.h).
#include "reports/documents/infbackg.h"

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
#include "reports/documents/productranges.h"

namespace documents::saldonte {

using xb::Value;

namespace {

using core::dtoc;
using core::win;
// Criterion slots hold padded text, so every comparison below uses the trimmed value.
std::string trimmed(const char* slot) { return xb::alltrim(core::slot(slot).str()); }

// The work table: TABLANTE (delivered balances) or T_SAMP (the clinic's
// quantities and amounts), with the user code at the end of its name.
core::NtxWorkTable workTable(bool clinic) {
    // Both variants share one layout and differ only in the seventh and ninth field names. The
    // user code in the name gives each user a separate table.
    return core::NtxWorkTable{
        .name = std::string(clinic ? "T_SAMP" : "TABLANTE") + core::USU(),
        .place = core::WorkPlace::Root,
        .structure = {{"CODIGO", 'C', 20, 0},
                      {"SALDO_INI", 'N', 16, 2},
                      {"SALDO_FIN", 'N', 16, 2},
                      {"CONTAMOV", 'N', 16, 2},
                      {"GRUPO", 'C', 6, 0},
                      {"MARCA", 'C', 6, 0},
                      {clinic ? "UNIDAD" : "LOTES", 'C', 15, 0},
                      {"ENTRA", 'N', 13, 2},
                      {clinic ? "MONTOBS" : "SALE", 'N', 13, 2},
                      {"CLIMOV", 'C', 8, 0}},
        .key = "CODIGO"};
}

// The tests a delivery-note line passes before it counts: the lot (unit)
// range, the origin "N/E", the customer and the warehouse (doctor).
class LineTest {
public:
    // The slots are read once, here, so the dialog must have filled them before a test is built.
    // The fields stay bound to mov, and passes() reads its current record.
    LineTest(dbf::Table& mov, bool clinic) {
        kind_ = mov.field(clinic ? "MOV_UNIDAD" : "MOV_LOTES");
        origen_ = mov.field("MOV_ORIGEN");
        codcli_ = mov.field("MOV_CODCLI");
        place_ = mov.field(clinic ? "MOV_CODVEN" : "MOV_ALMACE");
        from_ = trimmed("CRGO_I5");
        to_ = trimmed("CRGO_F5");
        customer_ = trimmed("CRGO_C2");
        where_ = trimmed("CRGO_C1");
    }
    // The range applies only when its lower bound is typed. An empty upper bound is then still
    // compared as text.
    bool byKind() const { return !from_.empty(); }
    // A field that is empty fails whenever its filter is set. For example, with range "A".."C",
    // lot "B" passes and lot "D" fails.
    bool passes() const {
        if (byKind()) {
            const Value k = Value::text(xb::alltrim(kind_.str()));
            if (!xb::opCompare(">=", k, Value::text(from_)) || !xb::opCompare("<=", k, Value::text(to_)))
                return false;
        }
        // The origin must equal "N/E" after trimming. Any other origin drops the line.
        if (xb::alltrim(origen_.str()) != "N/E") return false;
        if (!customer_.empty()) {
            const std::string c = xb::alltrim(codcli_.str());
            if (c.empty() || c != customer_) return false;
        }
        if (!where_.empty()) {
            const std::string w = xb::alltrim(place_.str());
            if (w.empty() || w != where_) return false;
        }
        return true;
    }
    std::string kind() const { return xb::alltrim(kind_.str()); }

private:
    dbf::Field kind_, origen_, codcli_, place_;
    std::string from_, to_, customer_, where_;
};

// C_TABLA1: every line of QZMOVI in date order; one work row per product
// (and lot or unit when a range of them is given).
void C_TABLA1(bool clinic, dbf::Table& work) {
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 3);
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    const LineTest test(mov, clinic);
    dbf::Field mCodigo = mov.field("MOV_CODIGO"), mFecha = mov.field("MOV_FECHA"),
               mCanund = mov.field("MOV_CANUND"), mFactur = mov.field("MOV_FACTUR"),
               mTotal = mov.field("MOV_TOTAL"), mGrupo = mov.field("MOV_GRUPO"),
               mCodcli = mov.field("MOV_CODCLI"), mKind = mov.field(clinic ? "MOV_UNIDAD" : "MOV_LOTES");
    dbf::Field iCodmar = inv.field("INV_CODMAR");
    dbf::Field wCodigo = work.field("CODIGO"), wGrupo = work.field("GRUPO"),
               wMarca = work.field("MARCA"), wKind = work.field(clinic ? "UNIDAD" : "LOTES"),
               wClimov = work.field("CLIMOV");
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();

    core::WorkRows rows(work);
    core::WorkFill fill(work, {});
    for (; !mov.eof(); mov.skip()) {
        if (!test.passes()) continue;
        const xb::DayNumber fecha = mFecha.day();
        // Both ends are inclusive.
        const bool inPeriod = fecha >= from && fecha <= to;
        // The clinic sums only lines in the period. The delivery-note variant keeps earlier lines
        // for the opening balance and later ones for SALDO_FIN.
        if (clinic && !inPeriod) continue;
        const std::string code = xb::alltrim(mCodigo.str());
        // With a lot or unit range, the kind joins the key after a '\x01', so lots "L1" and "L2"
        // of product "P1" get separate rows ("P1\x01L1", "P1\x01L2"). Without a range, one row
        // holds all of a product's lines.
        const std::string key = test.byKind() ? code + '\x01' + test.kind() : code;
        // Selects the work row for this key. The puts and adds below write into it.
        rows.row(key);
        wCodigo.put(mCodigo.value());
        // Positions the inventory on the product, so the brand stored in MARCA comes from QZINV.
        inv.seek(mCodigo.value());
        if (clinic) {
            fill.add("ENTRA", mCanund.num());
            fill.add("MONTOBS", mTotal.num());
            fill.add("CONTAMOV", 1);
            wKind.put(mKind.value());
        } else {
            // Worked example: a line before the period with 10 delivered and 4 invoiced adds 6 to
            // SALDO_INI. A line in the period with 5 delivered and 2 invoiced adds 5 to ENTRA, 2
            // to SALE and 1 to CONTAMOV. SALDO_FIN then holds 15, because it counts every passing
            // line, even those after the period.
            if (inPeriod) {
                fill.add("ENTRA", mCanund.num());
                fill.add("SALE", mFactur.num());
                fill.add("CONTAMOV", 1);
            } else if (fecha < from) {
                fill.add("SALDO_INI", mCanund.num() - mFactur.num());
            }
            fill.add("SALDO_FIN", mCanund.num());
            // Without a range, LOTES stays blank, so a per-product row never shows one line's lot.
            wKind.put(test.byKind() ? mKind.value() : Value::text(""));
        }
        wGrupo.put(mGrupo.value());
        wMarca.put(iCodmar.value());
        wClimov.put(mCodcli.value());
        work.unlock();
    }
}

// The sheet.
void EXCEL(bool clinic, dbf::Table& work, const std::string& customerName,
           const std::string& doctorName) {
    // The counters are named because the formula texts below refer to NC13 and NROW by name. NC13
    // counts the detail rows written so far.
    core::RowCounter NROW("NROW", 0), NROWACT("NROWACTIVIDAD", 0), NC13("NC13", 0);
    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const int fBold = xls::XLSFONT("Arial", 10, true), fDetail = xls::XLSFONT("Times New Roman", 10),
              fDetailBold = xls::XLSFONT("Times New Roman", 10, true);

    core::WorkbookSheet wb("SALDnte.xls");
    if (clinic)
        wb.widths({{1, 3.29}, {2, 6.57}, {3, 8.57}, {4, 10.29}, {5, 41.43}, {6, 13.29}, {7, 16.29}});
    else
        wb.widths({{1, 3.29}, {2, 9.29}, {3, 9.29}, {4, 9.29}, {5, 11.57}, {6, 40.71}, {7, 10.57},
                   {8, 10.57}, {9, 10.57}, {10, 10.57}});
    const std::string customer = trimmed("CRGO_C2");
    const std::string where = core::slot("CRGO_C1").str();
    std::string params = "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " +
                         dtoc(core::slot("CRGO_F1")) + " ";
    if (!xb::empty(core::slot("CRGO_C1")))
        params += clinic ? "MEDICO :" + where + " " + doctorName : "Almacen :" + where;
    wb.header({.companyColumn = 1,
               .title = std::string(clinic ? "Productos Facturados  " : "Producto entregado  ") +
                        (customer.empty() ? std::string() : customer + ":" + customerName),
               .dateColumn = 7,
               .date = Value::date(xb::date::today()),
               .params = {params},
               .paramsColumn = 1,
               .dateFont = fDetail,
               .paramsFont = fDetailBold,
               .dateAlign = xls::kAlignRight},
              fBold, fBold, fDetail);
    wb.text(3, 6, "Detalle Reporte", {.font = fBold});
    // The heads sit on rows 4 and 5, so the first detail row is NC13+NROW+1 = 6.
    NROW = 5;

    const std::vector<std::string> upper =
        clinic ? std::vector<std::string>{"Sec.", "Grupo", "UNIDAD", "Codigo", "Decripcion del",
                                          "Productos", "Facturado"}
               : std::vector<std::string>{"Sec.", "Grupo", "Marca", "Lotes", "Codigo",
                                          "Decripcion del", "Saldo", "Inventario", "Inventario",
                                          "Saldo"};
    const std::vector<std::string> lower =
        clinic ? std::vector<std::string>{"", "", "", "Producto", "Producto", "Cantidad", "Bolivares"}
               : std::vector<std::string>{"", "", "", "", "Producto", "Producto", "Anterior",
                                          "Entregado", "Facturado", "Final"};
    // Lower heads that are empty get only the border, without bold or centring.
    const int emptyLow = clinic ? 3 : 4;  // columns 2.. of an empty lower head
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const int c = static_cast<int>(i) + 1;
        wb.text(4, c, upper[i], {.font = fBold, .border = core::kHeadUpper, .align = xls::kCentre});
        if (c >= 2 && c <= emptyLow)
            wb.text(5, c, lower[i], {.border = core::kHeadLower});
        else
            wb.text(5, c, lower[i], {.font = fBold, .border = core::kHeadLower, .align = xls::kCentre});
    }

    // The row filter over the work table's product, group and brand.
    core::FilterText f;
    // Each range is added only when its lower bound is typed. The expressions are xBase text over
    // alias E and are evaluated per work row by core::passes.
    f.addIf(!xb::empty(core::slot("CRGO_I2")),
            "E->CODIGO >=alltrim(cRgo_I2).and.E->CODIGO <=alltrim(cRgo_F2)");
    f.addIf(!xb::empty(core::slot("CRGO_I3")),
            "E->GRUPO >=alltrim(cRgo_I3).and.E->GRUPO <=alltrim(cRgo_F3)");
    f.addIf(!xb::empty(core::slot("CRGO_I4")),
            "E->MARCA >=alltrim(cRgo_I4).and.E->MARCA <=alltrim(cRgo_F4)");
    const xb::BlockPtr BLOQ = f.compile();

    // The product loop below seeks a code and walks while MOV_CODIGO matches, so this order must
    // keep each product's lines together.
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 2);
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    const LineTest test(mov, clinic);
    dbf::Field mCodigo = mov.field("MOV_CODIGO"), mFecha = mov.field("MOV_FECHA"),
               mCanund = mov.field("MOV_CANUND"), mFactur = mov.field("MOV_FACTUR");
    dbf::Field iDescri = inv.field("INV_DESCRI");
    dbf::Field wCodigo = work.field("CODIGO"), wGrupo = work.field("GRUPO"),
               wMarca = work.field("MARCA"), wKind = work.field(clinic ? "UNIDAD" : "LOTES"),
               wContamov = work.field("CONTAMOV"), wIni = work.field("SALDO_INI"),
               wEntra = work.field("ENTRA"), wSale = work.field(clinic ? "MONTOBS" : "SALE");
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();

    const xls::Style detail{.font = fDetail, .border = xls::kAllEdges};
    const xls::Style money{.font = fDetail, .format = fmt.money, .border = xls::kAllEdges};
    int sec = 0;
    // E becomes the current area, which the filter's E-> fields resolve against.
    dbf::workspace().select("E");
    for (work.goTop(); !work.eof(); work.skip()) {
        // CONTAMOV counts only lines in the period. In the delivery-note variant, a product with
        // only earlier lines is therefore not listed, even when it has an opening balance.
        if (wContamov.num() <= 0 || !core::passes(BLOQ)) continue;
        inv.seek(wCodigo.value());
        // Example: with NROW 5 and two rows already written, this row is 8.
        const int r = NC13 + NROW + 1;
        wb.number(r, 1, ++sec, detail);
        wb.text(r, 2, wGrupo.str(), money);
        if (clinic) {
            wb.text(r, 3, wKind.str(), money);
            wb.text(r, 4, wCodigo.str(), money);
            wb.text(r, 5, win(iDescri.str()), money);
            wb.number(r, 6, wEntra.num(), money);
            wb.number(r, 7, wSale.num(), money);
        } else {
            double delivered = wEntra.num(), invoiced = wSale.num();
            // Without a range, delivered and invoiced are summed again from the product's lines of
            // the period that pass the test, instead of being taken from ENTRA and SALE.
            if (!test.byKind()) {
                // Summed again from the product's lines of the period.
                delivered = invoiced = 0;
                for (mov.seek(wCodigo.value()); !mov.eof() && mCodigo.str() == wCodigo.str();
                     mov.skip()) {
                    const xb::DayNumber d = mFecha.day();
                    if (d < from || d > to || !test.passes()) continue;
                    delivered += mCanund.num();
                    invoiced += mFactur.num();
                }
            }
            wb.text(r, 3, wMarca.str(), money);
            wb.text(r, 4, wKind.str(), money);
            wb.text(r, 5, wCodigo.str(), money);
            wb.text(r, 6, win(iDescri.str()), money);
            wb.number(r, 7, wIni.num(), money);
            wb.number(r, 8, delivered, money);
            // Invoiced is written negative so the final balance is a plain sum. Example: opening
            // 6, delivered 5 and invoiced 2 give 6 + 5 + (−2) = 9.
            wb.number(r, 9, -invoiced, money);
            // NC13 is raised only after the row, so this formula names the same row as r.
            wb.formula(r, 10, "_CELL(NC13+NROW+1,7)+(_CELL(NC13+NROW+1,8)+_CELL(NC13+NROW+1,9))",
                       money);
        }
        ++NC13;
    }

    // Example: three detail rows fill rows 6 to 8 and leave NC13 at 3. The totals then go on row
    // 12, and each _SUM covers rows 6 to nrow+NC13 = 8.
    const int t = NC13 + NROW + 4;
    const xls::Style total{.font = fDetailBold, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(t, clinic ? 5 : 6, "TOTALES....", {.font = fBold, .border = xls::kAllEdges});
    if (clinic) {
        wb.formula(t, 6, "_SUM(6,6,nrow+NC13,6)", total);
        wb.formula(t, 7, "_SUM(6,7,nrow+NC13,7)", total);
        // The clinic sheet ends through finishPage with empty texts. The other variant ends
        // through finish with its own footer texts.
        wb.finishPage("", "", false);
    } else {
        wb.formula(t, 7, "_SUM(6,7,nrow+NC13,7)", total);
        wb.formula(t, 8, "_SUM(6,8,nrow+NC13,8)", total);
        wb.formula(t, 9, "_SUM(6,9,nrow+NC13,9)", total);
        wb.formula(t, 10, "_CELL(NC13+NROW+4,7)+_CELL(NC13+NROW+4,8)+_CELL(NC13+NROW+4,9)", total);
        wb.finish("producto entregado  en  Excel", "Realizado por KVR", false);
    }
    // CLI was opened in INF. It is closed here together with BD2 and MOV once the sheet is
    // written.
    auto& ws = dbf::workspace();
    ws.close("BD2");
    ws.close("CLI");
    ws.close("MOV");
}

// The workbook action ("&Aceptar  " and "&Salida a Excel").
void INF(bool clinic) {
    kit::CallFrame frame("INF");
    // Runs before any date slot is read, so the empty date bounds of C_TABLA1 and EXCEL get values
    // from the current month.
    core::fillEmptyDates(1, core::MonthOf::Today);
    dbf::Table& cli = core::useTable("CLI", core::BD("QZCLI"), 1);
    std::string customerName;
    // An unknown or blank customer leaves the name empty, and the title then shows only the label.
    if (cli.seek(core::slot("CRGO_C2"))) customerName = win(cli.get("CLI_NOMBRE").str());
    std::string doctorName;
    if (clinic && !xb::empty(core::slot("CRGO_C1"))) {
        dbf::Table& ven = core::useTable("VEN", core::BD("QZVEN"), 1);
        // The doctor is a seller code, so its name comes from QZVEN. It is looked up only for the
        // clinic and only when a code was typed.
        if (ven.seek(Value::text(trimmed("CRGO_C1")))) doctorName = win(ven.get("VEN_NOMBRE").str());
    }
    const core::NtxWorkTable w = workTable(clinic);
    // The table must be created and filled before it is indexed. EXCEL then walks the indexed
    // table in CODIGO order.
    C_TABLA1(clinic, w.create());
    dbf::Table& work = w.index();
    EXCEL(clinic, work, customerName, doctorName);
}

}  // namespace

void run(bool clinic) {
    // The slots set below belong to this frame.
    xb::PrivateFrame vars;
    productranges::rangeSlots();
    // The blank widths match the codes typed: two characters for the warehouse or doctor, which
    // widthLimit(2) also enforces, and ten for the customer.
    core::setSlot("CRGO_C1", Value::text(std::string(2, ' ')));
    core::setSlot("CRGO_C2", Value::text(std::string(10, ' ')));

    core::ParamDialog dlg("Producto en Backorder Nota de entrega", productranges::options());
    productranges::ranges(dlg, clinic ? "Tipo (ESTUDIO/HONORA)" : "C\xF3" "digo Lote");
    // The doctor of the clinic member is a seller code: checked against the
    // sellers, the warehouse code against the warehouses.
    const int whereLookup = clinic ? 11 : 7;
    dlg.criterion(core::critField(clinic ? "MEDICO" : "Almacen", "")
                      .widthLimit(2)
                      .check([whereLookup](core::FieldCtx& c) {
                          return core::VENTANA_I(whereLookup, c.slot, c.field);
                      }));
    dlg.criterion(core::critField("Cliente", "").check(
        [](core::FieldCtx& c) { return core::VENTANA_I(8, c.slot, c.field); }));
    // INF(clinic) is passed as the action that runs the report.
    productranges::run(dlg, [clinic] { INF(clinic); });
}

namespace {

void INFBACKG() {
    kit::CallFrame frame("INFBACKG");
    // INFBACKG is the delivery-note variant, with clinic set to false.
    run(false);
}

// Registered at static initialisation under the entry's name.
const bool registered = core::registerEntry("INFBACKG", INFBACKG);

}  // namespace

}  // namespace documents::saldonte
