// The pages of CDX and NTX files walked from the formats, apart from the
// engine: each tree's entries in file order, the pages the trees reach, and
// the free list. A file's bytes are read whole (testfiles::slurp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pagewalk {

inline std::uint32_t le32(const std::string& f, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(f.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint16_t le16(const std::string& f, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(f.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t be32(const std::string& f, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(f.data() + at);
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;  // (key, record) in file order

constexpr std::uint32_t kCdxPage = 512;
constexpr std::uint32_t kNtxPage = 1024;

// A CDX tree from `root`: interior entries (key, record, child) big-endian,
// leaves of packed entries with the keys' bytes from the page's end. Every
// page reached goes into `seen`.
inline void walkCdxTree(const std::string& f, std::uint32_t root, std::uint16_t keyLen, char pad, Entries& out,
                        std::set<std::uint32_t>& seen) {
    ASSERT_EQ(root % kCdxPage, 0u);
    ASSERT_LE(root + std::uint64_t{kCdxPage}, f.size()) << "page past the end";
    ASSERT_TRUE(seen.insert(root).second) << "page reached twice";
    const std::uint16_t attr = le16(f, root), n = le16(f, root + 2);
    if (!(attr & 2)) {
        for (std::uint32_t e = 0; e < n; ++e)
            walkCdxTree(f, be32(f, root + 12 + e * (keyLen + 8u) + keyLen + 4), keyLen, pad, out, seen);
        return;
    }
    const auto* pg = reinterpret_cast<const unsigned char*>(f.data() + root);
    const unsigned recBits = pg[20], dupBits = pg[21], bytes = pg[23];
    std::string prev(keyLen, pad);
    std::size_t keyEnd = kCdxPage;
    for (std::uint32_t e = 0; e < n; ++e) {
        std::uint64_t v = 0;
        for (unsigned b = 0; b < bytes; ++b) v |= std::uint64_t(pg[24 + e * bytes + b]) << (8 * b);
        const std::uint32_t rec = static_cast<std::uint32_t>(v & ((std::uint64_t{1} << recBits) - 1));
        const unsigned dup = static_cast<unsigned>((v >> recBits) & ((1u << dupBits) - 1));
        const unsigned trail = static_cast<unsigned>(v >> (recBits + dupBits) & ((1u << pg[22]) - 1));
        const unsigned stored = keyLen - dup - trail;
        keyEnd -= stored;
        std::string key = prev.substr(0, dup) + std::string(reinterpret_cast<const char*>(pg + keyEnd), stored) +
                          std::string(trail, pad);
        out.emplace_back(key, rec);
        prev = key;
    }
}

// Every tag of a CDX: name -> entries, from the tag directory (`pads`: the
// pad byte of each tag's keys, blank when not named). `seen` gets every
// page the trees reach and the two pages of each header.
inline void walkCdx(const std::string& f, const std::map<std::string, char>& pads,
                    std::map<std::string, Entries>& tags, std::set<std::uint32_t>& seen) {
    ASSERT_GE(f.size(), 2u * kCdxPage) << "shorter than the file header";
    Entries dir;
    seen.insert({0, kCdxPage});
    walkCdxTree(f, le32(f, 0), le16(f, 12), ' ', dir, seen);
    for (const auto& [name, header] : dir) {
        std::string n = name;
        while (!n.empty() && (n.back() == ' ' || n.back() == '\0')) n.pop_back();
        ASSERT_LE(header + 2ull * kCdxPage, f.size()) << "tag " << n << ": header past the end";
        ASSERT_TRUE(seen.insert(header).second && seen.insert(header + kCdxPage).second)
            << "tag " << n << ": header page reached twice";
        Entries e;
        const auto pad = pads.find(n);
        walkCdxTree(f, le32(f, header), le16(f, header + 12), pad == pads.end() ? ' ' : pad->second, e, seen);
        tags[n] = std::move(e);
    }
}
inline std::map<std::string, Entries> walkCdx(const std::string& f, const std::map<std::string, char>& pads) {
    std::map<std::string, Entries> tags;
    std::set<std::uint32_t> seen;
    walkCdx(f, pads, tags, seen);
    return tags;
}

// An NTX tree in key order: each page's items (child, record, key) at the
// offsets its table gives, the last slot only a child.
inline void walkNtxPage(const std::string& f, std::uint32_t page, std::uint16_t keyLen, Entries& out,
                        std::set<std::uint32_t>& seen) {
    if (page == 0) return;
    ASSERT_EQ(page % kNtxPage, 0u);
    ASSERT_LE(page + std::uint64_t{kNtxPage}, f.size()) << "page past the end";
    ASSERT_TRUE(seen.insert(page).second) << "page reached twice";
    const std::uint16_t n = le16(f, page);
    for (std::uint32_t s = 0; s <= n; ++s) {
        const std::uint32_t item = page + le16(f, page + 2 + 2 * s);
        walkNtxPage(f, le32(f, item), keyLen, out, seen);
        if (s < n) out.emplace_back(f.substr(item + 8, keyLen), le32(f, item + 4));
    }
}

// The entries of an NTX file; `seen` gets every page the tree reaches and
// the header.
inline void walkNtx(const std::string& f, Entries& e, std::set<std::uint32_t>& seen) {
    ASSERT_GE(f.size(), std::size_t{kNtxPage}) << "shorter than the header";
    seen.insert(0);
    walkNtxPage(f, le32(f, 4), le16(f, 14), e, seen);
}
inline Entries walkNtx(const std::string& f) {
    Entries e;
    std::set<std::uint32_t> seen;
    walkNtx(f, e, seen);
    return e;
}

// The free list of a CDX (from header offset 4; each an empty leaf whose
// byte 24 holds the next, -1 ends it) or of an NTX (from header offset 8;
// each a page of no items whose first slot's child is the next, 0 ends
// it): its pages in list order, each inside the file, none twice, the walk
// bounded by the pages the file holds.
inline void freeList(const std::string& f, bool ntx, std::vector<std::uint32_t>& out) {
    const std::uint32_t page = ntx ? kNtxPage : kCdxPage, end = ntx ? 0u : 0xFFFFFFFFu;
    std::set<std::uint32_t> met;
    for (std::uint32_t at = le32(f, ntx ? 8 : 4); at != end;) {
        ASSERT_EQ(at % page, 0u) << "free page " << at;
        ASSERT_GE(at, ntx ? kNtxPage : 2 * kCdxPage) << "free page " << at << " in the header";
        ASSERT_LE(at + std::uint64_t{page}, f.size()) << "free page " << at << " past the end";
        ASSERT_TRUE(met.insert(at).second) << "free page " << at << " met twice (a loop in the list)";
        ASSERT_LE(met.size(), f.size() / page);
        ASSERT_EQ(le16(f, at + (ntx ? 0 : 2)), 0u) << "free page " << at << " holds entries";
        if (!ntx) ASSERT_TRUE(le16(f, at) & 2) << "free page " << at << " is no leaf";
        out.push_back(at);
        at = ntx ? le32(f, at + le16(f, at + 2)) : le32(f, at + 24);
    }
}

// How the whole pages of an index file are used: every one reached by a
// tree (or a header) or on the free list, never both.
struct PageUse {
    std::size_t pages = 0;    // whole pages of the file
    std::size_t reached = 0;  // headers and tree pages
    std::size_t free = 0;     // on the free list
    std::size_t both = 0;     // on the free list and reached: a fault
};
inline void pageUse(const std::string& f, bool ntx, PageUse& u, std::map<std::string, Entries>* entries = nullptr,
                    const std::map<std::string, char>& pads = {}) {
    std::set<std::uint32_t> seen;
    std::map<std::string, Entries> tags;
    if (ntx) walkNtx(f, tags[""], seen);
    else walkCdx(f, pads, tags, seen);
    std::vector<std::uint32_t> free;
    freeList(f, ntx, free);
    u.pages = f.size() / (ntx ? kNtxPage : kCdxPage);
    u.reached = seen.size();
    u.free = free.size();
    u.both = 0;
    for (std::uint32_t p : free) u.both += seen.count(p);
    if (entries) *entries = std::move(tags);
}

}  // namespace pagewalk
