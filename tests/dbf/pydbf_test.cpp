// A table written by the engine, read back by an independent reader
// (python3-dbf), so the files we write are files other programs read.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "platform/dbf/table.h"
#include "platform/xbase/date.h"
#include "tests/dbf/fixtures.h"

using xb::Value;

namespace {

const char* kPython = "/usr/bin/python3";

bool haveChecker() {
    std::string cmd = std::string(kPython) + " -c \"import dbf\" >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string run(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 512> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

}  // namespace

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
    std::string out = run(std::string(kPython) + " " + script + " " + p + " 2>&1");
    EXPECT_EQ(out,
              "3 ['codigo', 'neto', 'fecha', 'pagado', 'nota']\n"
              "'00000001' 1234.5 2024-02-29 True 12 primera nota False\n"
              "'00000002' -7.0 None None 150 nnnnnnnnnnnn True\n"
              "'00000003' None None None 0  False\n")
        << out;
}
