// INFRTCP1: the month's income-tax withholdings on payables for the tax
// authority: the file CRET.XML in \VURUZORE\KVRTXT\ (an XML declaration
// line, then the tab-separated records run together, CR LF and the
// end-of-file byte) and the check sheet "RTLISRL.XLS" with the same fields.
#include <string>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "platform/xbase/wholefile.h"
#include "reports/tax/infrtcxp.h"

namespace tax::rtcp1 {

using namespace tax::islr;
using xb::Value;

namespace {

// The file's name as the messages show it (Windows drops the trailing
// blank when the file is created).
const char* const kFile = "\\VURUZORE\\KVRTXT\\CRET.XML ";

// One record of the relation.
struct Record {
    std::string rif, document, control, conceptCode;
    double amount = 0, percentage = 0;
};

// The withholdings of the period with what the relation needs.
class Relation {
public:
    Relation() : filter_(dateFilter("RPT->RXP_FECHA")), p_(1, false) {
        tab_ = &core::useTable("TAB", "\\VURUZORE\\VUVAVU\\QZTABRET.QZ", 1);
        com_ = &core::useTable("COM", core::BD1("QZCOM"), 1);
        numcon_ = com_->field("FAC_NUMCON");
        codigo_ = tab_->field("TBR_CODIGO");
        p_.rpt().goTop();
    }

    // Calls `each` with every record of the period, in voucher-number order.
    template <class F>
    void scan(F each) {
        for (dbf::Table& rpt = p_.rpt(); !rpt.eof(); rpt.skip()) {
            if (!core::passes(filter_)) continue;
            each(record(p_.read()));
        }
    }

private:
    Record record(const Withholding& w) {
        Record r;
        const Party party = p_.party(w);
        if (!party.found) {
            r.rif = "J-0000000000";
        } else {
            r.rif = party.listRif();
            for (const char* gone : {"-", "_", " ", "."}) r.rif = xb::strtran(r.rif, gone, "");
        }
        r.document = xb::strzero(xb::val(w.numdoc).num(), 10);
        std::string numcon;
        if (!w.order() && com_->seek(Value::text(w.tipdoc + w.codpro + w.numdoc)))
            numcon = numcon_.str();
        r.control = xb::strzero(xb::val(numcon).num(), 8);
        r.conceptCode = tab_->seek(Value::text(w.codtar)) ? codigo_.str() : std::string();
        // The operation's amount: the return declares what was subject to
        // withholding, not the tax withheld.
        r.amount = w.mtosuj;
        r.percentage = w.porcen;
        return r;
    }

    xb::BlockPtr filter_;
    Payables p_;
    dbf::Table *tab_ = nullptr, *com_ = nullptr;
    dbf::Field numcon_, codigo_;
};

// Builds the file's bytes: declaration line, the records with no separator
// between them, CR LF, and the end-of-file byte. Empty when no record.
std::string relationBytes() {
    std::string records;
    int count = 0;
    Relation rel;
    rel.scan([&](const Record& r) {
        records += r.rif + "\t" + r.document + r.control + "\t" + "\t" + r.conceptCode + "\t" +
                   xb::str(r.amount, 15, 2) + "\t" + xb::str(r.percentage, 5, 2) + "\t";
        ++count;
    });
    if (count == 0) return {};
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n" + records + "\r\n" + "\x1A";
}

// "&Generar XML ": writes the file once, after the scan. True when the
// dialog is to close.
bool GENERAR() {
    kit::CallFrame frame("GENERAR");
    const std::string bytes = relationBytes();
    bool written = false;
    if (!bytes.empty()) {
        kit::WaitWindow wait(std::string("Generando: ") + kFile, "Por Favor Espere");
        written = xb::writeSystemFile(kFile, bytes);
    }
    if (written) {
        kit::msgInfo(std::string("Archivo Generado Sastifactoriamente.:") + kFile, "IMPORTANTE");
        return true;
    }
    return !kit::msgYesNo("\xBF" "Archivo txt no se pudo genera  Desea Continuar ?", "Aviso de Error");
}

bool EXCEL() {
    kit::CallFrame frame("EXCEL");
    core::RowCounter NROW("NROW", 0), NROWACTIVIDAD("NROWACTIVIDAD", 0), NC13("NC13", 5);
    Relation rel;
    const Sheet s = registerSheet();
    core::WorkbookSheet wb("RTLISRL.XLS");
    wb.widths({{1, 13}, {2, 11.14}, {3, 13.14}, {4, 11.43}, {5, 14.29}, {6, 21.29}});
    const Value from = core::slot("CRGO_I1");
    const std::string yyyymm = xb::left(xb::date::dtos(from.day()), 6);
    wb.text(1, 1, core::EMPRESA(), {.font = s.fTitle});
    wb.text(1, 6, "RIF: " + core::NUMRIF(), {.font = s.fCentury});
    wb.text(2, 1, "Data Para Crear archivo XML de retISRLSalarioOtras ", {.font = s.fTitle});
    wb.text(2, 6, "PERIODO:" + yyyymm, {.font = s.fSmall});
    wb.text(3, 1, period(), {.font = s.fSmall});
    wb.text(3, 6, "Hora :" + xb::time(), {.font = s.fSmall});
    wb.heads1(4, 1,
              {"RIF RETEN. ", "Nro Factura", "Nro Control", "Codigo Concepto", "Monto Operacion",
               "Porcentaje Retencion"},
              s.fCentury);
    rel.scan([&](const Record& r) {
        const int row = NC13;
        wb.text(row, 1, r.rif, s.plain);
        wb.text(row, 2, r.document, s.centred);
        wb.text(row, 3, r.control, s.centred);
        wb.text(row, 4, r.conceptCode, s.plain);
        wb.number(row, 5, r.amount, s.money);
        wb.number(row, 6, r.percentage, s.money);
        ++NC13;
    });
    ++NC13;
    wb.text(NC13, 4, "Totales..:", s.totalText);
    wb.formula(NC13, 5, "_SUM(3,5,nc13-1,5)", s.totalMoney);
    wb.pageBreak(NROW);
    return wb.finish("Retenciones Mensual ISRL CXP  en  Excel", "Realizado por KVR", false);
}

}  // namespace

void INFRTCP1() {
    kit::CallFrame frame("INFRTCP1");
    xb::PrivateFrame vars;
    vars.declare("KSAY", Value::number(18));
    vars.declare("KGET", Value::number(18));
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    // Three criterion rows counted, none built: "&Criterio" finds no field.
    core::ParamDialog dlg("Declaracion Mensual de Retencion ISRL CXP :", {.countedCriteria = 3});
    dlg.range(core::dateRange("Fecha:"));
    dlg.buttons({core::accept([&dlg] { if (GENERAR()) dlg.close(); }, "&Generar XML "),
                 core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([] { EXCEL(); }, "&Salida a Excel")});
    dlg.run();
}

namespace {
const bool registered = core::registerEntry("INFRTCP1", INFRTCP1, core::Printed::StatutoryBook);
}  // namespace

}  // namespace tax::rtcp1
