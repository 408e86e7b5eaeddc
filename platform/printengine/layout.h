// Lays a template's bands out on pages: the page header at the top of each
// page, one detail band per record below it while it fits above the page
// footer, the page footer at the bottom of each page, the report footer
// after the last record.
#pragma once

#include <cstddef>
#include <string>

#include "platform/printengine/pages.h"
#include "platform/printengine/template.h"

namespace pe {

// What the layout asks of the records being printed.
class RecordCursor {
public:
    virtual ~RecordCursor() = default;
    virtual std::size_t size() const = 0;     // records to print
    virtual void moveTo(std::size_t i) = 0;   // 0-based
    // The printable text (CP1252) of a field or formula element for the
    // current record, its picture applied.
    virtual std::string text(const Element& e) = 0;
    // Whether the field or formula NAME is empty in the current record.
    virtual bool empty(const std::string& name) = 0;
    // The printable text of a variable element (var=), its picture applied;
    // a cursor whose program gives no variables prints nothing.
    virtual std::string variable(const Element&) { return {}; }
};

struct LayoutContext {
    std::string date;  // special=date, "dd/mm/yyyy"
    std::string time;  // special=time, "hh:mm:ss"
};

// Throws whatever the cursor throws (a formula that fails).
Document layout(const Template& t, RecordCursor& records, const LayoutContext& ctx);

// The bars of a Code 39 symbol of `text` in a box `w` mm wide: the narrow
// element is `module` mm or less, so that the symbol fits; centred. Empty
// when the text cannot be encoded.
std::vector<std::pair<double, double>> barcodeBars(const std::string& text, double w,
                                                   double module, double ratio);

}  // namespace pe
