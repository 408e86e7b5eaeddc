// Run-wide settings of the table engine, set once by the runner at start-up
// and read by every open, creation and scan.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xbase/value.h"

namespace dbf {

// An order as the company's catalogue defines it.
struct CatalogueTag {
    std::string name;         // tag name (CDX) or the NTX file's base name
    std::string key;          // key expression
    std::string forExpr;      // FOR condition; "" every record
    bool descending = false;  // keys in descending order
    bool unique = false;      // one entry for each key
};

class Table;

// A number that does not fit the numeric field it is written to (the
// refusal's code is DataWidth).
struct WidthFault {
    std::string field;   // the field's name
    xb::Value value;     // the number
    int length = 0;      // the field's width (places, the point and sign included)
    int decimals = 0;    // its decimals
};

struct Settings {
    // Driver of an open or a creation that names none ("DBFCDX" or "DBFNTX").
    std::string defaultDriver = "DBFCDX";
    // System path of the folder where a relative table or index name
    // resolves ("\VURUZORE"); "" for the process's current directory.
    std::string defaultFolder;
    // Deleted records are skipped by every scan, seek, locate and count.
    bool hideDeleted = true;
    // An open that does not say otherwise is exclusive (false: shared).
    bool exclusive = false;
    // How long a disagreement between an index and its table is looked at
    // again, the record and the index read afresh, before the index is
    // refused: another program writes a record and then its indexes, and
    // may be held up between the two on a busy machine.
    std::chrono::milliseconds staleWait{3000};
    // How long a run waits for a record that another program holds past an
    // index's keys (locked by that program, its keys not in the index) to
    // get its keys: a program adding it writes them within milliseconds of
    // the record. Each such record is waited for once in an open, up to this
    // long from when the run first found it so; one still without keys then
    // is left out of the run and told (recordsLeftOut). A lock alone proves
    // no record is being added: a person viewing the record, or a batch
    // holding the table's file lock, holds one too.
    std::chrono::milliseconds addingWait{5000};
    // Told when a run leaves records out after that wait: the table's host
    // path and how many records of it. Set by the runner, which tells the
    // person (or refuses a listing that may not be printed short); unset,
    // nobody is told. Called again for every order that leaves them out.
    std::function<void(const std::string& table, std::uint32_t records)> recordsLeftOut;
    // The command of this machine that rebuilds a table's indexes, the
    // table's name put after it ("reportes --rebuild-indexes"): named by
    // every refusal of an index. "" when there is none (the business suite
    // alone is named).
    std::string rebuildCommand;
    // Host path of the file that remembers the orders checked whole and
    // found in agreement with their tables, with what identified both
    // files then (indexcheck.h); "" remembers nothing (every open checks
    // again). The program's own: a folder of the user's, never the
    // company's data folder.
    std::string checkCacheFile;
    // How long before a whole check starts the last change of the table and
    // of the index file must lie for the check to be remembered. A file
    // system that keeps times to the second or two (ext3 with small inodes,
    // FAT, many shares), or a share whose clock runs a little behind this
    // machine's, gives a file written again just after the check began the
    // very times it had: a check of a file changed so lately proves nothing
    // about the file as it will be ("racily clean"), and is made again next
    // time. Covers the coarsest tick of such file systems (FAT's two
    // seconds) and a small difference of clocks.
    std::chrono::milliseconds checkSettle{5000};
    // The tag the company's catalogue gives an order of a table: called
    // with the table's host path, the host path of the order's index file
    // and the order's number in the table; nullopt when the catalogue gives
    // none (a table or an index file that is none of its own, an order past
    // its tags). Set by the runner; unset, no order is compared. An order
    // whose key, FOR condition, uniqueness or direction is not the
    // catalogue's is refused, as an index that is not the company's, before
    // the table runs through it; an order the catalogue gives the
    // production index and the file lacks is refused as its missing tag
    // (Table::compareWithCatalogue).
    std::function<std::optional<CatalogueTag>(const std::string& table, const std::string& indexFile, int order)>
        catalogueTag;
    // Whether the company's catalogue gives the table at this host path a
    // field of this name (any letter case): an order that reads a field the
    // table's file lacks and the catalogue gives it is refused as a table
    // whose structure is not the company's (advice::tableLacksField), not
    // as an index made for another table. Set by the runner; unset, no
    // table is taken for the company's.
    std::function<bool(const std::string& table, const std::string& field)> catalogueField;
    // The words of a number that does not fit its field, said by the program
    // that knows what the table is (the runner names a work table's figure,
    // its row and the business record it came from); "" or unset: the
    // engine's own words, which name the table and the field.
    std::function<std::string(const Table& table, const WidthFault& fault)> widthWords;
};

// The run's settings (one per process).
Settings& settings();

// A driver name in upper case when it is one the engine knows ("DBFCDX",
// "DBFNTX", any letter case); "" otherwise. "" in gives the default driver.
std::string normalizeDriver(std::string_view name);

}  // namespace dbf
