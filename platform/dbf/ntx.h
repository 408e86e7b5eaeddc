// Clipper single-key index (NTX): one order per file.
//
// Layout (little-endian; pointers are byte offsets in the file, 0 = none):
//   every page is 1024 bytes; page 0 is the header.
//   header   0  signature: 6, or 7 when a FOR condition is stored (2)
//            2  change counter (2)           4  root page (4)
//            8  first unused page (4)        12 item size = key size + 8 (2)
//            14 key size (2)                 16 key decimals (2)
//            18 maximum items per page (2)   20 half of that (2)
//            22 key expression, NUL-terminated (256)
//            278 unique flag (1)             280 descending flag (1)
//            282 FOR expression, NUL-terminated (256)
//   page     0  item count n (2)
//            2  offsets of the max + 1 item slots within the page (2 each)
//            items: child page (4), record number (4), key (key size); the
//            slot after the last item holds only the right-most child.
//   A B-tree: the child of item i holds the keys before key i, the last
//   slot's child the keys after the last key; leaves have no children.
//   A free page (on the list that header offset 8 starts) has no items; the
//   child of its first slot is the next free page (0 ends the list).
//
// Keys are text (see indexkey.h for numbers and dates). A seek or a walk
// reads the pages it reaches (indexkeypages.h); the keys are read whole
// when they are to change (each key added or removed is remembered). A file
// that other programs may hold open (its table opened shared) is then
// changed in place under a lock on the file (ntxupkeep.cpp): only the pages
// that hold the changes, new pages from the free list (header offset 8) or
// the end of the file, the header's root and change counter last; the open
// keeps the keys its write left for its next change, read whole again only
// when another program wrote the file since (its counter or stamp moved). A file
// built anew (INDEX ON, REINDEX, a zap) is written whole, bottom-up from
// the keys in order with the pages filled evenly: in place from its start
// in a shared file (never shrunk, never renamed; the pages past the new
// tree go to the free list, to be taken again as it grows), beside its place and
// renamed in only when this program holds the table alone (save the
// rebuild of a company's index, writeOver: in place, as REINDEX does).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/filemap.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/io.h"

namespace dbf {

class NtxFile : public IndexFile, public std::enable_shared_from_this<NtxFile> {
public:
    // Opens an index file. Throws Error (Open) when missing, (Corrupt) when
    // damaged.
    static std::shared_ptr<NtxFile> open(const std::string& hostPath, bool readOnly = false);
    // INDEX ON key TO file: builds the index over the records the binding
    // reaches and writes the file (replacing any file of that name).
    static std::shared_ptr<NtxFile> create(const std::string& hostPath, const std::string& keyExpr,
                                           const TagOptions& opts, KeyBinding binding);
    // REINDEX of an index other programs know by its place: as create, but
    // the file is written over in place from its start, never renamed,
    // replaced or made shorter (its inode, owner, group and mode stay; a
    // missing one is created). The keys are worked out before the file is
    // touched; then the header is made one every open refuses as damaged
    // (key size 0), the pages go, the header last, each step synced: a
    // write cut short leaves a file that is refused until it is rebuilt.
    // Written over in place from then on.
    static std::shared_ptr<NtxFile> writeOver(const std::string& hostPath, const std::string& keyExpr,
                                              const TagOptions& opts, KeyBinding binding);
    ~NtxFile() override;  // writes what is pending (errors are lost: call flush())
    NtxFile(const NtxFile&) = delete;
    NtxFile& operator=(const NtxFile&) = delete;

    const std::string& path() const override { return path_; }
    KeyIndex& index() { return idx_; }
    // A cursor over the keys (an order for the table).
    std::unique_ptr<KeyOrder> order();
    // REINDEX: rebuilds from the records and writes the file.
    void reindex() override;
    // Writes the file when it changed.
    void flush() override;
    // Reads the header afresh when another program replaced or rewrote the
    // file (see IndexFile).
    bool reloadIfReplaced() override;
    // Whether the file was replaced (see IndexFile): another file at the
    // path, or a header of other expressions or key length.
    bool replaced() override;
    // The keys read whole for a change of the records: a file others may
    // hold open is read under its lock, afresh when another program wrote
    // it since (its change counter moved). Keys this open holds (or kept
    // from its own last write) of a file no other program wrote since need
    // neither the lock nor a read: the counter is looked at through the map.
    void readyForWrite(KeyIndex& k) override;

private:
    NtxFile() = default;
    static std::shared_ptr<NtxFile> build(const std::string& hostPath, const std::string& keyExpr,
                                          const TagOptions& opts, KeyBinding binding, bool inPlace);
    void readHeader();
    void load(KeyIndex& k);
    void loadOnce(KeyIndex& k);
    void readPage(std::uint32_t offset, unsigned char* buf, const std::string& what);
    // Whether the file holds its bytes up to `end`, its length taken again
    // when it did not as last known (another program wrote it longer).
    bool holds(std::uint64_t end);
    void writeFile();
    // Whether other programs may hold the file open (its order bound to a
    // table opened shared, or not bound yet).
    bool sharedFile() const;
    // Applies the remembered changes to the pages in place, under the
    // file's lock (ntxupkeep.cpp).
    void updateInPlace();
    // Whether the file is as this open last read or wrote it: the header's
    // change counter, read through the map, and the file's stamp as this
    // open left them (false when the map cannot be read).
    bool untouched();
    // Writes `out`, the whole file, over the file from its start under the
    // file's lock: the whole pages the file holds past its end go to the
    // free list (written before the header), which header offset 8 of `out`
    // is made to start.
    void writeWholeInPlace(std::vector<unsigned char>& out);
    class Upkeep;
    friend class NtxPages;

    std::string path_;
    int fd_ = -1;
    bool readOnly_ = false;
    std::uint64_t size_ = 0;
    io::FileStamp stamp_;  // the file as this open last read or wrote it
    FileMap map_;  // the file mapped for page reads (a read of the file where it cannot be)
    bool inPlace_ = false;  // written whole over the file in place, whoever holds its table
    std::uint16_t counter_ = 0;
    std::uint32_t root_ = 0;
    std::uint16_t maxItems_ = 0;
    std::uint16_t itemSize_ = 0;
    KeyIndex idx_;
};

class Table;

// INDEX ON key TO file: builds an NTX file over the table's records and adds
// it as an order of the table; returns the order number (the controlling
// order is not changed).
int indexOnNtx(Table& table, const std::string& keyExpr, const std::string& ntxPath,
               const TagOptions& opts = {});

// SET INDEX TO file.ntx: opens the file as an order of the table; returns
// its order number.
int openNtxIndex(Table& table, const std::string& ntxPath);

}  // namespace dbf
