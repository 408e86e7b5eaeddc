// Indexes that are not the table's: another table's index copied over the
// table's own (files of the demo company), or one made before a key field
// was widened or changed its type. The open refuses each, naming the index
// file, the order and the cause, before any order is used; the table's own
// indexes, and a key calling a function not registered at the open, open
// as before.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"
#include "platform/xbase/functions.h"
#include "tests/dbfindex/democompany.h"
#include "tests/dbfindex/helpers.h"
#include "tools/demo/demo.h"

namespace {

namespace fs = std::filesystem;
using dbftest::ScratchDir;

using idxtest::demoRoot;

const fs::path kCompany = "VURUZORE";
const fs::path kPayroll = fs::path("QZNM") / "PELDRANO";

// The files of the table `name` (its file and its indexes: those named
// after it) copied from the demo's `folder` into `dir`.
void copyTable(const fs::path& dir, const fs::path& folder, const std::string& name) {
    for (const auto& e : fs::directory_iterator(demoRoot() / folder))
        if (e.path().stem() == name) fs::copy_file(e.path(), dir / e.path().filename());
}

// The table rewritten empty with one field changed (the indexes beside it
// stay as they were).
void changeField(const fs::path& table, const std::string& field, char type, int length, int decimals = 0) {
    dbf::Structure s;
    {
        auto t = dbf::Table::open(table.string(), {true, true, "DBFNTX"});
        for (int i = 0; i < t->fieldCount(); ++i) {
            const dbf::FieldInfo& f = t->fieldInfo(i);
            if (f.name == field) s.push_back({f.name, type, length, decimals});
            else s.push_back({f.name, f.type, f.length, f.decimals});
        }
    }
    dbf::Table::create(table.string(), s);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file `name` in `dir`, whatever its letter case ("" when none).
fs::path findIn(const fs::path& dir, const std::string& name) {
    for (const auto& e : fs::directory_iterator(dir))
        if (lower(e.path().filename().string()) == lower(name)) return e.path();
    return {};
}

std::string readFile(const std::string& p);
void writeFile(const std::string& p, const std::string& bytes);

struct Case {
    const char* what;
    fs::path folder;     // of the table in the demo
    const char* table;   // its file there
    const char* ntx;     // an NTX opened after the table ("" = the production CDX only)
    // Changes the copy in `dir` (the table's file is `table`) before the open.
    std::function<void(const fs::path& dir, const fs::path& table)> change;
    const char* index;   // the index file the error names ("" = the open succeeds)
    std::vector<std::string> says;  // further parts of the error's text
};

}  // namespace

TEST(ForeignIndex, AnIndexOfAnotherTableIsRefusedAtTheOpen) {
    // `from` of the demo (company or payroll folder) over the copy's `to`.
    auto copyOver = [](const char* from, const char* to) {
        return [from, to](const fs::path& dir, const fs::path&) {
            fs::path source = findIn(demoRoot() / kCompany, from);
            if (source.empty()) source = findIn(demoRoot() / kPayroll, from);
            const fs::path target = findIn(dir, to);
            ASSERT_FALSE(source.empty()) << from;
            ASSERT_FALSE(target.empty()) << to;
            fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        };
    };
    // The text `from` in the index file `file` of the copy made `to` (of
    // the same length: the header keeps its layout).
    auto patch = [](const char* file, std::string from, std::string to) {
        return [=](const fs::path& dir, const fs::path&) {
            const fs::path target = findIn(dir, file);
            ASSERT_FALSE(target.empty()) << file;
            ASSERT_EQ(from.size(), to.size());
            std::string bytes = readFile(target.string());
            const auto at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << from << " in " << file;
            bytes.replace(at, from.size(), to);
            writeFile(target.string(), bytes);
        };
    };
    const std::vector<Case> cases = {
        {"the table's own production index", kCompany, "QZCLI.dbf", "", nullptr, "", {}},
        {"the vouchers' own production index", kCompany, "D2501MD.dbf", "", nullptr, "", {}},
        {"a key of the table's fields and of the true length that cannot be worked out", kCompany, "D2501MD.dbf",
         "", patch("D2501MD.cdx", "MOV_COMPRO+DTOS(MOV_FECHA)", "MOV_COMPRO+DTOS(MOV_TIPO )"), "D2501MD.cdx",
         {"expresi\xF3n de clave \"MOV_COMPRO+DTOS(MOV_TIPO )\"", "no se puede calcular sobre el registro en blanco",
          "DTOS", "no se puede calcular sobre la tabla D2501MD"}},
        {"the table's own NTX", kPayroll, "QZDEPCTA.BD", "QZDEPCTA.NTX", nullptr, "", {}},
        {"the sellers' CDX over the customers'", kCompany, "QZCLI.dbf", "", copyOver("QZVEN.cdx", "QZCLI.cdx"),
         "QZCLI.cdx", {"(orden QZVEN1: ", "expresi\xF3n de clave \"VEN_CODIGO\"", "VEN_CODIGO no es un campo de QZCLI."}},
        {"the brands' CDX over the products'", kCompany, "QZINV.dbf", "", copyOver("QZMARCA.cdx", "QZINV.cdx"),
         "QZINV.cdx", {"(orden QZMARCA1: ", "expresi\xF3n de clave \"MAR_CODIGO\"", "MAR_CODIGO no es un campo de QZINV."}},
        {"the workers' NTX over the accounts'", kPayroll, "QZDEPCTA.BD", "QZDEPCTA.NTX",
         copyOver("QZTRABJ1.NTX", "QZDEPCTA.NTX"), "QZDEPCTA.NTX",
         {"(orden QZDEPCTA: ", "expresi\xF3n de clave \"TRA_CODIGO\"", "TRA_CODIGO no es un campo de QZDEPCTA."}},
        {"a CDX made before the code was widened", kCompany, "QZCLI.dbf", "",
         [](const fs::path&, const fs::path& t) { changeField(t, "CLI_CODIGO", 'C', 14); }, "QZCLI.cdx",
         {"(orden QZCLI1: ", "expresi\xF3n de clave \"CLI_CODIGO\"",
          "la cabecera da claves de 8 bytes, pero la clave da 14 bytes (texto)"}},
        {"an NTX made before the department was widened", kPayroll, "QZDEPCTA.BD", "QZDEPCTA.NTX",
         [](const fs::path&, const fs::path& t) { changeField(t, "DEP_CODDEP", 'C', 9); }, "QZDEPCTA.NTX",
         {"(orden QZDEPCTA: ", "expresi\xF3n de clave \"DEP_CODDEP+DEP_CODCON\"",
          "la cabecera da claves de 7 bytes, pero la clave da 13 bytes (texto)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const fs::path table = fs::path(dir.path()) / c.table;
        copyTable(dir.path(), c.folder, table.stem().string());
        ASSERT_TRUE(fs::exists(table));
        if (c.change) c.change(dir.path(), table);
        const fs::path ntx = *c.ntx ? findIn(dir.path(), c.ntx) : fs::path();
        ASSERT_EQ(ntx.empty(), !*c.ntx);
        try {
            auto t = dbf::Table::open(table.string(), {true, true, "DBFCDX"});
            if (!ntx.empty()) dbf::openIndex(*t, ntx.string());
            if (*c.index) {
                ADD_FAILURE() << "opened with " << t->orderCount() << " orders";
                continue;
            }
            // The table's own orders all answer.
            ASSERT_GE(t->orderCount(), 1);
            for (int n = 1; n <= t->orderCount(); ++n) {
                t->setOrder(n);
                t->goTop();
                EXPECT_FALSE(t->eof()) << "order " << n;
            }
        } catch (const dbf::Error& e) {
            if (!*c.index) {
                ADD_FAILURE() << e.what();
                continue;
            }
            EXPECT_EQ(lower(fs::path(e.file()).filename().string()), lower(c.index)) << e.what();
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt) << e.what();
            for (const std::string& part : c.says)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << part << " in " << e.what();
        }
    }
}

namespace {

std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void writeFile(const std::string& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A table of the index tests' rows, with `structure` (default: theirs).
void makeTable(const std::string& path, dbf::Structure structure = idxtest::structure()) {
    dbf::Table::create(path, structure);
    auto t = dbf::Table::open(path, idxtest::exclusive("DBFNTX"));
    const bool full = structure.size() == idxtest::structure().size();
    if (full) {
        idxtest::fill(*t, idxtest::generate(30, 5));
    } else {
        for (int i = 0; i < 30; ++i) t->append();
        t->commit();
    }
}

}  // namespace

// What the open can tell from the index's header and the table: a FOR
// condition on a field the table lacks and a numeric NTX key over a text
// field are refused; so is a key calling a function the program does not
// have. The program registers every function before it opens its first
// table, so a key calling one of them opens and works.
TEST(ForeignIndex, TheOpenChecksNamesTypesAndFunctions) {
    dbf::installIndexDrivers();
    ScratchDir dir;
    const std::string made = dir / "MADE.dbf";
    makeTable(made);
    const std::string forCdx = dir / "FORFLAG.CDX", amountNtx = dir / "AMOUNT.NTX", laterNtx = dir / "LATER.NTX";
    const std::string forDayCdx = dir / "FORDAY.CDX", firstCdx = dir / "FIRST.CDX";
    {
        auto t = dbf::Table::open(made, idxtest::exclusive("DBFNTX"));
        dbf::TagOptions flagged;
        flagged.forExpr = "FLAG";
        dbf::indexOnTag(*t, "CODE", "CODEFLAG", flagged, forCdx);
        dbf::indexOnNtx(*t, "AMOUNT", amountNtx);
        dbf::indexOnNtx(*t, "UPPER(NAME)", laterNtx);
        dbf::TagOptions named;
        named.forExpr = "LEN(NAME)>0";
        dbf::indexOnTag(*t, "CODE", "NAMED", named, forDayCdx);
    }
    // A FOR condition that applies a date function to a text (made by
    // hand in the header: no program would build it).
    {
        std::string bytes = readFile(forDayCdx);
        const auto at = bytes.find("LEN(NAME)>0");
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, 11, "DAY(NAME)>0");
        writeFile(forDayCdx, bytes);
    }
    // A key that works out on the blank record but not on a record with a
    // code, made on a table without records.
    {
        const std::string empty = dir / "EMPTYT.dbf";
        dbf::Table::create(empty, idxtest::structure());
        auto t = dbf::Table::open(empty, idxtest::exclusive("DBFNTX"));
        dbf::indexOnTag(*t, "IIF(EMPTY(CODE),DTOS(DAY),DTOS(CODE))", "FIRST", {}, firstCdx);
    }
    // The key text of LATER.NTX's header (offset 22, 256 bytes) made a call
    // of a function no one has registered yet.
    {
        std::string bytes = readFile(laterNtx);
        const std::string key = "NOTYETFN(NAME)";
        bytes.replace(22, 256, key + std::string(256 - key.size(), '\0'));
        writeFile(laterNtx, bytes);
    }

    struct Case {
        const char* what;
        dbf::Structure structure;  // of the table the index is opened with
        std::string index;
        std::vector<std::string> says;  // parts of the error ({} = it opens)
        bool registerFirst = false;     // NOTYETFN registered before the open
    };
    const std::vector<Case> cases = {
        {"a FOR condition on a field the table lacks",
         {{"CODE", 'C', 8, 0}, {"NAME", 'C', 20, 0}},
         forCdx,
         {"(orden CODEFLAG: ", "condici\xF3n FOR \"FLAG\"", "FLAG no es un campo de OTHER.dbf"}},
        {"a numeric NTX key over a text field of its width",
         {{"CODE", 'C', 8, 0}, {"AMOUNT", 'C', 12, 0}},
         amountNtx,
         {"(orden AMOUNT: ", "expresi\xF3n de clave \"AMOUNT\"", "la cabecera da una clave num\xE9rica con 2 decimales, pero la clave da un valor de tipo texto"}},
        {"a FOR condition that cannot be worked out",
         idxtest::structure(),
         forDayCdx,
         {"(orden NAMED: ", "condici\xF3n FOR \"DAY(NAME)>0\"", "no se puede calcular sobre el registro en blanco"}},
        {"a key that cannot be worked out on the first record",
         idxtest::structure(),
         firstCdx,
         {"(orden FIRST: ", "expresi\xF3n de clave \"IIF(EMPTY(CODE),DTOS(DAY),DTOS(CODE))\"",
          "no se puede calcular sobre el registro 1"}},
        {"a key calling a function the program does not have",
         idxtest::structure(),
         laterNtx,
         {"(orden LATER: ", "expresi\xF3n de clave \"NOTYETFN(NAME)\"", "no se puede calcular sobre el registro en blanco",
          "NOTYETFN"}},
        {"a key calling a function registered before the open", idxtest::structure(), laterNtx, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string other = dir / "OTHER.dbf";
        makeTable(other, c.structure);
        auto t = dbf::Table::open(other, idxtest::exclusive("DBFNTX"));
        if (c.registerFirst)
            xb::functions().add("NOTYETFN", [](std::span<const xb::Value> a) {
                return xb::functions().call("UPPER", a);
            });
        try {
            const int n = dbf::openIndex(*t, c.index);
            EXPECT_TRUE(c.says.empty()) << "opened";
            EXPECT_EQ(t->orderCount(), 1);
            t->setOrder(n);
            t->goTop();
            EXPECT_FALSE(t->eof());
            t->append();
            t->put("NAME", xb::Value::text("zz"));
            t->commit();
            EXPECT_TRUE(t->seek(xb::Value::text("ZZ")));
        } catch (const dbf::Error& e) {
            ASSERT_FALSE(c.says.empty()) << e.what();
            EXPECT_EQ(e.file(), c.index);
            EXPECT_EQ(t->orderCount(), 0);
            for (const std::string& part : c.says)
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << part << " in " << e.what();
        }
    }
}
