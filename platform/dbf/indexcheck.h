// A whole check of a table's indexes against its records, for a program
// that is about to write the table: an index that disagrees with the table
// would be kept up to date wrongly by the write (an entry moved that is not
// there, a key left beside its old one) and the disagreement would spread.
#pragma once

#include "platform/dbf/table.h"

namespace dbf {

// Checks every index order of `table` (CDX tags and NTX files alike):
//   - a tag without a FOR condition that is not unique holds one key per
//     record, deleted ones included: its key count is the record count;
//   - every entry leads to a record of the table, no record twice, and its
//     key is the record's key as the key expression gives it now (and the
//     record meets the FOR condition);
//   - every record the index should hold (its FOR condition met; for a
//     unique tag, one record of each key) has its entry.
// Throws Error (Corrupt) naming the index file, the tag, the table, the
// record and both keys (or both counts), and telling the person how to
// rebuild the index (advice.h). A table that others may write while
// it is checked (shared, without this program's file lock) is checked again
// after a short wait and after its files are read afresh before it is
// refused: a program that writes it correctly meanwhile is not a stale
// index. Every order is read whole; the table is put back on its record
// (or at the top when it stood at the end).
void checkIndexes(Table& table);

}  // namespace dbf
