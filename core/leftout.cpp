/*
 * Decides what the run does with records the engine leaves out: while a statutory book runs they
 * become a RecordsHeld error, otherwise an alert appears at most once per table for the whole
 * process.
 */
#include "core/leftout.h"

#include <chrono>
#include <set>

#include "core/helpers.h"
#include "platform/dbf/advice.h"
#include "platform/dbf/error.h"
#include "platform/dbf/settings.h"
#include "platform/kit/kit.h"

namespace core {

void recordsLeftOut(const std::string& table, std::uint32_t records) {
    // Whole seconds, rounded up, for the messages: a wait of 1.2 s is told as 2.
    const long seconds = static_cast<long>(std::chrono::ceil<std::chrono::seconds>(dbf::settings().addingWait).count());
    if (statutoryRunning())
        throw dbf::Error(dbf::ErrorKind::RecordsHeld, "INDEX", table,
                         dbf::advice::recordsHeldRefusal(table, records, seconds));
    // Once per run and table: each order read through tells it again.
    static std::set<std::string> told;
    if (!told.insert(table).second) return;
    kit::msgAlert(dbf::advice::recordsLeftOut(table, records, seconds), dbf::advice::recordsLeftOutCaption());
}

}  // namespace core
