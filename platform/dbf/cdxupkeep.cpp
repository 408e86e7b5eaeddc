// A compound index shared with other programs, changed in place: each key
// added or removed goes into the leaf that holds its place, and only the
// pages that change are written (see cdx.h for the layout).
//
// Under the index file's lock the file is read as it is now: the file
// header (change counter, free list), the directory again when the counter
// moved since this open read it, each changed tag's header (root, counter),
// and every page on the way down from the root. Changed pages are kept in
// memory and written when every change of the flush is applied: pages new
// to the tree first, then the others, then each changed tag's root and
// counter, last the file header's free list and counter. A reader that
// walks meanwhile notices the tag's counter and finds its place again by
// its key (indexkeypages.h).
//
// A page that empties goes on the free list, and so do the pages past a
// file's new end when the file is written whole in place
// (writeWholeInPlace); a new page is the list's first, else one at the end.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/dbf/advice.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/io.h"

namespace dbf {

namespace {

constexpr std::uint32_t kPage = 512;
constexpr std::uint32_t kHeader = 1024;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kLeafArea = kPage - 24;
constexpr std::uint32_t kInteriorArea = kPage - 12;
constexpr int kMaxDepth = 32;
constexpr std::uint16_t kAttrRoot = 1;
constexpr std::uint16_t kAttrLeaf = 2;
constexpr std::uint16_t kNameLength = 10;

int bitsFor(std::uint32_t v) {
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}
std::string hexOf(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// One page of a tag's tree as decoded: its entries in file order.
struct Node {
    std::uint32_t page = kNone;
    std::uint16_t attr = 0;
    std::uint32_t left = kNone, right = kNone;
    std::vector<unsigned char> keys;      // count keys of the key length
    std::vector<std::uint32_t> recs;      // count records
    std::vector<std::uint32_t> children;  // interior: count children
    bool leaf() const { return (attr & kAttrLeaf) != 0; }
    std::size_t count() const { return recs.size(); }
};

// What a node leaves to the node above it: its page and its last entry.
struct Piece {
    std::uint32_t page = kNone;
    std::string key;
    std::uint32_t rec = 0;
};

// The layout of a leaf's entries for its largest record number: the
// duplicate and trailing counts take the bits of the key length, the record
// number the rest of whole bytes (as the whole-file writer lays them).
struct LeafLayout {
    int entryBytes, recBits, dupBits, trailBits;
};
LeafLayout layoutFor(std::uint16_t keyLen, std::uint32_t maxRec) {
    const int countBits = bitsFor(keyLen);
    const int recNeed = std::max(bitsFor(maxRec), 8);
    LeafLayout l{};
    l.entryBytes = (recNeed + 2 * countBits + 7) / 8;
    l.recBits = l.entryBytes * 8 - 2 * countBits;
    l.dupBits = countBits;
    l.trailBits = countBits;
    while (l.recBits > 32) {
        --l.recBits;
        if (l.dupBits <= l.trailBits) ++l.dupBits;
        else ++l.trailBits;
    }
    return l;
}

// Encodes a leaf's entries [from, to) of `n` into `pg` (a whole page);
// false when they do not fit.
bool encodeLeaf(const Node& n, std::size_t from, std::size_t to, std::uint16_t keyLen, unsigned char pad,
                unsigned char* pg) {
    std::uint32_t maxRec = 0;
    for (std::size_t i = from; i < to; ++i) maxRec = std::max(maxRec, n.recs[i]);
    const LeafLayout l = layoutFor(keyLen, maxRec);
    std::memset(pg, 0, kPage);
    std::uint32_t used = 0, keyEnd = kPage;
    const unsigned char* prev = nullptr;
    for (std::size_t i = from; i < to; ++i) {
        const unsigned char* k = n.keys.data() + i * keyLen;
        int trail = 0;
        while (trail < keyLen && k[keyLen - 1 - trail] == pad) ++trail;
        int dup = 0;
        if (prev)
            while (dup < keyLen - trail && prev[dup] == k[dup]) ++dup;
        const std::uint32_t stored = static_cast<std::uint32_t>(keyLen - dup - trail);
        if (used + l.entryBytes + stored > kLeafArea) return false;
        const std::uint64_t packed = n.recs[i] | (static_cast<std::uint64_t>(dup) << l.recBits) |
                                     (static_cast<std::uint64_t>(trail) << (l.recBits + l.dupBits));
        unsigned char* e = pg + 24 + (i - from) * l.entryBytes;
        for (int b = 0; b < l.entryBytes; ++b) e[b] = static_cast<unsigned char>(packed >> (8 * b));
        keyEnd -= stored;
        std::memcpy(pg + keyEnd, k + dup, stored);
        used += l.entryBytes + stored;
        prev = k;
    }
    io::putLe16(pg + 2, static_cast<std::uint32_t>(to - from));
    io::putLe16(pg + 12, kLeafArea - used);
    io::putLe32(pg + 14, l.recBits >= 32 ? 0xFFFFFFFFu : ((1u << l.recBits) - 1));
    pg[18] = static_cast<unsigned char>((1u << l.dupBits) - 1);
    pg[19] = static_cast<unsigned char>((1u << l.trailBits) - 1);
    pg[20] = static_cast<unsigned char>(l.recBits);
    pg[21] = static_cast<unsigned char>(l.dupBits);
    pg[22] = static_cast<unsigned char>(l.trailBits);
    pg[23] = static_cast<unsigned char>(l.entryBytes);
    return true;
}

// Page pointers are 32 bits: the free list ends below 4 GiB.
constexpr std::uint64_t kPointerEnd = std::uint64_t{1} << 32;

// Writes the whole pages of the file in [from, to) as the free list (cdx.h),
// each one's next the page after it, the last one's none, in runs of
// kFreeRun pages at a time.
constexpr std::size_t kFreeRun = 256;
void writeFreeRun(int fd, const std::string& path, std::uint64_t from, std::uint64_t to) {
    std::vector<unsigned char> run;
    for (std::uint64_t at = from; at < to;) {
        const std::uint64_t end = std::min<std::uint64_t>(to, at + kFreeRun * kPage);
        run.assign(static_cast<std::size_t>(end - at), 0);
        for (std::uint64_t page = at; page < end; page += kPage) {
            unsigned char* pg = run.data() + (page - at);
            // An empty leaf (its layout that of a one-byte key), no
            // siblings: no tree reaches it.
            encodeLeaf(Node{}, 0, 0, 1, ' ', pg);
            io::putLe16(pg, kAttrLeaf);
            io::putLe32(pg + 4, kNone);
            io::putLe32(pg + 8, kNone);
            io::putLe32(pg + 24, page + kPage < to ? static_cast<std::uint32_t>(page + kPage) : kNone);
        }
        io::writeAt(fd, run.data(), run.size(), at, path);
        at = end;
    }
}

}  // namespace

// The pages of one flush: read from the file under the lock, changed in
// memory, written at the end.
class CdxFile::Upkeep {
public:
    Upkeep(CdxFile& f, std::uint32_t freeHead, std::uint64_t fileSize)
        : f_(f), freeHead_(freeHead), end_((fileSize + kPage - 1) / kPage * kPage) {}

    // Applies one change to the tag whose root is `root` (kNone: empty);
    // returns the root after it.
    std::uint32_t apply(std::uint32_t root, const KeyIndex& tag, const KeyChange& c) {
        keyLen_ = tag.shape.length;
        pad_ = (tag.shape.type == KeyType::Text || tag.shape.type == KeyType::Logical) ? ' ' : 0;
        desc_ = tag.descending;
        what_ = advice::orderWhat(true, tag.name);
        if (c.key.size() != keyLen_) return root;
        const auto* key = reinterpret_cast<const unsigned char*>(c.key.data());
        if (root == kNone) {
            if (!c.add) return root;
            Node n;
            n.page = allocate();
            n.attr = kAttrRoot | kAttrLeaf;
            n.keys.assign(key, key + keyLen_);
            n.recs.push_back(c.recno);
            store(n);
            return n.page;
        }
        // Down to the leaf, the path of (page, slot) above it.
        std::vector<std::pair<std::uint32_t, std::size_t>> path;
        std::uint32_t page = root;
        Node n = read(page);
        // A unique tag holds a key once: the first entry of the key is looked for.
        const std::uint32_t seekRec = c.add && tag.unique ? 0 : c.recno;
        while (!n.leaf()) {
            if (path.size() >= static_cast<std::size_t>(kMaxDepth))
                corrupt(advice::treeTooDeep(kMaxDepth));
            if (n.count() == 0) corrupt(advice::es("la página ") + hexOf(page) + " no tiene claves");
            std::size_t slot = 0;
            while (slot + 1 < n.count() && cmp(n, slot, key, seekRec) < 0) ++slot;
            path.emplace_back(page, slot);
            page = n.children[slot];
            n = read(page);
        }
        std::size_t at = 0;
        while (at < n.count() && cmp(n, at, key, seekRec) < 0) ++at;
        if (c.add) {
            if (tag.unique && at < n.count() && std::memcmp(n.keys.data() + at * keyLen_, key, keyLen_) == 0)
                return root;
            if (!tag.unique && at < n.count() && cmp(n, at, key, c.recno) == 0) return root;
            n.keys.insert(n.keys.begin() + static_cast<std::ptrdiff_t>(at * keyLen_), key, key + keyLen_);
            n.recs.insert(n.recs.begin() + static_cast<std::ptrdiff_t>(at), c.recno);
        } else {
            if (at >= n.count() || cmp(n, at, key, c.recno) != 0) return root;  // not there
            n.keys.erase(n.keys.begin() + static_cast<std::ptrdiff_t>(at * keyLen_),
                         n.keys.begin() + static_cast<std::ptrdiff_t>((at + 1) * keyLen_));
            n.recs.erase(n.recs.begin() + static_cast<std::ptrdiff_t>(at));
        }
        std::vector<Piece> pieces = rewrite(n, path.empty());
        // Up the path while what a node leaves to its parent changed.
        while (!path.empty()) {
            const auto [above, slot] = path.back();
            path.pop_back();
            Node p = read(above);
            if (slot >= p.count()) corrupt(advice::es("la página ") + hexOf(above) + advice::es(" cambió estando el índice bloqueado"));
            if (pieces.size() == 1 && pieces[0].page == p.children[slot] && pieces[0].rec == p.recs[slot] &&
                std::memcmp(pieces[0].key.data(), p.keys.data() + slot * keyLen_, keyLen_) == 0)
                return root;
            p.keys.erase(p.keys.begin() + static_cast<std::ptrdiff_t>(slot * keyLen_),
                         p.keys.begin() + static_cast<std::ptrdiff_t>((slot + 1) * keyLen_));
            p.recs.erase(p.recs.begin() + static_cast<std::ptrdiff_t>(slot));
            p.children.erase(p.children.begin() + static_cast<std::ptrdiff_t>(slot));
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const auto* pk = reinterpret_cast<const unsigned char*>(pieces[i].key.data());
                p.keys.insert(p.keys.begin() + static_cast<std::ptrdiff_t>((slot + i) * keyLen_), pk, pk + keyLen_);
                p.recs.insert(p.recs.begin() + static_cast<std::ptrdiff_t>(slot + i), pieces[i].rec);
                p.children.insert(p.children.begin() + static_cast<std::ptrdiff_t>(slot + i), pieces[i].page);
            }
            pieces = rewrite(p, path.empty());
        }
        if (pieces.size() <= 1) return root;
        // The root split: a new root above its two halves.
        Node r;
        r.page = allocate();
        r.attr = kAttrRoot;
        for (const Piece& pc : pieces) {
            r.keys.insert(r.keys.end(), pc.key.begin(), pc.key.end());
            r.recs.push_back(pc.rec);
            r.children.push_back(pc.page);
        }
        store(r);
        return r.page;
    }

    // Writes the changed pages: those new to the tree first.
    void writePages() {
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& [page, bytes] : pages_) {
                if (!dirty_.count(page) || (fresh_.count(page) != 0) != (pass == 0)) continue;
                io::writeAt(f_.fd_, bytes.data(), kPage, page, f_.path_);
                written_ += kPage;
            }
    }
    std::uint32_t freeHead() const { return freeHead_; }
    std::uint64_t end() const { return end_; }
    std::uint64_t written() const { return written_; }

private:
    [[noreturn]] void corrupt(const std::string& problem) const {
        throw Error(ErrorKind::Corrupt, "INDEX", f_.path_, what_ + ": " + problem);
    }
    // -1/0/1: entry i of n against (key, rec) in the tag's order.
    int cmp(const Node& n, std::size_t i, const unsigned char* key, std::uint32_t rec) const {
        int c = std::memcmp(n.keys.data() + i * keyLen_, key, keyLen_);
        if (c != 0) return (desc_ ? -c : c) < 0 ? -1 : 1;
        return n.recs[i] < rec ? -1 : n.recs[i] > rec ? 1 : 0;
    }
    std::array<unsigned char, kPage>& raw(std::uint32_t page) {
        auto it = pages_.find(page);
        if (it != pages_.end()) return it->second;
        if (page != kNone && std::uint64_t(page) + kPage > end_) {
            // A page past the length taken at the start: the file as it is now.
            const std::uint64_t now = (io::fileSize(f_.fd_, f_.path_) + kPage - 1) / kPage * kPage;
            if (now > end_) end_ = now;
        }
        if (page == kNone || page % kPage != 0 || page < kHeader || std::uint64_t(page) + kPage > end_)
            corrupt(advice::pageOutside(hexOf(page), end_));
        auto& b = pages_[page];
        if (io::readAt(f_.fd_, b.data(), kPage, page, f_.path_) < kPage) {
            pages_.erase(page);
            corrupt(advice::es("la página ") + hexOf(page) + " viene cortada");
        }
        return b;
    }
    Node read(std::uint32_t page) {
        const auto& pg = raw(page);
        Node n;
        n.page = page;
        n.attr = io::le16(pg.data());
        const std::uint16_t count = io::le16(pg.data() + 2);
        n.left = io::le32(pg.data() + 4);
        n.right = io::le32(pg.data() + 8);
        if (n.leaf()) {
            std::vector<unsigned char> prev(keyLen_, pad_);
            f_.decodeLeaf(pg.data(), page, keyLen_, pad_, what_, prev, n.keys, n.recs);
            return n;
        }
        if (count > kInteriorArea / (keyLen_ + 8u))
            corrupt(advice::es("la página ") + hexOf(page) + " dice tener " + std::to_string(count) + " claves");
        for (std::uint32_t e = 0; e < count; ++e) {
            const unsigned char* p = pg.data() + 12 + e * (keyLen_ + 8u);
            n.keys.insert(n.keys.end(), p, p + keyLen_);
            n.recs.push_back(io::be32(p + keyLen_));
            n.children.push_back(io::be32(p + keyLen_ + 4));
        }
        return n;
    }
    // Encodes n (entries [from, to)) into its page; false when they do not fit.
    bool encode(const Node& n, std::size_t from, std::size_t to, std::array<unsigned char, kPage>& pg) {
        if (n.leaf()) {
            if (!encodeLeaf(n, from, to, keyLen_, pad_, pg.data())) return false;
        } else {
            if ((to - from) * (keyLen_ + 8u) > kInteriorArea) return false;
            pg.fill(0);
            io::putLe16(pg.data() + 2, static_cast<std::uint32_t>(to - from));
            for (std::size_t i = from; i < to; ++i) {
                unsigned char* e = pg.data() + 12 + (i - from) * (keyLen_ + 8u);
                std::memcpy(e, n.keys.data() + i * keyLen_, keyLen_);
                io::putBe32(e + keyLen_, n.recs[i]);
                io::putBe32(e + keyLen_ + 4, n.children[i]);
            }
        }
        io::putLe16(pg.data(), n.attr);
        io::putLe32(pg.data() + 4, n.left);
        io::putLe32(pg.data() + 8, n.right);
        return true;
    }
    void store(const Node& n) {
        std::array<unsigned char, kPage> pg{};
        if (!encode(n, 0, n.count(), pg)) corrupt(advice::es("una clave no cabe en una página vacía"));
        put(n.page, pg);
    }
    void put(std::uint32_t page, const std::array<unsigned char, kPage>& pg) {
        pages_[page] = pg;
        dirty_.insert(page);
    }
    void setLeft(std::uint32_t page, std::uint32_t left) {
        if (page == kNone) return;
        auto& pg = raw(page);
        io::putLe32(pg.data() + 4, left);
        dirty_.insert(page);
    }
    void setRight(std::uint32_t page, std::uint32_t right) {
        if (page == kNone) return;
        auto& pg = raw(page);
        io::putLe32(pg.data() + 8, right);
        dirty_.insert(page);
    }
    Piece last(const Node& n, std::size_t to) const {
        Piece p;
        p.page = n.page;
        p.key.assign(reinterpret_cast<const char*>(n.keys.data() + (to - 1) * keyLen_), keyLen_);
        p.rec = n.recs[to - 1];
        return p;
    }
    // Writes n back: one page when it fits, two when it splits (the right
    // half to a new page), none when it emptied (its page freed); the root
    // stays, empty or split under a new root. Returns what the parent holds
    // of it.
    std::vector<Piece> rewrite(Node& n, bool isRoot) {
        const std::size_t count = n.count();
        if (count == 0) {
            if (isRoot) {
                n.attr = kAttrRoot | kAttrLeaf;
                n.keys.clear();
                n.recs.clear();
                n.children.clear();
                store(n);
                return {};
            }
            setRight(n.left, n.right);
            setLeft(n.right, n.left);
            release(n);
            return {};
        }
        std::array<unsigned char, kPage> pg{};
        if (encode(n, 0, count, pg)) {
            put(n.page, pg);
            return {last(n, count)};
        }
        // Split: the first half stays in the page, the rest goes to a new one.
        n.attr = static_cast<std::uint16_t>(n.attr & ~kAttrRoot);
        std::array<unsigned char, kPage> lp{}, rp{};
        Node right = n;
        right.page = allocate();
        right.left = n.page;
        right.right = n.right;
        const std::uint32_t oldRight = n.right;
        n.right = right.page;
        std::size_t cut = count / 2;
        for (int tries = 0;; ++tries) {
            if (cut == 0 || cut >= count || tries > static_cast<int>(count)) corrupt(advice::es("una página no se puede partir en dos"));
            const bool l = encode(n, 0, cut, lp), r = encode(right, cut, count, rp);
            if (l && r) break;
            if (!l) --cut;
            else ++cut;
        }
        put(right.page, rp);
        fresh_.insert(right.page);
        put(n.page, lp);
        setLeft(oldRight, right.page);
        Piece a = last(n, cut), b = last(right, count);
        b.page = right.page;
        return {a, b};
    }
    // A new page: the first of the free list, else one at the end.
    std::uint32_t allocate() {
        std::uint32_t page = kNone;
        if (freeHead_ != kNone) {
            if (freeHead_ % kPage == 0 && freeHead_ >= kHeader && std::uint64_t(freeHead_) + kPage <= end_) {
                const auto& pg = raw(freeHead_);
                if ((io::le16(pg.data()) & kAttrLeaf) && io::le16(pg.data() + 2) == 0) {
                    page = freeHead_;
                    freeHead_ = io::le32(pg.data() + 24);
                }
            }
            if (page == kNone) freeHead_ = kNone;  // a list that leads astray is dropped
        }
        if (page == kNone) {
            page = static_cast<std::uint32_t>(end_);
            end_ += kPage;
        }
        pages_[page].fill(0);
        fresh_.insert(page);
        return page;
    }
    // Puts a page on the free list: an empty leaf that keeps its siblings.
    void release(const Node& n) {
        std::array<unsigned char, kPage> pg{};
        Node e;
        e.attr = kAttrLeaf;
        e.left = n.left;
        e.right = n.right;
        encode(e, 0, 0, pg);
        io::putLe32(pg.data() + 24, freeHead_);
        put(n.page, pg);
        freeHead_ = n.page;
    }

    CdxFile& f_;
    std::uint32_t freeHead_;
    std::uint64_t end_;
    std::uint64_t written_ = 0;
    std::uint16_t keyLen_ = 0;
    unsigned char pad_ = ' ';
    bool desc_ = false;
    std::string what_;
    std::map<std::uint32_t, std::array<unsigned char, kPage>> pages_;
    std::set<std::uint32_t> dirty_, fresh_;
};

bool CdxFile::sharedFile() const {
    for (const auto& t : tags_)
        if (t->bound() && !t->binding.shared) return false;
    return true;
}

void CdxFile::rereadPlaces() {
    std::shared_ptr<CdxFile> now = CdxFile::open(path_, true);
    std::vector<TagPlace> places;
    for (const auto& t : tags_) {
        const int j = now->findTag(t->name);
        if (j < 0)
            throw Error(ErrorKind::Corrupt, "INDEX", path_,
                        advice::tagGone(t->name, advice::es("otro programa la quitó")));
        places.push_back(now->places_[static_cast<std::size_t>(j)]);
        const KeyIndex& there = now->tag(static_cast<std::size_t>(j));
        if (t->shape.length && there.fileKeyLength != t->shape.length)
            throw Error(ErrorKind::Corrupt, "INDEX", path_,
                        "la etiqueta " + t->name + ": otro programa le dio claves de " +
                            std::to_string(there.fileKeyLength) + " bytes");
    }
    places_ = std::move(places);
    attachPages();
}

bool CdxFile::untouched() {
    unsigned char h[12];
    return map_.copy(fd_, 0, h, sizeof h) && io::le32(h + 8) == counter_ && io::stampOf(fd_) == stamp_;
}

void CdxFile::readyForWrite(KeyIndex& k) {
    if (readOnly_ || fd_ < 0 || structureChanged_ || !sharedFile()) return k.ensureReady();
    // Keys not held: the changes are recorded as they are made and the
    // upkeep finds their places in the file as it is when they are
    // written, under the lock; nothing is read whole.
    if (!k.loaded && !k.keysKept() && k.readyByPages()) return k.readyForChange();
    k.byPages = false;
    // The keys this open holds are the file's while no other program wrote
    // it: nothing to read, no lock to ask for. (A writer that starts after
    // this look moves the counter; the upkeep then applies this open's
    // changes to the file as it is.)
    if ((k.loaded || k.keysKept()) && k.shape.length != 0 && untouched()) {
        if (!k.loaded) k.resume();
        return k.ensureReady();
    }
    io::IndexWriteLock lock(fd_, path_, "INDEX");
    unsigned char h[12];
    size_ = io::readHeader(fd_, path_, h, sizeof h, kHeader);
    const std::uint32_t counter = io::le32(h + 8);
    if (counter != counter_ || !(io::stampOf(fd_) == stamp_)) {
        // Another program wrote the file: the keys this open's last write
        // left are not the file's any more.
        for (auto& t : tags_) t->dropKept();
        if (!io::replacedAtPath(path_, stamp_)) {
            // Where the tags are and the keys this open holds, as the file
            // has them now.
            rereadPlaces();
            counter_ = counter;
            map_.reset();
            stamp_ = io::stampOf(fd_);
            for (auto& t : tags_) t->reread();
        }
    } else if (!k.loaded) {
        // Only this open wrote the file since it read it: the keys its last
        // write left are the file's.
        k.resume();
    }
    k.ensureReady();
}

void CdxFile::updateInPlace() {
    io::IndexWriteLock lock(fd_, path_, "INDEX");
    if (io::replacedAtPath(path_, stamp_)) {
        // Another file was put at the path: the changes go into that one.
        const io::OpenedFile of = io::openIndexFile(path_, false, "INDEX");
        ::close(fd_);
        fd_ = of.fd;
        map_.reset();
        stamp_ = {};
    }
    unsigned char h[12];
    size_ = io::readHeader(fd_, path_, h, sizeof h, kHeader);
    const std::uint32_t counter = io::le32(h + 8);
    // Another program changed the file since this open read it: where each
    // tag's header is, as the file says now. Otherwise the keys this open
    // holds are the file's, and stay so with the changes made on both.
    const bool alone = counter == counter_ && io::stampOf(fd_) == stamp_;
    if (!alone) rereadPlaces();
    Upkeep up(*this, io::le32(h + 4), size_);
    struct Header {
        std::size_t tag;
        std::uint32_t root, counter;
    };
    std::vector<Header> heads;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        KeyIndex& t = *tags_[i];
        if (t.changes.empty()) continue;
        unsigned char th[14];
        if (io::readAt(fd_, th, sizeof th, places_[i].header, path_) < sizeof th)
            throw Error(ErrorKind::Corrupt, "INDEX", path_, "la etiqueta " + t.name + ": su cabecera viene cortada");
        if (io::le16(th + 12) != t.shape.length)
            throw Error(ErrorKind::Corrupt, "INDEX", path_,
                        "la etiqueta " + t.name + ": " + advice::keyLengthDiffers(io::le16(th + 12), t.shape.length));
        std::uint32_t root = io::le32(th);
        for (const KeyChange& c : t.changes) root = up.apply(root, t, c);
        heads.push_back({i, root, io::writtenCounter(io::le32(th + 8))});
    }
    // Each changed tag's counter moves on to an odd number before the first
    // page is written and to the even one after with its root: a reader
    // that finds it as it was after reading a page, and not odd while this
    // program holds the lock, read the page as it was (indexkeypages.h).
    for (const Header& hd : heads) {
        unsigned char moving[4];
        io::putLe32(moving, hd.counter - 1);
        io::writeAt(fd_, moving, sizeof moving, places_[hd.tag].header + 8, path_);
    }
    up.writePages();
    for (const Header& hd : heads) {
        unsigned char th[12];
        io::putLe32(th, hd.root);
        io::putLe32(th + 4, kNone);
        io::putLe32(th + 8, hd.counter);
        io::writeAt(fd_, th, sizeof th, places_[hd.tag].header, path_);
        places_[hd.tag].root = hd.root;
        places_[hd.tag].counter = hd.counter;
    }
    counter_ = counter + 1;
    io::putLe32(h + 4, up.freeHead());
    io::putLe32(h + 8, counter_);
    io::writeAt(fd_, h + 4, 8, 4, path_);
    if (up.end() > size_) {
        size_ = up.end();
        map_.reset();
    }
    stamp_ = io::stampOf(fd_);
    for (auto& t : tags_) t->written(alone);
    attachPages();
}

void CdxFile::writeWholeInPlace(std::vector<unsigned char>& out) {
    io::IndexWriteLock lock(fd_, path_, "INDEX");
    // The counters move on from the file's, whatever another program made them.
    const std::uint64_t had = io::fileSize(fd_, path_);
    unsigned char h[12];
    if (had >= kHeader && io::readAt(fd_, h, sizeof h, 0, path_) == sizeof h) {
        const std::uint32_t was = io::le32(h + 8);
        if (was >= counter_) {
            const std::uint32_t now = io::writtenCounter(was);  // even: no writer at work
            counter_ = now;
            io::putLe32(out.data() + 8, now);
            for (auto& p : places_) {
                p.counter = now;
                io::putLe32(out.data() + p.header + 8, now);
            }
        }
    }
    // The whole pages the file holds past the new tags are no tag's any
    // more: they make the free list, the first of them in the file header,
    // where the upkeep takes its new pages from before it makes the file
    // longer.
    const std::uint64_t freeEnd = std::min<std::uint64_t>(had / kPage * kPage, kPointerEnd);
    const bool freed = freeEnd > out.size();
    io::putLe32(out.data() + 4, freed ? static_cast<std::uint32_t>(out.size()) : kNone);
    // The tags' headers before their pages would let a reader follow a new
    // root into old pages: the pages go first, the headers last.
    std::vector<bool> header(out.size() / kPage + 1, false);
    for (const auto& p : places_)
        if (p.header < out.size()) header[p.header / kPage] = header[p.header / kPage + 1] = true;
    header[0] = header[1] = true;
    for (std::size_t at = 0; at < out.size(); at += kPage)
        if (!header[at / kPage]) io::writeAt(fd_, out.data() + at, std::min<std::size_t>(kPage, out.size() - at), at, path_);
    if (freed) writeFreeRun(fd_, path_, out.size(), freeEnd);
    for (std::size_t at = kPage * 2; at < out.size(); at += kPage)
        if (header[at / kPage]) io::writeAt(fd_, out.data() + at, kPage, at, path_);
    io::writeAt(fd_, out.data(), kHeader, 0, path_);
    size_ = std::max<std::uint64_t>(had, out.size());
    map_.reset();
    stamp_ = io::stampOf(fd_);
    (void)kNameLength;
}

}  // namespace dbf
