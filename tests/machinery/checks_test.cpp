// Code checks and the pick-list: VENTANA_I, AYUDAF69 with KEYSEEK, the
// validator pattern.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/dialog.h"
#include "core/helpers.h"
#include "core/picklist.h"
#include "core/validate.h"
#include "core/catalogue.h"
#include "platform/dbf/path.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/error.h"
#include "platform/xbase/runtime.h"
#include "tests/machinery/support.h"

namespace {

using namespace machinery;

class Checks : public Run {
protected:
    void SetUp() override {
        Run::SetUp();
        makeCatalogues();
    }
    int beeps() const {
        const std::string t = transcript();
        int n = 0;
        for (auto p = t.find("beep"); p != std::string::npos; p = t.find("beep", p + 1)) ++n;
        return n;
    }
};

TEST_F(Checks, VentanaProductTypesOneAndTwo) {
    script({"pick 2", "cancel", "cancel"});
    const core::SlotRef slot = core::SlotRef::var("CRGO_I1");

    // Type 1, existing code: no list, the code stays.
    core::setSlot("CRGO_I1", T("P001"));
    EXPECT_TRUE(core::VENTANA_I(1, slot, nullptr));
    EXPECT_EQ(core::slot("CRGO_I1").str(), "P001");
    EXPECT_EQ(beeps(), 0);

    // Type 2, empty: beep, the list opens in name order; row 2 is BROCA.
    core::setSlot("CRGO_I1", T("    "));
    EXPECT_TRUE(core::VENTANA_I(2, slot, nullptr));
    EXPECT_EQ(xb::alltrim(core::slot("CRGO_I1").str()), "P003");
    EXPECT_EQ(beeps(), 1);

    // Type 2, empty, list closed without a choice: stays empty, may be left.
    core::setSlot("CRGO_I1", T("    "));
    EXPECT_TRUE(core::VENTANA_I(2, slot, nullptr));
    EXPECT_EQ(core::slot("CRGO_I1").str(), "    ");

    // Type 1, unknown code, list cancelled: the unknown code stays.
    core::setSlot("CRGO_I1", T("XYZ"));
    EXPECT_TRUE(core::VENTANA_I(1, slot, nullptr));
    EXPECT_EQ(core::slot("CRGO_I1").str(), "XYZ");
    EXPECT_EQ(beeps(), 3);

    // Type 1 with an empty code and an unknown type check nothing.
    core::setSlot("CRGO_I1", T("    "));
    EXPECT_TRUE(core::VENTANA_I(1, slot, nullptr));
    EXPECT_TRUE(core::VENTANA_I(15, slot, nullptr));
    EXPECT_EQ(beeps(), 3);
    // The eight catalogues stay open; the seller list (type 11) closes VEN.
    EXPECT_TRUE(dbf::workspace().isOpen("SUB"));
    core::setSlot("CRGO_I1", T("V1"));
    core::VENTANA_I(11, slot, nullptr);
    EXPECT_FALSE(dbf::workspace().isOpen("VEN"));
    session->finish();
}

TEST_F(Checks, PickListSearchDropsALetterThatMatchesNothing) {
    script({"search ABQ", "expect-text id:110 Buscando: AB", "expect-text id:105 Registro: 1/4", "pick"});
    core::reopenCatalogue("QZCLI", "CLI");
    dbf::Table& cli = dbf::workspace().area("CLI");
    EXPECT_TRUE(core::AYUDAF69("CLI"));
    EXPECT_EQ(cli.get("CLI_CODIGO").str(), "00000200");  // ABASTO EL SOL
    EXPECT_EQ(cli.orderNumber(), 1);                      // the order comes back
    session->finish();
}

TEST_F(Checks, PickListOrderChoiceAndUnknownType) {
    script({"expect-text id:705 QZCLI2", "choose id:705 QZCLI1", "pick 4", "cancel"});
    core::reopenCatalogue("QZCLI", "CLI");
    dbf::Table& cli = dbf::workspace().area("CLI");
    EXPECT_TRUE(core::AYUDAF69("CLI"));
    EXPECT_EQ(cli.get("CLI_CODIGO").str(), "00000400");  // fourth by code
    EXPECT_FALSE(core::AYUDAF69("GRU"));                 // no such list: nothing to choose
    session->finish();
}

// The pick-list's rows over the customer catalogue while another program
// puts a smaller company's table and index in its place (written over the
// open files as cp does, or renamed over them): the next page, the scroll
// bar, a search and the top show the new customers, without an error. A
// replacement that is really damaged raises its error naming the index;
// once sound files are back, the list goes on. A table of another structure
// raises its error naming the table.
TEST_F(Checks, PickListRowsReadACatalogueReplacedUnderThem) {
    namespace fs = std::filesystem;
    // Customers named "CLIENTE nnnn" (every `step` from `from`), coded
    // with `prefix`.
    auto customers = [](int n, int from, int step, const std::string& prefix) {
        std::vector<Row> rows;
        for (int i = 0; i < n; ++i) {
            char num[8];
            std::snprintf(num, sizeof num, "%04d", from + i * step);
            rows.push_back({{"CLI_CODIGO", T(prefix + num)}, {"CLI_NOMBRE", T(std::string("CLIENTE ") + num)}});
        }
        return rows;
    };
    const std::string table = dbf::path::resolve(core::tablePath(*core::findTable("QZCLI"), "\\VURUZORE\\"));
    auto beside = [&](const char* ext) {
        for (const auto& e : fs::directory_iterator(fs::path(table).parent_path()))
            if (xb::upper(e.path().filename().string()) == std::string("QZCLI") + ext) return e.path().string();
        return std::string();
    };
    auto bytes = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    auto write = [](const std::string& p, const std::string& b) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(b.data(), static_cast<std::streamsize>(b.size()));
    };
    // The smaller company: 30 customers, names 0050, 0150, ... 2950.
    makeTable("QZCLI", customers(30, 50, 100, "9000"));
    const std::string index = beside(".CDX");
    ASSERT_FALSE(index.empty());
    const std::string smallTable = bytes(table), smallIndex = bytes(index);
    auto rowName = [](core::TableRows& r) { return r.columns().at(1).substr(0, 12); };

    struct Case {
        const char* what;
        bool renamed;  // renamed over the paths (else written over them)
    };
    for (const Case& c : {Case{"written over", false}, Case{"renamed over", true}}) {
        SCOPED_TRACE(c.what);
        makeTable("QZCLI", customers(2000, 0, 1, "1000"));
        dbf::Table& t = core::reopenCatalogue("QZCLI", "CLI");
        t.setOrder(2);  // by name, as the list starts
        core::TableRows rows(t, core::findPickType("CLI")->columns);
        rows.goTop();
        ASSERT_EQ(rows.skip(1000), 1000);
        ASSERT_EQ(rowName(rows), "CLIENTE 1000");

        auto put = [&](const std::string& p, const std::string& b) {
            if (!c.renamed) return write(p, b);
            write(p + ".new", b);
            fs::rename(p + ".new", p);
        };
        put(table, smallTable);
        put(index, smallIndex);
        // Page down: from the same name on, in the new catalogue.
        EXPECT_EQ(rows.skip(10), 10);
        EXPECT_EQ(rowName(rows), "CLIENTE 2050");
        EXPECT_EQ(rows.columns().at(0), "90002050");
        EXPECT_EQ(rows.skip(10), 9);  // the last of the 30
        rows.goShare(0);
        EXPECT_EQ(rowName(rows), "CLIENTE 0050");
        EXPECT_TRUE(rows.seek("CLIENTE 27"));
        EXPECT_EQ(rowName(rows), "CLIENTE 2750");
        EXPECT_EQ(rows.skip(-100), -27);
        EXPECT_EQ(t.recCount(), 30u);

        // Damaged: the index cut to half its length.
        write(index, smallIndex.substr(0, smallIndex.size() / 2));
        try {
            rows.skip(1);
            ADD_FAILURE() << "no error";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.description();
            EXPECT_EQ(e.file(), index) << e.description();
        }
        put(index, smallIndex);
        rows.goTop();
        EXPECT_EQ(rowName(rows), "CLIENTE 0050");

        // A catalogue of another structure: the list cannot read on in it;
        // its error names the table and what changed.
        {
            const std::string other = table + ".other";
            dbf::Table::create(other, {{"CLI_CODIGO", 'C', 10, 0}});
            put(table, bytes(other));
            fs::remove(other);
        }
        for (int move = 0; move < 2; ++move) {
            try {
                rows.skip(1);
                ADD_FAILURE() << "no error";
            } catch (const dbf::Error& e) {
                EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.description();
                EXPECT_EQ(e.file(), table) << e.description();
                EXPECT_NE(e.problem().find("otra de distinta estructura (largo de los registros"), std::string::npos) << e.description();
            }
        }
        dbf::workspace().closeAll();
    }
}

// A search that finds nothing just after another program put the same
// customers in another record order in place of the catalogue (written over
// the open files, or renamed over them): the list is read afresh and stays
// on the customer it stood on, not on the record of the same number.
TEST_F(Checks, PickListSearchThatFindsNothingInAReplacedCatalogueStaysOnTheRow) {
    namespace fs = std::filesystem;
    script();
    const char* names[] = {"ABASTO", "BODEGA", "CARNICERIA", "FARMACIA", "LICORERIA",
                           "MUEBLERIA", "PANADERIA", "PAPELERIA", "QUINCALLA", "ZAPATERIA"};
    auto customers = [&](bool reversed) {
        std::vector<Row> rows;
        for (int i = 0; i < 10; ++i) {
            const int k = reversed ? 9 - i : i;
            rows.push_back({{"CLI_CODIGO", T("000000" + std::to_string(10 + k))}, {"CLI_NOMBRE", T(names[k])}});
        }
        return rows;
    };
    const std::string table = dbf::path::resolve(core::tablePath(*core::findTable("QZCLI"), "\\VURUZORE\\"));
    auto bytes = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    auto write = [](const std::string& p, const std::string& b) {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(b.data(), static_cast<std::streamsize>(b.size()));
    };
    // The same customers in the other record order, kept as its files.
    makeTable("QZCLI", customers(true));
    std::string index;
    for (const auto& e : fs::directory_iterator(fs::path(table).parent_path()))
        if (xb::upper(e.path().filename().string()) == "QZCLI.CDX") index = e.path().string();
    ASSERT_FALSE(index.empty());
    const std::string otherTable = bytes(table), otherIndex = bytes(index);

    for (bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed over" : "written over");
        makeTable("QZCLI", customers(false));
        dbf::Table& t = core::reopenCatalogue("QZCLI", "CLI");
        t.setOrder(2);  // by name, as the list starts
        auto dlg = kit::Dialog::fromTemplate("F5");
        kit::Browse& list = dlg->browse(405);
        kit::Say& searching = dlg->say(110);
        kit::Say& reg = dlg->say(105);
        core::TableRows rows(t, core::findPickType("CLI")->columns);
        list.setSource(&rows, {"Codigo ", "Nombre"});
        rows.goTop();
        std::string text;
        for (char c : std::string("PAN")) core::KEYSEEK(c, list, searching, text, reg);
        ASSERT_EQ(t.get("CLI_CODIGO").str(), "00000016");  // PANADERIA, record 7 here
        ASSERT_EQ(t.recno(), 7u);

        auto put = [&](const std::string& p, const std::string& b) {
            if (!renamed) return write(p, b);
            write(p + ".new", b);
            fs::rename(p + ".new", p);
        };
        put(table, otherTable);
        put(index, otherIndex);
        core::KEYSEEK('X', list, searching, text, reg);  // "PANX": no such name
        EXPECT_EQ(text, "PAN");
        EXPECT_EQ(searching.text(), "Buscando: PAN");
        EXPECT_EQ(t.get("CLI_CODIGO").str(), "00000016");
        EXPECT_EQ(xb::alltrim(t.get("CLI_NOMBRE").str()), "PANADERIA");
        EXPECT_EQ(t.recno(), 4u);  // its record in the new file
        EXPECT_EQ(xb::alltrim(rows.columns().at(1)), "PANADERIA");
        // The search goes on from it.
        core::KEYSEEK('A', list, searching, text, reg);
        EXPECT_EQ(text, "PANA");
        EXPECT_EQ(reg.text(), "Registro: 7/10");
        EXPECT_EQ(t.recno(), 4u);
        dbf::workspace().closeAll();
    }
    session->finish();
}

TEST_F(Checks, CustomerValidatorNormalisesAndAsks) {
    script({"answer no", "answer yes", "pick 3"});
    core::CodeValidator v(core::customerValidator());
    const core::SlotRef slot = core::SlotRef::var("CRGO_I2");
    EXPECT_EQ(core::CodeValidator::normalise("123", 8), "00000123");
    EXPECT_EQ(core::CodeValidator::normalise("ABC", 8), "00000000");
    EXPECT_EQ(core::CodeValidator::normalise("7", 4), "0007");

    core::setSlot("CRGO_I2", T("123     "));
    EXPECT_TRUE(v.check(slot, nullptr, 1));
    EXPECT_EQ(core::slot("CRGO_I2").str(), "00000123");

    core::setSlot("CRGO_I2", T("ABC     "));
    EXPECT_FALSE(v.check(slot, nullptr, 1));  // "no": the focus stays
    EXPECT_EQ(core::slot("CRGO_I2").str(), "00000000");
    const std::string t = transcript();
    EXPECT_NE(t.find("Error en Captura"), std::string::npos) << t;
    EXPECT_NE(t.find("El Cliente numero: 00000000 No Existe"), std::string::npos) << t;

    // "to" field: its own label; yes and a choice from the list.
    core::setSlot("CRGO_F2", T("999"));
    EXPECT_TRUE(v.check(core::SlotRef::var("CRGO_F2"), nullptr, 2));
    EXPECT_EQ(core::slot("CRGO_F2").str(), "00000400");  // BODEGA CENTRAL, third by name
    EXPECT_NE(transcript().find("El cliente numero: 00000999 No Existe"), std::string::npos);
    session->finish();
}

// A seller check with the deviations the receivables reports give it:
// "from" takes the row the catalogue stands on after No and keeps a found
// code as typed; "to" refuses after No and replaces a found or blank code by
// the row's code (the first seller for a blank one).
core::ValidatorRules sellerCheck() {
    core::ValidatorRules s;
    s.table = "QZVEN";
    s.alias = "VEN";
    s.codeField = "VEN_CODIGO";
    s.pickType = "VEN";
    s.labelFrom = "El VENDEDOR: ";
    s.labelTo = "El VENDEDORo numero: ";
    s.question = "\xBF" "Desea Seleccionar del Catalogo de Producto?";
    s.declineAcceptsFrom = true;
    s.copyFoundFrom = false;
    s.blankTo = core::ValidatorRules::Blank::TakeCurrent;
    return s;
}

TEST_F(Checks, ValidatorDeviationsAsTheReportsDescribeThem) {
    script({"answer no", "answer no"});
    core::CodeValidator v(sellerCheck());
    const core::SlotRef slot = core::SlotRef::var("CRGO_I4");
    struct Case {
        const char* typed;
        int which;
        bool accepted;
        const char* after;
    } cases[] = {
        {"V2  ", 1, true, "V2  "},  // found: kept as typed
        {"    ", 1, true, "    "},  // blank: accepted as it is
        {"X9  ", 1, true, "    "},  // unknown, No: the row stood on (none) -> blank
        {"X9  ", 2, false, "X9  "}, // unknown, No: refused
        {"V2", 2, true, "V2  "},    // found: the row's code
        {"    ", 2, true, "V1  "},  // blank: the first seller
    };
    for (const auto& c : cases) {
        core::setSlot("CRGO_I4", T(c.typed));
        EXPECT_EQ(v.check(slot, nullptr, c.which), c.accepted) << c.typed << " " << c.which;
        EXPECT_EQ(core::slot("CRGO_I4").str(), c.after) << c.typed << " " << c.which;
    }
    EXPECT_NE(transcript().find("El VENDEDORo numero: X9   No Existe"), std::string::npos) << transcript();
    session->finish();
}

TEST_F(Checks, AFilterThatDoesNotCompileNamesTheText) {
    core::FilterText f;
    f.add(" FAC->FAC_TIPO $ ");
    try {
        f.compile();
        FAIL() << "compiled";
    } catch (const xb::CompileError& e) {
        EXPECT_NE(e.text().find("FAC->FAC_TIPO $"), std::string::npos);
    }
}

}  // namespace
