// Shared pieces of the fuzz targets: a scratch folder per process, writing
// the fuzzer's bytes into a file there, the small table that the index
// targets open their index files over, and splitting one input in two.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/dbf/table.h"
#include "platform/xbase/date.h"
#include "platform/xbase/value.h"

namespace fuzz {

// A scratch folder of this process (in memory when /dev/shm exists),
// removed when the process ends normally.
inline const std::string& scratch() {
    // A plain pointer, never freed: the exit handler still reads it.
    static const std::string* dir = [] {
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        auto* d = new std::string(base + "/reportes-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(*d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return d;
    }();
    return *dir;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One input carries two files: the part before the first kSplit and the
// part after it (empty when there is no separator).
inline constexpr std::string_view kSplit = "@@SPLIT@@";
inline std::pair<std::string_view, std::string_view> split(const std::uint8_t* data, std::size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::size_t at = all.find(kSplit);
    if (at == std::string_view::npos) return {all, {}};
    return {all.substr(0, at), all.substr(at + kSplit.size())};
}

// The table the index targets read their index files over: a text code, a
// number, a date and a logical, twelve rows (one deleted). The seed maker
// builds the seed indexes over the same table.
inline void makeIndexTable(const std::string& path) {
    dbf::Table::create(path, {{"CODE", 'C', 6, 0}, {"AMOUNT", 'N', 10, 2}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}});
    auto t = dbf::Table::open(path, {false, false, "DBFNTX"});
    const char* codes[] = {"A01", "A02", "B10", "B10", "C", "AB", "ZZ9", "", "M5", "A01", "Q", "R2"};
    for (int i = 0; i < 12; ++i) {
        t->append();
        t->put("CODE", xb::Value::text(codes[i]));
        t->put("AMOUNT", xb::Value::number((i - 5) * 12.25, 10, 2));
        t->put("DAY", xb::Value::date(i == 7 ? 0 : xb::date::fromYmd(2020, 1, 1) + i * 3));
        t->put("FLAG", xb::Value::logical(i % 2 == 0));
        if (i == 4) t->deleteRecord();
    }
    t->commit();
}

}  // namespace fuzz
