// Writes the seed inputs of the fuzz targets: small valid files of every
// kind, made with the project's own writers, one folder per target.
//   make_seeds <out-dir> <source-dir>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/table.h"
#include "platform/mem/memfile.h"
#include "platform/xbase/date.h"
#include "tests/fuzz/fuzz_common.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A prefix and a number ("C3"), built by appending (g++ 12 warns wrongly on
// a literal added to a temporary string).
std::string numbered(const char* prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    fuzz::writeFile((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_seeds <out-dir> <source-dir>\n";
        return 2;
    }
    const fs::path out = argv[1], src = argv[2];
    const fs::path work = out / "work";
    // Seeds of an earlier run that this one no longer writes go.
    for (const char* target : {"dbf", "cdx", "ntx", "memfile", "expression", "formula", "settings", "template"})
        fs::remove_all(out / target);
    fs::create_directories(work);

    // Tables: one of every field type with a memo, one plain, one empty.
    {
        std::string p = (work / "memo.dbf").string();
        dbf::Table::create(p, {{"CODE", 'C', 8, 0}, {"AMT", 'N', 12, 2}, {"DAY", 'D', 8, 0},
                               {"OK", 'L', 1, 0}, {"NOTE", 'M', 10, 0}});
        {
            auto t = dbf::Table::open(p, {false, false, "DBFNTX"});
            for (int i = 0; i < 4; ++i) {
                t->append();
                t->put("CODE", xb::Value::text(numbered("C", i)));
                t->put("AMT", xb::Value::number(i * 3.5 - 2, 12, 2));
                t->put("DAY", xb::Value::date(xb::date::fromYmd(2021, 1 + i, 9)));
                t->put("OK", xb::Value::logical(i % 2));
                if (i != 2) t->put("NOTE", xb::Value::text(std::string(static_cast<std::size_t>(20 + 70 * i), 'a' + i)));
                if (i == 3) t->deleteRecord();
            }
            t->commit();
        }
        put(out / "dbf", "memo", slurp(p) + std::string(fuzz::kSplit) + slurp((work / "memo.fpt").string()));

        std::string v = (work / "vfp.dbf").string();
        dbf::Table::create(v, {{"ID", 'I', 4, 0}, {"PRICE", 'Y', 8, 4}, {"WHEN", 'T', 8, 0},
                               {"RATE", 'B', 8, 2}, {"NAME", 'C', 5, 0}, {"NUM", 'F', 9, 3}});
        {
            auto t = dbf::Table::open(v, {false, false, "DBFNTX"});
            for (int i = 0; i < 3; ++i) {
                t->append();
                t->put("ID", xb::Value::number(i + 1));
                t->put("NAME", xb::Value::text(numbered("N", i)));
                t->put("NUM", xb::Value::number(i * 1.125, 9, 3));
            }
            t->commit();
        }
        put(out / "dbf", "vfp", slurp(v));

        std::string plain = (work / "plain.dbf").string();
        fuzz::makeIndexTable(plain);
        put(out / "dbf", "plain", slurp(plain));
        // The same with its field list ended by 0x0A, as some writers end it.
        std::string lf = slurp(plain);
        std::size_t end = 32;
        while (end < lf.size() && lf[end] != '\r') end += 32;
        if (end < lf.size()) lf[end] = '\n';
        put(out / "dbf", "plain-lf", lf);
    }

    // Index files over the index targets' table.
    {
        std::string p = (work / "idx.dbf").string();
        fuzz::makeIndexTable(p);
        auto t = dbf::Table::open(p, {false, false, "DBFNTX"});
        std::string cdx = (work / "idx.cdx").string();
        dbf::indexOnTag(*t, "CODE", "CODE", {}, cdx);
        dbf::indexOnTag(*t, "AMOUNT", "AMT", {"", true, false}, cdx);
        dbf::indexOnTag(*t, "DAY", "DAY", {"FLAG", false, false}, cdx);
        dbf::indexOnTag(*t, "FLAG", "FLAG", {}, cdx);
        dbf::indexOnTag(*t, "CODE+DTOS(DAY)", "COMP", {"", false, true}, cdx);
        dbf::indexOnNtx(*t, "CODE", (work / "code.ntx").string());
        dbf::indexOnNtx(*t, "AMOUNT", (work / "amt.ntx").string(), {"AMOUNT > 0", true, false});
        dbf::indexOnNtx(*t, "DAY", (work / "day.ntx").string());
        dbf::indexOnNtx(*t, "CODE+STR(AMOUNT,10,2)", (work / "comp.ntx").string(), {"", false, true});
        t->clearOrders();
        t.reset();
        put(out / "cdx", "tags", slurp(cdx));
        {
            // A single tag, so that one tag's pages are the whole file.
            std::string p1 = (work / "one.dbf").string();
            fuzz::makeIndexTable(p1);
            auto t1 = dbf::Table::open(p1, {false, false, "DBFNTX"});
            std::string c1 = (work / "one.cdx").string();
            dbf::indexOnTag(*t1, "CODE", "CODE", {}, c1);
            t1->clearOrders();
            t1.reset();
            put(out / "cdx", "one", slurp(c1));
        }
        for (const char* n : {"code", "amt", "day", "comp"})
            put(out / "ntx", n, slurp((work / (std::string(n) + ".ntx")).string()));
        // Regression: a key expression whose STR width wrapped past 2^31 once
        // built a text of gigabytes for every key.
        for (const char* key : {"STR(AMOUNT,10000000000)", "CODE+STR(AMOUNT,-3000000000)"}) {
            std::string wide = slurp((work / "amt.ntx").string());
            std::string field(256, '\0');
            field.replace(0, std::strlen(key), key);
            wide.replace(22, 256, field);  // the key expression field of the header
            put(out / "ntx", key[0] == 'S' ? "wide" : "wrapped", wide);
        }
    }

    // Indexes of another table over the index targets' table: keys and a
    // FOR condition on fields it lacks, and keys on its CODE made when CODE
    // was wider (the open refuses each, naming the file and the order).
    {
        std::string p = (work / "foreign.dbf").string();
        dbf::Table::create(p, {{"VEN_CODIGO", 'C', 4, 0}, {"VEN_NOMBRE", 'C', 10, 0}, {"CODE", 'C', 9, 0}});
        auto t = dbf::Table::open(p, {false, false, "DBFNTX"});
        for (int i = 0; i < 6; ++i) {
            t->append();
            t->put("VEN_CODIGO", xb::Value::text(numbered("V", i)));
            t->put("VEN_NOMBRE", xb::Value::text(numbered("seller ", 5 - i)));
            t->put("CODE", xb::Value::text(numbered("A0", i)));
        }
        t->commit();
        const std::string cdx = (work / "foreign.cdx").string(), wide = (work / "widecode.cdx").string();
        dbf::indexOnTag(*t, "VEN_CODIGO", "VEN1", {}, cdx);
        dbf::indexOnTag(*t, "UPPER(VEN_NOMBRE)", "VEN2", {"VEN_CODIGO > 'V1'", true, false}, cdx);
        dbf::indexOnTag(*t, "CODE", "CODE", {}, wide);
        dbf::indexOnNtx(*t, "VEN_CODIGO", (work / "foreign.ntx").string());
        dbf::indexOnNtx(*t, "CODE", (work / "widecode.ntx").string());
        t->clearOrders();
        t.reset();
        for (const char* n : {"foreign", "widecode"}) {
            put(out / "cdx", n, slurp((work / (std::string(n) + ".cdx")).string()));
            put(out / "ntx", n, slurp((work / (std::string(n) + ".ntx")).string()));
        }
    }

    // Memory-variable files.
    {
        std::string p = (work / "h.mem").string();
        mem::write(p, {{"CRGO_I1", xb::Value::date(xb::date::fromYmd(2021, 5, 1))},
                       {"CRGO_C1", xb::Value::text("FACTURA1")},
                       {"CRGO_N1", xb::Value::number(12.5, 8, 2)},
                       {"CRGO_L1", xb::Value::logical(true)},
                       {"VACIO", xb::Value::text("")}});
        put(out / "memfile", "handoff", slurp(p));
        mem::write(p, {});
        put(out / "memfile", "empty", slurp(p));
    }

    // Expression texts: the project's own list, one seed a line.
    {
        std::ifstream in(src / "tests/xbase/expression_texts.txt");
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') put(out / "expression", numbered("e", n++), line);
        int m = 0;
        for (const char* t : {"{|a, b| a + b}", "IIF(FAC_OK, CLI->CLI_NOMBRE, M->X := 5)", "x := 1, x++, x",
                              "EVAL({|n| n * 2}, 21)", "TRANSFORM(FAC_NETO, '@E 999,999.99')",
                              "0d20210304 - 3", "SUBSTR('abc', -1, 1e9)", "CLI->(FIELDGET(2))",
                              "STR(FAC_NETO, 10000000000)", "STRZERO(1, -3000000000, 4294967298)"})
            put(out / "expression", numbered("x", m++), t);
    }

    // Workbook sheets for the formula target: a report's detail rows and
    // totals, every kind of cell, circles of each shape, a chain written
    // from the bottom up, cells written twice, token arrays of any bytes.
    {
        put(out / "formula", "totals",
            "5 2 100\n5 3 2\n5 4 =_CELL(NC13,2)*_CELL(NC13,3)\n6 2 250.5\n6 3 2\n"
            "6 4 =_CELL(NC13+1,2)*_CELL(NC13+1,3)\n8 1 'Totales..:'\n8 2 =_SUM(5,2,nrow+NC13+1,2)\n"
            "8 4 =_SUM(5,4,nrow+NC13+1,4)\n9 2 =_CELL(8,2)*TASA/100\n9 4 =(_CELL(8,4)-_CELL(8,2))/2\n");
        put(out / "formula", "kinds",
            "1 1 100\n2 1 'abc'\n3 1 ' 12.5 '\n4 1 N\n5 1 D2460385\n6 1 ''\n7 1 T\n8 1 XFFFFFFFFFFFFFFFF\n"
            "9 1 1e308\n1 3 =_SUM(1,1,9,1)\n2 3 =_CELL(2,1)\n3 3 =_CELL(3,1)*2\n4 3 =_CELL(1,1)/_CELL(4,1)\n"
            "5 3 =_CELL(8,1)\n6 3 =_CELL(9,1)*10\n7 3 =-_CELL(7,1)+HUGE\n8 3 =_CELL(nrow,1)+NAN\n"
            "9 3 =_CELL(12,3)+1\n12 3 =_SUM(1,1,2,1)\n");
        put(out / "formula", "circles",
            "1 1 =_CELL(1,1)+1\n2 1 =_CELL(3,1)+1\n3 1 =_CELL(2,1)*2\n4 1 =_CELL(3,1)+4\n"
            "1 7 =_CELL(2,7)+_CELL(3,7)\n2 7 =1/_CELL(9,9)+_CELL(3,7)\n3 7 =_CELL(1,7)+1\n"
            "4 7 2\n5 7 =_SUM(4,7,6,7)\n6 7 3\n7 7 =_SUM(1,7,3,7)\n");
        std::string chain = "1 1 1\n";
        for (int r = 60; r >= 2; --r) chain += std::to_string(r) + " 1 =_SUM(1,1," + std::to_string(r - 1) + ",1)\n";
        put(out / "formula", "chain", chain);
        put(out / "formula", "twice",
            "1 1 =_CELL(1,1)+1\n1 1 5\n1 2 =_CELL(1,1)*2\n2 2 =_CELL(2,3)\n2 3 =_CELL(2,2)\n2 3 7\n");
        put(out / "formula", "tokens",
            "1 1 5\n! 44 00 c0 00 1e 02 00 05\n! 25 00 c0 04 c0 00 00 42 01 04\n! 03\n! 1f 00 00 00 00 00 00 f8 7f\n"
            "! 22 7f 04\n! 1e 01\n");
    }

    // Settings files.
    put(out / "settings", "ini",
        "[VURUZORE]\r\nFECHA=01/06/2021\r\nA\xf1o = 2021 \r\n\r\n[Impresion]\r\nVista=.T.\r\nPuerto=LPT1\r\n");
    put(out / "settings", "lf", "; comment\n[General]\nEmpresa=DEMO\n[VURUZORE]\nFECHA=\n");

    // Report templates: the launcher's own and the report engine's.
    for (const char* dir : {"launcher/templates", "reports/documents/templates"})
        for (const auto& e : fs::directory_iterator(src / dir))
            if (e.is_regular_file()) put(out / "template", e.path().filename().string(), slurp(e.path()));

    fs::remove_all(work);
    return 0;
}
