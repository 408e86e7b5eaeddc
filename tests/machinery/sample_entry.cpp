// Links the sample report into a copy of the runner for the end-to-end test:
// its entry is registered before MAIN runs, as the report library's are.
#include "tests/machinery/sample_report.h"

namespace {
const bool registered = [] {
    sample_report::registerEntry();
    return true;
}();
}  // namespace
