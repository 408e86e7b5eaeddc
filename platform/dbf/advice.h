// What a person is told when a table or an index of the company cannot be
// used: the one place where those messages are worded. Each says in Spanish
// what is wrong and what to do next; the error that carries it keeps the
// engine's code (Error DBF/nnnn) for support, and the file it names.
//
// Texts are returned in code page 1252, like every message of the run. The
// table is named as the person names it: its file's name without folder
// and extension, in upper case ("QZFAC" for .../VURUZORE/QZFAC.dbf).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbf::advice {

// The table's name as the person names it ("QZFAC").
std::string tableName(std::string_view tablePath);

// What to do about an index of the table that cannot be trusted:
// "reconstruya el índice con `<command> QZFAC` o con el sistema
// administrativo", the command being settings().rebuildCommand ("" when
// this program offers none: the business suite alone is named).
std::string rebuildIndex(std::string_view tablePath);

// An index that disagrees with its table: `order` is the tag (or NTX) that
// disagrees, `what` the disagreement in words (built by the functions below).
std::string staleIndex(std::string_view tablePath, std::string_view order, std::string_view what);
// The same of a work table of the run (made and indexed by the report
// itself): another run of the report wrote it meanwhile, and the person
// runs the report again.
std::string staleWorkIndex(std::string_view tablePath, std::string_view order, std::string_view what);
// The disagreements, in words (keys already shown as keyText shows them).
std::string keyCount(std::uint64_t keys, std::uint32_t records);
std::string pastTheEnd(std::uint32_t record, std::uint32_t records);
std::string twoEntries(std::uint32_t record);
std::string wrongKey(std::uint32_t record, std::string_view recordKey, std::string_view entryKey);
std::string forNotMet(std::uint32_t record, std::string_view entryKey, std::string_view forExpr);
std::string noEntry(std::uint32_t record, std::string_view recordKey);

// An index whose key or FOR condition names what the table does not have
// (made for another table), and one whose key cannot be worked out on the
// table's records; `what` in the engine's words, for support.
std::string foreignIndex(std::string_view tablePath, std::string_view order, std::string_view what);
std::string keyUnworkable(std::string_view tablePath, std::string_view order, std::string_view what);

// An order that is not the tag the company's catalogue gives it though its
// key is (`indexPath`: its file; `order`: its tag; `number`: its order in
// the table); `what`: how it differs, built by the functions below and
// joined by "; ".
std::string notTheCompanys(std::string_view tablePath, std::string_view indexPath, std::string_view order,
                           int number, std::string_view what);
std::string uniqueDiffers(bool fileUnique);
std::string directionDiffers(bool fileDescending);
std::string forDiffers(std::string_view fileFor, std::string_view companyFor);
// A tag the catalogue gives the index file `indexPath` as order `number`
// and the file lacks (another table's index with fewer tags copied over it).
std::string missingTag(std::string_view tablePath, std::string_view indexPath, std::string_view tag, int number);
// Something that is no file where the table's index file `indexPath`
// belongs (a folder, a pipe): neither the reports nor the rebuild can use
// the name until it is taken away.
// `mode`: what stands there, as stat(2) gives its st_mode.
std::string notAnIndexFile(std::string_view tablePath, std::string_view indexPath, unsigned mode);

// The parts of `what` above, in words: the key or the FOR condition of an
// order (`which`: "key" or "FOR") with its text ("expresión de clave
// \"CLI_CODIGO\""); a name that is no field of the table's file
// ("VEN_CODIGO no es un campo de QZCLI.DBF"); where a key cannot be worked
// out (`record` 0: the blank record) and the run time's words after it.
std::string expression(std::string_view which, std::string_view text);
std::string notAField(std::string_view name, std::string_view file);
std::string notWorkedOut(std::uint32_t record, std::string_view cause);

// An index that another program kept writing for the whole of the wait for
// a stale index (`seconds`) while this run read it; `what` the engine's
// words of the last look, for support.
std::string busyIndex(std::string_view tablePath, std::string_view indexPath, std::string_view order,
                      long seconds, std::string_view what);

// A table or memo file shorter than its header (`size` bytes), for damaged().
std::string tooShortForHeader(std::uint64_t size);

// An index file `indexPath` of the table that is not there; `order`: the
// order asked for by number that the table lacks for it (0: none asked).
std::string missingIndex(std::string_view tablePath, std::string_view indexPath, int order);

// A file of the table (`file`: the table itself, its memo file or one of
// its indexes) that cannot be read as it stands; `detail` says why in the
// engine's words, for support.
std::string damaged(std::string_view tablePath, std::string_view file, std::string_view detail);

// A table that is not where the reports look for it.
std::string tableMissing(std::string_view tablePath);

// A table that another program holds exclusively (`exclusive`: this run
// asked for it exclusively, and another program has it open at all).
std::string tableHeld(std::string_view tablePath, bool exclusive);

// Whether a problem text was worded here already (it is not worded twice).
bool worded(std::string_view problem);

}  // namespace dbf::advice
