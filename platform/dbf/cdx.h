// FoxPro compound compact index (CDX): one file, several tags.
//
// Layout (all pointers are byte offsets in the file; -1 = none):
//   every node is a 512-byte page; a header (of the file or of a tag) is two
//   pages: 512 bytes of fields and 512 bytes of expression pool.
//
//   header   0  root node                  4  free page list (-1)
//            8  change counter             12 key length (2, little-endian)
//            14 options: 0x01 unique, 0x08 FOR condition, 0x20 compact,
//               0x40 compound, 0x80 structure (the file header: 0xE0)
//            15 signature (1)
//            500 ignore case (2)           502 descending: 0/1 (2)
//            504 FOR expression position in the pool (2)
//            506 FOR expression length with its NUL (2)
//            508 key expression position in the pool (2)
//            510 key expression length with its NUL (2)
//            512 expression pool: key expression NUL FOR expression NUL
//   The file header (offset 0) is the tag directory: an index whose keys
//   are the tag names (10 bytes, upper case) and whose record numbers are
//   the offsets of the tags' headers. The directory is sorted by name; the
//   tags' creation order is the order of their header offsets.
//
//   node     0  attribute: 0 interior, 1 root, 2 leaf, 3 root and leaf (2)
//            2  key count (2)              4 left sibling   8 right sibling
//   interior 12 entries of key (key length) + record (4, big-endian) +
//               child node (4, big-endian); each key is the last key of
//               its child's subtree
//   leaf     12 free bytes (2)             14 record number mask (4)
//            18 duplicate count mask       19 trailing count mask
//            20 record number bits         21 duplicate count bits
//            22 trailing count bits        23 bytes per entry
//            24.. entries, each a little-endian number holding the record
//               number (low bits), the duplicate count (bytes shared with
//               the previous key) and the trailing count (pad bytes cut:
//               blanks of text keys, zero bytes of others); the remaining
//               bytes of the keys are stored from the end of the node
//               backwards, one key after another.
//
//   A free page (on the list that header offset 4 of the file header
//   starts) is an empty leaf that keeps its sibling pointers (a walk that
//   reached it from a stale copy of its neighbour passes through; a page
//   freed by a whole write of the file has none) and holds the next free
//   page at its byte 24 (-1 ends the list).
//
// A seek or a walk reads a tag's pages as it reaches them (indexkeypages.h).
// A tag is read whole when it is to change (an append or a field write
// maintains it in memory, remembering each key added or removed), before
// the record is written: in a shared file under the index file's lock, the
// directory and the tags held read afresh when the change counter moved.
// After its own write in place an open keeps the tags it held (they are the
// file's then) for its next change; while the file's counter and stamp stay
// as it left them, a change reads nothing and takes no lock before it. A
// page pointer past the length an open knew is looked at again (the file
// may have grown under another program's write) before it is called
// damaged. A file
// that other programs may hold open (its table opened shared) is then
// changed in place under a lock on the index file (cdxupkeep.cpp): the
// directory read afresh when the file's change counter moved, each change
// applied to the pages that hold it (leaf, and the interior pages above it
// when a page splits, empties or its last key changes; new pages from the
// free list or the end of the file), and the tag's and the file's counters
// moved on, so that every reader notices. Building a tag anew (INDEX ON,
// REINDEX, a zap) writes the file whole, in place from its start in such a
// file (never shrunk, never renamed; the pages past the new tags go to the
// free list, to be taken again as the tags grow); only a file this program holds alone
// (its table opened exclusive) is written whole beside its place and
// renamed in, save the rebuild of a company's index (writeOver), which
// writes over the file in place as REINDEX does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/filemap.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/io.h"

namespace dbf {

class CdxFile : public IndexFile, public std::enable_shared_from_this<CdxFile> {
public:
    // Opens an existing compound index: reads the directory and every tag
    // header. Throws Error (Open) when missing, (Corrupt) when damaged.
    static std::shared_ptr<CdxFile> open(const std::string& hostPath, bool readOnly = false);
    // Creates an empty compound index (replacing any file of that name;
    // `inPlace`: written over it from its start, never made shorter).
    static std::shared_ptr<CdxFile> create(const std::string& hostPath, bool inPlace = false);
    // A tag of writeOver: its name, key and options, and the table's records
    // its keys are worked out on.
    struct NewTag {
        std::string name;
        std::string keyExpr;
        TagOptions opts;
        KeyBinding binding;
    };
    // REINDEX of an index other programs know by its place: the compound
    // index at `hostPath` written anew with `tags`, in that order, each
    // built over the records its binding reaches. Every key is worked out
    // before the file is touched (a key that fails leaves the file as it
    // was). The file is then written over in place from its start, never
    // renamed, replaced or made shorter (its inode, owner, group and mode
    // stay; a missing one is created): first its header is made one every
    // open refuses as damaged (the tag directory's key length 0), then the
    // pages go, the header last, each step synced; a write cut short (the
    // program killed) leaves a file that is refused until it is rebuilt.
    // Written over in place from then on. Throws Error (Argument, Create,
    // Write).
    static std::shared_ptr<CdxFile> writeOver(const std::string& hostPath, std::vector<NewTag> tags);
    ~CdxFile() override;  // writes what is pending (errors are lost: call flush())
    CdxFile(const CdxFile&) = delete;
    CdxFile& operator=(const CdxFile&) = delete;

    const std::string& path() const override { return path_; }
    bool readOnly() const { return readOnly_; }
    // Tags in creation order (order n of the table is tag n - 1).
    std::size_t tagCount() const { return tags_.size(); }
    KeyIndex& tag(std::size_t i) { return *tags_.at(i); }
    // 0-based number of a tag, without regard to case; -1 when none.
    int findTag(std::string_view name) const;

    // INDEX ON key TAG name: adds the tag (or rebuilds the one of that name
    // in its place) over the records the binding reaches, and writes the
    // file. Returns the tag's 0-based number.
    std::size_t addTag(const std::string& name, const std::string& keyExpr, const TagOptions& opts,
                       KeyBinding binding);
    // Removes a tag (DELETE TAG).
    void removeTag(std::string_view name);
    // A cursor over tag i (an order for the table).
    std::unique_ptr<KeyOrder> order(std::size_t i);
    // REINDEX: rebuilds every tag from the records, writes the file.
    void reindex() override;
    // Writes the file when a tag changed.
    void flush() override;
    // Reads the file afresh when another program replaced or rewrote it
    // (see IndexFile): the directory and every tag header again, each tag
    // of this open taking its header by name; tags the new file adds are
    // kept too (a later write keeps them).
    bool reloadIfReplaced() override;
    // A tag read whole for a change of the records: a file others may hold
    // open is read under its lock, the directory and every tag held in
    // memory read afresh first when another program wrote the file since
    // (its change counter moved). A tag this open holds (or kept from its
    // own last write) in a file no other program wrote since needs neither
    // the lock nor a read: the counter is looked at through the map.
    void readyForWrite(KeyIndex& k) override;

private:
    CdxFile() = default;
    struct TagPlace {
        std::uint32_t header = 0;  // offset of the tag header
        std::uint32_t root = 0;    // root node
        std::uint32_t counter = 0; // change counter
    };
    void readDirectory();
    // A tag built over its binding's records, its name and expressions
    // checked (addTag, writeOver).
    std::unique_ptr<KeyIndex> newTag(const std::string& name, const std::string& keyExpr, const TagOptions& opts,
                                     KeyBinding binding) const;
    std::unique_ptr<KeyIndex> readTagHeader(const std::string& name, std::uint32_t offset, TagPlace& place);
    void loadTag(KeyIndex& k, std::uint32_t root);
    void readTree(std::uint32_t root, std::uint16_t keyLen, unsigned char pad, const std::string& what,
                  std::vector<unsigned char>& keys, std::vector<std::uint32_t>& recs);
    void readPage(std::uint32_t offset, unsigned char* buf, std::size_t len, const std::string& what);
    // Whether the file holds its bytes up to `end`, its length taken again
    // when it did not as last known (another program wrote it longer).
    bool holds(std::uint64_t end);
    // Decodes the entries of the leaf at `off` (its bytes in pg) after
    // those in keys/recs; prev holds the key before the first (pad bytes for
    // none) and ends as the leaf's last key.
    void decodeLeaf(const unsigned char* pg, std::uint32_t off, std::uint16_t keyLen, unsigned char pad,
                    const std::string& what, std::vector<unsigned char>& prev, std::vector<unsigned char>& keys,
                    std::vector<std::uint32_t>& recs) const;
    // Gives every tag its whole-tag loader and its page reader.
    void attachPages();
    void writeFile();
    // Whether other programs may hold the file open: a tag bound to a table
    // opened shared, or no tag bound yet.
    bool sharedFile() const;
    // Applies the remembered changes of the tags to the file's pages, in
    // place, under the index file's lock (cdxupkeep.cpp).
    void updateInPlace();
    // Whether the file is as this open last read or wrote it: the file
    // header's change counter, read through the map, and the file's stamp
    // as this open left them (false when the map cannot be read).
    bool untouched();
    // Writes `out`, the whole file, over the file from its start under the
    // index file's lock: the whole pages the file holds past its end go to
    // the free list (written before the headers), which header offset 4 of
    // `out` is made to start.
    void writeWholeInPlace(std::vector<unsigned char>& out);
    // Reads the tag directory afresh (another program changed the file):
    // each tag of this open takes its header's place by name.
    void rereadPlaces();
    class Upkeep;
    friend class CdxTagPages;

    std::string path_;
    int fd_ = -1;
    bool readOnly_ = false;
    std::uint64_t size_ = 0;
    io::FileStamp stamp_;  // the file as this open last read or wrote it
    FileMap map_;  // the file mapped for page reads (a read of the file where it cannot be)
    bool structureChanged_ = false;
    bool inPlace_ = false;  // written whole over the file in place, whoever holds its table
    std::uint32_t counter_ = 0;
    std::vector<std::unique_ptr<KeyIndex>> tags_;
    std::vector<TagPlace> places_;
};

class Table;

// Host path of a table's production index: the file of the table's name
// with the extension ".cdx" beside it, matched without regard to letter
// case; "" when there is none.
std::string productionIndexPath(const Table& table);

// Whether the table's header marks it as having a production index (byte
// 28, bit 0): other programs open the index with the table only then.
bool productionIndexMarked(const Table& table);

// Opens the production index of a table when it exists: every tag becomes
// an order of the table, in creation order. (The production-index hook.)
void openProductionIndex(Table& table);

// Creates the production index of a table afresh: an empty compound index
// at `hostPath` (by default the table's name with ".cdx" beside it),
// replacing any file there, and the table's header marked as having one
// (byte 28, bit 0), which other programs go by to open it with the table.
// `inPlace`: a file there is written over from its start, never made
// shorter (other programs may hold it open). The caller adds the tags and
// flushes. Throws Error (Create, Write).
std::shared_ptr<CdxFile> createProductionIndex(const Table& table, const std::string& hostPath = {},
                                               bool inPlace = false);

// The production index of a table written anew in place with `tags`
// (CdxFile::writeOver) at `hostPath`, by default the table's name with
// ".cdx" beside it, and the table's header marked as having one, in place;
// a mark that cannot be set (a table this user may not write) throws Error
// (Write) naming the table, why and what to do, the index written.
std::shared_ptr<CdxFile> rebuildProductionIndex(const Table& table, std::vector<CdxFile::NewTag> tags,
                                                const std::string& hostPath = {});

// INDEX ON key TAG name [OF file]: creates the tag (or rebuilds the one of
// that name) over the table's records in `cdxPath`, by default the table's
// production index, which is created when missing (and then marked in the
// table's header). The table gets the tag as an order (the file's other
// tags too when the file was not open yet). Returns the tag's order number;
// the controlling order is not changed.
int indexOnTag(Table& table, const std::string& keyExpr, const std::string& tagName,
               const TagOptions& opts = {}, const std::string& cdxPath = {});

// SET INDEX TO / USE ... INDEX with a ".cdx" or an ".ntx" file: opens it
// and adds its orders; returns the number of the first one added.
int openIndex(Table& table, const std::string& hostPath);

}  // namespace dbf
