// MARVENM: one seller's sales of the working year per product, month by
// month, in brand blocks with brand totals; workbook "MVResum.XLS".
#include <array>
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
#include "reports/analysis/marmesc.h"

namespace analysis::mesames {

using xb::Value;

namespace {

// EVALVE15: the seller check.
core::FieldCheck EVALVE15() { return sellerCheck(); }

// Nothing is filled when the seller code in CRGO_I1 is blank after trimming. Otherwise the summary
// is filled for that code and its rows are written in brand blocks in QZMARCA order. Each product
// row shows its units from the MES fields. The brand and sheet totals add the amounts from the MON
// fields. There is no page paging, and the month heads stand once at row 5.
void EXCEL() {
    kit::CallFrame frame("EXCEL");
    const std::string code = core::slot("CRGO_I1").str();
    if (xb::trim(code).empty()) {
        kit::msgList({"Coloque codigo de vendedor ...no puede esta en Blanco..  "});
        return;
    }
    auto& ws = dbf::workspace();
    // NROW1 starts at 4. For the first brand it becomes 6, the brand title goes to row 7, and
    // product rows begin at row 8 with NCOLI set to 8.
    core::RowCounter NROW1("NROW1", 4), NFILAP("NFILAP", 1), NPAG("NPAG", 1), NCOLI("NCOLI", 0);
    const ProductEntry& e = productEntry("MARVENM");
    const ProductMatrix& m = e.matrix;
    // The name returned is that of the last seller walked, and it goes into row 4 after "Vendedor:
    // ".
    const std::string found = fillProducts(m, code);
    // CDXTEM1: the summary's brand tag, rebuilt after the consolidation.
    dbf::Table& s = summaryTable(m, true).rebuild();
    dbf::Field sCodigo = s.field("CODIGO"), sNombre = s.field("NOMBRE"), sMarca = s.field("MARCA");
    // Month i is reached at sMes + i and sMon + i, so the twelve fields of each kind must follow
    // MES01 and MON01 in order.
    const int sMes = s.fieldIndex("MES01"), sMon = s.fieldIndex("MON01");

    const core::UsualFormats fmt = core::registerUsualFormats();
    const std::vector<int> font = core::registerFontSet(core::FontSet::B);
    const int f11b = font[0], f8b = font[1], f8 = font[2];
    core::WorkbookSheet wb(e.sheet.file);
    wb.widths({{1, 10.14}, {2, 27.14}});
    for (int c = 3; c <= 15; ++c) wb.widths({{c, 11.0}});
    ProductSheet p = e.sheet;
    p.who = "Vendedor: " + found;
    productHeader(wb, p, f11b, f8);
    monthHeads(wb, 5, f8b);

    const xls::Style cellText{.font = f8, .border = xls::kAllEdges};
    const xls::Style units{.font = f8, .format = fmt.money, .border = xls::kAllEdges};
    const xls::Style totLabel{.font = f8b, .border = xls::kAllEdges, .align = xls::kAlignLeft};
    const xls::Style totMoney{.font = f8b, .format = fmt.money, .border = xls::kAllEdges};
    auto amounts = [&](int row, const std::string& label, const std::array<double, 12>& a,
                       const xls::Style& labelStyle) { amountsRow(wb, row, label, a, labelStyle, totMoney); };

    std::array<double, 12> sheet{};
    dbf::Table& mar = core::useTable("MAR", core::BD("QZMARCA"), 1);
    dbf::Field mCodigo = mar.field("MAR_CODIGO"), mDescri = mar.field("MAR_DESCRI");
    // Every brand is visited, including one with no summary rows. Such a brand still moves NROW1
    // one row down.
    for (; !mar.eof(); mar.skip()) {
        const std::string mc(mCodigo.raw());
        std::array<double, 12> brand{};
        double brandTotal = 0;
        const std::string name = xb::lower(xb::trim(shown(mDescri.str())));
        // The inner loop runs while MARCA equals the brand code. It stops at the first row of
        // another brand or at the end of the table.
        if (s.seek(Value::text(mc))) {
            NROW1 += 2;
            wb.text(NROW1 + 1, 2, mc + " " + shown(mDescri.str()), {.font = f8b, .border = xls::kAllEdges});
            NROW1 += 2;
            NCOLI = NROW1;
            for (; !s.eof() && sMarca.raw() == mc; s.skip()) {
                const int r = NROW1;
                wb.text(r, 1, sCodigo.str(), cellText);
                wb.text(r, 2, shown(sNombre.str()), cellText);
                for (int i = 0; i < 12; ++i) {
                    wb.number(r, 3 + i, s.field(sMes + i).num(), units);
                    const double mon = s.field(sMon + i).num();
                    brand[static_cast<std::size_t>(i)] += mon;
                    sheet[static_cast<std::size_t>(i)] += mon;
                    brandTotal += mon;
                }
                // This is the row's total over the twelve month columns, 3 to 14.
                wb.formula(r, 15, "_SUM(NROW1,3,NROW1,14)", units);
                ++NROW1;
            }
            // brandTotal adds amounts, not units. A brand whose rows hold units but zero amounts
            // keeps its product rows, but gets neither total line. With rows 8 to 10 written,
            // NCOLI is 8 and NROW1 is 11, so each column sums rows 7 to 10, which include the
            // brand's title row.
            if (brandTotal != 0) {
                wb.text(NROW1, 2, "Total Cantidad (" + name + ")", totLabel);
                for (int c = 3; c <= 15; ++c)
                    wb.formula(NROW1, c,
                               "_SUM(NCOLI-1," + std::to_string(c) + ",NROW1-1," + std::to_string(c) + ")",
                               totMoney);
            }
        }
        // Every brand, with rows or without, moves the next block one row down.
        ++NROW1;
        // The Bs line goes two rows below the Cantidad line. With Cantidad at 11, NROW1 becomes 12
        // and Bs lands at 13. The next brand's title then lands at 15.
        if (brandTotal != 0) amounts(NROW1 + 1, "Totales Bs (" + name + ")", brand, totLabel);
    }
    // The grand line holds plain values: the month amounts summed over every brand, written three
    // rows below NROW1.
    amounts(NROW1 + 3, "Totales General Bs ", sheet,
            {.font = f8b, .border = xls::kAllEdges, .align = xls::kCentre});
    wb.finish(e.sheet.pageTitle, "Realizado por KVR", true);
    // INFCERRAR
    for (const char* alias : {"VEN", "FAC", "MAR", "MOV", "INV", "ENM", "TNM"}) ws.close(alias);
}

}  // namespace

// The dialog's "&Aceptar" does nothing here. Only the workbook button runs EXCEL, with the code
// checked against QZVEN.
void MARVENM() {
    kit::CallFrame frame("MARVENM");
    xb::PrivateFrame vars;
    sellerProductDialog(productEntry("MARVENM"), EVALVE15(), [] { EXCEL(); });
}

namespace {
// The entry is registered under its name during static initialisation.
const bool registered = core::registerEntry("MARVENM", MARVENM);
}  // namespace

}  // namespace analysis::mesames
