// INFEXIST2: stock at a cut-off date per product with one column per brand
// of QZMARCA ("ExiMARC.xls"): the first ten brands are tracked, and past ten
// an eleventh column gathers every other brand and the lines without one.
// "&Aceptar" only builds the work table EMARCA.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/dialog.h"
#include "core/globals.h"
#include "core/helpers.h"
#include "core/movements.h"
#include "core/paths.h"
#include "core/workbook.h"
#include "core/worktable.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/date.h"
#include "reports/inventory/infexist.h"

namespace inventory::existencia {

namespace {

using xb::Value;

const char* const kTitle = "RESUMEN DE EXISTENCIA POR MARCA";
// Brands with a column of their own; the next field gathers the others.
constexpr int kTracked = 10;
// The fixed fields before the brand fields: CODIGO, EXIST, COSTO, GRUPO.
constexpr int kFixed = 4;

// The brand fields of the run: their number n (fixed when the first line is
// counted, kept for the workbook and for a later export that counts none)
// and each field's brand code, in QZMARCA's code order.
struct Brands {
    int n = 0;
    std::vector<std::string> codes;  // trimmed MAR_CODIGO of brand field i
};
Brands BRANDS;

// A field name the table can hold and that no other field has: "C" + the
// trimmed brand code when that is letters, digits and "_" in upper case and
// fits ten characters; else "C_" + the brand's position.
std::string fieldName(const std::string& code, int position, std::unordered_set<std::string>& taken) {
    std::string name = "C" + code;
    bool ok = name.size() <= 10;
    for (char ch : code)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_')) ok = false;
    if (!ok || taken.contains(name)) name = "C_" + std::to_string(position);
    while (taken.contains(name)) name += "_";
    taken.insert(name);
    return name;
}

core::NtxWorkTable workTable(const dbf::Structure& st) {
    return core::NtxWorkTable{.name = "EMARCA" + core::USU(),
                              .place = core::WorkPlace::Temp,
                              .structure = st,
                              .key = "CODIGO",
                              .deleteFirst = true};
}

// QZMARCA through NETUSE when it is not open, in order 1; false (after
// NETUSE's message) when it cannot be opened.
bool openBrands() {
    auto& ws = dbf::workspace();
    if (!ws.isOpen("QZMARCA")) {
        if (!core::NETUSE(Value::text(core::BD("QZMARCA")))) return false;
    }
    ws.area("QZMARCA").setOrder(1);
    return true;
}

// TEMPORAL: EMARCA with a brand field per QZMARCA record, filled from the
// counted lines, indexed on CODIGO. False when QZMARCA cannot be opened.
bool TEMPORAL(const Criteria& c, const Products& products) {
    if (!openBrands()) return false;
    dbf::Table& mar = dbf::workspace().area("QZMARCA");
    dbf::Field marCodigo = mar.field("MAR_CODIGO");
    dbf::Structure st = {{"CODIGO", 'C', 20, 0}, {"EXIST", 'N', 16, 2}, {"COSTO", 'N', 16, 2},
                         {"GRUPO", 'C', 6, 0}};
    std::unordered_set<std::string> taken = {"CODIGO", "EXIST", "COSTO", "GRUPO"};
    std::vector<std::string> codes;
    for (mar.goTop(); !mar.eof(); mar.skip()) {
        const std::string code = xb::alltrim(marCodigo.str());
        st.push_back({fieldName(code, static_cast<int>(codes.size()) + 1, taken), 'N', 16, 2});
        codes.push_back(code);
    }
    const core::NtxWorkTable w = workTable(st);
    dbf::Table& t = w.create();
    const int n = t.fieldCount() - kFixed;
    // The tracked brands: trimmed code -> field.
    std::unordered_map<std::string, int> tracked;
    for (int i = 0; i < n && i < kTracked; ++i) tracked.emplace(codes[static_cast<std::size_t>(i)], kFixed + i);

    enum { CODIGO, EXIST, COSTO, GRUPO };
    core::WorkRows rows(t, core::WorkRows::Mode::Buffered);
    bool counted = false;
    scanCounted(c, products, [&](const core::MoveLine& l) {
        counted = true;
        const double q = l.signedQty();
        if (!rows.row(l.codigo.raw(), {0, l.table->recno()})) rows.put(CODIGO, l.codigo.value());
        rows.add(EXIST, q);
        rows.add(COSTO, l.costo.num());
        rows.putLast(GRUPO, l.grupo.raw());
        const auto it = tracked.find(xb::alltrim(l.multma.str()));
        if (it != tracked.end()) rows.add(it->second, q);
        else if (n > kTracked) rows.add(kFixed + kTracked, q);
    });
    if (counted) BRANDS = Brands{n, codes};
    rows.flush();
    w.index();
    return true;
}

void INF() {
    kit::CallFrame frame("INF");
    const Criteria c = readCriteria();
    TEMPORAL(c, readProducts());
}

void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const Criteria c = readCriteria();
    const Products products = readProducts();
    if (!TEMPORAL(c, products)) return;
    auto& ws = dbf::workspace();
    dbf::Table& t = ws.area(workTable({}).alias());
    dbf::Table& mar = ws.area("QZMARCA");
    dbf::Field marDescri = mar.field("MAR_DESCRI");

    const auto fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::A);
    const int bold = font[0], detail = font[2], detailBold = font[3];

    core::WorkbookSheet wb("ExiMARC.xls");
    wb.widths({{1, 4}, {2, 9.43}, {3, 25.0}, {4, 11.0}, {5, 11.0}, {6, 11.0}, {7, 11.0}, {8, 11.0},
               {9, 11.0}, {10, 11.0}, {11, 11.0}, {12, 11.0}, {13, 11.0}, {14, 11.0}, {15, 11.0},
               {16, 11.0}, {17, 11.0}, {18, 11.0}});
    wb.text(1, 2, core::EMPRESA(), {.font = bold});
    wb.text(1, 8, "Fecha:" + todayText(), {.font = detail});
    wb.text(2, 8, "Hora :" + xb::time(), {.font = detail});
    wb.text(2, 2, "EXISTENCIA ALMACEN: " + (xb::alltrim(c.warehouse).empty() ? std::string("TODOS")
                                                                                : c.warehouse),
            {.font = bold});
    wb.text(3, 2, " Hasta: " + xb::date::dtoc(c.cutoff.day()), {.font = detailBold});
    wb.text(3, 6, "Detalle Reporte", {.font = bold, .align = xls::kCentre});

    const int n = BRANDS.n;
    auto head = [&](int col, const std::string& text, int align = xls::kCentre) {
        wb.text(5, col, text, {.font = bold, .border = core::kHeadUpper, .align = align});
    };
    head(1, "SEC.");
    head(2, "CODIGO");
    head(3, "NOMBRE PRODUCTO");
    for (int i = 1; i <= n && i <= kTracked; ++i) {
        const std::string& code = BRANDS.codes[static_cast<std::size_t>(i - 1)];
        const bool found = mar.seek(Value::text(code));
        int align = xls::kCentre;
        if (n == 7 && i == 6) align = xls::kAlignLeft;
        if (n == 7 && i == 7) align = xls::kAlignRight;
        head(3 + i, found ? xb::cp::cp850To1252(xb::alltrim(marDescri.str())) : std::string(), align);
    }
    if (n == 1) head(5, "TOTAL");
    else if ((n >= 2 && n <= 6) || (n >= 8 && n <= 10)) head(4 + n, "TOTALS");
    else if (n == 7) head(11, "TOTAL", xls::kAlignRight);
    else if (n > 10) {
        head(14, "OTRAS");
        head(15, "TOTAL");
    }

    const xls::Style cell{.font = detail, .format = fmt.money, .border = xls::kAllEdges};
    dbf::Field codigo = t.field("CODIGO"), exist = t.field("EXIST"), grupo = t.field("GRUPO");
    const int shown = std::min(n, kTracked + 1);
    std::vector<dbf::Field> brandFields;
    for (int i = 0; i < shown && kFixed + i < t.fieldCount(); ++i) brandFields.push_back(t.field(kFixed + i));
    int row = 6, seq = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        const std::string code = codigo.str();
        if (!listed(c, code, grupo.str())) continue;
        const auto it = products.find(xb::trim(code));
        wb.text(row, 1, core::strWhole(static_cast<double>(++seq), 5), cell);
        wb.text(row, 2, code, cell);
        wb.text(row, 3, it == products.end() ? std::string() : xb::cp::cp850To1252(it->second), cell);
        int col = 4;
        for (const dbf::Field& f : brandFields) wb.number(row, col++, f.num(), cell);
        wb.number(row, col, exist.num(), cell);
        ++row;
    }
    wb.finish("Existencia en  Excel", "Realizado por KVR", false);
    ws.close(workTable({}).alias());
    ws.close("MOV");
}

void INFEXIST2() {
    kit::CallFrame frame("INFEXIST2");
    dialog(kTitle, [] { INF(); }, [] { EXCEL(); });
}

const bool registered = core::registerEntry("INFEXIST2", INFEXIST2);

}  // namespace

}  // namespace inventory::existencia
