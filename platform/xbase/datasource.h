// What the expression compiler asks of the work areas: which area is
// selected, which area an alias names, which fields an area has, and the
// reading and writing of a field. The table engine (platform/dbf) implements
// it; tests implement it with a fake.
//
// Binding rule: a compiled expression resolves a name to (area, field index)
// once and keeps that binding while generation() is unchanged; the engine
// bumps the generation whenever an area is opened or closed, so a filter
// compiled before its tables were opened binds at its first evaluation and
// never looks a name up per record. A bare name (field of the selected area)
// also remembers the area it was bound in and compares selectedArea() on each
// evaluation, so a change of selection alone need not bump the generation:
// bumping on select() is allowed but makes ALIAS->(expr), which selects and
// restores an area on every evaluation, rebind on every evaluation.
#pragma once

#include <cstdint>
#include <string>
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

    // Optional fast paths used by compiled expressions (both have defaults,
    // so an implementation may ignore them):
    // - readField: the field's value written into `out`, reusing its storage
    //   (no allocation once `out` is warm).
    // - fieldText: for a character field, a view of its bytes in the current
    //   record without a copy; valid until the record, the area or the field
    //   changes. Returns false when the field is not text (or the engine has
    //   no such view); the caller then uses readField.
    virtual void readField(int area, int index, Value& out) const { out = getField(area, index); }
    // Number of fields of an open area; -1 when the implementation does not
    // say (FIELDGET/FIELDPUT then pass any position to getField/putField).
    virtual int fieldCount(int area) const {
        (void)area;
        return -1;
    }
    virtual bool fieldText(int area, int index, std::string_view& out) const {
        (void)area;
        (void)index;
        (void)out;
        return false;
    }
    // Changes whenever areas open or close (see the binding rule above).
    virtual std::uint64_t generation() const = 0;
    // Why an alias is not open, when the engine knows (its open was refused:
    // the file and the reason), for the error of a name that uses it; ""
    // when it does not.
    virtual std::string whyNotOpen(std::string_view alias) const {
        (void)alias;
        return {};
    }
};

}  // namespace xb
