// Looking again at a disagreement between an index and its table before
// refusing the index: another program writes a record and then its
// indexes, and may be held up between the two on a busy machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/dbf/error.h"
#include "platform/dbf/settings.h"

namespace dbf {

// The looks come closer at first (most writes of a record and its indexes
// take a few milliseconds), then every kLongestLook.
inline constexpr auto kFirstLook = std::chrono::milliseconds(2);
inline constexpr auto kLongestLook = std::chrono::milliseconds(200);

// Runs `look` until it says yes or settings().staleWait has passed; whether
// it did. A look that finds the index file damaged (another program in the
// middle of writing it) counts as a no; when the last look found it so, its
// error is the answer, unless an earlier look read the file whole and said
// no: that disagreement stands (a writer that never pauses leaves the last
// look in the middle of its write as likely as not).
template <class F>
bool lookAgain(F look) {
    const auto until = std::chrono::steady_clock::now() + settings().staleWait;
    auto pause = kFirstLook;
    bool saidNo = false;
    for (;;) {
        try {
            if (look()) return true;
            saidNo = true;
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Corrupt) throw;
            if (std::chrono::steady_clock::now() >= until) {
                if (saidNo) return false;
                throw;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min(pause * 2, kLongestLook);
    }
}

// Runs `read` again while it fails on an index file that another program
// writes meanwhile (`moved` reads the file's mark afresh and tells whether
// it moved since the read began), pausing a little longer from the second
// try on, until settings().staleWait has passed; an error of a file that
// held still, or the last one, stands.
template <class F, class M>
auto readWhileWritten(F read, M moved) -> decltype(read()) {
    const auto until = std::chrono::steady_clock::now() + settings().staleWait;
    std::chrono::steady_clock::duration pause = kFirstLook / 2;
    for (int tries = 0;; ++tries) {
        try {
            return read();
        } catch (const Error& e) {
            if (e.kind() != ErrorKind::Corrupt || !moved() || std::chrono::steady_clock::now() >= until) throw;
        }
        if (tries > 0) {
            std::this_thread::sleep_for(pause);
            pause = std::min<std::chrono::steady_clock::duration>(pause * 2, kLongestLook);
        }
    }
}

}  // namespace dbf
