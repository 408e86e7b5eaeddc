// Memo files: the variable-length texts that a table's memo fields point to.
//
// FPT (FoxPro, also the Clipper/Harbour FPT drivers), all numbers big-endian:
//   header, 512 bytes:
//     0-3   next free block (where the next memo is appended)
//     4-5   unused
//     6-7   block size in bytes (64 when this system creates the file)
//     8-511 unused
//   a memo starts at (block number x block size):
//     0-3   block type: 0 picture, 1 text, 2 object
//     4-7   length of the data in bytes
//     8-    the data, padded to whole blocks
//
// DBT (dBase, read only), numbers little-endian:
//   header, 512 bytes: 0-3 next free block; dBase IV: 20-21 block size.
//   dBase III memo: the text at (block x 512) up to the first 0x1A byte.
//   dBase IV memo: FF FF 08 00, then 4 bytes length (header included), then
//   the text.
//
// Every block number and length is checked against the file's size before it
// is followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dbf {

class MemoFile {
public:
    enum class Kind { Fpt, Dbt };

    static constexpr std::uint32_t kHeaderSize = 512;
    static constexpr std::uint32_t kDefaultBlockSize = 64;  // FoxPro's default
    static constexpr std::uint32_t kDbtBlockSize = 512;     // dBase III

    // Opens a memo file; throws Error (Open/Corrupt) naming it.
    static std::unique_ptr<MemoFile> open(const std::string& hostPath, Kind kind, bool readOnly);
    // Writes an empty FPT file (replacing any).
    static void createFpt(const std::string& hostPath, std::uint32_t blockSize = kDefaultBlockSize);

    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    const std::string& path() const { return path_; }
    Kind kind() const { return kind_; }
    std::uint32_t blockSize() const { return blockSize_; }

    // The memo at `block` (0: no memo, ""). Throws Error (Corrupt) when the
    // block or its length runs past the end of the file.
    std::string read(std::uint32_t block);
    // Stores `text` for a field whose memo is now at `oldBlock` (0: none);
    // returns the block where it now is (0 for an empty text). Rewrites in
    // place when the text fits the old blocks, else appends. `lockAppend`:
    // hold the header lock while appending (shared opens).
    std::uint32_t write(std::uint32_t oldBlock, std::string_view text, bool lockAppend);
    // Empties the file (only the header stays).
    void zap();

private:
    MemoFile() = default;
    std::uint64_t size(bool refresh);

    std::string path_;
    Kind kind_ = Kind::Fpt;
    int fd_ = -1;
    bool readOnly_ = true;
    std::uint32_t blockSize_ = kDefaultBlockSize;
    bool dbase4_ = false;
    std::uint64_t size_ = 0;
};

}  // namespace dbf
