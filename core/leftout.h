// Records a run leaves out: records past an index's keys that another
// program holds locked and that still had no keys when the table engine's
// wait for them was over (dbf::Table::awaitKeys). A run never leaves them
// out in silence: a listing goes on without them and tells the person once
// per run and table, in a box (the headless transcript has it too); a
// statutory book (Printed::StatutoryBook, core/helpers.h) is refused
// instead of printed short.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// What the run does when the engine leaves `records` records of the table
// at host path `table` out (dbf::Settings::recordsLeftOut, installed by the
// start-up): the notice (dbf::advice::recordsLeftOut) in an alert box the
// first time for that table, or, while a statutory book runs, the refusal
// (dbf::Error RecordsHeld naming the table, dbf::advice::recordsHeldRefusal).
void recordsLeftOut(const std::string& table, std::uint32_t records);

}  // namespace core
