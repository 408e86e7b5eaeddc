// A table written by the engine, read back by an independent reader
// (python3-dbf), so the files we write are files other programs read.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "platform/dbf/table.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/date.h"
#include "tests/dbf/fixtures.h"

using xb::Value;

namespace {

// haveChecker and run both start this same interpreter.
const char* kPython = "/usr/bin/python3";

// Reports true only when the interpreter can import the dbf module and exits with 0; its output is
// thrown away. Each test skips when this is false.
bool haveChecker() {
    std::string cmd = std::string(kPython) + " -c \"import dbf\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Returns everything the command writes to its standard output, read in 512-byte chunks until end
// of file. If the command cannot be started, the result is empty. The pipe is closed with pclose
// when the function returns.
std::string run(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 512> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

}  // namespace

// The second record sets only CODIGO, NETO and a 150-byte memo and is deleted; the third sets only
// CODIGO. The empty date and logical fields must therefore read as None, and the empty memo as
// length 0.
TEST(DbfInterop, PythonDbfReadsWhatTheEngineWrites) {
    if (!haveChecker()) GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
    dbftest::ScratchDir dir;
    std::string p = dir / "interop.dbf";
    dbf::Table::create(p, {{"CODIGO", 'C', 8, 0},
                           {"NETO", 'N', 12, 2},
                           {"FECHA", 'D', 8, 0},
                           {"PAGADO", 'L', 1, 0},
                           {"NOTA", 'M', 10, 0}});
    {
        // This block ends the table's lifetime before the script reads the file.
        dbf::OpenOptions o;
        o.shared = false;
        auto t = dbf::Table::open(p, o);
        t->append();
        t->put("CODIGO", Value::text("00000001"));
        t->put("NETO", Value::number(1234.5));
        t->put("FECHA", Value::date(xb::date::fromYmd(2024, 2, 29)));
        t->put("PAGADO", Value::logical(true));
        t->put("NOTA", Value::text("primera nota"));
        t->append();
        t->put("CODIGO", Value::text("00000002"));
        t->put("NETO", Value::number(-7));
        t->put("NOTA", Value::text(std::string(150, 'n')));
        t->deleteRecord();
        t->append();
        t->put("CODIGO", Value::text("00000003"));
    }
    std::string script = dir / "read.py";
    dbftest::writeFile(script,
                       "import dbf, sys\n"
                       "t = dbf.Table(sys.argv[1])\n"
                       "t.open(dbf.READ_ONLY)\n"
                       "print(len(t), t.field_names)\n"
                       "for r in t:\n"
                       "    print(repr(r.codigo.strip()), r.neto, r.fecha, r.pagado, len(r.nota), "
                       "r.nota[:12].strip(), dbf.is_deleted(r))\n"
                       "t.close()\n");
    // Callers add 2>&1, so a Python error ends up in the compared output and fails the test with
    // its text shown.
    std::string out = run(std::string(kPython) + " " + script + " " + p + " 2>&1");
    EXPECT_EQ(out,
              "3 ['codigo', 'neto', 'fecha', 'pagado', 'nota']\n"
              "'00000001' 1234.5 2024-02-29 True 12 primera nota False\n"
              "'00000002' -7.0 None None 150 nnnnnnnnnnnn True\n"
              "'00000003' None None None 0  False\n")
        << out;
}

// Tables that an independent writer (python3-dbf) makes in the dBase III,
// Clipper, FoxPro and Visual FoxPro forms, the FoxPro ones with 263 bytes of
// back-link after the 0x0D, are read; the same files with their header
// length one byte off are refused with an error naming the file.
TEST(DbfInterop, TablesPythonDbfWritesAreReadAndAShiftedHeaderIsRefused) {
    // The script writes one table per kind named on its command line, each with three records, the
    // second one deleted.
    if (!haveChecker()) GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
    dbftest::ScratchDir dir;
    std::string script = dir / "write.py";
    dbftest::writeFile(script,
                       "import dbf, sys\n"
                       "for kind in sys.argv[2:]:\n"
                       "    t = dbf.Table(sys.argv[1] + '/' + kind + '.dbf',\n"
                       "                  'codigo C(8); neto N(10,2); fecha D; nota M', dbf_type=kind)\n"
                       "    t.open(dbf.READ_WRITE)\n"
                       "    t.append(('00000001', 12.5, dbf.Date(2024, 1, 31), 'una nota'))\n"
                       "    t.append(('00000002', -7, None, ''))\n"
                       "    dbf.delete(t[1])\n"
                       "    t.append(('00000003', 3, dbf.Date(2025, 12, 1), 'otra'))\n"
                       "    t.close()\n");
    const char* kinds[] = {"db3", "clp", "fp", "vfp"};
    std::string out = run(std::string(kPython) + " " + script + " " + dir.path() + " db3 clp fp vfp 2>&1");
    // An empty output means every kind was written without a warning or an error.
    ASSERT_EQ(out, "");
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const std::string p = dir / (std::string(kind) + ".dbf");
        {
            auto t = dbf::Table::open(p);
            std::string got;
            // The expected text lacks record 2, so this walk must pass over the deleted record;
            // goTo(2) below still reaches it directly.
            for (t->goTop(); !t->eof(); t->skip())
                got += t->get("CODIGO").str() + " " + xb::str(t->get("NETO")) + " " +
                       xb::date::dtos(t->get("FECHA").day()) + " " + t->get("NOTA").str() + ";";
            EXPECT_EQ(got, "00000001      12.50 20240131 una nota;00000003       3.00 20251201 otra;");
            t->goTo(2);
            EXPECT_TRUE(t->deleted());
        }
        std::string bytes = dbftest::readFile(p);
        // The header length is the little-endian 16-bit value at bytes 8 and 9: bytes 0x41 and
        // 0x01 give 321, rewritten as 322 (0x42, 0x01).
        const unsigned headLen = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        bytes[8] = static_cast<char>((headLen + 1) & 0xFF);
        bytes[9] = static_cast<char>((headLen + 1) >> 8);
        dbftest::writeFile(p, bytes);
        try {
            dbf::Table::open(p);
            ADD_FAILURE() << "opened with header length " << headLen + 1;
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.kind(), dbf::ErrorKind::Corrupt);
            EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
            // Without the end-of-file byte (Visual FoxPro), the last record
            // no longer fits the file either.
            const bool said = e.problem().find("el primer registro empieza con 0x30") != std::string::npos ||
                              e.problem().find("los 3 registros que dice la cabecera necesitan") != std::string::npos;
            EXPECT_TRUE(said) << e.problem();
        }
    }
}

// A table whose field list ends with 0x0A (some writers' files), read by the
// engine and, where python3-dbf takes such a file, by it too with the same
// rows (python3-dbf 0.96 refuses it as a corrupt field structure: then
// only the engine's reading is checked).
TEST(DbfInterop, TheLineFeedEndReadsAsPythonDbfReadsIt) {
    dbftest::ScratchDir dir;
    dbftest::RawDbf raw;
    // Each record is 10 bytes: the deleted flag, 4 for A and 5 for N, as in " abcd  1.5".
    raw.fields = {{"A", 'C', 4}, {"N", 'N', 5, 1}};
    raw.records = {" abcd  1.5", " efgh  2.5"};
    // The field list ends with 0x0A in place of 0x0D.
    raw.endByte = '\n';
    const std::string p = dir / "lf.dbf";
    dbftest::writeFile(p, raw.bytes());
    std::string ours;
    {
        auto t = dbf::Table::open(p);
        for (t->goTop(); !t->eof(); t->skip())
            ours += "'" + xb::trim(t->get("A").str()) + "' " + std::to_string(t->get("N").num()).substr(0, 3) + "\n";
    }
    EXPECT_EQ(ours, "'abcd' 1.5\n'efgh' 2.5\n");
    // The skip comes after the engine's own check, so that check runs even without python3-dbf.
    if (!haveChecker()) GTEST_SKIP() << "python3-dbf is not installed (apt-get install python3-dbf)";
    std::string script = dir / "read.py";
    dbftest::writeFile(script,
                       "import dbf, sys\n"
                       "try:\n"
                       "    t = dbf.Table(sys.argv[1])\n"
                       "    t.open(dbf.READ_ONLY)\n"
                       "except dbf.DbfError:\n"
                       "    print('refused')\n"
                       "    sys.exit(0)\n"
                       "for r in t:\n"
                       "    print(repr(r.a.strip()), r.n)\n"
                       "t.close()\n");
    const std::string out = run(std::string(kPython) + " " + script + " " + p + " 2>&1");
    // The script prints "refused" when its reader raises DbfError, and the test then skips instead
    // of failing.
    if (out == "refused\n") GTEST_SKIP() << "python3-dbf does not take a field list ended by 0x0A";
    EXPECT_EQ(out, ours) << out;
}
