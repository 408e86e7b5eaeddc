#include "platform/dbf/indexkeypages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/dbf/advice.h"
#include "platform/dbf/error.h"

namespace dbf {

namespace {

std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

}  // namespace

KeyPages::KeyPages(std::string file, std::string what, bool dataInInterior)
    : file_(std::move(file)), what_(std::move(what)), dataInInterior_(dataInInterior) {}

void KeyPages::setShape(std::uint16_t keyLength, bool descending) {
    if (keyLength != keyLen_) {
        dropCache();
    }
    keyLen_ = keyLength;
    desc_ = descending;
}

void KeyPages::fail(const std::string& problem) const {
    throw Error(ErrorKind::Corrupt, "SEEK", file_, what_ + ": " + problem);
}

int KeyPages::compare(const unsigned char* a, const unsigned char* b, std::size_t len) const {
    int c = len ? std::memcmp(a, b, len) : 0;
    if (c == 0) return 0;
    return desc_ ? (c < 0 ? 1 : -1) : (c < 0 ? -1 : 1);
}

bool KeyPages::refresh() {
    std::uint32_t root = KeyNode::kNoPage;
    std::uint64_t counter = 0;
    readMark(root, counter);
    const bool changed = changed_ || (marked_ && (root != root_ || counter != counter_));
    if (changed || !marked_) {
        dropCache();
    }
    root_ = root;
    counter_ = counter;
    marked_ = true;
    changed_ = false;
    return changed;
}

void KeyPages::begin() {
    // A seek starts at the root: a change noticed now or before needs no
    // more than the new root and an empty cache.
    if (watched_ && marked_) markChanged();
    changed_ = false;
}

bool KeyPages::markChanged() {
    std::uint32_t root = KeyNode::kNoPage;
    std::uint64_t counter = 0;
    readMark(root, counter);
    if (root == root_ && counter == counter_) return false;
    dropCache();
    root_ = root;
    counter_ = counter;
    changed_ = true;
    return true;
}

void KeyPages::watch(bool leaving) {
    if (!changed_ && leaving && watched_ && marked_) markChanged();
    if (changed_) fail(advice::changedDuringWalk());
}

std::uint32_t KeyPages::root() {
    if (!marked_) refresh();
    return root_;
}

void KeyPages::reread() {
    dropCache();
    marked_ = false;
    refresh();
}

std::uint64_t KeyPages::countEntries() {
    refresh();
    const std::uint32_t top = root_;
    if (top == KeyNode::kNoPage) return 0;
    // Depth first over the pages, each at most once: a page reached twice
    // is a loop in the tree.
    std::vector<bool> seen(static_cast<std::size_t>(fileSize() / 512 + 1), false);
    struct Frame {
        std::vector<std::uint32_t> children;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    std::uint64_t n = 0;
    const std::uint64_t bound = entryBound();
    auto visit = [&](std::uint32_t page) {
        if (stack.size() >= static_cast<std::size_t>(kMaxDepth))
            fail(advice::treeTooDeep(kMaxDepth));
        Frame f;
        std::uint32_t count = 0;
        readCount(page, count, f.children);  // checks the page lies in the file
        const std::size_t at = page / 512;
        if (at >= seen.size()) seen.resize(at + 1, false);
        if (seen[at]) fail(advice::pageTwice(hex(page)));
        seen[at] = true;
        // A CDX keeps its keys in the leaves; an NTX in every page.
        if (f.children.empty() || dataInInterior_) n += count;
        if (n > bound) fail(advice::tooManyKeys());
        f.children.erase(std::remove(f.children.begin(), f.children.end(), KeyNode::kNoPage), f.children.end());
        if (!f.children.empty()) stack.push_back(std::move(f));
    };
    visit(top);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.children.size()) {
            stack.pop_back();
            continue;
        }
        visit(f.children[f.next++]);
    }
    return n;
}

std::uint64_t KeyPages::entryBound() const {
    const std::uint32_t per = entriesPerPage();
    return (fileSize() / 512 + 1) * (per ? per : 1);
}

std::shared_ptr<const KeyNode> KeyPages::node(std::uint32_t page, const Path& above) {
    for (const Step& s : above)
        if (s.node->page == page) fail(advice::pageTwice(hex(page)));
    if (above.size() >= static_cast<std::size_t>(kMaxDepth))
        fail(advice::treeTooDeep(kMaxDepth));
    if (auto it = interior_.nodes.find(page); it != interior_.nodes.end()) return it->second;
    if (auto it = leaves_.nodes.find(page); it != leaves_.nodes.end()) return it->second;
    auto n = std::make_shared<KeyNode>(readNode(page));
    // A writer moves the order's counter on to an odd number before it
    // writes a page: found as it was (and not odd under a writer at work),
    // the page was read as it was; else it may be half of another tree, and
    // the caller finds its place again once the writer is done.
    if (watched_ && marked_) {
        if (markChanged()) fail(advice::changedDuringWalk());
        if ((counter_ & 1) != 0 && writerAtWork()) {
            dropCache();
            changed_ = true;
            fail(advice::changedDuringWalk());
        }
    }
    n->page = page;
    if (n->keys.size() != std::size_t(n->count) * keyLen_ || n->recs.size() != n->count)
        fail(advice::pageUndecoded(hex(page), false));
    if (!n->leaf && n->children.size() != n->count + (dataInInterior_ ? 1u : 0u))
        fail(advice::pageUndecoded(hex(page), true));
    Cache& c = n->leaf ? leaves_ : interior_;
    if (c.bytes + n->bytes() > (n->leaf ? kLeafCacheBytes : kInteriorCacheBytes)) c.clear();
    c.bytes += n->bytes();
    c.nodes.emplace(page, n);
    return n;
}

bool KeyPages::forward(Path& p, std::uint32_t page) {
    for (;;) {
        if (page != KeyNode::kNoPage) {
            auto n = node(page, p);
            if (!n->leaf && !n->children.empty()) {
                const std::uint32_t child = n->children[0];
                p.push_back({std::move(n), 0});
                page = child;
                continue;
            }
            if (n->leaf && n->count > 0) {
                p.push_back({std::move(n), 0});
                return true;
            }
            // A page without entries: go on after it.
        }
        // Up to the next entry after the subtree just left.
        for (;;) {
            if (p.empty()) return false;
            Step& a = p.back();
            if (dataInInterior_) {
                if (a.slot < a.node->count) return true;  // the key after that child
                p.pop_back();
                continue;
            }
            if (a.slot + 1 < a.node->count) {
                ++a.slot;
                page = a.node->children[a.slot];
                break;
            }
            p.pop_back();
        }
    }
}

bool KeyPages::backward(Path& p, std::uint32_t page) {
    for (;;) {
        if (page != KeyNode::kNoPage) {
            auto n = node(page, p);
            if (!n->leaf && !n->children.empty()) {
                const std::uint32_t slot = static_cast<std::uint32_t>(n->children.size() - 1);
                const std::uint32_t child = n->children[slot];
                p.push_back({std::move(n), slot});
                page = child;
                continue;
            }
            if (n->leaf && n->count > 0) {
                const std::uint32_t slot = n->count - 1;
                p.push_back({std::move(n), slot});
                return true;
            }
        }
        for (;;) {
            if (p.empty()) return false;
            Step& a = p.back();
            if (dataInInterior_) {
                if (a.slot > 0) {
                    --a.slot;  // the key before that child
                    return true;
                }
                p.pop_back();
                continue;
            }
            if (a.slot > 0) {
                --a.slot;
                page = a.node->children[a.slot];
                break;
            }
            p.pop_back();
        }
    }
}

bool KeyPages::first(Path& p) {
    p.clear();
    return forward(p, root());
}

bool KeyPages::last(Path& p) {
    p.clear();
    return backward(p, root());
}

bool KeyPages::next(Path& p) {
    if (p.empty()) return false;
    Step& s = p.back();
    if (dataInInterior_ && !s.node->leaf) {
        // After an interior key come the keys of the child after it.
        watch(true);
        ++s.slot;
        return forward(p, s.node->children[s.slot]);
    }
    if (s.slot + 1 < s.node->count) {
        watch(false);
        ++s.slot;
        return true;
    }
    watch(true);
    p.pop_back();
    return forward(p, KeyNode::kNoPage);
}

bool KeyPages::prev(Path& p) {
    if (p.empty()) return false;
    Step& s = p.back();
    if (dataInInterior_ && !s.node->leaf) {
        // Before an interior key come the keys of the child before it (the
        // step now stands for that child).
        watch(true);
        return backward(p, s.node->children[s.slot]);
    }
    if (s.slot > 0) {
        watch(false);
        --s.slot;
        return true;
    }
    watch(true);
    p.pop_back();
    return backward(p, KeyNode::kNoPage);
}

bool KeyPages::lowerBound(const unsigned char* key, std::size_t len, Path& p, bool strict) {
    if (len > keyLen_) len = keyLen_;
    p.clear();
    std::uint32_t page = root();
    while (page != KeyNode::kNoPage) {
        auto n = node(page, p);
        // First entry not before the key (strict: after it).
        std::uint32_t lo = 0, hi = n->count;
        while (lo < hi) {
            std::uint32_t mid = (lo + hi) / 2;
            int c = compare(n->keys.data() + std::size_t(mid) * keyLen_, key, len);
            if (strict ? c <= 0 : c < 0) lo = mid + 1;
            else hi = mid;
        }
        if (n->leaf) {
            if (lo < n->count) {
                p.push_back({std::move(n), lo});
                return true;
            }
            break;  // on after this page
        }
        if (!dataInInterior_ && lo == n->count) break;  // every key of the subtree is before it
        const std::uint32_t child = n->children[lo];
        p.push_back({std::move(n), lo});
        page = child;
    }
    return forward(p, KeyNode::kNoPage);
}

std::vector<double> KeyPages::weights(const Path& to) {
    // The entries of a leaf child, the children of an interior one: the
    // subtrees of one page lie at one depth, so the weights compare.
    const KeyNode& n = *to.back().node;
    std::vector<double> w(n.children.size(), 0.0);
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        if (n.children[i] == KeyNode::kNoPage) continue;
        auto c = node(n.children[i], to);
        w[i] = static_cast<double>(c->leaf ? c->count : c->children.size());
    }
    return w;
}

double KeyPages::share(const Path& p) {
    double at = 0, part = 1;
    Path above;
    for (const Step& s : p) {
        above.push_back(s);
        if (s.node->leaf) {
            // The entries of the leaf share its part equally: `at` is then
            // the part of the order before the entry, and the last entry
            // comes to 1 once the part of one entry is taken off the whole.
            if (s.node->count == 0) break;
            const double entry = part / static_cast<double>(s.node->count);
            at += entry * s.slot;
            return entry < 1 ? std::clamp(at / (1 - entry), 0.0, 1.0) : 0.0;
        }
        const std::vector<double> w = weights(above);
        double total = 0, before = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            total += w[i];
            if (i < s.slot) before += w[i];
        }
        if (total <= 0 || s.slot >= w.size()) break;
        // An interior key of a B-tree (the last step) comes after its child.
        if (dataInInterior_ && &s == &p.back()) {
            at += part * (before + w[s.slot]) / total;
            break;
        }
        at += part * before / total;
        part *= w[s.slot] / total;
    }
    return std::clamp(at, 0.0, 1.0);
}

bool KeyPages::atShare(double share, Path& p) {
    if (!(share > 0)) return first(p);  // NaN too
    if (share >= 1) return last(p);
    p.clear();
    std::uint32_t page = root();
    while (page != KeyNode::kNoPage) {
        auto n = node(page, p);
        if (n->leaf) {
            if (n->count == 0) break;  // an empty page: on to the entry after it
            // The entry whose equal part of the leaf holds the share.
            const auto slot = std::min<std::uint32_t>(
                static_cast<std::uint32_t>(share * static_cast<double>(n->count)), n->count - 1);
            p.push_back({std::move(n), slot});
            return true;
        }
        if (n->children.empty()) break;
        p.push_back({n, 0});
        const std::vector<double> w = weights(p);
        double total = 0;
        for (double x : w) total += x;
        if (total <= 0) break;
        // The child whose part of the page's weight holds the share, and the
        // share within it.
        double want = share * total, before = 0;
        std::uint32_t slot = 0;
        while (slot + 1 < w.size() && (w[slot] <= 0 || before + w[slot] <= want)) before += w[slot++];
        share = w[slot] > 0 ? std::clamp((want - before) / w[slot], 0.0, 1.0) : 0.0;
        p.back().slot = slot;
        page = n->children[slot];
        if (page == KeyNode::kNoPage) return forward(p, KeyNode::kNoPage);
    }
    if (forward(p, KeyNode::kNoPage)) return true;
    return last(p);
}

}  // namespace dbf
