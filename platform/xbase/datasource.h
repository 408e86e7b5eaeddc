// What the expression compiler asks of the work areas: which area is
// selected, which area an alias names, which fields an area has, and the
// reading and writing of a field. The table engine (platform/dbf) implements
// it; tests implement it with a fake.
//
// Binding rule: a compiled expression resolves a name to (area, field index)
// once and keeps that binding while generation() is unchanged; the engine
// bumps the generation whenever an area is opened or closed or the selection
// changes, so a filter compiled before its tables were opened binds at its
// first evaluation and never looks a name up per record.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/xbase/value.h"

namespace xb {

class DataSource {
public:
    virtual ~DataSource() = default;

    // Number of the selected work area (1-based); 0 when none is selected.
    virtual int selectedArea() const = 0;
    // Work area of an alias (without regard to case); the letters A to H name
    // areas 1 to 8. 0 when the alias is not open.
    virtual int areaOf(std::string_view alias) const = 0;
    // Makes an area the selected one (used by ALIAS->(expr), which restores
    // the selection afterwards).
    virtual void select(int area) = 0;
    // Index (0-based) of a field of an open area, without regard to case;
    // -1 when the area has no such field or is not open.
    virtual int fieldIndex(int area, std::string_view name) const = 0;
    virtual Value getField(int area, int index) const = 0;
    virtual void putField(int area, int index, const Value& v) = 0;
    // Changes whenever areas open, close or the selection changes.
    virtual std::uint64_t generation() const = 0;
};

}  // namespace xb
