// Fixture stores of the quotation entries PDF1 and COTXLS: the hand-over
// tables COTENC and COTDET written through the catalogue, and the shipped
// quotation template installed in \VURUZORE\REPortes.
//
// The standard quotation: COTENC holds two records (the first is the one
// rendered): number "00000042", customer "00000107" whose name carries an
// apostrophe and an accented letter (stored in CP850), a stored base
// FAC_BRUTO of 999.99 unlike the line sum, tax 48.00 and total 1,047.99; the
// second record, another quotation, must never show. COTDET holds `lines`
// lines: line k has item "IT-<kk>", description "Articulo <kk>", quantity k,
// price 10.00 and amount 10 x k; the memo of line 1 runs over 255
// characters, line 2 has none, the others read "Entrega <k> dias".
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/store.h"

namespace quotation_fixture {

using report_test::D;
using report_test::N;
using report_test::Row;
using report_test::T;

// The apostrophe name as stored (CP850: "í" is 0xA1) and as printed.
inline const std::string kNameStored = "Ferreter\xA1" "a O'Higgins, C.A.";
inline const std::string kNameUtf8 = "Ferretería O'Higgins, C.A.";

inline std::string two(int k) { return (k < 10 ? "0" : "") + std::to_string(k); }

inline std::string longMemo() {
    std::string m = "Entrega inmediata desde el almacen principal";
    while (m.size() <= 300) m += ", con certificado de calidad y guia de despacho";
    return m + ". FIN";
}

inline Row header(const std::string& numero, const std::string& nombre) {
    return {{"FAC_NUMERO", T(numero)},      {"FAC_CODCLI", T("00000107")},
            {"FAC_FECHA", D(2024, 3, 15)},  {"FAC_FECHAV", D(2024, 3, 30)},
            {"FAC_CONPAG", T("Contado")},   {"FAC_OBSER", T("Precios sin flete")},
            {"FAC_BRUTO", N(999.99)},       {"FAC_DESCUE", N(0)},
            {"FAC_IMPTO", N(48)},           {"FAC_NETO", N(1047.99)},
            {"CLI_NOMBRE", T(nombre)},      {"CLI_DIR1", T("Calle Real 12")},
            {"CLI_DIR2", T("Valencia")},    {"CLI_RIF", T("J-12345678-9")},
            {"CLI_TEL1", T("0241-5550101")}, {"CLI_TEL2", T("0241-5550102")}};
}

inline std::vector<Row> lines(int count) {
    std::vector<Row> out;
    for (int k = 1; k <= count; ++k)
        out.push_back({{"MOV_LOTES", T("IT-" + two(k))},
                       {"MOV_CODNOM", T("Articulo " + two(k))},
                       {"INV_DESCRI", T("Producto " + two(k))},
                       {"MOV_CANUND", N(k)},
                       {"MOV_UNIDAD", T("UND")},
                       {"MOV_PVP", N(10)},
                       {"MOV_TOTAL", N(10.0 * k)},
                       {"MEM_MEMO", T(k == 1 ? longMemo() : k == 2 ? std::string() : "Entrega " + std::to_string(k) + " dias")}});
    return out;
}

// The shipped template copied into \VURUZORE\REPortes of the store.
inline void installTemplate(const std::filesystem::path& root) {
    const auto source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                        "reports" / "documents" / "templates" / "COTIZA.RPT";
    std::filesystem::create_directories(root / "VURUZORE" / "REPortes");
    std::filesystem::copy_file(source, root / "VURUZORE" / "REPortes" / "COTIZA.RPT",
                               std::filesystem::copy_options::overwrite_existing);
}

// What a store holds; the tables left out are not written.
struct Store {
    bool withHeader = true, withLines = true;
    std::vector<Row> headers{header("00000042", kNameStored), header("00000099", "Otro Cliente, S.A.")};
    int lineCount = 3;
};

inline void write(const Store& s, const std::filesystem::path& root) {
    report_test::writeBase(root);
    installTemplate(root);
    if (s.withHeader) report_test::writeTable("COTENC", s.headers);
    if (s.withLines) report_test::writeTable("COTDET", lines(s.lineCount));
}

}  // namespace quotation_fixture
