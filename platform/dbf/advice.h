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

// A text written in UTF-8 in the source, in code page 1252 as every text
// the engine hands out (the details said at a throw site are written so).
std::string es(std::string_view utf8);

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
std::string uniqueKeyTwice(std::uint32_t first, std::uint32_t second, std::string_view key);
std::string wrongKey(std::uint32_t record, std::string_view recordKey, std::string_view entryKey);
std::string forNotMet(std::uint32_t record, std::string_view entryKey, std::string_view forExpr);
std::string noEntry(std::uint32_t record, std::string_view recordKey);

// Records past an index's keys that another program holds locked (its
// lock on each, or its lock of the whole table) and that still had no keys
// after the run waited `seconds` for them: a program adding a record
// writes its keys at once, but a lock alone (a person viewing the record, a
// batch holding the table) adds nothing. Said so, with what to do:
//   - the notice of a run that goes on without them (the listing is to be
//     made again once that program is done);
std::string recordsLeftOut(std::string_view tablePath, std::uint32_t records, long seconds);
//   - the refusal of a listing that is never printed short (a statutory
//     book): wait for that program and run the report again;
std::string recordsHeldRefusal(std::string_view tablePath, std::uint32_t records, long seconds);
//   - the line of the check of every index (`indexPath` the index file
//     checked): the rest agrees, nothing is proved of them.
std::string recordsHeldCheck(std::string_view tablePath, std::string_view indexPath, std::uint32_t records);
// The notice's caption.
std::string recordsLeftOutCaption();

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

// A whole check of the index `indexPath` (order `order`) that could not be
// finished because another program kept replacing the file while it ran
// (`what`: the engine's words, for support): nothing of it was taken as
// agreeing. checkUnfinishedCause says what happened, checkUnfinished adds
// what a run's person does (wait, run the report again).
std::string checkUnfinishedCause(std::string_view tablePath, std::string_view indexPath, std::string_view order,
                                 std::string_view what);
std::string checkUnfinished(std::string_view tablePath, std::string_view indexPath, std::string_view order,
                            std::string_view what);

// A table or memo file shorter than its header (`size` bytes), for damaged().
std::string tooShortForHeader(std::uint64_t size);

// An index file `indexPath` of the table that is not there; `order`: the
// order asked for by number that the table lacks for it (0: none asked).
std::string missingIndex(std::string_view tablePath, std::string_view indexPath, int order);

// A file of the table (`file`: the table itself, its memo file or one of
// its indexes) that cannot be read as it stands; `detail` says why in the
// engine's words, for support.
std::string damaged(std::string_view tablePath, std::string_view file, std::string_view detail);

// A table of a format or variant that this engine does not read, though
// the file may well be sound (a restore cannot help): `format` names it
// ("Visual FoxPro 9", "dBase 7"), `what` says what of it is not read ("el
// campo NOMBRE es de tipo Varchar (V)"; "" when the format alone says it).
// The way on: save it from the program that made it as a FoxPro or dBase III
// table.
std::string foreignFormat(std::string_view tablePath, std::string_view format, std::string_view what);

// The memo file of the table (`memoFile`: the name it is looked for by,
// "QZCOT.FPT") that is not beside it.
std::string missingMemo(std::string_view tablePath, std::string_view memoFile);

// ---- The engine's details of a memo file that cannot be read (said inside
// damaged(), which names the memo file and the table and says what to do).
// A memo pointer (`block`) past the end of the file, one into its header,
// a memo whose length (`length` bytes) runs past the end of the file.
std::string memoPastEnd(std::uint32_t block, std::uint64_t size);
std::string memoIntoHeader(std::uint32_t block);
std::string memoRunsPast(std::uint32_t block, std::uint64_t length, std::uint64_t size);
// A memo file whose header gives blocks of 0 bytes.
std::string memoBlockSizeZero();
// The memo pointer of field `field` in record `record` that is not a number
// (a fault of the table's own record).
std::string memoPointerNotNumber(std::string_view field, std::uint32_t record);

// A number (`value`, as figure() shows it) that does not fit the field
// `field` of `length` places with `decimals` decimals of the table.
std::string tooWide(std::string_view tablePath, std::string_view field, std::string_view value, int length,
                    int decimals);
// A number as a refusal shows it: with `decimals` decimals, without an
// exponent ("4500000000000.000"); a huge one (past 18 digits) in short form.
std::string figure(double value, int decimals);
// What a numeric field of `length` places and `decimals` decimals holds, in
// words: "números de 16 posiciones con 3 decimales, hasta 999999999999.999".
std::string numericCapacity(int length, int decimals);

// A table that is not where the reports look for it.
std::string tableMissing(std::string_view tablePath);

// Something that is no file where the table belongs (a folder, a pipe):
// neither the reports nor the index commands can use the name until it is
// taken away and the table put back. `mode`: what stands there, as
// stat(2) gives its st_mode (a pipe is never opened to find out).
std::string notATableFile(std::string_view tablePath, unsigned mode);

// A table whose file lacks a field of the company's structure that an
// order of its index reads (`field`; `tag`: the order, in the index file
// `indexPath`): another program changed the table, and a rebuild of the
// index cannot mend it; the table is restored.
std::string tableLacksField(std::string_view tablePath, std::string_view field, std::string_view indexPath,
                            std::string_view tag);

// A table that another program holds exclusively (`exclusive`: this run
// asked for it exclusively, and another program has it open at all).
std::string tableHeld(std::string_view tablePath, bool exclusive);
// The same when this program holds it, in its work area `area`
// (`exclusive`: the refused open asked for it exclusively; else this
// program holds it exclusively there).
std::string tableHeldHere(std::string_view tablePath, bool exclusive, int area);
// A table that cannot be made anew because another open uses the file.
std::string tableInUseForCreate(std::string_view tablePath);
// `what` ("vaciar la tabla") asked of a table opened shared.
std::string needsExclusive(std::string_view tablePath, std::string_view what);
// A write to a table opened read-only (asked so, or the user or the drive
// allows no more).
std::string tableReadOnly(std::string_view tablePath);
// A record of a shared table written without its lock (a program's fault).
std::string writtenWithoutLock(std::string_view tablePath, std::uint32_t record);
// The memo file `memoPath` whose header another program kept locked for
// `seconds` while this run would add a memo.
std::string memoHeld(std::string_view memoPath, double seconds);

// ---- The engine's details of an index file that cannot be read, shared by
// the index formats (said inside damaged() or a stale-index refusal). Page
// numbers are given in hex, as `page` (e.g. "0x400").

// Who a detail is about: the tag `name` of a compound index (`tag`), or the
// single-order index `name`.
std::string orderWhat(bool tag, std::string_view name);
// Keys of an order out of order after the key `key` (in words).
std::string keysOutOfOrder(std::string_view key);
// The tree of an order goes deeper than `levels` levels.
std::string treeTooDeep(int levels);
// A page pointer that leads outside the file of `size` bytes.
std::string pageOutside(std::string_view page, std::uint64_t size);
// A page reached twice while walking one order's tree.
std::string pageTwice(std::string_view page);
// More keys (entries) than a file of its size can hold.
std::string tooManyKeys();
// Another program changed the index while this run walked its tree.
std::string changedDuringWalk();
// An interior page (`page`) that claims `count` keys of `keyLen` bytes, more
// than it holds; an entry `entry` of it (from 1) that leads to no page.
std::string nodeClaims(std::string_view page, unsigned count, unsigned keyLen);
std::string noChild(std::string_view page, unsigned entry);
// A single-order index page (`page`) that claims `count` entries where at
// most `most` fit; its entry `item` (from 1) that runs past the page.
std::string itemsClaimed(std::string_view page, unsigned count, unsigned most);
std::string itemPastPage(std::string_view page, unsigned item);
// A page whose bytes do not give its keys (`children`: its child pointers).
std::string pageUndecoded(std::string_view page, bool children);
// An index file of `size` bytes shorter than its header.
std::string indexTooShort(std::uint64_t size);
// `what` (e.g. "la cabecera del índice") that cannot be read at `offset`
// (hex), said after it; `cause` why, empty at the end of the file.
std::string cannotReadAt(std::string_view what, std::string_view offset, std::string_view cause);
// The index header's key length against the one the key expression gives.
std::string keyLengthDiffers(unsigned fileLength, unsigned keyLength);
// An order `tag` that is no longer in its index file; `why` what became of it.
std::string tagGone(std::string_view tag, std::string_view why);
// An index opened read-only that a run would write.
std::string indexReadOnly();
// An index file that cannot be created or written (`cause` may be empty).
std::string indexNotCreated(std::string_view cause);
std::string indexNotWritten(std::string_view cause);
// Another program writing the index for longer than `seconds`.
std::string indexWriterBusy(long seconds);

// A production index written while the table's header could not be marked
// as having one (`cause`: why the table could not be written): other
// programs will not open the index with the table.
std::string productionFlagNotSet(std::string_view tablePath, std::string_view cause);

// Whether a problem text was worded here already (it is not worded twice).
bool worded(std::string_view problem);

}  // namespace dbf::advice
