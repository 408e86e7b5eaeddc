// INFNOTA3: every delivery-note line of a period with its amount at the day or the night rate, and
// the totals of studies and fees ("PLACAS.xls"); one of the clinic sheets (infmedic.h).
#include <string>

#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "reports/documents/infmedic.h"

namespace documents::infnota3 {

using xb::Value;

namespace {

using core::dtoc;

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NC13("NC13", 1), VAR15("VAR15", 0);
    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const medicos::Fonts f = medicos::registerFonts();

    // A non-blank criterion keeps only lines whose trimmed unit equals it. For example "ESTUDIO"
    // drops the fee lines, so they are neither printed nor counted. A blank criterion adds no
    // condition.
    core::FilterText filter;
    filter.addIf(!xb::empty(core::slot("CRGO_C1")),
                 " ALLTRIM(MOV->MOV_UNIDAD)   == ALLTRIM(cRgo_C1)");
    const xb::BlockPtr BLOQ = filter.compile();

    core::WorkbookSheet wb("PLACAS.xls");
    wb.widths({{1, 8.43}, {2, 8.29}, {3, 8.43}, {4, 36.0}, {5, 8.14}, {6, 12.57}, {7, 12.57},
               {8, 36.43}});
    // The title and range go in column 2 and the date in column 6. Empty lower heads in columns 1
    // and 2 get a plain style, while the empty ones in columns 3, 5 and 8 stay bold and centred.
    medicos::header(wb, f, 2, 6, "NOTA DE ENTREGAS CON PRODUCTOS.",
                    "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1")),
                    {"FECHA", "NUMERO", "CODIGO", "DESCRIPCION", "CANTIDAD", "MONTO", "MONTO",
                     "PACIENTE"},
                    {"", "", "", "FACTURADA", "", "DIURNOS Bs", "NOCTURNOS Bs", ""}, 1, 2);
    // NC13 starts at 1 and nothing advances it first, so the first line goes at row 1 + 5 = 6.
    NROW = 5;

    auto& ws = dbf::workspace();
    core::useTable("CLI", core::BD("QZCLI"), 1);
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 1);
    dbf::Table& nte = core::useTable("NTE", core::BD("QZNOTAE"), 4);
    dbf::Field nFecha = nte.field("FAC_FECHA"), nEstado = nte.field("FAC_ESTADO"),
               nCodcli = nte.field("FAC_CODCLI"), nSubcli = nte.field("FAC_SUBCLI"),
               nNumero = nte.field("FAC_NUMERO");
    dbf::Field mModulo = mov.field("MOV_MODULO"), mCodcli = mov.field("MOV_CODCLI"),
               mDocume = mov.field("MOV_DOCUME"), mUnidad = mov.field("MOV_UNIDAD"),
               mTotal = mov.field("MOV_TOTAL"), mCanund = mov.field("MOV_CANUND"),
               mCodigo = mov.field("MOV_CODIGO"), mFecha = mov.field("MOV_FECHA"),
               mTippvp = mov.field("MOV_TIPPVP");
    dbf::Field iDescri = inv.field("INV_DESCRI");
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    const xls::Style plain{.font = f.detail, .border = xls::kAllEdges};

    double studyQty = 0, studyAmount = 0, feeQty = 0, feeAmount = 0;
    // Order 4 is sought with the start date's key. If no note has that date, reading starts at the
    // top and earlier notes are skipped in the loop.
    if (!nte.seek(Value::text(xb::date::dtos(from)))) nte.goTop();
    for (; !nte.eof() && nFecha.day() <= to; nte.skip()) {
        if (nFecha.day() < from || nEstado.str() == "A") continue;
        const std::string key = "7" + nCodcli.str() + nNumero.str();
        // Every line of the note under module "7" is read, not only the study and fee lines.
        for (mov.seek(Value::text(key));
             !mov.eof() && mModulo.str() + mCodcli.str() + mDocume.str() == key; mov.skip()) {
            if (!core::passes(BLOQ)) continue;
            inv.seek(mCodigo.value());
            // TIPPVP "B" puts the amount in the night column 7 and 0 in column 6; anything else
            // does the opposite. Example: 80 with "B" gives 0 and 80.
            const bool night = mTippvp.str() == "B";
            const double total = mTotal.num();
            const int r = NC13 + NROW;
            wb.text(r, 1, dtoc(mFecha.value()), plain);
            wb.text(r, 2, nNumero.str(), plain);
            wb.text(r, 3, mCodigo.str(), plain);
            wb.text(r, 4, xb::cp::cp850To1252(iDescri.str()), plain);
            wb.number(r, 5, mCanund.num(), plain);
            wb.number(r, 6, night ? 0 : total, plain);
            wb.number(r, 7, night ? total : 0, plain);
            wb.text(r, 8, nSubcli.str() + " " + medicos::patientName(nSubcli.str()), plain);
            // Lines with another unit are printed but counted in neither total.
            const std::string unit = xb::alltrim(mUnidad.str());
            if (unit == "ESTUDIO") {
                studyQty += mCanund.num();
                studyAmount += total;
            } else if (unit == "HONORA") {
                feeQty += mCanund.num();
                feeAmount += total;
            }
            ++NC13;
        }
    }

    ++NC13;
    // After one blank row, t holds the column sums from row 5 to nrow+NC13-1, which is t - 1. The
    // unit totals follow two and three rows lower.
    const int t = NC13 + NROW;
    const xls::Style label{.font = f.detailBold, .border = xls::kAllEdges};
    const xls::Style money{.font = f.detail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style boldMoney{.font = f.detailBold, .format = fmt.money, .border = xls::kAllEdges};
    wb.text(t, 4, "TOTALES", label);
    wb.formula(t, 5, "_SUM(5,5,nrow+NC13-1,5)", money);
    wb.formula(t, 6, "_SUM(5,6,nrow+NC13-1,6)", money);
    wb.formula(t, 7, "_SUM(5,7,nrow+NC13-1,7)", money);
    wb.text(t + 2, 4, "TOTALES ESTUDIOS:", label);
    wb.number(t + 2, 5, studyQty, money);
    wb.number(t + 2, 6, studyAmount, boldMoney);
    wb.text(t + 3, 4, "TOTALES HONORARIOS", label);
    wb.number(t + 3, 5, feeQty, money);
    wb.number(t + 3, 6, feeAmount, boldMoney);
    wb.finish("Estudio realizados en nota de entregas de Ventas", "Realizado por KVR", false);
    ws.close("CLI");
    ws.close("MOV");
    ws.close("INV");
}

void INFNOTA3() {
    kit::CallFrame frame("INFNOTA3");
    // The criterion takes ten characters and is forced to upper case, to match the trimmed unit
    // names in the filter.
    medicos::run("Nota de Entrega Con Productos", "ESTUDIO/HONORA:", 10, "@!", [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFNOTA3", INFNOTA3);

}  // namespace

}  // namespace documents::infnota3
