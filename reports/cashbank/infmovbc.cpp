// INFMOVBC, INFCTABC, INFCONBC: per bank account, a previous balance and the
// period's movements with a running balance written as sheet formulas: the
// movement list with its criteria ("MOVBCO.xls"), the account statement and
// the reconciliation ("EDOBCO.xls"). Each fills a work table with one row
// per account met, indexed by code, then walks it to write the sheet.
#include "reports/cashbank/infmovbc.h"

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
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "reports/cashbank/banks.h"

namespace cashbank::movbc {

using xb::Value;

namespace {

// Picks which of the three reports a Member drives. The fill, the selection test and the sheet all
// branch on it: List adds criteria and columns, and Reconciliation reads the reconciliation date.
enum class Kind { List, Statement, Reconciliation };

// One report's fixed settings. workTable, selection, fill, EXCEL and run take everything
// report-specific from a Member and its Kind.
struct Member {
    Kind kind;
    const char* entry;
    const char* table;       // the work table's name (the user code follows)
    const char* workbook;
    const char* pageHeader;
    // Only the per-account walk in EXCEL opens QZMOVB in this order; fill always opens it in order
    // 3.
    int movementOrder;       // QZMOVB order read per account
};

const Member kList{Kind::List, "INFMOVBC", "TABMOVBC", "MOVBCO.xls",
                   "Movimientos de Cta.Bancarias  en  Excel", 3};
const Member kStatement{Kind::Statement, "INFCTABC", "TABCTABC", "EDOBCO.xls",
                        "ESTADO DE CUENTA EN EXCEL", 3};
// The statement and the reconciliation share the workbook name EDOBCO.xls, and only the
// reconciliation reads QZMOVB in order 5.
const Member kReconciliation{Kind::Reconciliation, "INFCONBC", "TABCONBC", "EDOBCO.xls",
                             "CONCILIACION  EN EXCEL", 5};

// The first entry means no origin filter. Any other choice is matched by its first three letters,
// upper-cased, against the start of MOV_ORIGEN, so "Caja (CAJ)" keeps movements whose origin
// begins with "CAJ".
const std::vector<std::string> kOrigins = {"Todos (*)",     "Bco Banco",     "Orden Pago (ORD)",
                                           "Caja (CAJ)",    "Ventas (VEN)",  "Compras (COM)",
                                           "Conciliacion (CON) "};

using core::dtoc;
// Converts a field's text from code page 850 to 1252 before it goes into the sheet.
std::string shown(const dbf::Field& f) { return xb::cp::cp850To1252(f.str()); }

// The name carries the user code, so each user fills a table of their own. CODIGO is 12 wide to
// match the padded codes fill writes, and the table is indexed on it so the sheet walks accounts
// in code order.
core::NtxWorkTable workTable(const Member& m) {
    return {.name = m.table + core::USU(),
            .place = core::WorkPlace::Root,
            .structure = {{"CODIGO", 'C', 12, 0},
                          {"SALDO_INI", 'N', 16, 2},
                          {"SALDO_FIN", 'N', 16, 2},
                          {"CONTAMOV", 'N', 16, 2},
                          {"CUENTA", 'C', 20, 0},
                          {"CONTABLE", 'C', 20, 0}},
            .key = "CODIGO"};
}

// The selection test of a movement, as text: the bank-code range always; the
// movement list adds its documents and criteria; the reconciliation leaves
// out the movements marked "N".
xb::BlockPtr selection(const Member& m) {
    // The number given to codeRange follows the order of the dialog's ranges in run: 2 is the
    // bank-code range and 3 the documents range.
    core::FilterText f;
    f.codeRange("MOV->MOV_CUENTA", 2);
    if (m.kind == Kind::List) {
        f.codeRange("MOV->MOV_DOCUME", 3);
        const std::string origin = xb::alltrim(core::slot("CRGO_C2").str());
        if (!origin.empty() && origin != kOrigins.front())
            f.add("UPPER(LEFT(ALLTRIM(cRgo_C2),3)) $ LEFT(MOV->MOV_ORIGEN,3)");
        // Each criterion joins the test only when its slot is not empty. run sets them all to
        // spaces, so an unfilled criterion leaves the selection unchanged.
        f.addIf(!xb::empty(core::slot("CRGO_C1")),
                "!EMPTY(MOV->MOV_TIPO) .and. ALLTRIM(cRgo_C1) = ALLTRIM(MOV->MOV_TIPO)");
        f.addIf(!xb::empty(core::slot("CRGO_C4")),
                "ALLTRIM(UPPER(cRgo_C4)) $ ALLTRIM(UPPER(MOV->MOV_DESCRI))");
        f.addIf(!xb::empty(core::slot("CRGO_C5")),
                "UPPER(ALLTRIM(cRgo_C5)) $ UPPER(LEFT(MOV->MOV_CONCIL,1))");
        // Reads the current TBCO record, from the TRABAN table that run opens, rather than a field
        // of MOV.
        f.addIf(!xb::empty(core::slot("CRGO_C3")),
                "UPPER(ALLTRIM(cRgo_C3)) $ UPPER(LEFT(TBCO->TRA_UTILID,1))");
    }
    if (m.kind == Kind::Reconciliation) f.add("LEFT(MOV->MOV_CONCIL,1) <> 'N'");
    // core::passes evaluates the compiled block, which is why callers select MOV before testing a
    // movement.
    return f.compile();
}

// The movements of QZMOVB with their sign.
struct Movements {
    // Held by reference; the Members passed in are the file's constants, which outlive every
    // Movements.
    const Member& m;
    dbf::Table* mov = nullptr;
    dbf::Field cuenta, fecha, fchcon, tipo, monto, idb, concil, docume, origen, descri, usuari, orden,
        codigo;

    // Opens QZMOVB under alias MOV in the given order and looks each field up once by name. EXCEL
    // builds one of these per account, so the MOV area is reopened each time.
    Movements(const Member& member, int order) : m(member) {
        mov = &core::useTable("MOV", core::BD("QZMOVB"), order);
        auto f = [&](const char* n) { return mov->field(n); };
        cuenta = f("MOV_CUENTA"), fecha = f("MOV_FECHA"), fchcon = f("MOV_FCHCON"),
        tipo = f("MOV_TIPO"), monto = f("MOV_MONTO"), idb = f("MOV_IDB"), concil = f("MOV_CONCIL"),
        docume = f("MOV_DOCUME"), origen = f("MOV_ORIGEN"), descri = f("MOV_DESCRI"),
        usuari = f("MOV_USUARI"), orden = f("MOV_ORDEN"), codigo = f("MOV_CODIGO");
    }
    // The date the member reads: the reconciliation date or the movement's.
    xb::DayNumber date() const {
        return m.kind == Kind::Reconciliation ? fchcon.day() : fecha.day();
    }
    // The amount that counts: without the charge in the reconciliation.
    double amount(int sign) const {
        // For monto 100 and sign -1 the reconciliation counts -100, while the other reports let
        // BankSign::signedAmount combine the amount with MOV_IDB.
        return m.kind == Kind::Reconciliation ? monto.num() * sign
                                              : BankSign::signedAmount(monto.num(), idb.num(), sign);
    }
};

// DTOS comparison of a date with a slot, empty dates before any other.
bool before(xb::DayNumber d, const char* slotName) {
    // DTOS gives text that sorts like the dates, so a plain string comparison orders them.
    return xb::date::dtos(d) < xb::date::dtos(core::slot(slotName).day());
}
// Both ends are inclusive: a movement dated on CRGO_I1 or on CRGO_F1 is in the period.
bool within(xb::DayNumber d) {
    const std::string s = xb::date::dtos(d);
    return s >= xb::date::dtos(core::slot("CRGO_I1").day()) &&
           s <= xb::date::dtos(core::slot("CRGO_F1").day());
}

// ---- the fill ---------------------------------------------------------------------------

void fill(const Member& m, const core::NtxWorkTable& w, const xb::BlockPtr& test, BankSign& sign) {
    // Opened only to copy CUENTA and CONTABLE for each account from its QZBCO record.
    dbf::Table& bco = core::useTable("BCO", core::BD("QZBCO"), 1);
    const dbf::Field bcoCuenta = bco.field("BCO_CUENTA"), bcoCtaban = bco.field("BCO_CTABAN");
    Movements mv(m, 3);
    // EXCEL later reads this table back through the BD2 work area.
    dbf::Table& t = w.create();
    core::WorkRows rows(t);
    const dbf::Field ini = t.field("SALDO_INI"), fin = t.field("SALDO_FIN"),
                     cnt = t.field("CONTAMOV"), cuenta = t.field("CUENTA"),
                     contable = t.field("CONTABLE"), codigo = t.field("CODIGO");
    // The selection test names MOV fields, so MOV must be the selected area while it runs.
    dbf::workspace().select("MOV");
    for (mv.mov->goTop(); !mv.mov->eof(); mv.mov->skip()) {
        // The sign is taken for every movement, before the test decides whether the movement
        // counts.
        const int s = sign.sign(mv.tipo.value());
        if (!core::passes(test)) continue;
        // Padded and cut to 12 so the key matches the CODIGO width: "B1" becomes "B1" followed by
        // ten spaces, and a 14-character code loses its last two characters.
        const std::string code = xb::padr(mv.cuenta.str(), 12).substr(0, 12);
        // rows.row finds the account's row or starts a new one. Only a new row gets its code
        // written, so each code has exactly one row.
        if (!rows.row(code)) codigo.put(Value::text(code));
        const double amt = mv.amount(s);
        const xb::DayNumber d = mv.date();
        // Movements dated before the period make up the previous balance. SALDO_FIN takes every
        // selected movement whatever its date, and CONTAMOV counts only those inside the period.
        if (before(d, "CRGO_I1")) ini.put(Value::number(ini.num() + amt));
        fin.put(Value::number(fin.num() + amt));
        if (within(d)) cnt.put(Value::number(cnt.num() + 1));
        // The bank lookup repeats for every movement and rewrites both fields; an account missing
        // from QZBCO gets both fields blank.
        const bool found = bco.seek(Value::text(xb::trim(code)));
        cuenta.put(Value::text(found ? bcoCuenta.str() : ""));
        contable.put(Value::text(found ? bcoCtaban.str() : ""));
    }
    // The index is built only after every row is written.
    w.index();
}

// ---- the sheet ---------------------------------------------------------------------------

bool EXCEL(const Member& m) {
    kit::CallFrame frame("EXCEL");
    // Done before fill, whose date tests read CRGO_I1 and CRGO_F1.
    core::fillEmptyDates(1, core::MonthOf::Today);
    const core::NtxWorkTable w = workTable(m);
    BankSign sign;
    const xb::BlockPtr test = selection(m);
    fill(m, w, test, sign);

    // The sheet row is NC13+NROW. NROW is the fixed start below the heading (4 for the
    // reconciliation, 5 otherwise) and NC13 is the running offset; the formula texts below refer
    // to these same names.
    core::RowCounter NROW("NROW", m.kind == Kind::Reconciliation ? 4 : 5), NC13("NC13", 0),
        NROWACT("NROWACTIVIDAD", 0);
    if (m.kind == Kind::List) {
        // Public, as the module makes them; none reaches the sheet.
        xb::rt().declareGlobal("XSALDO", Value::number(0));
        xb::rt().declareGlobal("XTIPO", Value::text(""));
        xb::rt().declareGlobal("XXTIPO", Value::text(""));
    }

    const core::UsualFormats fmt = core::registerUsualFormats();
    xls::XLSFORMAT("0.00");
    const std::vector<int> font = core::registerFonts(
        {{"Arial", 10, true}, {"Times New Roman", 10, false}, {"Times New Roman", 10, true}});
    const int fArial = font[0], fTimes = font[1], fTimesBold = font[2];

    core::WorkbookSheet wb(m.workbook);
    const std::string to = dtoc(core::slot("CRGO_F1"));
    const std::string range = "Desde: " + dtoc(core::slot("CRGO_I1")) + " Hasta: " + to;
    const std::string today = dtoc(Value::date(xb::date::today()));
    const xls::Style arial{.font = fArial};
    const xls::Style times{.font = fTimes};
    const xls::Style timesRight{.font = fTimes, .align = xls::kAlignRight};
    const xls::Style arialMoney{.font = fArial, .format = fmt.money};
    const xls::Style cell{.font = fTimes, .border = xls::kAllEdges};
    const xls::Style centred{.font = fTimes, .border = xls::kAllEdges, .align = xls::kCentre};
    const xls::Style money{.font = fTimes, .format = fmt.money, .border = xls::kAllEdges};

    // Columns: the balance, and the movement's columns of its amounts.
    const int balanceCol = m.kind == Kind::List ? 9 : m.kind == Kind::Statement ? 8 : 7;
    if (m.kind == Kind::List) {
        wb.widths({{1, 9.14}, {2, 10.29}, {3, 3}, {4, 6}, {5, 21.14}, {6, 11}, {7, 13}, {8, 13},
                   {9, 14}, {10, 2.57}, {11, 9.29}, {12, 8.46}, {13, 4.43}});
        wb.text(1, 1, core::EMPRESA(), arial);
        wb.text(1, 11, "Fecha:" + today, timesRight);
        wb.text(2, 11, "Hora :" + xb::time(), timesRight);
        wb.text(2, 1, "Movimientos de Cta.Bancarias. ( " + core::slot("CRGO_C2").str() + " )", arial);
        wb.text(3, 1, range, {.font = fTimesBold});
        wb.text(3, 5, "Detalle Reporte", arial);
        wb.heads2(4, 1,
                  {"Fecha", "Documento", "Tip", "Origen", "Decripcion del", "Comision (-)",
                   "Creditos (-)", "Debitos (+)", "Monto Mov", "Id", "Numero de", "Codigo.", "Cons."},
                  {"Movto", "Operacion", "Ope", "Ope", "Movimiento", "Bancaria", "", "", "En Bs.", "Us",
                   "Orden", "Cli/Prov", "S/N"},
                  fArial);
    } else {
        if (m.kind == Kind::Statement)
            wb.widths({{1, 8.71}, {2, 10.29}, {3, 3.43}, {4, 27.86}, {5, 12}, {6, 14}, {7, 14}, {8, 14}});
        else
            wb.widths({{1, 8.71}, {2, 10.29}, {3, 3.43}, {4, 27.86}, {5, 16.71}, {6, 16.71}, {7, 16.71}});
        const std::string tipo = core::slot("CRGO_C1").str();
        if (m.kind == Kind::Statement) {
            wb.text(1, 1, core::EMPRESA() + " RIF: " + core::NUMRIF(), arial);
            wb.text(2, 1, "ESTADO DE CUENTA. ( " + tipo + " )", arial);
        } else {
            wb.text(1, 1, core::EMPRESA(), arial);
            wb.text(2, 1, "CONCILIACION . ( " + tipo + " )", arial);
        }
        wb.text(1, 7, "Fecha:" + today, timesRight);
        wb.text(2, 7, "Hora :" + xb::time(), timesRight);
        wb.text(4, 1, range, {.font = fTimesBold});
    }

    // The accounts in code order, within the bank-code range.
    core::FilterText accountRange;
    // The same bank-code range, now applied to the work table's codes.
    accountRange.codeRange("BD2->CODIGO", 2);
    const xb::BlockPtr inRange = accountRange.compile();
    dbf::Table& t = dbf::workspace().area("BD2");
    const dbf::Field codigo = t.field("CODIGO"), ini = t.field("SALDO_INI"),
                     cnt = t.field("CONTAMOV"), contable = t.field("CONTABLE");
    const std::string cell1 = m.kind == Kind::List ? "_CELL(NC13+NROW-1,9)" : "";
    for (t.goTop(); !t.eof(); t.skip()) {
        // The movement walk below leaves MOV selected, so BD2 is selected again for each account.
        dbf::workspace().select("BD2");
        // The movement list leaves out accounts with no movement in the period. The other reports
        // still write their head and closing rows, showing the previous balance.
        if (m.kind == Kind::List && cnt.num() <= 0) continue;
        if (!core::passes(inRange)) continue;
        const std::string code = xb::trim(codigo.str());
        dbf::Table& bco = core::useTable("BCO", core::BD("QZBCO"), 1);
        const bool found = bco.seek(Value::text(code));
        // The padded code followed by the bank's description, or the code alone when QZBCO has no
        // such account.
        const std::string name = codigo.str() + (found ? shown(bco.field("BCO_DESCRI")) : std::string());

        // The account's head row.
        NC13 += 3;
        int row = NC13 + NROW;
        const xls::Style headMoney{.font = fArial, .format = fmt.money};
        wb.text(row, 1, contable.str(), arial);
        wb.text(row, 4, name, arial);
        wb.text(row, balanceCol - 1, m.kind == Kind::List ? "Movi Anterior.:" : "Saldo Anterior.:", arial);
        wb.number(row, balanceCol, ini.num(), headMoney);
        // The statement and the reconciliation put a two-row column heading after the head row, so
        // their first movement lands three rows below it.
        if (m.kind == Kind::Statement) {
            NC13 += 1;
            wb.heads2(NC13 + NROW, 1,
                      {"Fecha", "Documento", "Tip", "Decripcion del", "Comision (-)", "Retiro (-)",
                       "Depositos (+)", "Saldo"},
                      {"Operc", "Operacion", "Ope", "Operacion", "Bancaria", "Creditos", "Debitos", "En Bs."},
                      fArial);
            NC13 += 1;
        } else if (m.kind == Kind::Reconciliation) {
            NC13 += 1;
            wb.heads2(NC13 + NROW, 1,
                      {"Fecha", "Documento", "Tip", "Decripcion ", "Creditos (-)", "Debitos (+)", "Saldo de"},
                      {"Concil", "", "Ope", "Operacion", "Conciliados", "Conciliados", "Conciliacion"},
                      fArial);
            NC13 += 1;
        }

        // The account's movements within the range.
        Movements mv(m, m.movementOrder);
        int written = 0;
        const std::string bal = std::to_string(balanceCol);
        for (mv.mov->seek(Value::text(code)); !mv.mov->eof() && xb::trim(mv.cuenta.str()) == code;
             mv.mov->skip()) {
            const int s = sign.sign(mv.tipo.value());
            dbf::workspace().select("MOV");
            // Unlike fill, only in-period movements are written here. Earlier ones are already in
            // the head row's previous balance.
            if (!within(mv.date()) || !core::passes(test)) continue;
            NC13 += 1;
            row = NC13 + NROW;
            // The sheet splits the plain amount by sign rather than calling Movements::amount. A
            // sign of 1 makes a debit, -1 makes a negative credit, and any other sign writes zero
            // in both columns.
            const double amt = mv.monto.num() * s;
            const double debit = s == 1 ? amt : 0, credit = s == -1 ? amt : 0;
            wb.text(row, 1, dtoc(Value::date(mv.date())), cell);
            wb.text(row, 2, mv.docume.str(), cell);
            wb.text(row, 3, mv.tipo.str(), cell);
            if (m.kind == Kind::List) {
                wb.text(row, 4, mv.origen.str(), cell);
                wb.text(row, 5, shown(mv.descri), cell);
                wb.number(row, 6, mv.idb.num() * s, money);
                wb.number(row, 7, credit, money);
                wb.number(row, 8, debit, money);
                // Each row adds its charge, credit and debit to the balance one row up, and for
                // the first movement that row is the head row. For example, 1000 previous, -200
                // credit and -2 charge give 798.
                wb.formula(row, 9,
                           "_CELL(NC13+NROW-1,9)+(_CELL(NC13+NROW,8)+_CELL(NC13+NROW,7)+_CELL(NC13+NROW,6))",
                           money);
                wb.text(row, 10, mv.usuari.str(), cell);
                wb.text(row, 11, mv.orden.str(), cell);
                wb.text(row, 12, mv.codigo.str(), cell);
                wb.text(row, 13, mv.concil.str(), centred);
            } else if (m.kind == Kind::Statement) {
                wb.text(row, 4, shown(mv.descri), cell);
                wb.number(row, 5, mv.idb.num() * s, money);
                wb.number(row, 6, credit, money);
                wb.number(row, 7, debit, money);
                // The first movement reaches three rows up, past the two heading rows, to the head
                // row's previous balance; each later movement takes the row just above it.
                wb.formula(row, 8,
                           std::string(written == 0 ? "_CELL(NC13+NROW-3,8)" : "_CELL(NC13+NROW-1,8)") +
                               "+(_CELL(NC13+NROW,7)+_CELL(NC13+NROW,6)+_CELL(NC13+NROW,5))",
                           money);
            } else {
                wb.text(row, 4, shown(mv.descri), cell);
                wb.number(row, 5, credit, money);
                wb.number(row, 6, debit, money);
                wb.formula(row, 7,
                           std::string(written == 0 ? "_CELL(NC13+NROW-3,7)" : "_CELL(NC13+NROW-1,7)") +
                               "+(_CELL(NC13+NROW,6)+_CELL(NC13+NROW,5))",
                           money);
            }
            // The count of rows written decides between the -3 and -1 references, both here and in
            // the closing row.
            ++written;
        }

        // The closing row: the last balance.
        NC13 += 1;
        // When no movement was written, the closing formula reaches back to the head row's
        // previous balance: one row up in the list, three rows up in the other reports.
        row = NC13 + NROW;
        wb.text(row, 4, name, arial);
        if (m.kind == Kind::List) {
            wb.text(row, 8, "Movi:" + to, arial);
            wb.formula(row, 9, "_CELL(NC13+NROW-1,9)", arialMoney);
        } else {
            wb.text(row, balanceCol - 1, "Saldo:" + to, arial);
            wb.formula(row, balanceCol,
                       (written == 0 ? "_CELL(NC13+NROW-3," : "_CELL(NC13+NROW-1,") + bal + ")",
                       arialMoney);
        }
        dbf::workspace().select("BD2");
    }
    // Both areas close here; each call to EXCEL opens them afresh, with fill creating the work
    // table again.
    dbf::workspace().close("BD2");
    dbf::workspace().close("MOV");
    return wb.finish(m.pageHeader, "Realizado por KVR", false);
}

void run(const Member& m) {
    kit::CallFrame frame(m.entry);
    xb::PrivateFrame vars;
    // Every slot starts empty or as spaces of its field's width, which the empty() tests in
    // selection rely on.
    core::setSlot("CRGO_I1", Value::emptyDate());
    core::setSlot("CRGO_F1", Value::emptyDate());
    core::setSlot("CRGO_I2", Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_F2", Value::text(std::string(15, ' ')));
    core::setSlot("CRGO_I3", Value::text(std::string(6, ' ')));
    core::setSlot("CRGO_F3", Value::text(std::string(6, ' ')));
    core::setSlot("CRGO_C1", Value::text("  "));
    core::setSlot("CRGO_C2", Value::text(std::string(35, ' ')));
    core::setSlot("CRGO_C3", Value::text(" "));
    core::setSlot("CRGO_C4", Value::text(std::string(20, ' ')));
    core::setSlot("CRGO_C5", Value::text(" "));
    // The code checks look these up.
    core::useTable("BCO", core::BD("QZBCO"), 1);
    core::useTable("TBCO", core::BD("TRABAN"), 1);

    const std::string title = "Movimientos de Cta.Bancarias";
    core::ParamDialog dlg(title, {.extra = 9});
    // The reconciliation labels its date range as a reconciliation date, matching the MOV_FCHCON
    // it is compared with.
    dlg.range(m.kind == Kind::Reconciliation ? core::dateRange("Fecha Concil:") : core::dateRange("Fecha:"));
    dlg.range(core::lookupRange("C\xF3" "digo Cta.Bancaria", 12, ""));
    if (m.kind == Kind::List) {
        dlg.range(core::textRange("Documentos", ""));
        dlg.criterion(core::critField("Tipo", "").check([](core::FieldCtx& c) {
            return core::VENTANA_I(13, c.slot, c.field);
        }));
        dlg.criterion(core::critCombo("Origen", kOrigins).titleOnChange(title + " : "));
        // memberOf limits these two criteria to the letters given.
        dlg.criterion(core::critField("Suma/Resta", "@!").check(core::memberOf("SR")));
        dlg.criterion(core::critField("Descripci\xF3n $:", "@!"));
        dlg.criterion(core::critField("Conciliado S/N", "@!").check(core::memberOf("SN")));
    }
    // Both Aceptar and the Excel button run the same EXCEL, and neither uses its result.
    dlg.buttons({core::accept([&] { EXCEL(m); }, "&Aceptar  "), core::exitButton("&Salir    "),
                 core::rangeButton("&Rango    "), core::criterionButton(),
                 core::workbookButton([&] { EXCEL(m); }, "&Salida a Excel"), core::printerButton()});
    dlg.run();
}

}  // namespace

void INFMOVBC() { run(kList); }
void INFCTABC() { run(kStatement); }
void INFCONBC() { run(kReconciliation); }

// Runs EXCEL with the slots as they stand, without showing the dialog, and returns what the
// workbook's finish returned.
bool movementsWorkbook() { return EXCEL(kList); }
bool statementWorkbook() { return EXCEL(kStatement); }
bool reconciliationWorkbook() { return EXCEL(kReconciliation); }

namespace {
// Registers the entries at static initialisation. The && chain stops at the first registration
// that returns false, leaving the later names unregistered.
const bool registered = core::registerEntry("INFMOVBC", INFMOVBC) &&
                        core::registerEntry("INFCTABC", INFCTABC) &&
                        core::registerEntry("INFCONBC", INFCONBC);
}  // namespace

}  // namespace cashbank::movbc
