// The demo company's stock by place (product and warehouse) and lot, dated,
// so that the generator never issues more than a lot holds at the end of any
// day from the day of the issue to the latest day written (issues may be
// dated a few days back, as delivery notes are). Issues take the lot that
// expires first.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/xbase/date.h"

namespace demo {

class StockBook {
public:
    using DayNumber = xb::DayNumber;

    // A lot record of QZLOTES: warehouse, product, lot, made and expiry dates.
    struct LotRecord {
        std::string warehouse, code, lot;
        DayNumber made = 0, expires = 0;
    };

    // Registers a lot of a place (its QZLOTES record once per place and
    // lot); a product without lots uses the empty lot and no record.
    void addLot(const std::string& code, const std::string& wh, const std::string& lot, DayNumber made,
                DayNumber expires) {
        Lot& l = place(code, wh)[lot];
        if (l.registered) return;
        l.registered = true;
        l.expires = expires;
        if (!lot.empty()) records_.push_back({wh, code, lot, made, expires});
    }

    // Quantity q enters the lot on day d.
    void enter(const std::string& code, const std::string& wh, const std::string& lot, DayNumber d, double q) {
        Lot& l = place(code, wh)[lot];
        l.registered = true;
        insert(l, d, q);
    }

    // Up to q leaves the place on day d, from the lots that expire first
    // (each only as far as it holds on every day from d on); returns the
    // lots and quantities taken, in whole units.
    std::vector<std::pair<std::string, double>> take(const std::string& code, const std::string& wh,
                                                     DayNumber d, double q) {
        std::vector<std::pair<std::string, double>> out;
        auto& p = place(code, wh);
        std::vector<std::pair<DayNumber, std::string>> order;
        for (const auto& [name, l] : p) order.push_back({l.expires, name});
        std::sort(order.begin(), order.end());
        for (const auto& [exp, name] : order) {
            if (q <= 0) break;
            Lot& l = p[name];
            const double avail = std::floor(available(l, d));
            const double t = std::min(avail, q);
            if (t <= 0) continue;
            insert(l, d, -t);
            out.push_back({name, t});
            q -= t;
        }
        return out;
    }

    // The latest balance of a place (every lot, every day written).
    double onHand(const std::string& code, const std::string& wh) const {
        auto it = places_.find({code, wh});
        if (it == places_.end()) return 0;
        double s = 0;
        for (const auto& [name, l] : it->second) s += l.total;
        return s;
    }

    DayNumber expiry(const std::string& code, const std::string& wh, const std::string& lot) {
        return place(code, wh)[lot].expires;
    }

    const std::vector<LotRecord>& records() const { return records_; }

private:
    struct Lot {
        bool registered = false;
        DayNumber expires = 0;
        double total = 0;
        std::vector<std::pair<DayNumber, double>> moves;  // by day
    };
    using Place = std::map<std::string, Lot>;

    Place& place(const std::string& code, const std::string& wh) { return places_[{code, wh}]; }

    static void insert(Lot& l, DayNumber d, double q) {
        auto it = std::upper_bound(l.moves.begin(), l.moves.end(), d,
                                   [](DayNumber day, const auto& m) { return day < m.first; });
        l.moves.insert(it, {d, q});
        l.total += q;
    }

    // The smallest end-of-day balance of the lot from day d on.
    static double available(const Lot& l, DayNumber d) {
        // Balances after each day later than d, walking back from the
        // latest one: balance(t) = total - (moves after t).
        double after = 0, least = l.total;
        for (auto it = l.moves.rbegin(); it != l.moves.rend() && it->first > d; ++it) {
            after += it->second;
            auto next = it + 1;
            if (next == l.moves.rend() || next->first != it->first) least = std::min(least, l.total - after);
        }
        return least;
    }

    std::map<std::pair<std::string, std::string>, Place> places_;
    std::vector<LotRecord> records_;
};

}  // namespace demo
