// Reading one order's keys page by page from its index file, as a seek or a
// walk reaches them, instead of the whole order at once.
//
// Both index formats are trees of fixed-size pages (CDX: 512 bytes, NTX:
// 1024). A file format decodes one page into a KeyNode; KeyPages walks the
// tree over those nodes:
//   CDX  a B+ tree: the keys are in the leaves; an interior entry is the
//        last key of its child's subtree, with the child's page.
//   NTX  a B-tree: every page holds keys; the child before item i holds the
//        keys before key i, the last child the keys after the last key.
// A place in the tree is the path from the root: for each page on the way
// the slot taken (the child descended into), the last step naming the entry
// itself.
//
// Another program may rewrite the file while the order is in use (a shared
// open): each seek, and each step that leaves its page, first checks the
// file's mark of change, so that the cached pages and the path in use are
// of one version of the file; a cursor that finds the file changed finds
// its place again in the file as it is now. A writer moves the counter on
// to an odd number before it writes its first page and to the even one
// after when it is done, holding the index file's lock throughout; each
// page read from the file is followed by a look at the mark: a page read
// after the mark moved, or under an odd counter while another program holds
// the lock (a writer at work), is never taken for the version the path
// belongs to. (An odd counter with the lock free is another program's
// count: such programs move it on by one.)
//
// Damaged files: every page is checked by the format's decoder (page numbers
// inside the file, counts that fit the page); the path is at most kMaxDepth
// pages deep (a child that leads back up makes it deeper); a walk that finds
// keys out of order stops. Each error names the index file.
//
// The decoded pages are kept in two small caches, one for the interior pages
// (every seek passes through them) and one for the leaves; a cache that
// fills is emptied, and a page that fell out is read again when it is
// reached again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dbf {

// One page of an index as decoded: its entries in file order.
struct KeyNode {
    static constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;

    std::uint32_t page = kNoPage;         // offset of the page in the file
    bool leaf = true;                     // no children
    std::uint32_t count = 0;              // entries
    std::vector<unsigned char> keys;      // count keys of the order's key length
    std::vector<std::uint32_t> recs;      // count record numbers
    // Interior pages: the child of each entry (CDX: count children; NTX:
    // count + 1, the last one after the last key; kNoPage for none).
    std::vector<std::uint32_t> children;

    std::size_t bytes() const { return sizeof *this + keys.size() + 4 * (recs.size() + children.size()); }
};

class KeyPages {
public:
    static constexpr int kMaxDepth = 32;                 // far beyond any real tree
    static constexpr std::size_t kInteriorCacheBytes = 1u << 20;  // decoded interior pages kept
    static constexpr std::size_t kLeafCacheBytes = 256u << 10;     // decoded leaves kept

    struct Step {
        std::shared_ptr<const KeyNode> node;
        std::uint32_t slot = 0;  // the child descended into, or (last step) the entry
    };
    using Path = std::vector<Step>;

    // `file`: the index file (for errors); `what`: the order ("tag NAME").
    KeyPages(std::string file, std::string what, bool dataInInterior);
    virtual ~KeyPages() = default;
    KeyPages(const KeyPages&) = delete;
    KeyPages& operator=(const KeyPages&) = delete;

    // Key length and order of the keys (set before the first walk).
    void setShape(std::uint16_t keyLength, bool descending);
    std::uint16_t keyLength() const { return keyLen_; }

    // Each places `p` on an entry and returns true, or returns false (p then
    // stands nowhere) when there is no such entry.
    bool first(Path& p);
    bool last(Path& p);
    // First entry whose key's first `len` bytes are not before key[0..len)
    // (strict: after it), in the order of the keys.
    bool lowerBound(const unsigned char* key, std::size_t len, Path& p, bool strict = false);
    bool next(Path& p);
    bool prev(Path& p);
    // Where an entry lies in the order as a share from 0 (the first) to 1
    // (the last), estimated from the slots taken on the way down: each
    // child's part of its page is weighed by what the child holds (a leaf's
    // entries, an interior page's children), so that a short last subtree
    // takes a short part. Reads the path's pages and their children only.
    double share(const Path& p);
    // Places `p` on an entry near `share` (0 the first entry, 1 the last)
    // by going down the tree, at each page taking the child that holds that
    // share of its weight (as share() weighs them); false when the order
    // has no entries.
    bool atShare(double share, Path& p);

    const unsigned char* key(const Path& p) const {
        return p.back().node->keys.data() + std::size_t(p.back().slot) * keyLen_;
    }
    std::uint32_t rec(const Path& p) const { return p.back().node->recs[p.back().slot]; }
    // -1/0/1: key a against key b over len bytes, in the order of the keys.
    int compare(const unsigned char* a, const unsigned char* b, std::size_t len) const;

    // Reads the file's mark of change (its change counter and root) again;
    // when it differs from the one the cached pages belong to, drops them.
    // Returns whether it changed (or a step found it changed) since the
    // last refresh.
    bool refresh();
    // Whether others may change the file meanwhile (a shared open): a seek
    // and a step that leaves its page then check the file's mark of change.
    void setWatched(bool watched) { watched_ = watched; }
    // Starts a seek (from the root): when watched, the file's mark is
    // checked and a change drops the cached pages.
    void begin();
    // The entries of the order, counted from the pages' own counts (the
    // leaves' in a CDX, every page's in an NTX) without decoding a key.
    // Reads the file's mark first; each page is counted once.
    std::uint64_t countEntries();
    // Drops the cached pages and reads the file's mark afresh: the next
    // seek reads the file as it is now.
    void reread();
    // The file's mark of change as it is now (the order's root page and its
    // change counter), read afresh without touching the cached pages: what
    // tells that the file changed since an earlier look.
    void currentMark(std::uint32_t& root, std::uint64_t& counter) { readMark(root, counter); }
    // Most entries the file can hold: a bound for loops over linked pages.
    std::uint64_t entryBound() const;

    // A damaged-file error naming the index file and the order.
    [[noreturn]] void fail(const std::string& problem) const;

    const std::string& file() const { return file_; }
    const std::string& what() const { return what_; }

protected:
    // The format's part: the root page (kNoPage when the order is empty) and
    // its change counter, read from the file; the decoded page at `page`
    // (checked; throws naming the file); the file's size in bytes and the
    // most entries one page can hold.
    virtual void readMark(std::uint32_t& root, std::uint64_t& counter) = 0;
    virtual KeyNode readNode(std::uint32_t page) = 0;
    // The count of entries of the page at `page` and, for an interior page,
    // its children (kNoPage for none), without its keys (checked as
    // readNode checks them).
    virtual void readCount(std::uint32_t page, std::uint32_t& count, std::vector<std::uint32_t>& children) = 0;
    virtual std::uint64_t fileSize() const = 0;
    virtual std::uint32_t entriesPerPage() const = 0;
    // Whether another program holds the index file's write lock now.
    virtual bool writerAtWork() const = 0;

private:
    std::shared_ptr<const KeyNode> node(std::uint32_t page, const Path& above);
    // The weights of the children of the page at the end of `to`.
    std::vector<double> weights(const Path& to);
    // Descends from `page` to the first (last) entry of its subtree; when the
    // subtree has none (or page is kNoPage), goes on from the path's end
    // upwards to the next (previous) entry.
    bool forward(Path& p, std::uint32_t page);
    bool backward(Path& p, std::uint32_t page);
    std::uint32_t root();
    // Before a step: fails it when the file changed since the path was read
    // (noticed now, when watched and the step leaves its page, or noticed
    // before by a read ahead of the walk). The caller then finds its place
    // again in the file as it is now.
    void watch(bool leaving);
    // Reads the mark; when it changed, drops the cache, takes the new root
    // and notes the change.
    bool markChanged();

    std::string file_;
    std::string what_;
    bool dataInInterior_;
    std::uint16_t keyLen_ = 0;
    bool desc_ = false;
    bool marked_ = false;
    bool watched_ = true;    // others may change the file
    bool changed_ = false;   // a check found the file changed (the path in use is stale)
    std::uint32_t root_ = KeyNode::kNoPage;
    std::uint64_t counter_ = 0;
    struct Cache {
        std::unordered_map<std::uint32_t, std::shared_ptr<const KeyNode>> nodes;
        std::size_t bytes = 0;
        void clear() {
            nodes.clear();
            bytes = 0;
        }
    };
    void dropCache() {
        interior_.clear();
        leaves_.clear();
    }
    Cache interior_, leaves_;
};

}  // namespace dbf
