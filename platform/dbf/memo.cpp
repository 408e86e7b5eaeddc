/*
 * Reads and writes the memo texts that table fields point to, in FPT files (read and write) and
 * DBT files (read only). `open` takes the block size from the header, `read` follows a block
 * number to its text after checking each offset and length against the file's size, `write`
 * rewrites a memo in place when its old blocks hold the new text and otherwise appends it at the
 * next free block, and `zap` cuts the file back to its header. Every method shares the cached file
 * length `size_`, which `size(true)` re-reads and `write` and `zap` keep current after they grow
 * or cut the file.
 */
#include "platform/dbf/memo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dbf/advice.h"
#include "platform/dbf/error.h"
#include "platform/dbf/io.h"
#include "platform/dbf/lock.h"

namespace dbf {
namespace {

// FPT block header: type and length.
constexpr std::uint32_t kFptBlockHeader = 8;
// Block type stamped into the block header of every memo that `write` stores.
constexpr std::uint32_t kFptTextType = 1;
// Longest memo this engine reads (a bound for damaged length fields).
constexpr std::uint64_t kMaxMemo = 256u << 20;
// How long an append waits for the memo header lock (milliseconds).
constexpr int kAppendWaitMs = 2000;

}  // namespace

std::unique_ptr<MemoFile> MemoFile::open(const std::string& hostPath, Kind kind, bool readOnly) {
    std::unique_ptr<MemoFile> m(new MemoFile);
    m->path_ = hostPath;
    m->kind_ = kind;
    // A DBT file is always opened read-only, since `write` and `zap` refuse DBT files in any case.
    m->readOnly_ = readOnly || kind == Kind::Dbt;
    const io::OpenedFile of = io::openDataFile(hostPath, m->readOnly_, "USE", "el archivo de memos");
    m->fd_ = of.fd;
    // `openDataFile` may fall back to read-only when the file or its folder allows no more, so the
    // flag it returns wins over the one asked for.
    m->readOnly_ = of.readOnly;
    unsigned char h[kHeaderSize] = {};
    // Fills the cached size that `read` and `write` check against first.
    std::uint64_t size = m->size(true);
    if (size < kHeaderSize)
        throw Error(ErrorKind::Corrupt, "USE", hostPath,
                    advice::tooShortForHeader(size));
    io::readAt(m->fd_, h, kHeaderSize, 0, hostPath);
    if (kind == Kind::Fpt) {
        // The FPT block size is the big-endian word at byte 6. Zero is refused because block
        // numbers are multiplied by it and `write` divides by it.
        m->blockSize_ = io::be16(h + 6);
        if (m->blockSize_ == 0)
            throw Error(ErrorKind::Corrupt, "USE", hostPath, advice::memoBlockSizeZero());
    } else {
        m->blockSize_ = kDbtBlockSize;
        // Only a size that is a multiple of 64 and at least 64 counts as a dBase IV block size
        // (512 does). The zero bytes of a dBase III file keep the 512-byte default and leave
        // `dbase4_` false.
        std::uint16_t bs4 = io::le16(h + 20);
        // dBase IV stores its block size; dBase III leaves the bytes 0.
        if (bs4 >= 64 && bs4 % 64 == 0) {
            m->blockSize_ = bs4;
            m->dbase4_ = true;
        }
    }
    return m;
}

// The file starts as its 512-byte header alone. The descriptor is closed whether or not the header
// write throws.
void MemoFile::createFpt(const std::string& hostPath, std::uint32_t blockSize) {
    const int fd = io::openFileToWrite(hostPath, O_RDWR | O_CREAT | O_TRUNC, 0666, ErrorKind::Create, "CREATE",
                                       advice::es("no se puede crear el archivo de memos"));
    unsigned char h[kHeaderSize] = {};
    // The next free block is the first whole block after the header: with 64-byte blocks (512 +
    // 63) / 64 = 8, and block 8 starts at byte 512.
    io::putBe32(h, (kHeaderSize + blockSize - 1) / blockSize);
    io::putBe16(h + 6, static_cast<std::uint16_t>(blockSize));
    try {
        io::writeAt(fd, h, kHeaderSize, 0, hostPath);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

MemoFile::~MemoFile() {
    if (fd_ >= 0) ::close(fd_);
}

// `refresh` false returns the cached length and does no system call. True re-reads it from the
// descriptor and caches it.
std::uint64_t MemoFile::size(bool refresh) {
    if (refresh) size_ = io::fileSize(fd_, path_);
    return size_;
}

// Block 0 means the field has no memo and gives an empty text without touching the file.
std::string MemoFile::read(std::uint32_t block) {
    if (block == 0) return {};
    const std::uint64_t start = std::uint64_t(block) * blockSize_;
    // Checks against the cached size first and re-reads the size only when that check fails, so a
    // memo another program appended since the last look is still found.
    auto pastEnd = [&](std::uint64_t need) {
        return need > size(false) && need > size(true);  // re-read the size once
    };
    // A block whose start falls inside the header is refused. With 64-byte blocks, block 7 starts
    // at 448 < 512.
    if (start < kHeaderSize)
        throw Error(ErrorKind::Corrupt, "MEMO", path_,
                    advice::memoIntoHeader(block));
    if (kind_ == Kind::Fpt) {
        if (pastEnd(start + kFptBlockHeader))
            throw Error(ErrorKind::Corrupt, "MEMO", path_,
                        advice::memoPastEnd(block, size_));
        unsigned char bh[kFptBlockHeader];
        io::readAt(fd_, bh, kFptBlockHeader, start, path_);
        std::uint32_t len = io::be32(bh + 4);
        // The `kMaxMemo` bound (256 MiB) keeps a damaged length field from making the text
        // allocation huge.
        if (len > kMaxMemo || pastEnd(start + kFptBlockHeader + len))
            throw Error(ErrorKind::Corrupt, "MEMO", path_,
                        advice::memoRunsPast(block, len, size_));
        std::string out(len, '\0');
        std::size_t got = io::readAt(fd_, out.data(), len, start + kFptBlockHeader, path_);
        // Shrinks the text when the file turned out shorter than the checked size by the time it
        // was read.
        out.resize(got);
        return out;
    }
    // DBT
    if (pastEnd(start + 1))
        throw Error(ErrorKind::Corrupt, "MEMO", path_,
                    advice::memoPastEnd(block, size_));
    unsigned char bh[8] = {};
    std::size_t got = io::readAt(fd_, bh, 8, start, path_);
    // A dBase IV memo starts with FF FF 08 00. Its length counts that 8-byte block header, so the
    // text is `len - 8` bytes, and a length below 8 is refused.
    if (got == 8 && bh[0] == 0xFF && bh[1] == 0xFF && bh[2] == 0x08 && bh[3] == 0x00) {
        std::uint32_t len = io::le32(bh + 4);
        if (len < 8 || len > kMaxMemo || pastEnd(start + len))
            throw Error(ErrorKind::Corrupt, "MEMO", path_,
                        advice::memoRunsPast(block, len, size_));
        std::string out(len - 8, '\0');
        out.resize(io::readAt(fd_, out.data(), len - 8, start + 8, path_));
        return out;
    }
    // dBase III: up to the first end-of-text byte, bounded by the file.
    std::string out;
    // A dBase III memo has no length: 512-byte chunks are read until the first 0x1A byte or the
    // end of the file. The loop stops taking chunks once `kMaxMemo` bytes are held.
    std::vector<char> chunk(kDbtBlockSize);
    std::uint64_t off = start;
    while (out.size() < kMaxMemo) {
        std::size_t n = io::readAt(fd_, chunk.data(), chunk.size(), off, path_);
        if (n == 0) break;
        const void* eot = std::memchr(chunk.data(), 0x1A, n);
        if (eot) {
            out.append(chunk.data(), static_cast<const char*>(eot) - chunk.data());
            return out;
        }
        out.append(chunk.data(), n);
        off += n;
    }
    return out;
}

// The whole block image is built first. The new memo's blocks are zero-padded, so a text of 100
// bytes with 64-byte blocks needs 108 bytes, that is 2 blocks or 128 bytes.
std::uint32_t MemoFile::write(std::uint32_t oldBlock, std::string_view text, bool lockAppend) {
    if (kind_ != Kind::Fpt || readOnly_)
        throw Error(ErrorKind::Write, "MEMO", path_,
                    advice::es(kind_ == Kind::Fpt ? "el archivo de memos está abierto solo para lectura"
                                                  : "los archivos de memos de dBase (.DBT) aquí solo se leen"));
    if (text.empty()) return 0;
    const std::uint64_t need = kFptBlockHeader + text.size();
    const std::uint64_t blocksNeeded = (need + blockSize_ - 1) / blockSize_;
    std::vector<unsigned char> data(blocksNeeded * blockSize_, 0);
    io::putBe32(data.data(), kFptTextType);
    io::putBe32(data.data() + 4, static_cast<std::uint32_t>(text.size()));
    std::memcpy(data.data() + kFptBlockHeader, text.data(), text.size());

    // In place when the old memo's blocks hold the new text.
    if (oldBlock != 0) {
        const std::uint64_t start = std::uint64_t(oldBlock) * blockSize_;
        // The old memo is only reused when its block lies past the header and its 8-byte block
        // header lies within the file.
        if (start >= kHeaderSize && start + kFptBlockHeader <= size(true)) {
            unsigned char bh[kFptBlockHeader];
            io::readAt(fd_, bh, kFptBlockHeader, start, path_);
            // The old memo's block count comes from its stored length: a length of 50 gives 58
            // bytes, which is 1 block of 64.
            std::uint64_t oldBlocks = (kFptBlockHeader + std::uint64_t(io::be32(bh + 4)) + blockSize_ - 1) / blockSize_;
            // The old memo may end in a last block that the file holds only partly (up to one
            // block short of its end). Otherwise the text goes to the end.
            if (oldBlocks >= blocksNeeded && start + oldBlocks * blockSize_ <= size_ + blockSize_) {
                // Only the header and text bytes are written. The rest of the old blocks keep
                // whatever they held.
                io::writeAt(fd_, data.data(), static_cast<std::size_t>(need), start, path_);
                return oldBlock;
            }
        }
    }
    // Append at the next free block, under the header lock in a shared open.
    bool locked = lockAppend && lock::lockWithin(fd_, 0, 1, lock::Kind::Write, kAppendWaitMs);
    if (lockAppend && !locked)
        throw Error(ErrorKind::Write, "MEMO", path_, advice::memoHeld(path_, kAppendWaitMs / 1000.0));
    try {
        unsigned char h[8];
        // The next free block is read under the lock, after any other program's append has raised
        // it.
        io::readAt(fd_, h, 8, 0, path_);
        std::uint32_t next = io::be32(h);
        const std::uint32_t first = (kHeaderSize + blockSize_ - 1) / blockSize_;
        std::uint64_t endBlocks = (size(true) + blockSize_ - 1) / blockSize_;
        if (next < first) next = first;
        // A header pointing inside the data or behind the file's end is raised past both. A
        // 1000-byte file with 64-byte blocks gives endBlocks 16, so the memo goes at byte 1024.
        if (next < endBlocks) next = static_cast<std::uint32_t>(endBlocks);  // never overwrite what lies beyond
        // Block numbers are 32-bit in the header, so an append that would pass 0xFFFFFFFF is
        // refused before anything is written.
        if (std::uint64_t(next) + blocksNeeded > 0xFFFFFFFFull)
            throw Error(ErrorKind::Write, "MEMO", path_,
                        advice::es("el archivo de memos está lleno (llegó al último bloque que su formato puede "
                                   "numerar)"));
        // The blocks go in before the header's next-free number is raised. If the data write
        // throws, the header still points where it did.
        io::writeAt(fd_, data.data(), data.size(), std::uint64_t(next) * blockSize_, path_);
        io::putBe32(h, static_cast<std::uint32_t>(next + blocksNeeded));
        io::writeAt(fd_, h, 4, 0, path_);
        size_ = (std::uint64_t(next) + blocksNeeded) * blockSize_;
        if (locked) lock::unlock(fd_, 0, 1);
        return next;
    } catch (...) {
        // The header lock is given back on every failure before the error goes on.
        if (locked) lock::unlock(fd_, 0, 1);
        throw;
    }
}

void MemoFile::zap() {
    if (readOnly_)
        throw Error(ErrorKind::Write, "ZAP", path_, advice::es("el archivo de memos está abierto solo para lectura"));
    if (kind_ != Kind::Fpt)
        throw Error(ErrorKind::Write, "ZAP", path_, advice::es("los archivos de memos de dBase (.DBT) aquí solo se leen"));
    unsigned char h[4];
    // Resets the next free block to the first one after the header, then cuts the file to the
    // header's 512 bytes.
    io::putBe32(h, (kHeaderSize + blockSize_ - 1) / blockSize_);
    io::writeAt(fd_, h, 4, 0, path_);
    io::truncate(fd_, kHeaderSize, path_);
    size_ = kHeaderSize;
}

}  // namespace dbf
