// A single-key index shared with other programs, changed in place: each key
// added or removed changes the page that holds its place (and, when a page
// splits or a leaf empties, the pages above it); only those pages are
// written (see ntx.h for the layout).
//
// Under the index file's lock the header is read as it is now (root,
// change counter, free list), and every page on the way down. Changed pages
// are written when every change of the flush is applied: pages new to the
// tree first, then the others, last the header with the root, the free list
// and the counter moved on, so that a reader notices (indexkeypages.h). The
// counter is made odd before the first page is written and even with the
// header, so that a reader that looks at it after reading a page knows
// whether the page was changing.
//
// A free page has no items; the child of its first slot is the next free
// page (0 ends the list), which header offset 8 starts. A page that empties
// goes on it, and so do the pages past a file's new end when the file is
// written whole in place (writeWholeInPlace).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "platform/dbf/advice.h"
#include "platform/dbf/io.h"
#include "platform/dbf/ntx.h"

namespace dbf {

namespace {

constexpr std::uint32_t kPage = 1024;
constexpr int kMaxDepth = 32;

std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t get32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void set16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void set32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::string hexOf(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Writes the whole pages of the file in [from, to) as the free list (each
// page's next the page after it, the last one's 0), pages of `maxItems`
// item slots of `itemSize` bytes, in runs of kFreeRun pages at a time.
constexpr std::size_t kFreeRun = 128;
void writeFreeRun(int fd, const std::string& path, std::uint64_t from, std::uint64_t to, std::uint32_t maxItems,
                  std::uint32_t itemSize) {
    std::vector<unsigned char> run;
    const std::uint32_t first = 2 + 2 * (maxItems + 1);
    for (std::uint64_t at = from; at < to;) {
        const std::uint64_t end = std::min<std::uint64_t>(to, at + kFreeRun * kPage);
        run.assign(static_cast<std::size_t>(end - at), 0);
        for (std::uint64_t page = at; page < end; page += kPage) {
            unsigned char* pg = run.data() + (page - at);
            for (std::uint32_t s = 0; s <= maxItems; ++s) set16(pg + 2 + 2 * s, first + s * itemSize);
            set32(pg + first, page + kPage < to ? static_cast<std::uint32_t>(page + kPage) : 0);
        }
        io::writeAt(fd, run.data(), run.size(), at, path);
        at = end;
    }
}

struct Item {
    std::uint32_t child = 0;
    std::uint32_t rec = 0;
    std::string key;
};
// A page as decoded: its items and the child after the last one.
struct Page {
    std::uint32_t at = 0;
    std::vector<Item> items;
    std::uint32_t last = 0;
    bool leaf() const {
        if (last != 0) return false;
        for (const Item& i : items)
            if (i.child != 0) return false;
        return true;
    }
};

}  // namespace

class NtxFile::Upkeep {
public:
    Upkeep(NtxFile& f, std::uint32_t freeHead, std::uint64_t size)
        : f_(f), freeHead_(freeHead), end_((size + kPage - 1) / kPage * kPage) {
        keyLen_ = f.idx_.shape.length;
        desc_ = f.idx_.descending;
        what_ = advice::orderWhat(false, f.idx_.name);
    }

    // Applies one change to the tree of `root`; returns the root after it.
    std::uint32_t apply(std::uint32_t root, const KeyChange& c, bool unique) {
        if (c.key.size() != keyLen_) return root;
        std::vector<std::pair<std::uint32_t, std::size_t>> path;  // (page, child slot taken)
        std::uint32_t at = root;
        const std::uint32_t seekRec = c.add && unique ? 0 : c.recno;
        for (;;) {
            if (path.size() > static_cast<std::size_t>(kMaxDepth))
                corrupt(advice::treeTooDeep(kMaxDepth));
            Page p = read(at);
            std::size_t i = 0;
            while (i < p.items.size() && cmp(p.items[i], c.key, seekRec) < 0) ++i;
            if (i < p.items.size()) {
                const bool sameKey = p.items[i].key == c.key;
                if (c.add && ((unique && sameKey) || cmp(p.items[i], c.key, c.recno) == 0)) return root;
                if (!c.add && cmp(p.items[i], c.key, c.recno) == 0) return erase(root, path, p, i);
            }
            if (p.leaf()) {
                if (!c.add) return root;  // not there
                Item it;
                it.rec = c.recno;
                it.key = c.key;
                p.items.insert(p.items.begin() + static_cast<std::ptrdiff_t>(i), it);
                return settle(root, path, p);
            }
            path.emplace_back(at, i);
            at = i < p.items.size() ? p.items[i].child : p.last;
            if (at == 0) corrupt(advice::es("a la página ") + hexOf(p.at) + advice::es(" le falta una página hija"));
        }
    }

    void writePages() {
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& [page, bytes] : pages_) {
                if (!dirty_.count(page) || (fresh_.count(page) != 0) != (pass == 0)) continue;
                io::writeAt(f_.fd_, bytes.data(), kPage, page, f_.path_);
            }
    }
    std::uint32_t freeHead() const { return freeHead_; }
    std::uint64_t end() const { return end_; }

private:
    [[noreturn]] void corrupt(const std::string& problem) const {
        throw Error(ErrorKind::Corrupt, "INDEX", f_.path_, what_ + ": " + problem);
    }
    int cmp(const Item& it, const std::string& key, std::uint32_t rec) const {
        int c = std::memcmp(it.key.data(), key.data(), keyLen_);
        if (c != 0) return (desc_ ? -c : c) < 0 ? -1 : 1;
        return it.rec < rec ? -1 : it.rec > rec ? 1 : 0;
    }
    std::uint32_t maxItems() const { return f_.maxItems_; }
    std::array<unsigned char, kPage>& raw(std::uint32_t page) {
        auto it = pages_.find(page);
        if (it != pages_.end()) return it->second;
        if (page != 0 && std::uint64_t(page) + kPage > end_) {
            // A page past the length taken at the start: the file as it is now.
            const std::uint64_t now = (io::fileSize(f_.fd_, f_.path_) + kPage - 1) / kPage * kPage;
            if (now > end_) end_ = now;
        }
        if (page == 0 || page % kPage != 0 || std::uint64_t(page) + kPage > end_)
            corrupt(advice::pageOutside(hexOf(page), end_));
        auto& b = pages_[page];
        if (io::readAt(f_.fd_, b.data(), kPage, page, f_.path_) < kPage) {
            pages_.erase(page);
            corrupt(advice::es("la página ") + hexOf(page) + " viene cortada");
        }
        return b;
    }
    Page read(std::uint32_t at) {
        const auto& pg = raw(at);
        Page p;
        p.at = at;
        const std::uint16_t n = get16(pg.data());
        if (n > maxItems())
            corrupt(advice::itemsClaimed(hexOf(at), n, maxItems()));
        for (std::uint32_t s = 0; s <= n; ++s) {
            const std::uint32_t o = get16(pg.data() + 2 + 2 * s);
            const std::uint32_t need = s < n ? f_.itemSize_ : 4;
            if (o < 2 || o + need > kPage)
                corrupt(advice::itemPastPage(hexOf(at), s + 1));
            const unsigned char* item = pg.data() + o;
            if (s == n) {
                p.last = get32(item);
                break;
            }
            Item it;
            it.child = get32(item);
            it.rec = get32(item + 4);
            it.key.assign(reinterpret_cast<const char*>(item + 8), keyLen_);
            p.items.push_back(std::move(it));
        }
        return p;
    }
    void store(const Page& p) {
        auto& pg = pages_[p.at];
        pg.fill(0);
        const std::uint32_t M = maxItems();
        const std::uint32_t first = 2 + 2 * (M + 1);
        set16(pg.data(), static_cast<std::uint32_t>(p.items.size()));
        for (std::uint32_t s = 0; s <= M; ++s) set16(pg.data() + 2 + 2 * s, first + s * f_.itemSize_);
        for (std::size_t s = 0; s < p.items.size(); ++s) {
            unsigned char* it = pg.data() + first + s * f_.itemSize_;
            set32(it, p.items[s].child);
            set32(it + 4, p.items[s].rec);
            std::memcpy(it + 8, p.items[s].key.data(), keyLen_);
        }
        set32(pg.data() + first + p.items.size() * f_.itemSize_, p.last);
        dirty_.insert(p.at);
    }
    std::uint32_t allocate() {
        std::uint32_t page = 0;
        if (freeHead_ != 0) {
            if (freeHead_ % kPage == 0 && std::uint64_t(freeHead_) + kPage <= end_) {
                const auto& pg = raw(freeHead_);
                if (get16(pg.data()) == 0) {
                    page = freeHead_;
                    const std::uint32_t o = get16(pg.data() + 2);
                    freeHead_ = o >= 2 && o + 4 <= kPage ? get32(pg.data() + o) : 0;
                }
            }
            if (page == 0) freeHead_ = 0;  // a list that leads astray is dropped
        }
        if (page == 0) {
            page = static_cast<std::uint32_t>(end_);
            end_ += kPage;
        }
        pages_[page].fill(0);
        fresh_.insert(page);
        return page;
    }
    void release(std::uint32_t at) {
        Page p;
        p.at = at;
        p.last = freeHead_;
        store(p);
        freeHead_ = at;
    }
    // Writes p back, splitting it up the path while it holds too many items.
    std::uint32_t settle(std::uint32_t root, std::vector<std::pair<std::uint32_t, std::size_t>>& path, Page p) {
        while (p.items.size() > maxItems()) {
            const std::size_t h = p.items.size() / 2;
            Page right;
            right.at = allocate();
            right.items.assign(p.items.begin() + static_cast<std::ptrdiff_t>(h + 1), p.items.end());
            right.last = p.last;
            Item middle = p.items[h];
            p.items.resize(h);
            p.last = middle.child;
            store(right);
            store(p);
            middle.child = p.at;
            if (path.empty()) {
                Page top;
                top.at = allocate();
                top.items.push_back(middle);
                top.last = right.at;
                store(top);
                return top.at;
            }
            const auto [above, slot] = path.back();
            path.pop_back();
            Page up = read(above);
            // The child at `slot` (p) now holds the keys before the middle
            // one; the slot after it takes the right half.
            if (slot < up.items.size()) up.items[slot].child = right.at;
            else up.last = right.at;
            up.items.insert(up.items.begin() + static_cast<std::ptrdiff_t>(slot), middle);
            p = std::move(up);
        }
        store(p);
        return root;
    }
    // Removes item i of p (reached by `path`).
    std::uint32_t erase(std::uint32_t root, std::vector<std::pair<std::uint32_t, std::size_t>>& path, Page p,
                        std::size_t i) {
        if (!p.leaf()) {
            // An item of an inner page takes the one before it, the last of
            // the leaf at the right end of its left subtree.
            std::vector<std::pair<std::uint32_t, std::size_t>> down = path;
            down.emplace_back(p.at, i);
            std::uint32_t at = p.items[i].child;
            Page leaf = read(at);
            while (!leaf.leaf()) {
                if (down.size() > static_cast<std::size_t>(kMaxDepth))
                    corrupt(advice::treeTooDeep(kMaxDepth));
                down.emplace_back(at, leaf.items.size());
                at = leaf.last;
                leaf = read(at);
            }
            if (leaf.items.empty()) corrupt(advice::es("la página ") + hexOf(at) + advice::es(" es una hoja vacía"));
            Item before = leaf.items.back();
            leaf.items.pop_back();
            before.child = p.items[i].child;
            p.items[i] = before;
            store(p);
            return underflow(root, down, leaf);
        }
        p.items.erase(p.items.begin() + static_cast<std::ptrdiff_t>(i));
        return underflow(root, path, p);
    }
    // Writes a leaf that lost an item; an empty one that is not the root is
    // filled from a neighbour, or merged with it.
    std::uint32_t underflow(std::uint32_t root, std::vector<std::pair<std::uint32_t, std::size_t>>& path, Page leaf) {
        if (!leaf.items.empty() || path.empty()) {
            store(leaf);
            return root;
        }
        const auto [above, slot] = path.back();
        path.pop_back();
        Page up = read(above);
        auto childAt = [&](std::size_t s) { return s < up.items.size() ? up.items[s].child : up.last; };
        const std::size_t n = up.items.size();
        if (slot < n) {
            Page right = read(childAt(slot + 1));
            if (right.leaf() && right.items.size() >= 2) {
                // The separator comes down, the right leaf's first goes up.
                Item sep = up.items[slot];
                sep.child = 0;
                leaf.items.push_back(sep);
                Item first = right.items.front();
                right.items.erase(right.items.begin());
                first.child = leaf.at;
                up.items[slot] = first;
                store(leaf);
                store(right);
                store(up);
                return root;
            }
            if (right.leaf()) {
                // Merged: the separator and the right leaf into this one.
                Item sep = up.items[slot];
                sep.child = 0;
                leaf.items.push_back(sep);
                for (Item& it : right.items) leaf.items.push_back(it);
                store(leaf);
                release(right.at);
                up.items.erase(up.items.begin() + static_cast<std::ptrdiff_t>(slot));
                if (slot < up.items.size()) up.items[slot].child = leaf.at;
                else up.last = leaf.at;
                return shrink(root, up, path);
            }
        }
        if (slot > 0) {
            Page left = read(childAt(slot - 1));
            if (left.leaf() && left.items.size() >= 2) {
                Item sep = up.items[slot - 1];
                sep.child = 0;
                leaf.items.insert(leaf.items.begin(), sep);
                Item lastOf = left.items.back();
                left.items.pop_back();
                lastOf.child = left.at;
                up.items[slot - 1] = lastOf;
                store(leaf);
                store(left);
                store(up);
                return root;
            }
            if (left.leaf()) {
                Item sep = up.items[slot - 1];
                sep.child = 0;
                left.items.push_back(sep);
                store(left);
                release(leaf.at);
                up.items.erase(up.items.begin() + static_cast<std::ptrdiff_t>(slot - 1));
                if (slot - 1 < up.items.size()) up.items[slot - 1].child = left.at;
                else up.last = left.at;
                return shrink(root, up, path);
            }
        }
        // Neighbours that are no leaves: the empty leaf stays (a walk passes it).
        store(leaf);
        return root;
    }
    // An inner page that lost an item: a root left without items gives the
    // root to its one child; any other is written as it is (a page of no
    // items and one child is walked through).
    std::uint32_t shrink(std::uint32_t root, Page& up, std::vector<std::pair<std::uint32_t, std::size_t>>& path) {
        if (up.items.empty() && path.empty() && up.at == root) {
            const std::uint32_t child = up.last;
            release(up.at);
            return child;
        }
        store(up);
        return root;
    }

    NtxFile& f_;
    std::uint32_t freeHead_;
    std::uint64_t end_;
    std::uint16_t keyLen_ = 0;
    bool desc_ = false;
    std::string what_;
    std::map<std::uint32_t, std::array<unsigned char, kPage>> pages_;
    std::set<std::uint32_t> dirty_, fresh_;
};

bool NtxFile::sharedFile() const { return !idx_.bound() || idx_.binding.shared; }

bool NtxFile::untouched() {
    unsigned char h[4];
    return map_.copy(fd_, 0, h, sizeof h) && get16(h + 2) == counter_ && io::stampOf(fd_) == stamp_;
}

void NtxFile::readyForWrite(KeyIndex& k) {
    if (readOnly_ || fd_ < 0 || idx_.rebuilt || root_ == 0 || !sharedFile()) return k.ensureReady();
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
    unsigned char h[8];
    size_ = io::readHeader(fd_, path_, h, sizeof h, kPage);
    if (get16(h + 2) != counter_ || !(io::stampOf(fd_) == stamp_)) {
        // Another program wrote the file: the keys this open's last write
        // left are not the file's any more.
        idx_.dropKept();
        if (!io::replacedAtPath(path_, stamp_)) {
            // The keys this open holds, as the file has them now.
            counter_ = get16(h + 2);
            root_ = get32(h + 4);
            map_.reset();
            stamp_ = io::stampOf(fd_);
            idx_.reread();
        }
    } else if (!k.loaded) {
        // Only this open wrote the file since it read it: the keys its last
        // write left are the file's.
        k.resume();
    }
    k.ensureReady();
}

void NtxFile::updateInPlace() {
    io::IndexWriteLock lock(fd_, path_, "INDEX");
    unsigned char h[16];
    size_ = io::readHeader(fd_, path_, h, sizeof h, kPage);
    if (get16(h + 12) != itemSize_ || get16(h + 14) != idx_.shape.length)
        throw Error(ErrorKind::Corrupt, "INDEX", path_,
                    advice::es("otro programa le dio al índice claves de ") + std::to_string(get16(h + 14)) + " bytes");
    // No other program wrote the file since this open read or wrote it: the
    // keys it holds are the file's, and stay so with the changes made on both.
    const bool alone = get16(h + 2) == counter_ && io::stampOf(fd_) == stamp_;
    std::uint32_t root = get32(h + 4);
    Upkeep up(*this, get32(h + 8), size_);
    for (const KeyChange& c : idx_.changes) root = up.apply(root, c, idx_.unique);
    // The counter moves on to an odd number before the first page is
    // written and to the even one after with the header: a reader that
    // finds it as it was after reading a page, and not odd while this
    // program holds the lock, read the page as it was (indexkeypages.h).
    counter_ = static_cast<std::uint16_t>(io::writtenCounter(get16(h + 2)));
    unsigned char moving[2];
    set16(moving, static_cast<std::uint16_t>(counter_ - 1));
    io::writeAt(fd_, moving, sizeof moving, 2, path_);
    up.writePages();
    root_ = root;
    set16(h + 2, counter_);
    set32(h + 4, root);
    set32(h + 8, up.freeHead());
    io::writeAt(fd_, h + 2, 10, 2, path_);
    if (up.end() > size_) {
        size_ = up.end();
        map_.reset();
    }
    stamp_ = io::stampOf(fd_);
    idx_.written(alone);
}

void NtxFile::writeWholeInPlace(std::vector<unsigned char>& out) {
    io::IndexWriteLock lock(fd_, path_, "INDEX");
    const std::uint64_t had = io::fileSize(fd_, path_);
    unsigned char h[4];
    if (had >= kPage && io::readAt(fd_, h, sizeof h, 0, path_) == sizeof h) {
        // Odd before the pages and even with the header, as above.
        counter_ = static_cast<std::uint16_t>(io::writtenCounter(get16(h + 2)));
        set16(h + 2, static_cast<std::uint16_t>(counter_ - 1));
        io::writeAt(fd_, h + 2, 2, 2, path_);
        set16(out.data() + 2, counter_);
    }
    // The whole pages the file holds past the new tree are no page of it any
    // more: they make the free list, the first of them in the header, where
    // the upkeep takes its new pages from before it makes the file longer.
    // (Page pointers are 32 bits: the list ends below 4 GiB.)
    const std::uint64_t freeEnd = std::min<std::uint64_t>(had / kPage * kPage, std::uint64_t{1} << 32);
    const bool freed = freeEnd > out.size();
    set32(out.data() + 8, freed ? static_cast<std::uint32_t>(out.size()) : 0);
    // The pages first, the header (with the new root) last.
    if (out.size() > kPage) io::writeAt(fd_, out.data() + kPage, out.size() - kPage, kPage, path_);
    if (freed) writeFreeRun(fd_, path_, out.size(), freeEnd, maxItems_, itemSize_);
    io::writeAt(fd_, out.data(), kPage, 0, path_);
    size_ = std::max<std::uint64_t>(had, out.size());
    map_.reset();
    stamp_ = io::stampOf(fd_);
}

}  // namespace dbf
