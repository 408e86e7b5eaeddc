// INFMEDIC: the doctors' fees per invoice, with the study each fee belongs to and its patient
// ("MEDICOS.xls"); the head of the clinic sheets (infmedic.h), whose fee sheet INFTECNIC extends
// with the delivery notes.
#include "reports/documents/infmedic.h"

#include <string>
#include <vector>

#include "core/dialog.h"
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

namespace documents::medicos {

using xb::Value;

namespace {
using core::dtoc;
using core::win;
}  // namespace

// The dialog's values live in private slots: CRGO_I1 and CRGO_F1 hold the date range and CRGO_C1
// the criterion. They are opened in `vars` before the dialog runs, so `excel` reads them back
// through core::slot while dlg.run() is still active.
void run(const char* title, const char* label, int width, const char* picture,
         std::function<void()> excel) {
    xb::PrivateFrame vars;
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    // The criterion starts as `width` blanks, for example two spaces for INFMEDIC. An untouched
    // criterion therefore trims to empty, and the sheets then filter nothing by it.
    core::setSlot("CRGO_C1", Value::text(std::string(static_cast<std::size_t>(width), ' ')));

    core::DialogOptions o;
    o.extra = 9;
    o.paramsBottomAdd = 4;
    o.criterionBottomAdd = 2;
    o.criterionCaption = "Procesando:";
    core::ParamDialog dlg(title, o);
    dlg.range(core::dateRange("Fecha:"));
    dlg.criterion(core::critField(label, picture).widthLimit(6));
    // Empty range dates must be filled before `excel` runs, because EXCEL reads both bounds as day
    // numbers to seek and to stop its loops.
    auto action = [excel] {
        core::fillEmptyDates(1, core::MonthOf::Today);
        excel();
    };
    dlg.buttons({core::exitButton("&Salir    "), core::rangeButton("&Rango    "),
                 core::criterionButton("&Criterio "), core::workbookButton(action, "&Salida a Excel")},
                20);
    dlg.run();
}

Fonts registerFonts() {
    // The order of the three fonts fills the Fonts fields in order: bold, detail, detailBold.
    return {xls::XLSFONT("Arial", 8, true), xls::XLSFONT("Times New Roman", 8),
            xls::XLSFONT("Times New Roman", 8, true)};
}

void header(core::WorkbookSheet& wb, const Fonts& f, int column, int rightColumn,
            const std::string& title, const std::string& params,
            const std::vector<std::string>& upper, const std::vector<std::string>& lower,
            int plainLowFrom, int plainLowTo) {
    wb.header({.companyColumn = column,
               .title = title,
               .dateColumn = rightColumn,
               .date = Value::date(xb::date::today()),
               .params = {params},
               .paramsColumn = column,
               .paramsFont = f.detailBold},
              f.bold, f.bold, f.detail);
    wb.text(3, rightColumn, "Detalle Reporte", {.font = f.bold});
    // The upper heads drive the loop, so column c is i + 1. Upper heads with no lower one get an
    // empty lower cell.
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const int c = static_cast<int>(i) + 1;
        wb.text(4, c, upper[i], {.font = f.bold, .border = core::kHeadUpper, .align = xls::kCentre});
        const std::string& low = i < lower.size() ? lower[i] : std::string();
        // Example: with lower {"", "", "FACTURADA", ...} and the range 1..2, columns 1 and 2 get a
        // border-only cell. The empty lower head in column 5 lies outside the range, so it is
        // still bold and centred.
        if (low.empty() && c >= plainLowFrom && c <= plainLowTo)
            wb.text(5, c, low, {.border = core::kHeadLower});
        else
            wb.text(5, c, low, {.font = f.bold, .border = core::kHeadLower, .align = xls::kCentre});
    }
}

std::string patientName(const std::string& code) {
    dbf::Table& cli = dbf::workspace().area("CLI");
    // The seek runs under CLI's current order. An unknown code gives an empty name, so the sheet
    // shows only the code followed by a space.
    return cli.seek(Value::text(code)) ? win(cli.get("CLI_NOMBRE").str()) : std::string();
}

namespace {

// Where a sales document or delivery note starts: the first one dated on
// the start date, else the first one of the table.
void startAt(dbf::Table& t) {
    // A start date with no document of its own leaves the table at the top. The callers then skip
    // the earlier documents with their own `from` check.
    if (!t.seek(Value::text(xb::date::dtos(core::slot("CRGO_I1").day())))) t.goTop();
}

// The lines of one document: "module" + customer + number under order 1.
template <class F>
void eachLine(dbf::Table& mov, const std::string& key, F f) {
    dbf::Field m = mov.field("MOV_MODULO"), c = mov.field("MOV_CODCLI"), d = mov.field("MOV_DOCUME");
    // Reading stops at the first line whose concatenated key differs. If no line has the key, the
    // first test fails and `f` never runs.
    for (mov.seek(Value::text(key)); !mov.eof() && m.str() + c.str() + d.str() == key; mov.skip()) f();
}

}  // namespace

void EXCEL(bool withNotes) {
    kit::CallFrame frame("EXCEL");
    // The counters are named slots that the formula strings read by name, for example
    // "nrow+NC13-1". A data row sits at NC13 + NROW.
    core::RowCounter NROW("NROW", 0), NC13("NC13", 1), VAR15("VAR15", 0);
    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const Fonts f = registerFonts();

    auto& ws = dbf::workspace();
    dbf::Table& ven = core::useTable("VEN", core::BD("QZVEN"), 1);
    const std::string doctor = core::slot("CRGO_C1").str();
    // Only a criterion with visible characters restricts the sheet to one doctor.
    const bool byDoctor = !xb::alltrimView(doctor).empty();
    std::string doctorText;
    // The doctor's name and id go into the parameters line. An unknown or blank code leaves a
    // single space there.
    if (ven.seek(Value::text(doctor)))
        doctorText = win(ven.get("VEN_NOMBRE").str()) + " " + ven.get("VEN_CEDULA").str();
    else
        doctorText = " ";

    core::WorkbookSheet wb(withNotes ? "ESTUDIOX.xls" : "MEDICOS.xls");
    wb.widths({{1, 8.43}, {2, 7.43}, {3, 36.14}, {4, 11.57}, {5, 38.14}, {6, 3.29}});
    header(wb, f, 1, 5, "HONORARIOS POR ESTUDIOS REALIZADOS.",
           "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + dtoc(core::slot("CRGO_F1")) + "   " +
               doctor + " : " + doctorText,
           {"FECHA", "NUMERO", "DESCRIPCION", "MONTO", "PACIENTE", "COD"},
           {"", "", "FACTURADA", withNotes ? "Estudios Bs." : "Honorarios Bs.", "", "MED"}, 1, 2);
    // NROW is 5 and NC13 becomes 2 below, so the first data row is 2 + 5 = 7.
    NROW = 5;

    core::useTable("CLI", core::BD("QZCLI"), 1);
    dbf::Table& mov = core::useTable("MOV", core::BD("QZMOVI"), 1);
    dbf::Table& inv = core::useTable("INV", core::BD("QZINV"), 1);
    dbf::Field mUnidad = mov.field("MOV_UNIDAD"), mTotal = mov.field("MOV_TOTAL"),
               mCodigo = mov.field("MOV_CODIGO"),
               mFecha = mov.field("MOV_FECHA"), mCodven = mov.field("MOV_CODVEN");
    dbf::Field iDescri = inv.field("INV_DESCRI");
    const xls::Style plain{.font = f.detail, .border = xls::kAllEdges};
    const xls::Style money{.font = f.detail, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style boldMoney{.font = f.detailBold, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style label{.font = f.detailBold, .border = xls::kAllEdges};
    const xb::DayNumber from = core::slot("CRGO_I1").day(), to = core::slot("CRGO_F1").day();
    ++NC13;  // a blank row 6

    // One row of the sheet: date, number, description, amount, patient,
    // doctor (and the amount again in column 7 with the delivery notes).
    auto row = [&](const Value& fecha, const std::string& numero, const std::string& descri,
                   double amount, const std::string& patient, const std::string& med) {
        // Each call writes at NC13 + NROW and then advances NC13. Rows therefore follow one
        // another and later total rows are placed from NC13.
        const int r = NC13 + NROW;
        wb.text(r, 1, dtoc(fecha), plain);
        wb.text(r, 2, numero, plain);
        wb.text(r, 3, descri, plain);
        // Column 4 carries the money format only on the delivery-note sheet, where column 7
        // repeats the amount.
        wb.number(r, 4, amount, withNotes ? money : plain);
        wb.text(r, 5, patient + " " + patientName(patient), plain);
        wb.text(r, 6, med, plain);
        if (withNotes) wb.number(r, 7, amount, money);
        ++NC13;
    };
    auto unit = [&] { return xb::alltrim(mUnidad.str()); };

    if (withNotes) {
        dbf::Table& nte = core::useTable("NTE", core::BD("QZNOTAE"), 4);
        dbf::Field nFecha = nte.field("FAC_FECHA"), nEstado = nte.field("FAC_ESTADO"),
                   nCodcli = nte.field("FAC_CODCLI"), nSubcli = nte.field("FAC_SUBCLI"),
                   nNumero = nte.field("FAC_NUMERO"), nCodven = nte.field("FAC_CODVEN");
        // Reading stops at the first note dated after `to`. Notes before `from` and notes with
        // status "A" are skipped.
        for (startAt(nte); !nte.eof() && nFecha.day() <= to; nte.skip()) {
            if (nFecha.day() < from || nEstado.str() == "A") continue;
            if (byDoctor && !xb::textEquals(nCodven.str(), doctor)) continue;
            // What a row collects starts afresh with every note.
            std::string descri;
            double fee = 0, studies = 0;
            const std::string patient = nSubcli.str();
            // Module "7" selects this note's lines in MOV. Its customer and number complete the
            // key.
            eachLine(mov, "7" + nCodcli.str() + nNumero.str(), [&] {
                const std::string u = unit();
                if (u == "ESTUDIO") {
                    inv.seek(mCodigo.value());
                    descri = win(iDescri.str());
                    studies += mTotal.num();
                } else if (u == "HONORA") {
                    fee = mTotal.num();
                    // The line's own seller is used when its numeric value is below 11; otherwise
                    // the note's seller is used. For example "05" keeps the line's code and "12"
                    // takes the note's.
                    const std::string med = xb::val(mCodven.str()).num() < 11 ? mCodven.str() : nCodven.str();
                    const bool matches =
                        !byDoctor || xb::textEquals(xb::alltrim(med), xb::alltrim(doctor));
                    // A positive, matching fee closes a row that carries the fee plus the studies
                    // gathered before it. Example: ESTUDIO 100 then HONORA 50 gives one row of 150
                    // with the study's description. Studies after the last fee of a note produce
                    // no row.
                    if (mTotal.num() > 0 && matches) {
                        row(mFecha.value(), nNumero.str(), descri, fee + studies, patient, med);
                        fee = studies = 0;
                        descri.clear();
                    }
                }
            });
        }
        ws.close("NTE");
        // One blank row is left, then the notes' total goes at n. The sum runs from row 5 to
        // nrow+NC13-1, which is n - 1.
        ++NC13;
        const int n = NC13 + NROW;
        wb.text(n, 3, "TOTALES NOTA DE ENTREGA", label);
        wb.formula(n, 4, "_SUM(5,4,nrow+NC13-1,4)", boldMoney);
        // VAR15 keeps the row of the notes' total for the invoice formulas below.
        VAR15 = n;
        ++NC13;
    }

    dbf::Table& fac = core::useTable("FAC", core::BD("QZFAC"), 3);
    dbf::Field fFecha = fac.field("FAC_FECHA"), fEstado = fac.field("FAC_ESTADO"),
               fCodcli = fac.field("FAC_CODCLI"), fSubcli = fac.field("FAC_SUBCLI"),
               fNumero = fac.field("FAC_NUMERO"), fCodven = fac.field("FAC_CODVEN");
    double studiesTotal = 0, feesTotal = 0;
    for (startAt(fac); !fac.eof() && fFecha.day() <= to; fac.skip()) {
        if (fFecha.day() < from || fEstado.str() == "A") continue;
        if (byDoctor && !xb::textEquals(fCodven.str(), doctor)) continue;
        // The patient is the subclient, or the invoice's customer when the subclient is empty.
        const std::string patient = xb::empty(fSubcli.value()) ? fCodcli.str() : fSubcli.str();
        // What a row collects starts afresh with every invoice.
        std::string descri;
        double fee = 0, studies = 0;
        eachLine(mov, "3" + fCodcli.str() + fNumero.str(), [&] {
            const std::string u = unit();
            const bool isFee = u == "HONORA";
            if (u == "ESTUDIO") {
                inv.seek(mCodigo.value());
                descri = win(iDescri.str());
                // The grand totals count every study and fee line of the invoices that pass the
                // date, status and doctor checks, whether or not that line produces a row.
                studiesTotal += mTotal.num();
                studies += mTotal.num();
            } else if (isFee) {
                fee = mTotal.num();
                feesTotal += mTotal.num();
            }
            // Without notes, each positive fee is a row of the fee alone. The gathered studies are
            // not added to it.
            if (!withNotes) {
                if (isFee && mTotal.num() > 0) {
                    row(mFecha.value(), fNumero.str(), descri, fee, patient, fCodven.str());
                    fee = 0;
                    descri.clear();
                }
                return;
            }
            // With notes, a line coded "RX009" also closes a row. A row with no study description
            // before it is labelled "Honorario Medico".
            const bool rx = xb::alltrim(mCodigo.str()) == "RX009";
            if ((isFee || rx) && mTotal.num() > 0) {
                row(mFecha.value(), fNumero.str(), descri.empty() ? "Honorario Medico" : descri,
                    fee + studies, patient, fCodven.str());
                fee = studies = 0;
                descri.clear();
            }
        });
    }

    ++NC13;
    // After the extra ++NC13, t lies three rows below the last invoice row. The invoice sum
    // therefore runs from the row after VAR15 to nrow+NC13-2, which is that last row.
    const int t = NC13 + NROW + 1;
    wb.text(t, 3, "TOTALES FACTURAS", label);
    wb.formula(t, 4, "_SUM(VAR15+1,4,nrow+NC13-2,4)", money);
    if (!withNotes) {
        wb.text(t + 1, 3, "TOTALES HONORARIOS", label);
        // This adds the notes' total cell at VAR15 to the invoice total at row t.
        wb.formula(t + 1, 4, "_CELL(VAR15,4)+_CELL(NC13+NROW+1,4)", money);
        // The accumulated study and fee totals are written only when the sheet covers every
        // doctor.
        if (!byDoctor) {
            wb.text(t + 2, 3, "TOTALES Bs. ESTUDIOS FACTURAS:", label);
            wb.number(t + 2, 4, studiesTotal, boldMoney);
            wb.text(t + 3, 3, "TOTALES Bs HONORARIOS FACTURAS", label);
            wb.number(t + 3, 4, feesTotal, boldMoney);
            wb.text(t + 4, 3, "TOTALES Bs GENERAL F/V", label);
            wb.number(t + 4, 4, studiesTotal + feesTotal, boldMoney);
        }
        wb.finish("Estudio realizados ", "Realizado por:_______________", false);
    } else {
        if (!byDoctor) {
            // Adding 3 makes NC13+NROW-2 equal t, so the formula written at t + 3 adds the notes'
            // total at VAR15 to the invoice total at t.
            NC13 += 3;
            wb.text(t + 3, 3, "TOTALES Bs GENERAL F/V", label);
            wb.formula(t + 3, 4, "_CELL(VAR15,4)+_CELL(NC13+NROW-2,4)", boldMoney);
        }
        wb.finishPage("", "", false);
    }
    ws.close("CLI");
    ws.close("MOV");
    ws.close("INV");
}

namespace {

void INFMEDIC() {
    kit::CallFrame frame("INFMEDIC");
    // The criterion is a doctor code of two characters with picture "99".
    run("Nota de Entrega Con Productos", "COD.MEDICO", 2, "99", [] { EXCEL(false); });
}

const bool registered = core::registerEntry("INFMEDIC", INFMEDIC);

}  // namespace

}  // namespace documents::medicos
