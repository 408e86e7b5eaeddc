// The reorder worksheets end to end on the fixture store (year 2024).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/inventory/reorder_fixture.h"
#include "tools/demo/demo.h"

namespace {

using reorder_fixture::row;
using reorder_fixture::run;
using reorder_fixture::standardStore;
using report_test::Sheet;

// Sales by year (a return lowers them, a delivery-note invoice counts),
// stock at the end of 2024 without the delivery-note invoice and the 2025
// sale, orders pending (an over-invoiced line negative), the minimum and
// the reorder formula; a product without lines shows zeros; a code missing
// from the catalogue is not shown.
TEST(Infreo3, WorksheetOfTheYear) {
    auto r = run("infreo3", standardStore(), "INFREO3()",
                 {"type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "REORDE3.XLS");
    EXPECT_EQ(row(s, 2, 2), "|REORDEN");
    EXPECT_EQ(row(s, 3, 2), "|ALMACEN: TODOS     HASTA EL A\xC3\x91O: 2024");
    EXPECT_EQ(row(s, 5, 9), "||||2021|2022|2023|2024");
    EXPECT_EQ(row(s, 6, 12), "|1|A1|ACEITE|5|0|10|6|87|6|20|5");
    EXPECT_EQ(s.formula(6, 13), "L6-I6+J6-K6");
    EXPECT_EQ(row(s, 7, 12), "|2|A10|RON|0|0|0|4|16|-2|0|0");
    EXPECT_EQ(row(s, 8, 12), "|3|B1|BOLSA|0|0|0|0|0|0|0|7");
    EXPECT_EQ(row(s, 11, 4), "|||TOTALES ESTA LISTA:");
    EXPECT_EQ(s.formula(11, 9), "SUM(I6:I10)");
    EXPECT_EQ(s.header(), "&CReorden en  Excel&");
}

// The stock of the worksheet is the stock listed for the end of the year.
TEST(Infreo3, StockAsTheStockReport) {
    auto a = run("infreo3_stock", standardStore(), "INFREO3()",
                 {"type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    auto b = run("infexist_stock", standardStore(), "INFEXIST()",
                 {"type cRgo_F1 31/12/2024", "press &Salida a Excel", "press &Salir"});
    ASSERT_EQ(a.status, 0) << a.transcript;
    ASSERT_EQ(b.status, 0) << b.transcript;
    Sheet reo(a.out / "REORDE3.XLS"), exi(b.out / "ExiT.xls");
    std::map<std::string, std::string> stock;
    for (int r = 5; r <= exi.lastRow(); ++r)
        if (auto* c = exi.cell(r, 8); c && exi.cell(r, 6)) stock[row(exi, r, 6).substr(row(exi, r, 6).rfind('|') + 1)] = c->value;
    int compared = 0;
    for (int r = 6; r <= 10; ++r) {
        const std::string code = reo.cell(r, 3)->value.substr(0, reo.cell(r, 3)->value.find(' '));
        if (reo.cell(r, 9)->value == "0") continue;
        EXPECT_EQ(reo.cell(r, 9)->value, stock[code]) << code;
        ++compared;
    }
    EXPECT_EQ(compared, 4);  // A1, A10, R5, R6
}

// A typed warehouse selects its lines, compared whole; the stock head
// names it.
TEST(Infreo3, OneWarehouse) {
    auto r = run("infreo3_02", standardStore(), "INFREO3()",
                 {"type cRgo_C1 02", "type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "REORDE3.XLS");
    EXPECT_EQ(row(s, 5, 9), "||||2021|2022|2023|2024|ALMC 02");
    EXPECT_EQ(row(s, 6, 9), "|1|A1|ACEITE|0|0|0|0|0");
    EXPECT_EQ(row(s, 7, 9), "|2|A10|RON|0|0|0|4|16");
    auto one = run("infreo3_1", standardStore(), "INFREO3()",
                   {"type cRgo_C1 1", "type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    Sheet t(one.out / "REORDE3.XLS");
    EXPECT_EQ(row(t, 6, 9), "|1|A1|ACEITE|0|0|0|0|0");
}

// A year before 1981 or after this year keeps the dialog on the field.
TEST(Infreo3, YearOutsideRefused) {
    for (const char* y : {"1980", "2999"}) {
        auto r = run("infreo3_year", standardStore(), "INFREO3()",
                     {std::string("type cRgo_C2 ") + y, "tab", "expect-focus cRgo_C2", "cancel"});
        EXPECT_EQ(r.status, 0) << y << r.transcript;
    }
}

// The other members: their columns.
TEST(ReorderMembers, Columns) {
    auto a = run("infreo", standardStore(), "INFREO()", {"type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    Sheet s(a.out / "REORDEN.XLS");
    EXPECT_EQ(row(s, 4, 14), "|SEC.|CODIGO|NOMBRE PRODUCTO|VENT.UNID|VENT.UNID|VENT.UNID|VENT.UNID|EXIST.|TRANSITO.|CON O/C.|PUNTO.|MAX.|PEDIDO");
    EXPECT_EQ(row(s, 6, 14), "|1|A1|ACEITE|5|0|10|6|87||||5");
    auto b = run("infreo1", standardStore(), "INFREO1()", {"type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    Sheet t(b.out / "REORDE1.XLS");
    EXPECT_EQ(row(t, 3, 11), "|ALMACEN: TODOS     HASTA EL A\xC3\x91O: 2024|||No Doc.-->||N control>||Prove-->||Fecha>");
    EXPECT_EQ(row(t, 6, 12), "|1|A1|ACEITE|6|87|10|1.5|||5");
    auto c = run("infreo4", standardStore(), "INFREO4()", {"type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    Sheet u(c.out / "STOCK.XLS");
    EXPECT_EQ(row(u, 5, 8), "||||EXIST|VENTA|DISPONIBLE|UNITARIO (A)");
    EXPECT_EQ(row(u, 6, 8), "|1|A1|ACEITE|87|6|[E6-F6]|100");
    EXPECT_EQ(u.formula(11, 8), "SUM(H6:H10)");
    auto d = run("infreo69", standardStore(), "INFREO69()",
                 {"type cRgo_C2 2024", "type cRgo_C3 A", "tab", "press &Aceptar", "press &Salir"});
    Sheet v(d.out / "REORDE69.XLS");
    EXPECT_EQ(row(v, 4, 14), "|SEC.|CODIGO|NOMBRE PRODUCTO|VENT.UNID|VENT.UNID|VENT.UNID|VENT.UNID|EXIST.|PEDIDO DE|ORDEN DE|STOCK|STOCK.PRO|CAN.ANUAL");
    EXPECT_EQ(row(v, 5, 14), "||||2021|2022|2023|2024||VENTA|COMPRA|MINIMO|VENT.ANUAL|REPOSICION");
    EXPECT_EQ(v.formula(6, 13), "E6+F6+G6+H6");
    EXPECT_EQ(v.formula(6, 14), "L6+M6-I6+J6-K6");
}

// INFREONV for one customer typed short (found as 00000002, no name kept)
// in the warehouse chosen from the list: the stock counts that customer's
// lines only.
TEST(Infreonv, OneCustomer) {
    auto r = run("infreonv", standardStore(), "INFREONV()",
                 {"type cRgo_C5 2", "pick 2", "type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "REORDE1.XLS");
    EXPECT_EQ(row(s, 3, 2), "|Criterios Utilizado.: Almacen:02 ALMACEN B" + std::string(31, ' ') +
                               "Cliente:00000002     HASTA EL A\xC3\x91O: 2024");
    EXPECT_EQ(row(s, 6, 13), "|1|A1|ACEITE|0|0|0|0|0|0|0|0|0");
    EXPECT_EQ(row(s, 7, 13), "|2|A10|RON|0|0|0|4|16|0|0|0|40");
}

// No line selected: the list window and no workbook; an unknown customer
// asked about and refused keeps the focus.
TEST(Infreonv, NothingSelectedAndUnknownCode) {
    auto r = run("infreonv_none", standardStore(), "INFREONV()",
                 {"type cRgo_C5 1", "pick 2", "tab", "press &Aceptar", "answer ok", "type cRgo_C5 99", "tab",
                  "answer no", "expect-focus cRgo_C5", "cancel"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    EXPECT_NE(r.transcript.find("Informe sin movimientos Intente otro rango o criterios"), std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("El iD DEL CLIENTE: 00000099 No Existe"), std::string::npos) << r.transcript;
    EXPECT_FALSE(r.hasFile("REORDE1.XLS"));
}

// INFREON1 in amounts: the months of 2023 and 2024 side by side.
TEST(Infreon1, MonthsInAmounts) {
    auto r = run("infreon1", standardStore(), "INFREON1()",
                 {"type cRgo_C6 B", "cancel", "type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript;
    Sheet s(r.out / "REORD22.XLS");
    EXPECT_EQ(row(s, 5, 8), "||||ENE 2023|ENE 2024|FEB 2023|FEB 2024");
    EXPECT_EQ(row(s, 4, 5), "|SEC.|CODIGO|NOMBRE DE PRODUCTO|VENT.BS");
}

}  // namespace

namespace {

// Today's date fixed for the runs started while it lives (libfaketime,
// inherited by the child processes); skipped where it is not installed.
class FixedToday {
public:
    explicit FixedToday(const char* when) {
        for (const char* lib : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                                "/usr/lib/faketime/libfaketime.so.1"})
            if (std::filesystem::exists(lib)) lib_ = lib;
        if (lib_.empty()) return;
        setenv("LD_PRELOAD", lib_.c_str(), 1);
        setenv("FAKETIME", when, 1);
        setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    }
    ~FixedToday() {
        unsetenv("LD_PRELOAD");
        unsetenv("FAKETIME");
        unsetenv("FAKETIME_DONT_FAKE_MONOTONIC");
    }
    bool ok() const { return !lib_.empty(); }

private:
    std::string lib_;
};

// Month mode in February 2024: November and December of 2023 and January
// and February of 2024, oldest first, with their names as heads; the
// monthly heads of columns 13 and 14.
TEST(Infreo69, MonthModeInFebruary) {
    FixedToday today("@2024-02-20 10:00:00");
    if (!today.ok()) GTEST_SKIP() << "faketime is not installed";
    auto store = standardStore();
    auto extra = [](const char* code, int y, int m, double q) {
        return report_test::Row{{"MOV_MODULO", report_test::T("3")}, {"MOV_CODIGO", report_test::T(code)},
                                {"MOV_FECHA", report_test::D(y, m, 5)}, {"MOV_CANUND", report_test::N(q)},
                                {"MOV_ES", report_test::L(false)}};
    };
    store.lines.push_back(extra("B1", 2023, 10, 1));  // before the four months
    store.lines.push_back(extra("B1", 2023, 11, 2));
    store.lines.push_back(extra("B1", 2023, 12, 3));
    store.lines.push_back(extra("B1", 2024, 1, 4));
    store.lines.push_back(extra("B1", 2024, 2, 5));
    auto r = run("infreo69_month", store, "INFREO69()",
                 {"type cRgo_C2 2024", "type cRgo_C3 M", "tab", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(r.status, 0) << r.transcript << r.stderrText;
    Sheet s(r.out / "REORDE69.XLS");
    EXPECT_EQ(row(s, 5, 14), "||||Noviembre|Diciembre|Enero|Febrero||VENTA|COMPRA|MINIMO|VENT.MENS|REPOSICION");
    EXPECT_EQ(row(s, 4, 14).substr(row(s, 4, 14).rfind('|') + 1), "CANTIDAD");
    EXPECT_EQ(row(s, 8, 8), "|3|B1|BOLSA|2|3|4|5");
}

// A line table that is missing is an error naming it; an empty one gives
// the products with zeros.
TEST(Infreo3, MissingAndEmptyLineTable) {
    auto empty = standardStore();
    empty.lines.clear();
    auto a = run("infreo3_empty", empty, "INFREO3()", {"type cRgo_C2 2024", "press &Aceptar", "press &Salir"});
    ASSERT_EQ(a.status, 0) << a.transcript;
    Sheet s(a.out / "REORDE3.XLS");
    EXPECT_EQ(row(s, 6, 12), "|1|A1|ACEITE|0|0|0|0|0|6|20|5");
    auto b = report_test::run(
        "infreo3_missing",
        [](const std::filesystem::path& drive) {
            reorder_fixture::write(standardStore(), drive);
            for (const char* f : {"QZMOVI.dbf", "QZMOVI.cdx"})
                std::filesystem::remove(drive / "VURUZORE" / f);
        },
        "INFREO3()", {"type cRgo_C2 2024", "press &Aceptar", "answer quit"});
    EXPECT_NE(b.transcript.find("QZMOVI"), std::string::npos) << b.transcript;
    EXPECT_FALSE(b.hasFile("REORDE3.XLS"));
}

}  // namespace

namespace {

// On the demo company, for each warehouse and for all of them: the stock
// of the reorder worksheet at the end of the working year is the stock the
// stock report lists at 31/12 of that year.
TEST(DemoCompany, ReorderStockIsTheStockReportsStock) {
    auto write = [](const std::filesystem::path& drive) {
        std::filesystem::remove_all(drive);
        demo::generate({.root = drive.string(), .seed = 1, .scale = 1});
    };
    for (const std::string wh : {"", "01", "02"}) {
        std::vector<std::string> reo = {"type cRgo_C2 2025"}, exi = {"type cRgo_F1 31/12/2025"};
        if (!wh.empty()) {
            reo.insert(reo.begin(), "type cRgo_C1 " + wh);
            exi.push_back("type cRgo_F2 " + wh);
        }
        reo.insert(reo.end(), {"press &Aceptar", "press &Salir"});
        exi.insert(exi.end(), {"press &Salida a Excel", "press &Salir"});
        auto a = report_test::run("demo_reo3_" + wh, write, "INFREO3()", reo);
        auto b = report_test::run("demo_exist_" + wh, write, "INFEXIST()", exi);
        ASSERT_EQ(a.status, 0) << a.transcript;
        ASSERT_EQ(b.status, 0) << b.transcript;
        Sheet r(a.out / "REORDE3.XLS"), e(b.out / "ExiT.xls");
        std::map<std::string, std::string> listed;
        for (int i = 5; i <= e.lastRow(); ++i) {
            const auto* code = e.cell(i, 6);
            const auto* qty = e.cell(i, 8);
            if (code && qty && qty->type == "number") listed[code->value.substr(0, code->value.find(' '))] = qty->value;
        }
        int compared = 0;
        for (int i = 6; i <= r.lastRow(); ++i) {
            const auto* code = r.cell(i, 3);
            const auto* qty = r.cell(i, 9);
            if (!code || !qty || qty->type != "number") continue;
            const std::string c = code->value.substr(0, code->value.find(' '));
            if (c.empty()) continue;
            const auto it = listed.find(c);
            if (qty->value == "0" && it == listed.end()) continue;
            ASSERT_NE(it, listed.end()) << "warehouse '" << wh << "' product " << c;
            EXPECT_EQ(qty->value, it->second) << "warehouse '" << wh << "' product " << c;
            ++compared;
        }
        EXPECT_GT(compared, 20) << wh;
    }
}

}  // namespace
