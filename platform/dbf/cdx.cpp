/*
 * Reads, builds and writes compound index files: a 1024-byte file header whose tree is a directory
 * of tag names, and for each tag a 1024-byte header followed by a B-tree of 512-byte nodes.
 * Opening reads the file header, walks the directory tree for each tag's name and header offset,
 * and reads every tag header; keys are not read then, but each tag gets a loader for the whole
 * tree and a CdxTagPages reader for single nodes. Every change ends in writeFile, which lays the
 * whole file out in memory and either replaces the file or writes it over in place.
 * reloadIfReplaced moves a freshly opened copy's descriptor and headers into this object when the
 * file changed underneath it. The functions at the end join these files to tables: finding,
 * creating and marking a table's production index and opening index files as orders.
 */
#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "platform/dbf/advice.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/io.h"
#include "platform/dbf/lock.h"
#include "platform/xbase/wholefile.h"
#include "platform/dbf/table.h"

namespace dbf {

namespace {

// Every tree node fills one page, and every node offset read from the file must be a multiple of
// it.
constexpr std::uint32_t kPage = 512;        // node size
// The file header and each tag header take this much: fields in the first 512 bytes, the key and
// FOR expression texts in the second 512.
constexpr std::uint32_t kHeader = 1024;     // header + expression pool
// Marks a missing sibling, root or child offset.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint16_t kNameLength = 10;   // tag names in the directory
// A leaf has a 24-byte header; its entries grow up from byte 24 while its key bytes grow down from
// the page's end, sharing the rest.
constexpr std::uint32_t kLeafArea = kPage - 24;  // entries and key bytes
// An interior node has a 12-byte header followed by entries of keyLen + 8 bytes: the key, a
// big-endian record number and a big-endian child offset.
constexpr std::uint32_t kInteriorArea = kPage - 12;
// readTree refuses any tree deeper than this.
constexpr int kMaxDepth = 32;               // far beyond any real tree

// Option bits stored at byte 14 of a header; writeFile always sets compact and compound, adds
// unique and FOR per tag, and sets the structure bit only on the file header.
constexpr std::uint8_t kOptUnique = 0x01;
constexpr std::uint8_t kOptFor = 0x08;
constexpr std::uint8_t kOptCompact = 0x20;
constexpr std::uint8_t kOptCompound = 0x40;
constexpr std::uint8_t kOptStructure = 0x80;

// Node attribute bits at offset 0; interior nodes are written with 0, and the root bit is OR'd in
// once the root is known.
constexpr std::uint16_t kAttrRoot = 1;
constexpr std::uint16_t kAttrLeaf = 2;

// Counts significant bits: 10 (binary 1010) gives 4, 255 gives 8, 0 gives 0.
int bitsFor(std::uint32_t v) {
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}
// Only ASCII a-z change; every other byte is kept as it is.
std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}
// Text and logical keys are padded with spaces, all others with zero bytes; the pad is what leaves
// drop as trailing bytes and decodeLeaf puts back.
unsigned char padOf(const KeyShape& s) {
    return (s.type == KeyType::Text || s.type == KeyType::Logical) ? ' ' : 0;
}

// Writes one B-tree (compact leaves, interior nodes above them) at the end
// of `out`; returns the root node's offset.
std::uint32_t writeTree(const KeyList& list, unsigned char pad, std::vector<unsigned char>& out) {
    // The list gives one key length for every key and returns keys in the order the tree must hold
    // them.
    const std::uint16_t keyLen = list.keyLength();
    const std::size_t n = list.size();

    // Entry layout: duplicate and trailing counts need the bits of the key
    // length; the record number takes the rest of whole bytes.
    int countBits = bitsFor(keyLen);
    // The record field gets at least 8 bits, even when the highest record number needs fewer.
    int recNeed = std::max(bitsFor(list.maxRecord()), 8);
    // Rounds up to whole bytes. With keyLen 10 (countBits 4) and maxRecord 1000 (10 bits): (10 + 8
    // + 7) / 8 = 3 bytes per entry.
    int entryBytes = (recNeed + 2 * countBits + 7) / 8;
    // The rounding's spare bits go to the record: 3 bytes minus 8 count bits leaves 16 record
    // bits, not 10.
    int recBits = entryBytes * 8 - 2 * countBits;
    // Both counts start equal. With recNeed 31 and countBits 3, entryBytes is 5 and recBits 34, so
    // the loop below moves two bits: dup 4, trail 4, record 32.
    int dupBits = countBits, trailBits = countBits;
    while (recBits > 32) {  // the mask holds 32 bits: give the rest to the counts
        --recBits;
        if (dupBits <= trailBits) ++dupBits;
        else ++trailBits;
    }

    // A finished node one level down: where it is, and the index of its subtree's last key, which
    // the parent stores as the separator.
    struct Child {
        std::uint32_t offset;
        std::size_t last;  // index of the subtree's last entry
    };
    std::vector<Child> level;

    // Appends one zeroed page. Resizing can move `out`'s buffer, so every page pointer is taken
    // only after the last newPage call.
    auto newPage = [&out]() {
        std::uint32_t off = static_cast<std::uint32_t>(out.size());
        out.resize(out.size() + kPage, 0);
        return off;
    };

    // Leaves.
    std::size_t i = 0;
    // The last key written, for counting the bytes the next key shares with it.
    std::vector<unsigned char> prev(keyLen, 0);
    // A do-while, so an empty list still writes one empty leaf, which becomes the root.
    do {
        std::uint32_t off = newPage();
        unsigned char* pg = out.data() + off;
        std::uint32_t used = 0, count = 0;
        // Key bytes are written from the page end downward in entry order, which is where
        // decodeLeaf finds them by summing stored lengths.
        std::uint32_t keyEnd = kPage;  // key bytes grow down from here
        while (i < n) {
            const unsigned char* k = list.key(i);
            int trail = 0;
            while (trail < keyLen && k[keyLen - 1 - trail] == pad) ++trail;
            int dup = 0;
            // Only keys after a leaf's first share bytes, so every leaf's first key is stored
            // whole; dup stops at keyLen - trail so that dup + trail never passes keyLen.
            if (count > 0)
                while (dup < keyLen - trail && prev[dup] == k[dup]) ++dup;
            // With keyLen 10, previous key "SMALL" and this key "SMITH" (both space-padded): trail
            // 5, dup 2 ("SM"), and 3 bytes ("ITH") are stored.
            std::uint32_t stored = static_cast<std::uint32_t>(keyLen - dup - trail);
            // A full leaf is closed and the key starts the next one; a key that does not fit an
            // empty leaf would loop forever, so it throws instead.
            if (used + entryBytes + stored > kLeafArea) {
                if (count == 0) throw std::logic_error("CDX key does not fit an empty leaf");
                break;
            }
            // Little-endian fields, lowest first: record number, then duplicate count, then
            // trailing count; the record fits because recNeed came from the largest record.
            std::uint64_t packed = list.rec(i) | (static_cast<std::uint64_t>(dup) << recBits) |
                                   (static_cast<std::uint64_t>(trail) << (recBits + dupBits));
            unsigned char* e = pg + 24 + count * entryBytes;
            for (int b = 0; b < entryBytes; ++b) e[b] = static_cast<unsigned char>(packed >> (8 * b));
            keyEnd -= stored;
            std::memcpy(pg + keyEnd, k + dup, stored);
            // The whole key is kept, not just its stored bytes, since the next key's shared prefix
            // is counted against all of it.
            std::memcpy(prev.data(), k, keyLen);
            used += entryBytes + stored;
            ++count;
            ++i;
        }
        io::putLe16(pg + 0, kAttrLeaf);
        io::putLe16(pg + 2, count);
        // The left sibling is the leaf written before this one.
        io::putLe32(pg + 4, level.empty() ? kNone : level.back().offset);
        // The right sibling is the next page, because the next leaf is the very next page
        // appended.
        io::putLe32(pg + 8, i < n ? off + kPage : kNone);
        // Free bytes left between the entries and the key bytes.
        io::putLe16(pg + 12, kLeafArea - used);
        // A 32-bit shift of 1u would be undefined, so a 32-bit record field gets its all-ones mask
        // directly.
        io::putLe32(pg + 14, recBits >= 32 ? 0xFFFFFFFFu : ((1u << recBits) - 1));
        pg[18] = static_cast<unsigned char>((1u << dupBits) - 1);
        pg[19] = static_cast<unsigned char>((1u << trailBits) - 1);
        // These four bytes are the layout decodeLeaf reads back to unpack entries.
        pg[20] = static_cast<unsigned char>(recBits);
        pg[21] = static_cast<unsigned char>(dupBits);
        pg[22] = static_cast<unsigned char>(trailBits);
        pg[23] = static_cast<unsigned char>(entryBytes);
        // For an empty list the index is 0 with no key behind it; that leaf is then the only one
        // and is never used as a separator.
        level.push_back({off, i ? i - 1 : 0});
    } while (i < n);

    // Interior levels, until one node is left.
    const std::size_t perNode = kInteriorArea / (keyLen + 8u);
    // A single leaf skips this loop and is the root itself.
    while (level.size() > 1) {
        std::vector<Child> up;
        for (std::size_t c = 0; c < level.size();) {
            std::uint32_t off = newPage();
            unsigned char* pg = out.data() + off;
            // The last node of a level takes whatever children are left.
            std::size_t take = std::min(perNode, level.size() - c);
            // Interior attribute; the root bit is added after the loop.
            io::putLe16(pg + 0, 0);
            io::putLe16(pg + 2, static_cast<std::uint32_t>(take));
            io::putLe32(pg + 4, up.empty() ? kNone : up.back().offset);
            // As with leaves, each level's nodes are appended one after another, so a right
            // sibling is always the next page.
            io::putLe32(pg + 8, c + take < level.size() ? off + kPage : kNone);
            for (std::size_t t = 0; t < take; ++t) {
                unsigned char* e = pg + 12 + t * (keyLen + 8u);
                const Child& ch = level[c + t];
                // The separator is the child's last key with its record number, so a search goes
                // to the first child whose separator is not below the key.
                std::memcpy(e, list.key(ch.last), keyLen);
                io::putBe32(e + keyLen, list.rec(ch.last));
                io::putBe32(e + keyLen + 4, ch.offset);
            }
            // A parent's last key is the last key of its last child.
            up.push_back({off, level[c + take - 1].last});
            c += take;
        }
        level.swap(up);
    }
    std::uint32_t root = level[0].offset;
    unsigned char* rp = out.data() + root;
    // Marks the one node left as root, keeping its leaf or interior bit.
    io::putLe16(rp, io::le16(rp) | kAttrRoot);
    return root;
}

// Fills one 1024-byte header: root, key length, options, descending flag and the expression pool,
// in the same places readTagHeader and readDirectory read them.
void writeHeader(unsigned char* h, std::uint32_t root, std::uint32_t counter, std::uint16_t keyLen,
                 std::uint8_t options, bool descending, const std::string& keyExpr, const std::string& forExpr) {
    // Zeroing first leaves every unwritten field 0 and gives each expression text its terminating
    // zero byte.
    std::memset(h, 0, kHeader);
    io::putLe32(h + 0, root);
    // Offset 4 always gets kNone.
    io::putLe32(h + 4, kNone);
    io::putLe32(h + 8, counter);
    io::putLe16(h + 12, keyLen);
    h[14] = options;
    h[15] = 1;
    io::putLe16(h + 502, descending ? 1 : 0);
    // Pool lengths count the terminating zero; an absent expression takes none.
    std::uint32_t keyPool = keyExpr.empty() ? 0 : static_cast<std::uint32_t>(keyExpr.size() + 1);
    std::uint32_t forPool = forExpr.empty() ? 0 : static_cast<std::uint32_t>(forExpr.size() + 1);
    // The FOR text's position is right after the key text, which starts at pool offset 0. With key
    // "NAME": key at 0, length 5, FOR text at 5.
    io::putLe16(h + 504, keyPool);
    io::putLe16(h + 506, forPool);
    io::putLe16(h + 508, 0);
    io::putLe16(h + 510, keyPool);
    // newTag checks that both texts plus their terminators fit the 512-byte pool.
    std::memcpy(h + 512, keyExpr.data(), keyExpr.size());
    std::memcpy(h + 512 + keyPool, forExpr.data(), forExpr.size());
}

}  // namespace

// ---- open / create ------------------------------------------------------------

std::shared_ptr<CdxFile> CdxFile::open(const std::string& hostPath, bool readOnly) {
    std::shared_ptr<CdxFile> f(new CdxFile());
    f->path_ = hostPath;
    // The open may give read-only access even when writing was asked for, so readOnly_ comes from
    // the result.
    const io::OpenedFile of = io::openIndexFile(hostPath, readOnly, "USE");
    f->fd_ = of.fd;
    f->readOnly_ = of.readOnly;
    f->size_ = of.size;
    // The stamp is what reloadIfReplaced compares to see whether the file was replaced.
    f->stamp_ = io::stampOf(f->fd_);
    // Reads names, offsets and expressions of every tag; keys are loaded later through each tag's
    // loader.
    f->readDirectory();
    return f;
}

std::shared_ptr<CdxFile> CdxFile::create(const std::string& hostPath, bool inPlace) {
    std::shared_ptr<CdxFile> f(new CdxFile());
    f->path_ = hostPath;
    // In place, the existing file is not truncated first and keeps its inode; otherwise it starts
    // empty.
    f->fd_ = io::openFileToWrite(hostPath, O_RDWR | O_CREAT | (inPlace ? 0 : O_TRUNC), 0666, ErrorKind::Create,
                                 "INDEX", advice::indexNotCreated(""));
    f->inPlace_ = inPlace;
    f->structureChanged_ = true;
    // Writes a file with no tags: a file header and an empty directory leaf.
    f->writeFile();
    return f;
}

CdxFile::~CdxFile() {
    // A destructor must not throw, so a failed final flush is dropped.
    try {
        flush();
    } catch (...) {
    }
    if (fd_ >= 0) ::close(fd_);
}

// True when the file reaches `end`; the size is looked up again only when the cached size falls
// short.
bool CdxFile::holds(std::uint64_t end) {
    // Another program that writes the index in place may have made it
    // longer since this open last looked.
    if (end > size_ && fd_ >= 0) size_ = io::fileSize(fd_, path_);
    return end <= size_;
}

void CdxFile::readPage(std::uint32_t offset, unsigned char* buf, std::size_t len, const std::string& what) {
    // Rejects kNone, offsets not on a page boundary and ranges past the end before any read.
    if (offset == kNone || offset % kPage != 0 || !holds(static_cast<std::uint64_t>(offset) + len))
        throw Error(ErrorKind::Corrupt, "USE", path_,
                    what + ": " + advice::pageOutside(hex(offset), size_));
    // A mapped copy is used when it can serve the read; otherwise pread below.
    if (map_.copy(fd_, offset, buf, len)) return;
    std::size_t got = 0;
    while (got < len) {
        ssize_t r = ::pread(fd_, buf + got, len - got, static_cast<off_t>(offset + got));
        // A read cut short by a signal is simply made again.
        if (r < 0 && errno == EINTR) continue;
        // A read of 0 bytes (end of file) or a failed read is an error; partial reads continue
        // from where they stopped.
        if (r <= 0)
            throw Error(ErrorKind::Read, "USE", path_, advice::cannotReadAt(what, hex(offset), r < 0 ? std::strerror(errno) : ""));
        got += static_cast<std::size_t>(r);
    }
}

void CdxFile::readDirectory() {
    // The file must hold at least the file header.
    if (size_ < kHeader)
        throw Error(ErrorKind::Corrupt, "USE", path_,
                    advice::indexTooShort(size_));
    unsigned char h[kHeader];
    readPage(0, h, kHeader, advice::es("la cabecera del índice"));
    std::uint16_t keyLen = io::le16(h + 12);
    // Both the directory and every tag limit keys to 1..240 bytes.
    if (keyLen == 0 || keyLen > 240)
        throw Error(ErrorKind::Corrupt, "USE", path_,
                    advice::es("el directorio de etiquetas da claves de ") + std::to_string(keyLen) + advice::es(" bytes, fuera de 1..240"));
    // The file's change counter, incremented again by writeFile.
    counter_ = io::le32(h + 8);
    std::vector<unsigned char> keys;
    std::vector<std::uint32_t> recs;
    // Directory keys are tag names padded with spaces; each key's record number is the offset of
    // that tag's header.
    readTree(io::le32(h), keyLen, ' ', "el directorio de etiquetas", keys, recs);
    struct Entry {
        std::string name;
        std::uint32_t offset;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        std::string nm(reinterpret_cast<const char*>(keys.data() + i * keyLen), keyLen);
        while (!nm.empty() && (nm.back() == ' ' || nm.back() == '\0')) nm.pop_back();
        entries.push_back({upper(nm), recs[i]});
    }
    // Creation order: the order of the tag headers in the file.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // After sorting by offset, two tags sharing a header are neighbours.
        if (i && entries[i].offset == entries[i - 1].offset)
            throw Error(ErrorKind::Corrupt, "USE", path_,
                        "las etiquetas " + entries[i - 1].name + " y " + entries[i].name + advice::es(" comparten la cabecera en ") +
                            hex(entries[i].offset));
        TagPlace place;
        // tags_ and places_ stay index-for-index parallel throughout the class.
        tags_.push_back(readTagHeader(entries[i].name, entries[i].offset, place));
        places_.push_back(place);
    }
    attachPages();
}

std::unique_ptr<KeyIndex> CdxFile::readTagHeader(const std::string& name, std::uint32_t offset, TagPlace& place) {
    const std::string what = advice::orderWhat(true, name);
    // A tag header inside the first 1024 bytes would overlap the file header.
    if (offset < kHeader)
        throw Error(ErrorKind::Corrupt, "USE", path_, what + advice::es(": su cabecera está en ") + hex(offset) + advice::es(", dentro de la cabecera del archivo"));
    unsigned char h[kHeader];
    readPage(offset, h, kHeader, "la cabecera de la " + what);
    auto k = std::make_unique<KeyIndex>();
    k->file = path_;
    k->name = name;
    k->format = KeyFormat::Cdx;
    std::uint16_t keyLen = io::le16(h + 12);
    // Same 1..240 limit as the directory's key length.
    if (keyLen == 0 || keyLen > 240)
        throw Error(ErrorKind::Corrupt, "USE", path_, what + ": da claves de " + std::to_string(keyLen) + " bytes, fuera de 1..240");
    k->fileKeyLength = keyLen;
    std::uint8_t opt = h[14];
    k->unique = (opt & kOptUnique) != 0;
    // The descending flag is the 16-bit value at 502.
    k->descending = io::le16(h + 502) != 0;
    // Reads text from the 512-byte pool after checking that the stated range stays inside it; the
    // text stops at the first zero byte or the stated length, and trailing spaces are cut.
    auto poolText = [&](std::uint16_t pos, std::uint16_t len, const char* which) {
        if (static_cast<std::uint32_t>(pos) + len > 512)
            throw Error(ErrorKind::Corrupt, "USE", path_,
                        what + advice::es(": la expresión ") + which + advice::es(" en la posición ") + std::to_string(pos) + " de largo " +
                            std::to_string(len) + advice::es(" se sale del área de expresiones"));
        const char* p = reinterpret_cast<const char*>(h + 512 + pos);
        std::size_t n = 0;
        while (n < len && p[n] != '\0') ++n;
        std::string s(p, n);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    // Key text position and length at 508 and 510, FOR at 504 and 506, as writeHeader stores them.
    std::uint16_t keyPos = io::le16(h + 508), keyPool = io::le16(h + 510);
    std::uint16_t forPos = io::le16(h + 504), forPool = io::le16(h + 506);
    k->keyExpr = poolText(keyPos, keyPool, "de clave");
    // A tag without a key expression is refused.
    if (k->keyExpr.empty())
        throw Error(ErrorKind::Corrupt, "USE", path_, what + advice::es(": no tiene expresión de clave"));
    // A FOR expression is read whenever its pool length is nonzero; the FOR option bit is not
    // consulted.
    if (forPool > 0) {
        // Some writers leave the position at 0: the FOR text follows the key's.
        if (forPos == 0 && keyPos == 0) forPos = keyPool;
        k->forExpr = poolText(forPos, forPool, "FOR");
    }
    (void)kOptFor;
    // Header offset, root and counter as read now; attachPages uses the header offset and loaders
    // read the root again.
    place.header = offset;
    place.root = io::le32(h);
    place.counter = io::le32(h + 8);
    return k;
}

// Reads the whole tree into flat key bytes and record numbers and hands them to the tag.
void CdxFile::loadTag(KeyIndex& k, std::uint32_t root) {
    std::vector<unsigned char> keys;
    std::vector<std::uint32_t> recs;
    readTree(root, k.shape.length, padOf(k.shape), advice::orderWhat(true, k.name), keys, recs);
    k.loadEntries(keys, recs);
}

void CdxFile::decodeLeaf(const unsigned char* pg, std::uint32_t off, std::uint16_t keyLen, unsigned char pad,
                         const std::string& what, std::vector<unsigned char>& prev, std::vector<unsigned char>& keys,
                         std::vector<std::uint32_t>& recs) const {
    const std::uint16_t n = io::le16(pg + 2);
    // The layout comes from the leaf's own header, so leaves written with other field widths
    // decode too.
    unsigned entryBytes = pg[23], recBits = pg[20], dupBits = pg[21], trailBits = pg[22];
    // Entries of at most 8 bytes fit the 64-bit value built below, and a record field of at most
    // 32 bits fits a record number.
    if (entryBytes == 0 || entryBytes > 8 || recBits == 0 || recBits > 32 || dupBits > 16 || trailBits > 16 ||
        recBits + dupBits + trailBits > entryBytes * 8u)
        throw Error(ErrorKind::Corrupt, "USE", path_, what + ": la hoja " + hex(off) + advice::es(" tiene una disposición de entradas imposible"));
    // The entries alone must fit the leaf area.
    if (static_cast<std::uint32_t>(n) * entryBytes > kLeafArea)
        throw Error(ErrorKind::Corrupt, "USE", path_,
                    what + ": la hoja " + hex(off) + " dice tener " + std::to_string(n) + " claves");
    std::uint32_t keyBytes = 0;
    // What the entries leave is the most the key bytes can use.
    const std::uint32_t room = kLeafArea - n * entryBytes;
    // Built in 64 bits so a 32-bit field gets an all-ones mask.
    const std::uint64_t recMask = (std::uint64_t{1} << recBits) - 1;
    // Each key is built in its place in `keys`: the bytes it shares with the
    // key before it, its stored bytes, its pad bytes.
    const std::size_t base = keys.size();
    // Keys are resized once before the loop, so `before`, which points into them, stays valid for
    // the whole leaf.
    keys.resize(base + std::size_t(n) * keyLen);
    recs.reserve(recs.size() + n);
    // The first key's shared bytes come from `prev`: the last key of the leaf before, or the pad
    // for a tree's first leaf.
    const unsigned char* before = prev.data();
    for (std::uint32_t e = 0; e < n; ++e) {
        const unsigned char* p = pg + 24 + e * entryBytes;
        std::uint64_t v = 0;
        for (unsigned b = 0; b < entryBytes; ++b) v |= static_cast<std::uint64_t>(p[b]) << (8 * b);
        std::uint32_t rec = static_cast<std::uint32_t>(v & recMask);
        unsigned dup = static_cast<unsigned>((v >> recBits) & ((1u << dupBits) - 1));
        unsigned trail = static_cast<unsigned>((v >> (recBits + dupBits)) & ((1u << trailBits) - 1));
        // A pair of counts that overlap would make `stored` wrap around.
        if (dup + trail > keyLen)
            throw Error(ErrorKind::Corrupt, "USE", path_,
                        what + ": la clave " + std::to_string(e + 1) + " de la hoja " + hex(off) +
                            " contradice el largo de clave " + std::to_string(keyLen));
        std::uint32_t stored = keyLen - dup - trail;
        keyBytes += stored;
        // keyBytes is also the distance from the page end to this key's bytes: stored lengths 3
        // then 4 put the first key at bytes 509..511 and the second at 505..508.
        if (keyBytes > room)
            throw Error(ErrorKind::Corrupt, "USE", path_, what + ": los bytes de las claves de la hoja " + hex(off) + advice::es(" se salen de la página"));
        unsigned char* out = keys.data() + base + std::size_t(e) * keyLen;
        std::memcpy(out, before, dup);
        std::memcpy(out + dup, pg + kPage - keyBytes, stored);
        std::memset(out + dup + stored, pad, trail);
        before = out;
        recs.push_back(rec);
    }
    // Carries this leaf's last key forward for the next leaf's shared bytes; an empty leaf leaves
    // `prev` as it was.
    if (n) std::memcpy(prev.data(), before, keyLen);
}

// One tag read page by page: the tag header's root and change counter, its
// leaves and interior nodes decoded one at a time.
class CdxTagPages final : public KeyPages {
public:
    // Keeps references to the file and the tag, so the file replaces these readers (attachPages)
    // whenever tags or offsets change.
    CdxTagPages(const CdxFile& file, const KeyIndex& tag, std::uint32_t header)
        : KeyPages(file.path_, advice::orderWhat(true, tag.name), false), file_(file), tag_(tag), header_(header) {}

protected:
    // Reads the root and change counter from the file itself, not from values kept at open: root
    // at 0, counter at 8.
    void readMark(std::uint32_t& root, std::uint64_t& counter) override {
        unsigned char h[12];
        // readPage is not const because holds may update the cached size.
        const_cast<CdxFile&>(file_).readPage(header_, h, sizeof h, "la cabecera de la " + what());
        root = io::le32(h);
        counter = io::le32(h + 8);
    }
    // Decodes one node: leaves through decodeLeaf, interior nodes into keys, record numbers and
    // child offsets.
    KeyNode readNode(std::uint32_t page) override {
        const std::uint16_t keyLen = keyLength();
        // Page 0 is the file header, so no node may sit there.
        if (page % kPage != 0 || page < kPage || !const_cast<CdxFile&>(file_).holds(std::uint64_t(page) + kPage))
            fail(advice::pageOutside(hex(page), file_.size_));
        unsigned char pg[kPage];
        const_cast<CdxFile&>(file_).readPage(page, pg, kPage, what());
        KeyNode n;
        n.count = io::le16(pg + 2);
        if (io::le16(pg) & kAttrLeaf) {
            const unsigned char pad = padOf(tag_.shape);
            // A node decoded on its own has no previous leaf, so shared bytes of its first key
            // start from pad bytes.
            std::vector<unsigned char> prev(keyLen, pad);
            n.keys.reserve(std::size_t(n.count) * keyLen);
            n.recs.reserve(n.count);
            file_.decodeLeaf(pg, page, keyLen, pad, what(), prev, n.keys, n.recs);
            return n;
        }
        // An interior count past what fits the page is refused before any entry is read.
        if (n.count > kInteriorArea / (keyLen + 8u))
            fail(advice::nodeClaims(hex(page), n.count, keyLen));
        n.leaf = false;
        for (std::uint32_t e = 0; e < n.count; ++e) {
            const unsigned char* p = pg + 12 + e * (keyLen + 8u);
            n.keys.insert(n.keys.end(), p, p + keyLen);
            n.recs.push_back(io::be32(p + keyLen));
            const std::uint32_t child = io::be32(p + keyLen + 4);
            if (child == kNone) fail(advice::noChild(hex(page), e + 1));
            n.children.push_back(child);
        }
        return n;
    }
    // Reads a node's count and, for interior nodes, its child offsets, without decoding any key.
    void readCount(std::uint32_t page, std::uint32_t& count, std::vector<std::uint32_t>& children) override {
        const std::uint16_t keyLen = keyLength();
        if (page % kPage != 0 || page < kPage || !const_cast<CdxFile&>(file_).holds(std::uint64_t(page) + kPage))
            fail(advice::pageOutside(hex(page), file_.size_));
        unsigned char pg[kPage];
        const_cast<CdxFile&>(file_).readPage(page, pg, kPage, what());
        count = io::le16(pg + 2);
        children.clear();
        if (io::le16(pg) & kAttrLeaf) {
            // Each entry takes at least one byte of the leaf's area.
            if (count > kLeafArea) fail("la hoja " + hex(page) + " dice tener " + std::to_string(count) + " claves");
            return;
        }
        if (count > kInteriorArea / (keyLen + 8u))
            fail(advice::nodeClaims(hex(page), count, keyLen));
        for (std::uint32_t e = 0; e < count; ++e) {
            // The child offset is the last field of each interior entry, after the key and the
            // record number.
            const std::uint32_t child = io::be32(pg + 12 + e * (keyLen + 8u) + keyLen + 4);
            if (child == kNone) fail(advice::noChild(hex(page), e + 1));
            children.push_back(child);
        }
    }
    std::uint64_t fileSize() const override { return file_.size_; }
    // The bound readCount uses for leaf counts: every entry takes at least one byte of the area.
    std::uint32_t entriesPerPage() const override { return kLeafArea; }
    // True while another process holds the lock on the header byte.
    bool writerAtWork() const override { return lock::heldByAnother(file_.fd_, lock::kHeaderByte, 1); }

private:
    // The file outlives these readers because it owns the tags that own them.
    const CdxFile& file_;
    const KeyIndex& tag_;
    std::uint32_t header_;  // offset of the tag's header
};

// Gives each tag a whole-tree loader and a page reader tied to the header offset in places_; it
// must run again after any write or reload moves headers.
void CdxFile::attachPages() {
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        // The root as the tag's header gives it when the keys are read:
        // another program may have split it since.
        const std::uint32_t header = places_[i].header;
        // A read that finds the tree broken while another program writes
        // it is made again once the file holds still.
        tags_[i]->loader = [this, header](KeyIndex& k) {
            io::readSettled(path_, [&] {
                unsigned char h[kPage];
                // The root is read again from the header at load time, not taken from places_.
                readPage(header, h, kPage, "la cabecera de la " + advice::orderWhat(true, k.name));
                loadTag(k, io::le32(h));
            });
        };
        tags_[i]->pages = std::make_unique<CdxTagPages>(*this, *tags_[i], places_[i].header);
    }
}

void CdxFile::readTree(std::uint32_t root, std::uint16_t keyLen, unsigned char pad, const std::string& what,
                       std::vector<unsigned char>& keys, std::vector<std::uint32_t>& recs) {
    // One flag per page of the file as known now; visit grows it when holds finds the file longer.
    std::vector<bool> seen(static_cast<std::size_t>(size_ / kPage) + 1, false);
    // One `prev` for the whole walk: leaves are decoded left to right, so each leaf's first key
    // takes its shared bytes from the last key decoded.
    std::vector<unsigned char> prev(keyLen, pad);
    const std::uint32_t interiorMax = kInteriorArea / (keyLen + 8u);

    // Depth-first, children in order; every page visited at most once.
    struct Frame {
        std::vector<std::uint32_t> children;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    // Checks a page, decodes it if it is a leaf, or pushes its children as a new frame; children
    // are checked only when visited themselves.
    auto visit = [&](std::uint32_t off, int depth) {
        // A page past the length this open knows: another program may have
        // made the file longer since (holds looks again).
        if (off == kNone || off % kPage != 0 || off < kPage || !holds(static_cast<std::uint64_t>(off) + kPage))
            throw Error(ErrorKind::Corrupt, "USE", path_,
                        what + ": " + advice::pageOutside(hex(off), size_));
        if (off / kPage >= seen.size()) seen.resize(off / kPage + 1, false);
        // A page reached twice means a cycle or shared subtree, which would repeat keys or never
        // end.
        if (seen[off / kPage])
            throw Error(ErrorKind::Corrupt, "USE", path_, what + ": " + advice::pageTwice(hex(off)));
        seen[off / kPage] = true;
        // Depth is the number of frames above a page, so a root alone is depth 0.
        if (depth > kMaxDepth)
            throw Error(ErrorKind::Corrupt, "USE", path_, what + ": " + advice::treeTooDeep(kMaxDepth));
        unsigned char pg[kPage];
        readPage(off, pg, kPage, what);
        std::uint16_t attr = io::le16(pg), n = io::le16(pg + 2);
        if (attr & kAttrLeaf) {
            decodeLeaf(pg, off, keyLen, pad, what, prev, keys, recs);
            return;
        }
        if (n > interiorMax)
            throw Error(ErrorKind::Corrupt, "USE", path_,
                        what + ": " + advice::nodeClaims(hex(off), n, keyLen));
        Frame f;
        // Only child offsets are kept; the separator keys are not needed to list entries.
        for (std::uint32_t e = 0; e < n; ++e) f.children.push_back(io::be32(pg + 12 + e * (keyLen + 8u) + keyLen + 4));
        stack.push_back(std::move(f));
    };
    if (root == kNone) return;  // an empty tag without a root
    visit(root, 0);
    // Each frame hands out its next child in order, and finished frames are popped, so leaves are
    // reached left to right.
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.children.size()) {
            stack.pop_back();
            continue;
        }
        std::uint32_t child = f.children[f.next++];
        visit(child, static_cast<int>(stack.size()));
    }
}

// ---- tags -------------------------------------------------------------------

int CdxFile::findTag(std::string_view name) const {
    // Names are matched in upper case without trailing spaces, as readDirectory and newTag store
    // them; -1 when none matches.
    std::string u = upper(name);
    while (!u.empty() && u.back() == ' ') u.pop_back();
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i]->name == u) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<KeyIndex> CdxFile::newTag(const std::string& name, const std::string& keyExpr,
                                          const TagOptions& opts, KeyBinding binding) const {
    std::string u = upper(name);
    while (!u.empty() && u.back() == ' ') u.pop_back();
    // A name must be 1 to 10 characters after trimming, to fit a directory key.
    if (u.empty() || u.size() > kNameLength)
        throw Error(ErrorKind::Argument, "INDEX", path_, "el nombre de etiqueta \"" + name + "\" debe tener de 1 a 10 caracteres");
    // Both texts plus one terminator each must fit the 512-byte expression pool of a tag header.
    if (keyExpr.size() + opts.forExpr.size() + 2 > 512)
        throw Error(ErrorKind::Argument, "INDEX", path_, "la etiqueta " + u + advice::es(": las expresiones de clave y FOR pasan de 510 bytes"));
    auto k = std::make_unique<KeyIndex>();
    k->file = path_;
    k->name = u;
    k->keyExpr = keyExpr;
    k->forExpr = opts.forExpr;
    k->descending = opts.descending;
    k->unique = opts.unique;
    k->format = KeyFormat::Cdx;
    // The binding comes first since building the keys goes through it.
    k->bind(std::move(binding));
    k->build();
    return k;
}

// Writes the file from nothing with the given tags, always in place so the file keeps its identity
// for other programs.
std::shared_ptr<CdxFile> CdxFile::writeOver(const std::string& hostPath, std::vector<NewTag> tags) {
    std::shared_ptr<CdxFile> f(new CdxFile());
    f->path_ = hostPath;
    f->inPlace_ = true;
    // Every tag is made and checked before the file is opened, so a bad or repeated name throws
    // with the file untouched.
    for (NewTag& n : tags) {
        auto k = f->newTag(n.name, n.keyExpr, n.opts, std::move(n.binding));
        if (f->findTag(k->name) >= 0)
            throw Error(ErrorKind::Argument, "INDEX", hostPath, "la etiqueta " + k->name + " se nombra dos veces");
        f->tags_.push_back(std::move(k));
        f->places_.push_back({});
    }
    f->fd_ = io::openFileToWrite(hostPath, O_RDWR | O_CREAT, 0666, ErrorKind::Create, "INDEX",
                                 advice::indexNotWritten(""));
    f->size_ = io::fileSize(f->fd_, hostPath);
    // An existing file at least 14 bytes long gets its header key length (bytes 12..13) zeroed and
    // synced first; readDirectory refuses a key length of 0, so an open made during the rewrite
    // fails instead of reading a mix of old and new.
    if (f->size_ >= 14) {
        const unsigned char none[2] = {0, 0};
        io::writeAt(f->fd_, none, sizeof none, 12, hostPath);
        if (::fdatasync(f->fd_) != 0) throw Error::writeFailed("INDEX", hostPath, errno);
    }
    f->structureChanged_ = true;
    f->writeFile();
    // The new contents reach the disk before the function returns.
    if (::fdatasync(f->fd_) != 0) throw Error::writeFailed("INDEX", hostPath, errno);
    return f;
}

std::size_t CdxFile::addTag(const std::string& name, const std::string& keyExpr, const TagOptions& opts,
                            KeyBinding binding) {
    if (readOnly_) throw Error(ErrorKind::Write, "INDEX", path_, advice::indexReadOnly());
    // Every other tag is read before the file is rewritten.
    for (auto& t : tags_) t->ensureReady();
    auto k = newTag(name, keyExpr, opts, std::move(binding));
    int at = findTag(k->name);
    std::size_t pos;
    if (at >= 0) {
        // Rebuilt in place: cursors over the old tag keep pointing at it.
        KeyIndex& old = *tags_[static_cast<std::size_t>(at)];
        old.keyExpr = k->keyExpr;
        old.forExpr = k->forExpr;
        old.descending = k->descending;
        old.unique = k->unique;
        old.bind(std::move(k->binding));
        old.shape = k->shape;
        // 0 until writeFile sets it to the key length now on disk.
        old.fileKeyLength = 0;
        old.list = std::move(k->list);
        old.loaded = true;
        old.dirty = true;
        // No loader: the keys are already in memory and the old tree in the file no longer
        // matches.
        old.loader = nullptr;
        pos = static_cast<std::size_t>(at);
    } else {
        tags_.push_back(std::move(k));
        places_.push_back({});
        pos = tags_.size() - 1;
    }
    structureChanged_ = true;
    writeFile();
    return pos;
}

void CdxFile::removeTag(std::string_view name) {
    int at = findTag(name);
    // An unknown name is ignored.
    if (at < 0) return;
    // Loaded before erasing, as in addTag, since writeFile rebuilds from memory.
    for (auto& t : tags_) t->ensureReady();
    tags_.erase(tags_.begin() + at);
    places_.erase(places_.begin() + at);
    structureChanged_ = true;
    writeFile();
}

std::unique_ptr<KeyOrder> CdxFile::order(std::size_t i) {
    // The order shares ownership of the file, which must itself be owned by a shared_ptr, as every
    // factory here makes it.
    return std::make_unique<KeyOrder>(shared_from_this(), tags_.at(i).get());
}

void CdxFile::reindex() {
    if (readOnly_) throw Error(ErrorKind::Write, "REINDEX", path_, advice::indexReadOnly());
    for (auto& t : tags_) {
        // Keys are built again for every tag, and the whole file is then rewritten.
        t->fileKeyLength = 0;
        t->build();
    }
    structureChanged_ = true;
    writeFile();
}

void CdxFile::flush() {
    // `dirty`: anything to write at all; `whole`: the layout changed, or some tag was rebuilt, so
    // pages cannot be patched.
    bool dirty = structureChanged_, whole = structureChanged_;
    for (auto& t : tags_) {
        dirty = dirty || t->dirty;
        whole = whole || t->rebuilt;
    }
    // Nothing is written for a read-only open or when nothing changed.
    if (!dirty || readOnly_) return;
    // A file other programs hold open is changed in place, page by page.
    if (!whole && sharedFile()) updateInPlace();
    else writeFile();
}

// ---- writing ----------------------------------------------------------------

void CdxFile::writeFile() {
    if (readOnly_) throw Error(ErrorKind::Write, "INDEX", path_, advice::indexReadOnly());
    // The file is rebuilt wholly from memory, so every tag's keys must be loaded first.
    for (auto& t : tags_) t->ensureReady();
    // The new counter is stamped on the file header and every tag header.
    ++counter_;
    std::vector<unsigned char> out(kHeader, 0);  // the file header, filled last
    KeyList dir;
    // Directory keys are 10-byte tag names.
    dir.reset(kNameLength, false);
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        KeyIndex& t = *tags_[i];
        // Each tag's header comes right before its own tree.
        std::uint32_t header = static_cast<std::uint32_t>(out.size());
        out.resize(out.size() + kHeader, 0);
        std::uint32_t root = writeTree(t.list, padOf(t.shape), out);
        std::uint8_t opt = kOptCompact | kOptCompound;
        if (t.unique) opt |= kOptUnique;
        if (!t.forExpr.empty()) opt |= kOptFor;
        writeHeader(out.data() + header, root, counter_, t.shape.length, opt, t.descending, t.keyExpr, t.forExpr);
        // Remembers where this tag now lies for attachPages.
        places_[i] = {header, root, counter_};
        std::string nm = t.name;
        nm.resize(kNameLength, ' ');
        // The record number stored with each name is its header offset, which readDirectory reads
        // back as the tag's place.
        dir.insert(reinterpret_cast<const unsigned char*>(nm.data()), header);
    }
    std::uint32_t dirRoot = writeTree(dir, ' ', out);
    // The file header: the directory's root, 10-byte keys, the structure bit and no expressions.
    writeHeader(out.data(), dirRoot, counter_, kNameLength,
                kOptCompact | kOptCompound | kOptStructure, false, "", "");

    if (inPlace_ || sharedFile()) {
        // Other programs hold the file open: written over it in place.
        writeWholeInPlace(out);
    } else {
        // Put in place whole: another program reading the index meanwhile
        // reads the old file or the new one, never one half written.
        fd_ = io::replaceWhole(path_, fd_, out.data(), out.size());
        // A replaced file invalidates any mapping of the old one.
        map_.reset();
        size_ = out.size();
        stamp_ = io::stampOf(fd_);
    }
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        tags_[i]->dirty = false;
        tags_[i]->rebuilt = false;
        // The changes the file took, moved (not copied) to be taken out
        // again should another order's write fail.
        KeyIndex& t = *tags_[i];
        if (t.lastWritten.empty()) t.lastWritten.swap(t.changes);
        else t.lastWritten.insert(t.lastWritten.end(), std::make_move_iterator(t.changes.begin()),
                                  std::make_move_iterator(t.changes.end()));
        t.changes.clear();
        // The file now holds keys of the current length.
        tags_[i]->fileKeyLength = tags_[i]->shape.length;
    }
    // Headers have moved, so loaders and page readers are made again.
    attachPages();
    structureChanged_ = false;
}

// ---- replaced under the open ---------------------------------------------------

bool CdxFile::reloadIfReplaced() {
    // Returns false while the file is unchanged, and also when this open has unwritten changes,
    // which a reload would throw away.
    if (fd_ < 0 || io::unchanged(fd_, path_, stamp_)) return false;
    bool pending = structureChanged_;
    for (const auto& t : tags_) pending = pending || t->dirty;
    if (pending) return false;
    // The file as it is now, read by a second object; nothing of this one
    // changes until it has been read whole and every tag found.
    std::shared_ptr<CdxFile> fresh = io::readSettled(path_, [this] { return CdxFile::open(path_, readOnly_); });
    std::vector<std::size_t> at;
    std::vector<bool> taken(fresh->tags_.size(), false);
    for (const auto& t : tags_) {
        const int j = fresh->findTag(t->name);
        // Every tag of this open must exist in the new file; if one is gone, this object is left
        // as it was.
        if (j < 0)
            throw Error(ErrorKind::Corrupt, "USE", path_,
                        advice::tagGone(t->name, advice::es("el índice fue reemplazado por uno de otras etiquetas")));
        at.push_back(static_cast<std::size_t>(j));
        taken[static_cast<std::size_t>(j)] = true;
    }
    std::swap(fd_, fresh->fd_);  // the old descriptor closes with `fresh`
    readOnly_ = fresh->readOnly_;
    size_ = fresh->size_;
    stamp_ = fresh->stamp_;
    counter_ = fresh->counter_;
    map_.reset();
    std::vector<TagPlace> places;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        // The KeyIndex objects stay and take the new headers, so orders and cursors over them
        // remain valid.
        tags_[i]->takeHeader(*fresh->tags_[at[i]]);
        places.push_back(fresh->places_[at[i]]);
    }
    // Tags only the new file has are added after the known ones.
    for (std::size_t j = 0; j < taken.size(); ++j) {
        if (taken[j]) continue;
        tags_.push_back(std::move(fresh->tags_[j]));
        places.push_back(fresh->places_[j]);
    }
    places_ = std::move(places);
    fresh->tags_.clear();  // what is left of them belongs to this open now
    fresh->places_.clear();
    attachPages();
    return true;
}

// ---- the hookup to a table ----------------------------------------------------

namespace {

// The file of `dir` whose name is `name` without regard to case ("" if none).
std::string findNoCase(const std::string& dir, const std::string& name) {
    // An exact match is tried first, with a single stat.
    std::string exact = dir + name;
    struct stat st {};
    if (::stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;
    // An empty directory part means the current directory; readdir's order decides between several
    // names differing only in case.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    const std::string want = upper(name);
    while (dirent* e = ::readdir(d)) {
        if (upper(e->d_name) == want) {
            found = dir + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Directory (with its slash), base name and extension of a host path.
void splitPath(const std::string& p, std::string& dir, std::string& base, std::string& ext) {
    // The dot is looked for only after the last slash: "/d/people.dbf" gives "/d/", "people",
    // ".dbf", and "arch.tar.gz" gives base "arch.tar", extension ".gz".
    std::size_t s = p.find_last_of('/');
    dir = s == std::string::npos ? std::string() : p.substr(0, s + 1);
    std::string file = s == std::string::npos ? p : p.substr(s + 1);
    std::size_t dot = file.rfind('.');
    base = dot == std::string::npos ? file : file.substr(0, dot);
    ext = dot == std::string::npos ? std::string() : file.substr(dot);
}

// The production index flag of a DBF header (byte 28, bit 0), set in place
// through a descriptor of its own (the table's locks are held by the
// table's open, and locks of a descriptor outlive another's close).
// `required`: a flag that cannot be set is an error that says why;
// otherwise a table this run may not write is left as it is.
void markProductionIndex(const Table& t, bool required = false) {
    // A flag already set needs no write.
    if (productionIndexMarked(t)) return;
    int err = 0;
    if (t.readOnly()) {
        if (!required) return;
        // Why the table was opened read-only: the open for writing refused.
        int probe = -1;
        // The probe only finds the reason; it is closed again at once.
        const xb::ReadStatus st = xb::openRegularFile(t.path(), O_RDWR, probe);
        if (st.ok()) ::close(probe);
        // If the table could be opened for writing, the cause is the open being read-only, told as
        // EBADF.
        err = st.ok() ? EBADF : st.error;
    } else {
        int fd = -1;
        bool written = true;
        if (const xb::ReadStatus st = xb::openRegularFile(t.path(), O_RDWR, fd); !st.ok()) {
            err = st.error;
        } else {
            unsigned char b = 0;
            // A read of 0 bytes leaves errno unchanged, hence the EIO fallback.
            if (::pread(fd, &b, 1, 28) != 1) err = errno ? errno : EIO;
            else if (!(b & 0x01)) {
                b |= 0x01;
                // The sync is made only when the mark is required.
                written = ::pwrite(fd, &b, 1, 28) == 1 && (!required || ::fdatasync(fd) == 0);
                if (!written) err = errno ? errno : EIO;
            }
            ::close(fd);
        }
        // A table that cannot be opened for writing is left as it is unless
        // the mark is required; a write that fails is told always.
        if (!err || (!required && written)) return;
    }
    // Permission errors and a read-only open get their own causes; every other error is described
    // by xb::writeCause.
    const std::string cause = err == EACCES || err == EPERM
                                  ? advice::es("este usuario no tiene permiso para escribir en la tabla")
                              : err == EBADF ? advice::es("la tabla está abierta solo para lectura")
                                             : xb::writeCause(err);
    throw Error(ErrorKind::Write, "INDEX", t.path(), advice::productionFlagNotSet(t.path(), cause));
}

// The CDX file of `path` when the table already has its orders.
std::shared_ptr<CdxFile> openCdxOf(Table& t, const std::string& path) {
    // Orders are numbered from 1; the file found is returned as its shared owner.
    for (int n = 1; n <= t.orderCount(); ++n)
        if (auto* o = dynamic_cast<KeyOrder*>(&t.order(n)))
            if (auto* f = dynamic_cast<CdxFile*>(&o->file()); f && f->path() == path)
                return std::static_pointer_cast<CdxFile>(f->shared_from_this());
    return nullptr;
}

// Every tag is bound and checked against the table before any becomes an
// order: a file refused (made for another table) leaves the orders as they
// were.
int addCdxOrders(Table& t, const std::shared_ptr<CdxFile>& f) {
    // Returns the number of the first order added, or 0 for a file with no tags.
    int first = 0;
    for (std::size_t i = 0; i < f->tagCount(); ++i) {
        KeyIndex& k = f->tag(i);
        k.bind(bindToTable(t, k.keyExpr, k.forExpr));
        // Binding and checking run for every tag before the second loop adds any order.
        k.verify();
    }
    for (std::size_t i = 0; i < f->tagCount(); ++i) {
        int n = t.addOrder(f->order(i));
        if (!first) first = n;
    }
    return first;
}

}  // namespace

bool productionIndexMarked(const Table& table) {
    int fd = -1;
    // A table that cannot be opened counts as unmarked.
    if (!xb::openRegularFile(table.path(), O_RDONLY, fd).ok()) return false;
    unsigned char b = 0;
    // The production flag is bit 0 of byte 28.
    const bool marked = ::pread(fd, &b, 1, 28) == 1 && (b & 0x01);
    ::close(fd);
    return marked;
}

// Finds an existing file named after the table with extension .cdx in any letter case, in the
// table's directory; "" when there is none.
std::string productionIndexPath(const Table& table) {
    std::string dir, base, ext;
    splitPath(table.path(), dir, base, ext);
    return findNoCase(dir, base + ".cdx");
}

namespace {

// Where a table's production index is or goes: the existing file, else the
// table's name with ".cdx" in the letter case of the table's extension.
std::string productionIndexTarget(const Table& table) {
    std::string path = productionIndexPath(table);
    if (!path.empty()) return path;
    std::string dir, base, ext;
    splitPath(table.path(), dir, base, ext);
    // Any lowercase letter in the extension picks ".cdx": "T.Dbf" and "T" give "T.cdx", "T.DBF"
    // gives "T.CDX".
    bool lowerExt = !ext.empty() && ext.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    return dir + base + (lowerExt || ext.empty() ? ".cdx" : ".CDX");
}

}  // namespace

void openProductionIndex(Table& table) {
    std::string p = productionIndexPath(table);
    if (p.empty()) {
        // A table may have no production index; an order asked for by
        // number then says which file it would have come from.
        table.setMissingIndex(productionIndexTarget(table));
        return;
    }
    // A folder or a pipe under the index's name is told as what it is (a
    // pipe is never opened: that would wait for a writer).
    struct stat st {};
    // stat never opens the path, so a pipe is reported without blocking.
    if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw Error(ErrorKind::Open, "USE", p, advice::notAnIndexFile(table.path(), p, st.st_mode));
    addCdxOrders(table, CdxFile::open(p, table.readOnly()));
}

void installIndexDrivers() {
    // Registers this file's functions with the table class.
    Table::setProductionIndexHook(&openProductionIndex);
    Table::setIndexReloadHook(&reloadReplacedIndexes);
    Table::setWholeCheckHook(&checkOrderWhole);
}

std::shared_ptr<CdxFile> createProductionIndex(const Table& table, const std::string& hostPath, bool inPlace) {
    auto f = CdxFile::create(hostPath.empty() ? productionIndexTarget(table) : hostPath, inPlace);
    // Not required: a read-only table is left unmarked without an error.
    markProductionIndex(table);
    return f;
}

std::shared_ptr<CdxFile> rebuildProductionIndex(const Table& table, std::vector<CdxFile::NewTag> tags,
                                                const std::string& hostPath) {
    auto f = CdxFile::writeOver(hostPath.empty() ? productionIndexTarget(table) : hostPath, std::move(tags));
    // Required: a flag that cannot be set throws, telling why.
    markProductionIndex(table, true);
    return f;
}

int indexOnTag(Table& table, const std::string& keyExpr, const std::string& tagName, const TagOptions& opts,
               const std::string& cdxPath) {
    std::string path = cdxPath;
    bool production = false;
    if (path.empty()) {
        production = true;
        path = productionIndexTarget(table);
    }
    // Record number 0 stands for end of file, restored below as going to the top.
    std::uint32_t saved = table.eof() ? 0 : table.recno();
    // A file the table already has open is reused, so its tags stay single.
    std::shared_ptr<CdxFile> f = openCdxOf(table, path);
    bool fresh = false;
    if (!f) {
        struct stat st {};
        // An existing file is opened and its orders added before the new tag is written.
        if (::stat(path.c_str(), &st) == 0) {
            f = CdxFile::open(path, table.readOnly());
            addCdxOrders(table, f);
        } else {
            f = CdxFile::create(path);
            fresh = true;
        }
    }
    int existing = f->findTag(tagName);
    std::size_t i = f->addTag(tagName, keyExpr, opts, bindToTable(table, keyExpr, opts.forExpr));
    int number = 0;
    // addTag rebuilt a tag of the same name in place, so its order already exists; its number is
    // found by matching the KeyIndex.
    if (existing >= 0) {
        for (int n = 1; n <= table.orderCount() && !number; ++n)
            if (auto* o = dynamic_cast<KeyOrder*>(&table.order(n)); o && &o->index() == &f->tag(i)) number = n;
    }
    if (!number) number = table.addOrder(f->order(i));
    // Only a production index this call created gets the table's flag, and the table stops
    // reporting it missing.
    if (production && fresh) {
        markProductionIndex(table);
        table.setMissingIndex({});
    }
    // Adding an order moves the table, so the record position is restored.
    if (saved) table.goTo(saved);
    else table.goTop();
    return number;
}

int openIndex(Table& table, const std::string& hostPath) {
    std::string dir, base, ext;
    splitPath(hostPath, dir, base, ext);
    // Any letter case of .cdx is a compound file; every other extension goes to the NTX reader.
    if (upper(ext) == ".CDX") {
        // A file already open returns the number of its first order instead of adding its tags
        // again.
        if (auto open = openCdxOf(table, hostPath)) {
            for (int n = 1; n <= table.orderCount(); ++n)
                if (auto* o = dynamic_cast<KeyOrder*>(&table.order(n)); o && &o->file() == open.get()) return n;
        }
        return addCdxOrders(table, CdxFile::open(hostPath, table.readOnly()));
    }
    return openNtxIndex(table, hostPath);
}

}  // namespace dbf
