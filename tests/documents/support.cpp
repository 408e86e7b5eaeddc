#include "tests/documents/support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace documents_test {

Result run(const std::string& name, const Store& store, const std::string& entry,
           const std::vector<std::string>& script) {
#ifdef DOCUMENTS_RECOMPUTE
    const std::string folder = "libreoffice-" + name;  // apart from the plain build's runs
#else
    const std::string& folder = name;
#endif
    return report_test::run(
        folder,
        [&](const std::filesystem::path& drive) {
            report_test::writeBase(drive, store.settings);
            for (const auto& [table, rows] : store.tables) report_test::writeTable(table, rows);
        },
        entry, script);
}

Row header(const char* tipo, const char* numero, const char* cli, xb::Value fecha, const char* estado,
           const char* ven) {
    return {{"FAC_TIPO", T(tipo)},   {"FAC_NUMERO", T(numero)},   {"FAC_CODCLI", T(cli)},
            {"FAC_FECHA", fecha},    {"FAC_ESTADO", T(estado)},  {"FAC_CODVEN", T(ven)}};
}

Row line(const char* modulo, const char* cli, const char* doc, const char* codigo, double canund,
         double factur) {
    return {{"MOV_MODULO", T(modulo)}, {"MOV_CODCLI", T(cli)},      {"MOV_DOCUME", T(doc)},
            {"MOV_CODIGO", T(codigo)}, {"MOV_CANUND", N(canund)},   {"MOV_FACTUR", N(factur)}};
}

Row party(const char* code, const char* name, const char* rif) {
    return {{"CLI_CODIGO", T(code)}, {"CLI_NOMBRE", T(name)}, {"CLI_RIF", T(rif)}};
}

Row product(const char* code, const char* descr) {
    return {{"INV_CODIGO", T(code)}, {"INV_DESCRI", T(descr)}};
}

Row seller(const char* code, const char* name, double porcob) {
    return {{"VEN_CODIGO", T(code)}, {"VEN_NOMBRE", T(name)}, {"VEN_PORCOB", N(porcob)}};
}

Row with(Row r, const Row& more) {
    for (const auto& [k, v] : more) r[k] = v;
    return r;
}

std::string pad(const std::string& s, std::size_t n) {
    std::size_t chars = 0;  // UTF-8: continuation bytes do not count
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= n ? s : s + std::string(n - chars, ' ');
}

namespace {

std::string soffice() {
    for (const char* s : {"soffice", "libreoffice"}) {
        const std::string cmd = std::string("command -v ") + s + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return s;
    }
    return "";
}

}  // namespace

std::vector<std::vector<std::string>> recomputed(const std::filesystem::path& xls) {
    std::vector<std::vector<std::string>> rows;
#ifndef DOCUMENTS_RECOMPUTE
    // Only the "libreoffice" build of these tests opens the workbooks in it.
    (void)xls;
    return rows;
#endif
    const std::string office = soffice();
    if (office.empty()) return rows;
    const std::filesystem::path dir = xls.parent_path() / "recomputed";
    std::filesystem::create_directories(dir);
    const std::string cmd = office + " --headless -env:UserInstallation=file://" + (dir / "profile").string() +
                            " --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 --outdir '" +
                            dir.string() + "' '" + xls.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return rows;
    std::ifstream in(dir / (xls.stem().string() + ".csv"));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (char c : l) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted) {
                cells.push_back(cell);
                cell.clear();
            } else
                cell += c;
        }
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace documents_test
