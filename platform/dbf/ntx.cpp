/*
 * Reads and writes Clipper NTX index files: a 1024-byte header page followed by 1024-byte B-tree
 * pages. `open` checks the header and binds a KeyIndex to it, and `loadOnce` walks the tree in key
 * order into entries. `writeFile` lays out a complete new tree bottom-up from the KeyIndex's
 * sorted list and either replaces the file whole or writes it in place when other programs hold
 * it. NtxPages gives the KeyIndex a page-at-a-time view through the same descriptor and map.
 * `reloadIfReplaced` and `replaced` compare the stamp taken at open or write with the file now at
 * the path, to notice another program's rewrite.
 */
#include "platform/dbf/ntx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/dbf/advice.h"
#include "platform/dbf/io.h"
#include "platform/dbf/lock.h"
#include "platform/dbf/table.h"
#include "platform/xbase/wholefile.h"

namespace dbf {

namespace {

// Page size of the format. The header fills page 0, so a tree page's offset is a nonzero multiple
// of 1024.
constexpr std::uint32_t kPage = 1024;
// The signature written without a FOR condition. With one, bit 0 is set (7), and `readHeader`
// reads the FOR text only when that bit is set.
constexpr std::uint16_t kSignature = 6;
constexpr std::uint16_t kSignatureFor = 7;
// The key and FOR text fields are 256 bytes each and hold at most 255 bytes before a NUL.
constexpr std::size_t kExprLength = 256;  // key and FOR expression fields
constexpr std::uint16_t kMaxKey = 250;
// Bounds the page stack of a tree walk so a damaged tree cannot make it grow without end.
constexpr int kMaxDepth = 32;

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Keeps only the low 16 bits of `v`.
void put16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}
// Strips the folder and the last extension and uppercases ASCII letters: "data/clientes.ntx" gives
// "CLIENTES". A name whose only dot is its first character keeps the dot.
std::string baseName(const std::string& path) {
    std::size_t s = path.find_last_of("/\\");
    std::string b = s == std::string::npos ? path : path.substr(s + 1);
    std::size_t dot = b.rfind('.');
    if (dot != std::string::npos && dot > 0) b.resize(dot);
    for (char& c : b)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return b;
}
// Items per page as Clipper sizes them: the offset table (max + 1 slots)
// and max + 1 items after the count.
std::uint16_t maxItemsFor(std::uint16_t itemSize) {
    // With 18-byte items (10-byte keys): 1022 / 20 = 51, less 1, gives 50 items. Then 2 + 51 × 20
    // = 1022 fits the page, which is the check `readHeader` applies.
    return static_cast<std::uint16_t>((kPage - 2) / (itemSize + 2u) - 1);
}

}  // namespace

std::shared_ptr<NtxFile> NtxFile::open(const std::string& hostPath, bool readOnly) {
    std::shared_ptr<NtxFile> f(new NtxFile());
    f->path_ = hostPath;
    const io::OpenedFile of = io::openIndexFile(hostPath, readOnly, "SET INDEX");
    f->fd_ = of.fd;
    f->readOnly_ = of.readOnly;
    f->size_ = of.size;
    // The stamp taken right after opening is what `reloadIfReplaced` and `replaced` later compare
    // against.
    f->stamp_ = io::stampOf(f->fd_);
    f->readHeader();
    return f;
}

std::shared_ptr<NtxFile> NtxFile::create(const std::string& hostPath, const std::string& keyExpr,
                                         const TagOptions& opts, KeyBinding binding) {
    // A new file, truncated and then written.
    return build(hostPath, keyExpr, opts, std::move(binding), false);
}

std::shared_ptr<NtxFile> NtxFile::writeOver(const std::string& hostPath, const std::string& keyExpr,
                                            const TagOptions& opts, KeyBinding binding) {
    // Writes over the existing file where it stands instead of truncating it.
    return build(hostPath, keyExpr, opts, std::move(binding), true);
}

std::shared_ptr<NtxFile> NtxFile::build(const std::string& hostPath, const std::string& keyExpr,
                                        const TagOptions& opts, KeyBinding binding, bool inPlace) {
    // Checked before anything is built or opened.
    if (keyExpr.size() >= kExprLength || opts.forExpr.size() >= kExprLength)
        throw Error(ErrorKind::Argument, "INDEX", hostPath, advice::es("la expresión de clave o FOR pasa de 255 bytes"));
    std::shared_ptr<NtxFile> f(new NtxFile());
    f->path_ = hostPath;
    KeyIndex& k = f->idx_;
    k.file = hostPath;
    k.name = baseName(hostPath);
    k.keyExpr = keyExpr;
    k.forExpr = opts.forExpr;
    k.descending = opts.descending;
    k.unique = opts.unique;
    k.format = KeyFormat::Ntx;
    k.bind(std::move(binding));
    k.build();  // before the file is touched: a key that fails leaves it be
    if (!inPlace) {
        // Truncated at open. `writeFile` then chooses between replacing the file whole and writing
        // it in place.
        f->fd_ = io::openFileToWrite(hostPath, O_RDWR | O_CREAT | O_TRUNC, 0666, ErrorKind::Create, "INDEX",
                                     advice::indexNotCreated(""));
        f->writeFile();
        return f;
    }
    // Makes `writeFile` write in place even when no other program holds the file.
    f->inPlace_ = true;
    f->fd_ = io::openFileToWrite(hostPath, O_RDWR | O_CREAT, 0666, ErrorKind::Create, "INDEX",
                                 advice::indexNotWritten(""));
    // Refused by every open until the header goes in last.
    if (io::fileSize(f->fd_, hostPath) >= 16) {
        // Zeroing the key size at bytes 14-15 makes `readHeader` refuse the file (key size 0 is
        // out of 1..250). The zeroed word is synced before any page is rewritten, and it is set
        // again by the new header.
        const unsigned char none[2] = {0, 0};
        io::writeAt(f->fd_, none, sizeof none, 14, hostPath);
        if (::fdatasync(f->fd_) != 0) throw Error::writeFailed("INDEX", hostPath, errno);
    }
    f->writeFile();
    // Synced so the finished tree and header reach the disk before the file is handed out.
    if (::fdatasync(f->fd_) != 0) throw Error::writeFailed("INDEX", hostPath, errno);
    return f;
}

NtxFile::~NtxFile() {
    try {
        // A destructor must not throw, so a failing final flush is dropped here.
        flush();
    } catch (...) {
    }
    if (fd_ >= 0) ::close(fd_);
}

// Re-reads the length only when the cached one is too short, so reads within the known size cost
// no system call.
bool NtxFile::holds(std::uint64_t end) {
    // Another program that writes the index in place may have made it
    // longer since this open last looked.
    if (end > size_ && fd_ >= 0) size_ = io::fileSize(fd_, path_);
    return end <= size_;
}

void NtxFile::readPage(std::uint32_t offset, unsigned char* buf, const std::string& what) {
    // An offset must be page-aligned, must not be the header page 0, and its whole page must lie
    // within the file.
    if (offset % kPage != 0 || offset < kPage || !holds(static_cast<std::uint64_t>(offset) + kPage))
        throw Error(ErrorKind::Corrupt, "SET INDEX", path_,
                    what + ": " + advice::pageOutside(hex(offset), size_));
    // Copies from `map_` when it can. Otherwise `pread` runs until the page is complete, and
    // hitting the end or an error throws Read.
    if (map_.copy(fd_, offset, buf, kPage)) return;
    std::size_t got = 0;
    while (got < kPage) {
        ssize_t r = ::pread(fd_, buf + got, kPage - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0)
            throw Error(ErrorKind::Read, "SET INDEX", path_,
                        advice::cannotReadAt(what, hex(offset), r < 0 ? xb::readCause(errno) : std::string()));
        got += static_cast<std::size_t>(r);
    }
}

// The file read page by page: the header's root and change counter, one
// page's items at a time.
class NtxPages final : public KeyPages {
public:
    NtxPages(NtxFile& file, const KeyIndex& idx) : KeyPages(file.path_, advice::orderWhat(false, idx.name), true), file_(file) {}

protected:
    // Reads only the first 8 bytes of the header: the 16-bit change counter at byte 2 and the root
    // offset at byte 4.
    void readMark(std::uint32_t& root, std::uint64_t& counter) override {
        unsigned char h[8];
        if (!file_.map_.copy(file_.fd_, 0, h, sizeof h) && io::readAt(file_.fd_, h, sizeof h, 0, file_.path_) < sizeof h)
            fail(advice::es("la cabecera viene cortada"));
        counter = le16(h + 2);
        root = le32(h + 4);
    }
    KeyNode readNode(std::uint32_t page) override {
        const std::uint16_t keyLen = keyLength();
        // Each item is a 4-byte child offset, a 4-byte record number, then the key. A key longer
        // than `itemSize_ - 8` would run into the next item.
        if (keyLen + 8u > file_.itemSize_) fail(advice::es("claves de ") + std::to_string(keyLen) + advice::es(" bytes no caben en entradas del tamaño de la cabecera"));
        unsigned char pg[kPage];
        file_.readPage(page, pg, what());
        KeyNode n;
        n.count = le16(pg);
        if (n.count > file_.maxItems_)
            fail(advice::itemsClaimed(hex(page), n.count, file_.maxItems_));
        n.keys.reserve(std::size_t(n.count) * keyLen);
        // A page with `count` items has `count + 1` slots. The last slot carries only the
        // right-most child, so it needs 4 bytes, not a whole item.
        for (std::uint32_t s = 0; s <= n.count; ++s) {
            std::uint32_t o = le16(pg + 2 + 2 * s);
            std::uint32_t need = s < n.count ? file_.itemSize_ : 4;
            if (o < 2 || o + need > kPage)
                fail(advice::itemPastPage(hex(page), s + 1));
            const unsigned char* item = pg + o;
            const std::uint32_t child = le32(item);
            // Child 0 means none. The page counts as a leaf only when every slot's child is 0, and
            // a leaf's list of children is then emptied.
            n.children.push_back(child == 0 ? KeyNode::kNoPage : child);
            if (child != 0) n.leaf = false;
            if (s < n.count) {
                n.recs.push_back(le32(item + 4));
                n.keys.insert(n.keys.end(), item + 8, item + 8 + keyLen);
            }
        }
        if (n.leaf) n.children.clear();
        return n;
    }
    // Makes the same offset checks as `readNode` but collects only the item count and the
    // children, without keys.
    void readCount(std::uint32_t page, std::uint32_t& count, std::vector<std::uint32_t>& children) override {
        unsigned char pg[kPage];
        file_.readPage(page, pg, what());
        count = le16(pg);
        if (count > file_.maxItems_)
            fail(advice::itemsClaimed(hex(page), count, file_.maxItems_));
        children.clear();
        bool leaf = true;
        for (std::uint32_t s = 0; s <= count; ++s) {
            const std::uint32_t o = le16(pg + 2 + 2 * s);
            if (o < 2 || o + 4 > kPage)
                fail(advice::itemPastPage(hex(page), s + 1));
            const std::uint32_t child = le32(pg + o);
            children.push_back(child == 0 ? KeyNode::kNoPage : child);
            if (child != 0) leaf = false;
        }
        if (leaf) children.clear();
    }
    std::uint64_t fileSize() const override { return file_.size_; }
    std::uint32_t entriesPerPage() const override { return file_.maxItems_ + 1u; }
    // Another open's write lock on the index file's byte 0x7FFFFFFE is the sign of a program
    // changing its pages in place.
    bool writerAtWork() const override { return lock::heldByAnother(file_.fd_, lock::kHeaderByte, 1); }

private:
    NtxFile& file_;
};

void NtxFile::readHeader() {
    // A file shorter than one page cannot hold the header.
    if (size_ < kPage)
        throw Error(ErrorKind::Corrupt, "SET INDEX", path_,
                    advice::indexTooShort(size_));
    unsigned char h[kPage];
    std::size_t got = 0;
    while (got < kPage) {
        ssize_t r = ::pread(fd_, h + got, kPage - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) throw Error(ErrorKind::Read, "SET INDEX", path_, advice::es("no se puede leer la cabecera del índice"));
        got += static_cast<std::size_t>(r);
    }
    std::uint16_t sig = le16(h);
    // Bits 1 and 2 must be set and nothing above bit 8 may be: 6 and 7 pass, 0x206 is refused.
    if ((sig & 0x06) != 0x06 || (sig & ~0x01FFu) != 0)
        throw Error(ErrorKind::Corrupt, "SET INDEX", path_, advice::es("no es un índice de Clipper (firma ") + std::to_string(sig) + ")");
    counter_ = le16(h + 2);
    root_ = le32(h + 4);
    itemSize_ = le16(h + 12);
    std::uint16_t keySize = le16(h + 14);
    std::uint16_t decimals = le16(h + 16);
    maxItems_ = le16(h + 18);
    if (keySize == 0 || keySize > kMaxKey)
        throw Error(ErrorKind::Corrupt, "SET INDEX", path_, "da claves de " + std::to_string(keySize) + " bytes, fuera de 1..250");
    if (itemSize_ != keySize + 8)
        throw Error(ErrorKind::Corrupt, "SET INDEX", path_,
                    advice::es("el tamaño de entrada ") + std::to_string(itemSize_) + " contradice las claves de " + std::to_string(keySize) + " bytes");
    // Each page needs room for at least 2 items plus the offset table, and for its `maxItems + 1`
    // slots: 2 + 51 × 20 = 1022 passes for 50 items of 18 bytes.
    if (maxItems_ < 2 || 2u + (maxItems_ + 1u) * (itemSize_ + 2u) > kPage)
        throw Error(ErrorKind::Corrupt, "SET INDEX", path_,
                    std::to_string(maxItems_) + " entradas de " + std::to_string(itemSize_) + advice::es(" bytes no caben en una página"));
    // Decimals must be fewer than the key's bytes, unless zero.
    if (decimals >= keySize && decimals != 0)
        throw Error(ErrorKind::Corrupt, "SET INDEX", path_,
                    "los " + std::to_string(decimals) + " decimales de la clave contradicen las claves de " + std::to_string(keySize) + " bytes");
    // Reads a text field up to its first NUL or 256 bytes, whichever comes first, and drops
    // trailing spaces.
    auto text = [&](std::size_t at) {
        const char* p = reinterpret_cast<const char*>(h + at);
        std::size_t n = 0;
        while (n < kExprLength && p[n] != '\0') ++n;
        std::string s(p, n);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    KeyIndex& k = idx_;
    k.file = path_;
    k.name = baseName(path_);
    k.format = KeyFormat::Ntx;
    // The header layout: key text at 22, unique flag at 278, descending flag at 280, FOR text at
    // 282.
    k.keyExpr = text(22);
    if (k.keyExpr.empty()) throw Error(ErrorKind::Corrupt, "SET INDEX", path_, advice::es("no tiene expresión de clave"));
    k.unique = h[278] != 0;
    k.descending = h[280] != 0;
    if (sig & 0x01) k.forExpr = text(282);
    k.fileKeyLength = keySize;
    k.fileDecimals = static_cast<std::int16_t>(decimals);
    // Entries are not read here. The KeyIndex calls `loader` for them, and pages answer its
    // page-by-page questions.
    k.loader = [this](KeyIndex& ki) { load(ki); };
    k.pages = std::make_unique<NtxPages>(*this, k);
}

void NtxFile::load(KeyIndex& k) {
    // A read that finds the tree broken while another program writes it is
    // made again once the file holds still.
    io::readSettled(path_, [&] { loadOnce(k); });
}

// Walks the tree in key order with an explicit stack of page frames: for each slot, first the
// subtree of its child, then its key and record.
void NtxFile::loadOnce(KeyIndex& k) {
    const std::uint16_t keyLen = k.shape.length;
    const std::string what = advice::orderWhat(false, k.name);
    std::vector<unsigned char> keys;
    std::vector<std::uint32_t> recs;
    // One flag per page. A page reached twice is refused, so a tree whose links loop ends in an
    // error instead of looping.
    std::vector<bool> seen(static_cast<std::size_t>(size_ / kPage) + 1, false);

    struct Frame {
        unsigned char page[kPage];
        std::uint16_t n = 0;
        std::uint16_t i = 0;        // next slot
        bool descended = false;     // child of slot i already walked
    };
    std::vector<std::unique_ptr<Frame>> stack;
    auto push = [&](std::uint32_t off) {
        // The stack may hold at most 33 frames (the check runs before the push); a deeper path is
        // refused as damaged.
        if (stack.size() > static_cast<std::size_t>(kMaxDepth))
            throw Error(ErrorKind::Corrupt, "SET INDEX", path_, what + ": " + advice::treeTooDeep(kMaxDepth));
        auto f = std::make_unique<Frame>();
        readPage(off, f->page, what);  // looks again at a file made longer meanwhile
        // The flags grow when `readPage` found the file longer than at the start of the walk.
        if (off / kPage >= seen.size()) seen.resize(off / kPage + 1, false);
        if (seen[off / kPage])
            throw Error(ErrorKind::Corrupt, "SET INDEX", path_, what + ": " + advice::pageTwice(hex(off)));
        seen[off / kPage] = true;
        f->n = le16(f->page);
        if (f->n > maxItems_)
            throw Error(ErrorKind::Corrupt, "SET INDEX", path_,
                        what + ": " + advice::itemsClaimed(hex(off), f->n, maxItems_));
        // Every slot offset of the page is checked once here, so the walk below indexes the page
        // without further checks.
        for (std::uint32_t s = 0; s <= f->n; ++s) {
            std::uint32_t o = le16(f->page + 2 + 2 * s);
            std::uint32_t need = s < f->n ? itemSize_ : 4;
            if (o < 2 || o + need > kPage)
                throw Error(ErrorKind::Corrupt, "SET INDEX", path_,
                            what + ": " + advice::itemPastPage(hex(off), s + 1));
        }
        stack.push_back(std::move(f));
    };
    // The root as the header gives it now: another program may have split it.
    {
        unsigned char h[8];
        if (!map_.copy(fd_, 0, h, sizeof h) && io::readAt(fd_, h, sizeof h, 0, path_) < sizeof h)
            throw Error(ErrorKind::Corrupt, "SET INDEX", path_, what + advice::es(": la cabecera viene cortada"));
        // The root read again here replaces the one taken at open.
        root_ = le32(h + 4);
    }
    push(root_);
    while (!stack.empty()) {
        Frame& f = *stack.back();
        // All `n + 1` slots are done: the walk goes back up to the parent page.
        if (f.i > f.n) {
            stack.pop_back();
            continue;
        }
        const unsigned char* item = f.page + le16(f.page + 2 + 2 * f.i);
        if (!f.descended) {
            f.descended = true;
            std::uint32_t child = le32(item);
            if (child != 0) {
                push(child);
                continue;
            }
        }
        // The last slot, at index `n`, holds only the right-most child and no key.
        if (f.i < f.n) {
            keys.insert(keys.end(), item + 8, item + 8 + keyLen);
            recs.push_back(le32(item + 4));
        }
        ++f.i;
        f.descended = false;
    }
    k.loadEntries(keys, recs);
}

std::unique_ptr<KeyOrder> NtxFile::order() {
    return std::make_unique<KeyOrder>(shared_from_this(), &idx_);
}

void NtxFile::reindex() {
    if (readOnly_) throw Error(ErrorKind::Write, "REINDEX", path_, advice::indexReadOnly());
    // Rebuilds the keys from the table, then writes the whole file.
    idx_.build();
    writeFile();
}

void NtxFile::flush() {
    // Nothing to write when the keys are unchanged or the file is read-only.
    if (!idx_.dirty || readOnly_) return;
    // A file other programs hold open is changed in place, page by page.
    if (!idx_.rebuilt && sharedFile() && root_ != 0) updateInPlace();
    else writeFile();
}

void NtxFile::writeFile() {
    if (readOnly_) throw Error(ErrorKind::Write, "INDEX", path_, advice::indexReadOnly());
    KeyIndex& k = idx_;
    k.ensureReady();
    const KeyList& list = k.list;
    const std::uint16_t keyLen = k.shape.length;
    // Item size and page capacity follow the current key length, not those of the file as it was
    // read.
    itemSize_ = static_cast<std::uint16_t>(keyLen + 8);
    maxItems_ = maxItemsFor(itemSize_);
    const std::uint32_t M = maxItems_;
    const std::size_t n = list.size();
    std::vector<unsigned char> out(kPage, 0);

    // One page: items (child, key index) and the right-most child.
    auto writePage = [&](const std::vector<std::pair<std::uint32_t, std::size_t>>& items, std::uint32_t right) {
        // `out` starts with the header page, so a page's position in `out` is its offset in the
        // file.
        std::uint32_t off = static_cast<std::uint32_t>(out.size());
        out.resize(out.size() + kPage, 0);
        unsigned char* pg = out.data() + off;
        put16(pg, static_cast<std::uint32_t>(items.size()));
        // Every one of the M + 1 slots gets an offset, with items laid out in order. For M = 50
        // and 18-byte items, the first item is at 2 + 102 = 104 and slot s at 104 + 18s.
        const std::uint32_t first = 2 + 2 * (M + 1);
        for (std::uint32_t s = 0; s <= M; ++s) put16(pg + 2 + 2 * s, first + s * itemSize_);
        for (std::size_t s = 0; s < items.size(); ++s) {
            unsigned char* it = pg + first + s * itemSize_;
            put32(it, items[s].first);
            put32(it + 4, list.rec(items[s].second));
            std::memcpy(it + 8, list.key(items[s].second), keyLen);
        }
        // The right-most child goes in the slot after the last item (0 for a leaf).
        put32(pg + first + items.size() * itemSize_, right);
        return off;
    };

    // Leaves: L leaves hold n - (L - 1) keys, the others separate them.
    std::vector<std::uint32_t> children;
    std::vector<std::size_t> seps;
    // The number of leaves is ceil((n + 1) / (M + 1)). For n = 100 and M = 50 that gives 2 leaves:
    // keys 0-49, separator key 50, then keys 51-99. With n = 0 there is one empty leaf as the
    // root.
    std::size_t leaves = std::max<std::size_t>(1, (n + 1 + M) / (M + 1));
    {
        std::size_t inLeaves = n - (leaves - 1);
        std::size_t base = inLeaves / leaves, extra = inLeaves % leaves, idx = 0;
        std::vector<std::pair<std::uint32_t, std::size_t>> items;
        for (std::size_t l = 0; l < leaves; ++l) {
            std::size_t cnt = base + (l < extra ? 1 : 0);
            items.clear();
            for (std::size_t t = 0; t < cnt; ++t) items.emplace_back(0, idx++);
            children.push_back(writePage(items, 0));
            if (l + 1 < leaves) seps.push_back(idx++);
        }
    }
    // Upper levels: C children and C - 1 separators into P pages.
    while (children.size() > 1) {
        std::size_t C = children.size();
        // ceil(C / (M + 1)) pages take the C children as evenly as they can. For C = 2, one page
        // holds one item (child 0 with separator 0) and child 1 as its right-most child.
        std::size_t P = (C + M) / (M + 1);
        std::size_t base = C / P, extra = C % P, ci = 0, si = 0;
        std::vector<std::uint32_t> up;
        std::vector<std::size_t> upSeps;
        std::vector<std::pair<std::uint32_t, std::size_t>> items;
        for (std::size_t p = 0; p < P; ++p) {
            std::size_t cnt = base + (p < extra ? 1 : 0);  // children of this page
            items.clear();
            for (std::size_t t = 0; t + 1 < cnt; ++t) items.emplace_back(children[ci++], seps[si++]);
            std::uint32_t right = children[ci++];
            up.push_back(writePage(items, right));
            if (p + 1 < P) upSeps.push_back(seps[si++]);
        }
        children.swap(up);
        seps.swap(upSeps);
    }
    // Only one page is left at the end, the last written: the root.
    root_ = children[0];

    unsigned char* h = out.data();
    // The change counter is 16-bit in the header, so it wraps after 65535 writes.
    ++counter_;
    put16(h, k.forExpr.empty() ? kSignature : kSignatureFor);
    put16(h + 2, counter_);
    put32(h + 4, root_);
    put32(h + 8, 0);
    put16(h + 12, itemSize_);
    put16(h + 14, keyLen);
    // Decimals are recorded only for numeric keys; others store 0.
    put16(h + 16, k.shape.type == KeyType::Number ? static_cast<std::uint32_t>(k.shape.decimals) : 0);
    put16(h + 18, M);
    put16(h + 20, M / 2);
    // Texts are cut to 255 bytes, so the zeroed rest of each 256-byte field ends them with a NUL.
    std::memcpy(h + 22, k.keyExpr.data(), std::min(k.keyExpr.size(), kExprLength - 1));
    h[278] = k.unique ? 1 : 0;
    h[280] = k.descending ? 1 : 0;
    std::memcpy(h + 282, k.forExpr.data(), std::min(k.forExpr.size(), kExprLength - 1));

    // In place when `build` was asked to write over the file or others hold it open, since
    // replacing the file would leave their opens on the old one.
    if (inPlace_ || sharedFile()) {
        // Other programs hold the file open: written over it in place.
        writeWholeInPlace(out);
    } else {
        // Put in place whole: another program reading the index meanwhile
        // reads the old file or the new one, never one half written.
        fd_ = io::replaceWhole(path_, fd_, out.data(), out.size());
        // The descriptor changed with `replaceWhole`, so the old map, size and stamp no longer
        // apply.
        map_.reset();
        size_ = out.size();
        stamp_ = io::stampOf(fd_);
    }
    k.dirty = false;
    k.rebuilt = false;
    // The changes the file took, moved (not copied) to be taken out again
    // should another order's write fail.
    if (k.lastWritten.empty()) k.lastWritten.swap(k.changes);
    else k.lastWritten.insert(k.lastWritten.end(), std::make_move_iterator(k.changes.begin()),
                              std::make_move_iterator(k.changes.end()));
    k.changes.clear();
    k.fileKeyLength = keyLen;
    k.fileDecimals = k.shape.decimals;
    // The loader and page reader are rebuilt so that they follow the header just written.
    k.loader = [this](KeyIndex& ki) { load(ki); };
    k.pages = std::make_unique<NtxPages>(*this, k);
}

// ---- replaced under the open ---------------------------------------------------

bool NtxFile::reloadIfReplaced() {
    // Unchanged: nothing to do. An index with unwritten changes keeps its own state, and those
    // changes are not thrown away.
    if (fd_ < 0 || io::unchanged(fd_, path_, stamp_)) return false;
    if (idx_.dirty) return false;
    // The header as it is now, read by a second object; then taken over.
    std::shared_ptr<NtxFile> fresh = io::readSettled(path_, [this] { return NtxFile::open(path_, readOnly_); });
    std::swap(fd_, fresh->fd_);  // the old descriptor closes with `fresh`
    readOnly_ = fresh->readOnly_;
    size_ = fresh->size_;
    stamp_ = fresh->stamp_;
    counter_ = fresh->counter_;
    root_ = fresh->root_;
    maxItems_ = fresh->maxItems_;
    itemSize_ = fresh->itemSize_;
    // The mapping belonged to the old descriptor.
    map_.reset();
    idx_.takeHeader(fresh->idx_);
    idx_.loader = [this](KeyIndex& ki) { load(ki); };
    idx_.pages = std::make_unique<NtxPages>(*this, idx_);
    return true;
}

bool NtxFile::replaced() {
    if (fd_ < 0 || io::unchanged(fd_, path_, stamp_)) return false;
    // A path with no file at it is not counted as replaced: the open file is still read.
    if (io::stampAt(path_) == io::FileStamp{}) return false;
    if (io::replacedAtPath(path_, stamp_)) return true;
    // Written in place: the header of the same expressions and key length.
    std::shared_ptr<NtxFile> now = io::readSettled(path_, [this] { return NtxFile::open(path_, true); });
    return !idx_.sameHeader(now->idx_);
}

// ---- the hookup to a table ----------------------------------------------------

int indexOnNtx(Table& table, const std::string& keyExpr, const std::string& ntxPath, const TagOptions& opts) {
    // The table's position is saved (0 at end of file) and restored after the order is added. With
    // no record saved, the table goes to its top.
    std::uint32_t saved = table.eof() ? 0 : table.recno();
    auto f = NtxFile::create(ntxPath, keyExpr, opts, bindToTable(table, keyExpr, opts.forExpr));
    int n = table.addOrder(f->order());
    if (saved) table.goTo(saved);
    else table.goTop();
    return n;
}

int openNtxIndex(Table& table, const std::string& ntxPath) {
    auto f = NtxFile::open(ntxPath, table.readOnly());
    KeyIndex& k = f->index();
    k.bind(bindToTable(table, k.keyExpr, k.forExpr));
    // The freshly bound key is checked against the file's stored key length and decimals before
    // the order is added to the table.
    k.verify();
    return table.addOrder(f->order());
}

}  // namespace dbf
