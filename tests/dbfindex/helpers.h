// Shared helpers of the index tests: a generated table of a few thousand
// rows (codes with shared prefixes, amounts with negatives and decimals,
// dates with the empty date, deleted rows) and the walk of an order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/dbf/indexkey.h"
#include "platform/dbf/table.h"
#include "platform/xbase/date.h"
#include "tests/dbf/fixtures.h"

namespace idxtest {

struct Row {
    std::string code;   // C(8)
    std::string name;   // C(20)
    double amount = 0;  // N(12,2)
    xb::DayNumber day = 0;
    bool flag = false;
    bool deleted = false;
};

inline dbf::Structure structure() {
    return {{"CODE", 'C', 8, 0}, {"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}};
}

inline std::vector<Row> generate(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Row> rows(n);
    const char* prefixes[] = {"00", "001", "0012", "01", "1", "AB", "ABC"};
    const char* names[] = {"perez", "Perez", "PEREZ LUIS", "gomez", "Alvarez", "zapata", "Ñ"};
    for (Row& r : rows) {
        std::string c = prefixes[rng() % 7];
        while (c.size() < 4 + rng() % 5) c += static_cast<char>('0' + rng() % 10);
        r.code = c.substr(0, 8);
        r.name = std::string(names[rng() % 7]) + std::to_string(rng() % 50);
        long cents = static_cast<long>(rng() % 2000001) - 1000000;
        r.amount = static_cast<double>(cents % 7 == 0 ? cents / 100 * 100 : cents) / 100.0;
        r.day = rng() % 10 == 0 ? 0 : xb::date::fromYmd(2020, 1, 1) + static_cast<int>(rng() % 1500);
        r.flag = rng() % 2;
        r.deleted = rng() % 13 == 0;
    }
    return rows;
}

inline void fill(dbf::Table& t, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        t.append();
        t.put("CODE", xb::Value::text(r.code));
        t.put("NAME", xb::Value::text(r.name));
        t.put("AMOUNT", xb::Value::number(r.amount, 12, 2));
        t.put("DAY", xb::Value::date(r.day));
        t.put("FLAG", xb::Value::logical(r.flag));
        if (r.deleted) t.deleteRecord();
    }
    t.commit();
}

inline std::string pad(const std::string& s, std::size_t n) {
    std::string r = s.substr(0, std::min(s.size(), n));
    r.resize(n, ' ');
    return r;
}

// Record numbers of every key of an order, walked through the order itself.
inline std::vector<std::uint32_t> walk(dbf::Order& o) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = o.first(); r; r = o.next()) {
        out.push_back(r);
        if (out.size() > 10000000) break;
    }
    return out;
}

inline std::vector<std::uint32_t> walkBack(dbf::Order& o) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t r = o.last(); r; r = o.prev()) {
        out.push_back(r);
        if (out.size() > 10000000) break;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// The expected order: records sorted by a key the test computes (`less` on
// keys), equal keys in record order.
template <class K, class Less = std::less<K>>
std::vector<std::uint32_t> sortedBy(const std::vector<Row>& rows, std::function<K(const Row&)> key, Less less = {}) {
    std::vector<std::uint32_t> recs(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) recs[i] = static_cast<std::uint32_t>(i + 1);
    std::stable_sort(recs.begin(), recs.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return less(key(rows[a - 1]), key(rows[b - 1])); });
    return recs;
}

inline dbf::OpenOptions exclusive(const char* driver = "DBFCDX") {
    dbf::OpenOptions o;
    o.shared = false;
    o.driver = driver;
    return o;
}

}  // namespace idxtest
