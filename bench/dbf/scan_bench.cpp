// Sequential scan of a document-header table (the QZFAC layout) of a million
// records: the plain read of the same bytes, a scan reading four fields per
// record through bound field handles, and the same scan testing a compiled
// five-condition filter. Records per second are items_per_second; peak_kb is
// the process's peak anonymous memory (bench/support/anon_memory.h), which
// must not grow with the table.
//
// REPORTES_BENCH_RECORDS sets the record count (default 1000000);
// REPORTES_BENCH_DIR the folder of the generated table (default: the system's
// temporary folder). The table is generated once and reused.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/anon_memory.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/table.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"

namespace {

// The document header record as the catalogue lists it.
const dbf::Structure kQzfac = {
    {"FAC_TIPO", 'C', 2, 0},    {"FAC_NUMERO", 'C', 8, 0},  {"FAC_CODCLI", 'C', 8, 0},
    {"FAC_SUBCLI", 'C', 8, 0},  {"FAC_CODVEN", 'C', 4, 0},  {"FAC_FECHA", 'D', 8, 0},
    {"FAC_FECHAV", 'D', 8, 0},  {"FAC_DIAS", 'N', 4, 0},    {"FAC_FECHAP", 'D', 8, 0},
    {"FAC_ESTADO", 'C', 1, 0},  {"FAC_BRUTO", 'N', 14, 2},  {"FAC_EXONER", 'N', 14, 2},
    {"FAC_DESCUE", 'N', 6, 2},  {"FAC_IMPTO", 'N', 14, 2},  {"FAC_IVA", 'N', 6, 2},
    {"FAC_IMPOTR", 'N', 14, 2}, {"FAC_IMPICS", 'N', 14, 2}, {"FAC_ICS_A2", 'N', 14, 2},
    {"FAC_IMPPVP", 'N', 14, 2}, {"FAC_IMPPER", 'N', 14, 2}, {"FAC_IVAPER", 'N', 14, 2},
    {"FAC_OTROS", 'N', 14, 2},  {"FAC_NETO", 'N', 14, 2},   {"FAC_PAGADO", 'N', 14, 2},
    {"FAC_RETIVA", 'N', 14, 2}, {"FAC_MTORET", 'N', 14, 2}, {"FAC_RETMUN", 'N', 14, 2},
    {"FAC_CAMBIO", 'N', 12, 4}, {"FAC_COSTO", 'N', 14, 2},  {"FAC_CONTRI", 'C', 1, 0},
    {"FAC_NUMCON", 'C', 8, 0},  {"FAC_DOCFIS", 'C', 20, 0}, {"FAC_DOCNIT", 'C', 10, 0},
    {"FAC_NUMPED", 'C', 8, 0},  {"FAC_ASODOC", 'C', 8, 0},  {"FAC_RECNUM", 'C', 8, 0},
    {"FAC_FORMA", 'N', 2, 0},   {"FAC_NUMPAG", 'C', 20, 0}, {"FAC_NOMPAG", 'C', 30, 0},
    {"FAC_MODULO", 'C', 1, 0},  {"FAC_TERCER", 'C', 1, 0},  {"FAC_TIPMON", 'C', 10, 0},
    {"FAC_NOMCLI", 'C', 40, 0}, {"FAC_OBSER", 'C', 60, 0},  {"FAC_TOTBOT", 'N', 10, 0},
    {"FAC_CONPAG", 'C', 30, 0}, {"FAC_USUARI", 'C', 10, 0},
};

std::uint32_t recordCount() {
    const char* e = std::getenv("REPORTES_BENCH_RECORDS");
    long n = e ? std::atol(e) : 1000000;
    return static_cast<std::uint32_t>(n > 0 ? n : 1000000);
}

std::string benchDir() {
    const char* e = std::getenv("REPORTES_BENCH_DIR");
    return e && *e ? e : std::filesystem::temp_directory_path().string();
}

// Writes the table once: created by the engine, records written in bulk
// (two years of documents, 5% annulled, 2% deleted).
const std::string& table() {
    static const std::string path = [] {
        std::uint32_t n = recordCount();
        std::string p = benchDir() + "/qzfac_bench_" + std::to_string(n) + ".dbf";
        if (std::filesystem::exists(p)) {
            try {
                dbf::OpenOptions o;
                if (dbf::Table::open(p, o)->recCount() == n) return p;
            } catch (...) {
            }
        }
        dbf::Table::create(p, kQzfac);
        std::uint32_t headLen, recLen;
        std::vector<int> off;
        {
            auto t = dbf::Table::open(p);
            headLen = t->headerLength();
            recLen = t->recordLength();
            for (int i = 0; i < t->fieldCount(); ++i) off.push_back(static_cast<int>(t->fieldInfo(i).offset));
        }
        std::FILE* f = std::fopen(p.c_str(), "r+b");
        std::fseek(f, headLen, SEEK_SET);
        std::vector<char> rec(recLen, ' ');
        std::uint64_t seed = 12345;
        auto rnd = [&] {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<std::uint32_t>(seed >> 33);
        };
        auto putNum = [&](int field, int width, double v, int dec) {
            char b[40];
            std::snprintf(b, sizeof b, "%*.*f", width, dec, v);
            std::memcpy(rec.data() + off[field], b, static_cast<std::size_t>(width));
        };
        const char* tipos[] = {"FC", "FC", "FC", "FC", "DB", "CR", "AV", "CH"};
        xb::DayNumber first = xb::date::fromYmd(2023, 1, 1);
        for (std::uint32_t r = 1; r <= n; ++r) {
            std::memset(rec.data(), ' ', recLen);
            rec[0] = (rnd() % 50 == 0) ? '*' : ' ';
            std::memcpy(rec.data() + off[0], tipos[rnd() % 8], 2);
            char b[40];
            std::snprintf(b, sizeof b, "%08u", r);
            std::memcpy(rec.data() + off[1], b, 8);
            std::snprintf(b, sizeof b, "%08u", rnd() % 5000 + 1);
            std::memcpy(rec.data() + off[2], b, 8);
            std::snprintf(b, sizeof b, "%04u", rnd() % 40 + 1);
            std::memcpy(rec.data() + off[4], b, 4);
            xb::DayNumber d = first + static_cast<xb::DayNumber>(rnd() % 730);
            xb::date::dtos(d, rec.data() + off[5]);
            xb::date::dtos(d + 30, rec.data() + off[6]);
            putNum(7, 4, 30, 0);
            rec[off[9]] = (rnd() % 20 == 0) ? 'A' : ((rnd() % 3 == 0) ? 'C' : 'P');
            double bruto = (rnd() % 10000000) / 100.0;
            putNum(10, 14, bruto, 2);
            putNum(13, 14, bruto * 0.16, 2);
            putNum(14, 6, 16, 2);
            putNum(22, 14, bruto * 1.16, 2);
            putNum(23, 14, (rnd() % 2) ? bruto * 1.16 : 0, 2);
            putNum(27, 12, 35.5, 4);
            std::memcpy(rec.data() + off[42], "CLIENTE DE PRUEBA", 17);
            std::fwrite(rec.data(), 1, recLen, f);
        }
        std::fputc(0x1A, f);
        unsigned char cnt[4] = {static_cast<unsigned char>(n & 0xFF), static_cast<unsigned char>((n >> 8) & 0xFF),
                                static_cast<unsigned char>((n >> 16) & 0xFF), static_cast<unsigned char>(n >> 24)};
        std::fseek(f, 4, SEEK_SET);
        std::fwrite(cnt, 1, 4, f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Sampled from the start of the program.
bench_memory::SelfAnonPeak g_anon;
long peakKb() { return g_anon.peakKb(); }

// The plain read of the records' bytes in 64 KiB blocks, touching one byte
// of every record (the floor the scans are measured against).
void BM_RawRead(benchmark::State& state) {
    const std::string& p = table();
    std::uint32_t headLen, recLen, n;
    {
        auto t = dbf::Table::open(p);
        headLen = t->headerLength();
        recLen = t->recordLength();
        n = t->recCount();
    }
    std::vector<char> buf((64 * 1024 / recLen) * recLen);
    for (auto _ : state) {
        int fd = ::open(p.c_str(), O_RDONLY);
        std::uint64_t total = std::uint64_t(n) * recLen, off = 0;
        long sum = 0;
        while (off < total) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), total - off));
            ssize_t got = ::pread(fd, buf.data(), want, static_cast<off_t>(headLen + off));
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; i += recLen) sum += buf[static_cast<std::size_t>(i)];
            off += static_cast<std::uint64_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * n * recLen);
    state.counters["peak_kb"] = static_cast<double>(peakKb());
}

// Four fields per record through handles bound once, deleted records
// skipped, the table opened shared as the reports open it.
void BM_Scan4Fields(benchmark::State& state) {
    const std::string& p = table();
    auto t = dbf::Table::open(p);
    dbf::Field tipo = t->field("FAC_TIPO");
    dbf::Field fecha = t->field("FAC_FECHA");
    dbf::Field neto = t->field("FAC_NETO");
    dbf::Field pagado = t->field("FAC_PAGADO");
    std::uint64_t seen = 0;
    for (auto _ : state) {
        double total = 0;
        long days = 0, fc = 0;
        for (t->goTop(); !t->eof(); t->skip()) {
            if (tipo.raw()[0] == 'F') ++fc;
            days += fecha.day();
            total += neto.num() - pagado.num();
            ++seen;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(days);
        benchmark::DoNotOptimize(fc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(seen));
    state.counters["peak_kb"] = static_cast<double>(peakKb());
}

// The same scan testing a compiled filter of five conditions on the
// selected area, with the range slots as memory variables.
void BM_ScanCompiledFilter(benchmark::State& state) {
    const std::string& p = table();
    dbf::Workspace& ws = dbf::workspace();
    ws.closeAll();
    dbf::Workspace::Use u;
    u.alias = "FAC";
    ws.use(p, u);
    dbf::Table& t = ws.area("FAC");
    xb::rt().declareGlobal("CRGO_I1", xb::Value::date(xb::date::fromYmd(2023, 3, 1)));
    xb::rt().declareGlobal("CRGO_F1", xb::Value::date(xb::date::fromYmd(2024, 2, 29)));
    xb::rt().declareGlobal("CRGO_I2", xb::Value::text("00001000"));
    xb::Expression filter = xb::Expression::compile(
        "FAC_FECHA >= CRGO_I1 .AND. FAC_FECHA <= CRGO_F1 .AND. FAC_CODCLI >= CRGO_I2 "
        ".AND. FAC_ESTADO <> 'A' .AND. FAC_NETO - FAC_PAGADO > 0");
    dbf::Field neto = t.field("FAC_NETO");
    std::uint64_t seen = 0, kept = 0;
    for (auto _ : state) {
        double total = 0;
        for (t.goTop(); !t.eof(); t.skip()) {
            ++seen;
            if (filter.test()) {
                ++kept;
                total += neto.num();
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(seen));
    state.counters["kept"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
    state.counters["peak_kb"] = static_cast<double>(peakKb());
    ws.closeAll();
}

}  // namespace

BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Scan4Fields)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScanCompiledFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
