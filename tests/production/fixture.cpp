/*
 * Builds the data stores for the workshop report tests and runs a store through the shared
 * report_test runner. run prepares a fresh drive: it writes the base with a fixed date and company
 * name, then writes each table of the store, and passes the entry and the typed script on to the
 * runner. The row builders give every field of a table's row a fixed value, except the keys, dates
 * and amounts a test varies. listsStore and chainStore assemble their tables from these builders
 * and then patch a few fields of individual rows by index, so those indices follow the order in
 * which the rows are listed.
 */
#include "tests/production/fixture.h"

namespace production_test {

Result run(const std::string& name, const Store& store, const std::string& entry,
           const std::vector<std::string>& script) {
    // The test name goes through report_test::formulasRunName before the runner uses it; the
    // lambda fills the drive the runner hands it.
    return report_test::run(
        report_test::formulasRunName(name),
        [&](const std::filesystem::path& drive) {
            report_test::Settings s;
            // Working date and company that the report headings print.
            s.fecha = "15/05/2024";
            s.empresa = "Bordados Prueba";
            report_test::writeBase(drive, s);
            // Store is a std::map, so tables are written in name order; a table erased from the
            // store is simply never written.
            for (const auto& [table, rows] : store) report_test::writeTable(table, rows);
        },
        entry, script);
}

// `typed` is taken by value, so the caller's vector is left unchanged; the button press and the
// exit come after whatever was typed.
std::vector<std::string> script(std::vector<std::string> typed, const char* button) {
    typed.push_back(button);
    typed.push_back("press &Salir");
    return typed;
}

namespace {

Row customer(const char* code, const char* name) { return {{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}}; }

// Quotation, sample and approval dates are fixed at 1, 2 and 3 May 2024, with approval "SI",
// priority "ALTA" and "NO" in PRO_MUTLOG; only the keys, PRO_FECHA and the total vary.
Row programme(const char* doc, const char* quote, const char* cli, const char* name, xb::Value date,
              double total) {
    return {{"PRO_DOCUME", T(doc)},   {"PRO_NUMCOT", T(quote)}, {"PRO_CODCLI", T(cli)},
            {"PRO_NOMBRE", T(name)},  {"PRO_FECHA", date},      {"PRO_FCHCOT", D(2024, 5, 1)},
            {"PRO_FCHMUE", D(2024, 5, 2)}, {"PRO_FCHAPR", D(2024, 5, 3)}, {"PRO_APROBA", T("SI")},
            {"PRO_PRIORI", T("ALTA")}, {"PRO_MUTLOG", T("NO")}, {"PRO_TOTALN", N(total)}};
}

Row order(const char* doc, const char* prog, const char* quote, const char* cli, xb::Value date, double total) {
    // The customer name is derived from the code: "123" gives "CLIENTE 123".
    return {{"PCC_DOCUME", T(doc)},  {"PCC_NUMPRO", T(prog)},   {"PCC_NUMCOT", T(quote)},
            {"PCC_CODCLI", T(cli)},  {"PCC_NOMCLI", T("CLIENTE " + std::string(cli))},
            {"PCC_FECHA", date},     {"PCC_FCHCOT", D(2024, 5, 1)}, {"PCC_FCHPRO", D(2024, 5, 3)},
            {"PCC_OBSER", T("ENTREGA")}, {"PCC_TOTAL", N(total)}};
}

// `units` is the quantity ordered (MOV_CANUND) and `done` the quantity produced (MOV_CANPCC); the
// embroiderer defaults to ANA MARIA.
Row orderLine(const char* doc, const char* prog, const char* quote, double units, double done,
              const char* embroiderer = "ANA MARIA") {
    return {{"MOV_DOCUME", T(doc)},    {"MOV_NUMPRO", T(prog)},   {"MOV_NUMCTZ", T(quote)},
            {"MOV_MAQUIN", T("M1")},   {"MOV_BORDAD", T(embroiderer)}, {"MOV_CANUND", N(units)},
            {"MOV_CANPCC", N(done)},   {"MOV_PTAMAQ", N(8000)},  {"MOV_FHINIB", D(2024, 5, 6)},
            {"MOV_FHFINB", D(2024, 5, 9)}};
}

Row programmeLine(const char* doc, const char* item, const char* design, double stitches, const char* cli,
                  xb::Value date) {
    // Every programme line carries quotation 00000100, whatever its document.
    return {{"MOV_DOCUME", T(doc)},  {"MOV_NUMCOT", T("00000100")}, {"MOV_ITEM", T(item)},
            {"MOV_CANTID", N(150)},  {"MOV_COLOR", T("AZUL")},      {"MOV_CABEZA", N(12)},
            {"MOV_TAMLOG", T("8X8 CM")}, {"MOV_NOMLOG", T(design)}, {"MOV_TIPPIZ", T("CHEMISE")},
            {"MOV_TIPTEL", T("PIQUE")},   {"MOV_PTADIC", N(stitches)}, {"MOV_MAQUIN", T("M1")},
            {"MOV_UBICAC", T("PECHO")},   {"MOV_FCHMUE", D(2024, 5, 2)}, {"MOV_HORA", T("09:00:00")},
            {"MOV_FECHA", date},          {"MOV_CODCLI", T(cli)},     {"MOV_FCHCOT", D(2024, 5, 1)}};
}

Row machine(const char* doc, const char* item, const char* cli, xb::Value date, const char* who, double pieces) {
    // Machine log rows: morning shift, 07:00 to 12:00.
    return {{"MAQ_DOCUME", T(doc)}, {"MAQ_ITEM", T(item)},     {"MAQ_CODCLI", T(cli)},
            {"MAQ_FECHA", date},    {"MAQ_TURNO", T("M")},     {"MAQ_HORINI", T("07:00")},
            {"MAQ_HORFIN", T("12:00")}, {"MAQ_BORDAD", T(who)}, {"MAQ_CANUND", N(pieces)}};
}

Row finishing(const char* doc, const char* item, const char* cli, xb::Value date, const char* finisher,
              const char* embroiderer, double pieces) {
    // Finishing log rows: afternoon shift, 13:00 to 18:00, naming both the finisher and the
    // embroiderer.
    return {{"LIM_DOCUME", T(doc)}, {"LIM_ITEM", T(item)},       {"LIM_CODCLI", T(cli)},
            {"LIM_FECHA", date},    {"LIM_TURNO", T("T")},       {"LIM_HORINI", T("13:00")},
            {"LIM_HORFIN", T("18:00")}, {"LIM_LIMPIA", T(finisher)}, {"LIM_BORDAD", T(embroiderer)},
            {"LIM_CANUND", N(pieces)}};
}

}  // namespace

// Programmes and orders fall on both sides of May 2024 (30 April, 1 June); one programme line, one
// machine row and one finishing row use customer 00000999 and document 00000099, which no other
// table holds.
Store listsStore() {
    Store s;
    s["QZCLI"] = {customer("00000123", "PEREZ ALFA C.A."), customer("00000124", "Jose Perez")};
    s["PROGRAMA"] = {
        programme("00000010", "00000100", "00000123", "PEREZ ALFA C.A.", D(2024, 5, 3), 150),
        programme("00000011", "00000101", "123", "Jose Perez", D(2024, 5, 10), 40),
        programme("00000110", "00000100", "00000123", "PEREZ ALFA C.A.", D(2024, 5, 20), 60),
        programme("00000012", "00000102", "00000124", "Jose Perez", D(2024, 4, 30), 999),
        programme("00000013", "00000103", "00000124", "Jose Perez", D(2024, 6, 1), 888),
    };
    // Index 1 is programme 00000011, the one with the unpadded customer "123": it is marked "SI"
    // in PRO_MUTLOG, left unapproved, and given a later quotation date.
    s["PROGRAMA"][1]["PRO_MUTLOG"] = T("SI");
    s["PROGRAMA"][1]["PRO_APROBA"] = T("NO");
    s["PROGRAMA"][1]["PRO_FCHCOT"] = D(2024, 5, 8);
    s["PRODUCC"] = {
        order("00000020", "00000010", "00000100", "00000123", D(2024, 5, 5), 150),
        order("00000021", "00000011", "00000101", "123", D(2024, 5, 12), 40),
        order("00000022", "00000012", "00000102", "00000124", D(2024, 4, 2), 7),
    };
    // Order 00000020 is split across two embroiderers, 100 + 50 pieces, all done; order 00000021
    // has 10 of 40 done.
    s["PCCMOV"] = {orderLine("00000020", "00000010", "00000100", 100, 100),
                   orderLine("00000020", "00000010", "00000100", 50, 50, "LUISANA"),
                   orderLine("00000021", "00000011", "00000101", 40, 10, "PEDRO")};
    s["PROMOV"] = {programmeLine("00000010", "001", "LOGO A", 8000, "00000123", D(2024, 5, 3)),
                   programmeLine("00000010", "002", "LOGO B", 5000, "00000999", D(2024, 5, 3)),
                   programmeLine("00000011", "001", "LOGO C", 3000, "00000124", D(2024, 5, 10)),
                   programmeLine("00000012", "001", "LOGO D", 1000, "00000124", D(2024, 4, 30))};
    // The last machine row of order 00000020 falls on 2 June, outside May.
    s["PROMAQ"] = {machine("00000020", "001", "00000123", D(2024, 5, 6), "ANA MARIA", 150),
                   machine("00000099", "001", "00000999", D(2024, 5, 7), "PEDRO", 20),
                   machine("00000020", "003", "00000124", D(2024, 5, 8), "LUISANA", 10),
                   machine("00000020", "002", "00000123", D(2024, 6, 2), "ANA MARIA", 5)};
    s["PROLIM"] = {finishing("00000020", "001", "00000123", D(2024, 5, 7), "ROSA", "ANA MARIA", 150),
                   finishing("00000099", "001", "00000999", D(2024, 5, 8), "ANABEL", "PEDRO", 20),
                   finishing("00000020", "003", "00000124", D(2024, 5, 9), "CARLOS", "ANA MARIA", 10)};
    return s;
}

namespace {

Row quotation(const char* num, const char* cli, xb::Value date, double pieces) {
    // Quotation rows have type "CT"; the description "BORDADO " + number and the piece count in
    // FAC_TOTBOT are the values the job-status report lists.
    return {{"FAC_TIPO", T("CT")}, {"FAC_NUMERO", T(num)},         {"FAC_CODCLI", T(cli)},
            {"FAC_NOMCLI", T("CLIENTE " + std::string(cli))},      {"FAC_FECHA", date},
            {"FAC_OBSER", T("BORDADO " + std::string(num))},       {"FAC_TOTBOT", N(pieces)}};
}

Row document(const char* tipo, const char* num, const char* cli, xb::Value date, const char* field,
             const char* quote) {
    // `field` names the column that carries the linked quotation: FAC_ASODOC for delivery notes,
    // FAC_DOCNIT for invoices.
    return {{"FAC_TIPO", T(tipo)}, {"FAC_NUMERO", T(num)}, {"FAC_CODCLI", T(cli)}, {"FAC_FECHA", date},
            {field, T(quote)}};
}

}  // namespace

Store chainStore() {
    Store s;
    // 100: the full chain, two programmes of the quotation (the second
    // read wins); 101: programme and order half done; 102: nothing yet;
    // 103: an order not begun; 104: more done than ordered; 105: an order
    // without lines; 106: a programme only; 107: after the period.
    s["QZCOTZ"] = {quotation("00000100", "00000123", D(2024, 5, 1), 150),
                   quotation("00000101", "123", D(2024, 5, 2), 100),
                   quotation("00000102", "00000124", D(2024, 5, 3), 5),
                   quotation("00000103", "00000124", D(2024, 5, 4), 20),
                   quotation("00000104", "00000124", D(2024, 5, 5), 30),
                   quotation("00000105", "00000124", D(2024, 5, 6), 40),
                   quotation("00000106", "00000124", D(2024, 5, 7), 50),
                   quotation("00000107", "00000124", D(2024, 6, 1), 60)};
    // Quotation 100 has two programmes, 00000010 and 00000110; quotations 102 and 107 have none.
    s["PROGRAMA"] = {
        programme("00000010", "00000100", "00000123", "A", D(2024, 5, 2), 150),
        programme("00000011", "00000101", "123", "B", D(2024, 5, 3), 100),
        programme("00000110", "00000100", "00000123", "A", D(2024, 5, 4), 150),
        programme("00000013", "00000103", "00000124", "C", D(2024, 5, 5), 20),
        programme("00000014", "00000104", "00000124", "C", D(2024, 5, 6), 30),
        programme("00000015", "00000105", "00000124", "C", D(2024, 5, 7), 40),
        programme("00000016", "00000106", "00000124", "C", D(2024, 5, 8), 50),
    };
    // Index 2 is programme 00000110, the one that order 00000020 points to; its priority is
    // changed so the report shows which of the two programmes it used.
    s["PROGRAMA"][2]["PRO_PRIORI"] = T("URGENTE");
    // No order exists for quotations 102 and 106; order 00000025 for 105 has no lines below.
    s["PRODUCC"] = {
        order("00000020", "00000110", "00000100", "00000123", D(2024, 5, 5), 150),
        order("00000021", "00000011", "00000101", "123", D(2024, 5, 6), 100),
        order("00000023", "00000013", "00000103", "00000124", D(2024, 5, 7), 20),
        order("00000024", "00000014", "00000104", "00000124", D(2024, 5, 8), 30),
        order("00000025", "00000015", "00000105", "00000124", D(2024, 5, 9), 40),
    };
    // Quotation 101's order has 60 + 40 = 100 ordered and 40 + 0 = 40 done; 103's order has
    // nothing done; 104's has 35 done of 30 ordered.
    s["PCCMOV"] = {orderLine("00000020", "00000110", "00000100", 100, 100),
                   orderLine("00000020", "00000110", "00000100", 50, 50),
                   orderLine("00000021", "00000011", "00000101", 60, 40),
                   orderLine("00000021", "00000011", "00000101", 40, 0),
                   orderLine("00000023", "00000013", "00000103", 20, 0),
                   orderLine("00000024", "00000014", "00000104", 30, 35)};
    // Only note 00000301 carries quotation 100; the others leave FAC_ASODOC blank.
    s["QZNOTAE"] = {document("NE", "00000300", "00000123", D(2024, 5, 10), "FAC_ASODOC", ""),
                    document("NE", "00000301", "00000123", D(2024, 5, 11), "FAC_ASODOC", "00000100"),
                    document("NE", "00000302", "00000124", D(2024, 5, 11), "FAC_ASODOC", "")};
    // Invoice 00000500 and the type "DV" document 00000503, dated 14 May, both carry quotation
    // 100; the blank FAC_DOCNIT values must never match a quotation.
    s["QZFAC"] = {document("FC", "00000500", "00000123", D(2024, 5, 12), "FAC_DOCNIT", "00000100"),
                  document("FC", "00000501", "00000123", D(2024, 5, 13), "FAC_DOCNIT", ""),
                  document("FC", "00000502", "00000124", D(2024, 5, 13), "FAC_DOCNIT", ""),
                  document("DV", "00000503", "00000123", D(2024, 5, 14), "FAC_DOCNIT", "00000100")};
    return s;
}

}  // namespace production_test
