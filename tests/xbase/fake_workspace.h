// An in-memory stand-in for the table engine's work areas: numbered areas
// with an alias, named fields and rows of values, one current row per area.
// Character fields are stored as std::string and offered as views, as the
// real engine offers the bytes of its record buffer.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/datasource.h"

namespace xbtest {

// Serves the xb::DataSource calls from plain vectors. Area n is areas_[n - 1], and names are
// stored upper case so lookups ignore case. generation_ grows on each open and close, and on
// select when bumpOnSelect is set.
class FakeWorkspace : public xb::DataSource {
public:
    struct Area {
        std::string alias;                      // upper case
        std::vector<std::string> fields;        // upper case
        std::vector<std::vector<xb::Value>> rows;
        std::size_t current = 0;
    };

    // Opens a table in the first free area (1..) and returns its number.
    int open(std::string alias, std::vector<std::string> fields) {
        Area a;
        a.alias = upper(alias);
        for (auto& f : fields) a.fields.push_back(upper(f));
        // Always appends and never reuses a closed slot: after two opens the third returns 3 even
        // if area 1 was closed.
        areas_.push_back(std::move(a));
        ++generation_;
        return static_cast<int>(areas_.size());
    }
    void close(int area) {
        // The slot and its rows stay, so later area numbers do not shift. After this, areaOf
        // reports 0 for the area, fieldIndex gives -1 and fieldCount gives 0.
        areas_.at(area - 1).alias.clear();
        areas_.at(area - 1).fields.clear();
        ++generation_;
    }
    Area& area(int n) { return areas_.at(n - 1); }
    void append(int area, std::vector<xb::Value> row) { areas_.at(area - 1).rows.push_back(std::move(row)); }
    void go(int area, std::size_t row) { areas_.at(area - 1).current = row; }

    // Counters for tests that check that names are not looked up per record.
    mutable int fieldIndexCalls = 0;
    mutable int areaOfCalls = 0;
    bool bumpOnSelect = false;

    int selectedArea() const override { return selected_; }
    int areaOf(std::string_view alias) const override {
        ++areaOfCalls;
        std::string u = upper(alias);
        // A single letter A to H names an area by position and is decided before any alias match.
        // "C" gives 3 only when a third area exists and is open, otherwise 0, even if an open
        // table is aliased "C".
        if (u.size() == 1 && u[0] >= 'A' && u[0] <= 'H') {
            int n = u[0] - 'A' + 1;
            return n <= static_cast<int>(areas_.size()) && !areas_[n - 1].alias.empty() ? n : 0;
        }
        for (std::size_t i = 0; i < areas_.size(); ++i)
            if (areas_[i].alias == u) return static_cast<int>(i) + 1;
        return 0;
    }
    void select(int area) override {
        selected_ = area;
        if (bumpOnSelect) ++generation_;
    }
    int fieldIndex(int area, std::string_view name) const override {
        ++fieldIndexCalls;
        if (area < 1 || area > static_cast<int>(areas_.size())) return -1;
        std::string u = upper(name);
        const auto& f = areas_[area - 1].fields;
        for (std::size_t i = 0; i < f.size(); ++i)
            if (f[i] == u) return static_cast<int>(i);
        return -1;
    }
    int fieldCount(int area) const override {
        if (area < 1 || area > static_cast<int>(areas_.size())) return -1;
        return static_cast<int>(areas_[area - 1].fields.size());
    }
    // A bad area or column number throws std::out_of_range. Only a current row past the end, which
    // go allows, yields an empty Value.
    xb::Value getField(int area, int index) const override {
        const Area& a = areas_.at(area - 1);
        if (a.current >= a.rows.size()) return xb::Value();
        return a.rows[a.current].at(index);
    }
    // Rebuilds out through the setter for the stored type, keeping a number's width and decimals.
    // The area, current row and index must already be valid.
    void readField(int area, int index, xb::Value& out) const override {
        const Area& a = areas_[area - 1];
        const xb::Value& v = a.rows[a.current][index];
        switch (v.type()) {
        case xb::Type::Text: out.setText(v.str()); break;
        case xb::Type::Number: out.setNumber(v.num(), v.width(), v.decimals()); break;
        case xb::Type::Date: out.setDate(v.day()); break;
        case xb::Type::Logical: out.setLogical(v.log()); break;
        default: out = v;
        }
    }
    bool fieldText(int area, int index, std::string_view& out) const override {
        const Area& a = areas_[area - 1];
        const xb::Value& v = a.rows[a.current][index];
        // For a non-text value, answers false and leaves out as it was.
        if (!v.isText()) return false;
        out = v.str();
        return true;
    }
    void putField(int area, int index, const xb::Value& v) override {
        Area& a = areas_.at(area - 1);
        // Needs an existing current row: with no rows, or with current past the end, at throws.
        a.rows.at(a.current).at(index) = v;
    }
    std::uint64_t generation() const override { return generation_; }

private:
    static std::string upper(std::string_view s) {
        std::string u(s);
        // toupper gets an unsigned char because passing a negative char, as bytes above 127 are
        // where char is signed, is undefined.
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
    }
    std::vector<Area> areas_;
    int selected_ = 0;
    std::uint64_t generation_ = 1;
};

}  // namespace xbtest
