// A small disk of the test's own: a tmpfs mounted on a folder, filled until
// only a few kilobytes are free, so that a writer meets a full disk the way
// it does in an office (ENOSPC part-way through a file). Where the machine
// does not let the test mount one (no privilege, a container without the
// capability), ok() is false and why() says so, for GTEST_SKIP.
//
// Header only: the tests of several folders use it.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace testdisk {

class SmallDisk {
public:
    // Mounts a tmpfs of `size` bytes on `dir` (made when missing).
    explicit SmallDisk(std::filesystem::path dir, unsigned long size = 256 * 1024) : dir_(std::move(dir)) {
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        const std::string opts = "size=" + std::to_string(size) + ",mode=0777";
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, opts.c_str()) != 0)
            why_ = "no disk of its own can be mounted here (mount tmpfs on " + dir_.string() +
                   ": " + std::strerror(errno) + ")";
        else
            mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& dir() const { return dir_; }

    // Bytes still free for a file.
    unsigned long long freeBytes() const {
        struct statvfs s {};
        if (::statvfs(dir_.c_str(), &s) != 0) return 0;
        return static_cast<unsigned long long>(s.f_bavail) * s.f_frsize;
    }
    // Fills the disk with a file of its own (".filler") until about `left`
    // bytes are free.
    void fillLeaving(unsigned long long left) {
        const unsigned long long free = freeBytes();
        if (free <= left) return;
        std::ofstream(dir_ / ".filler", std::ios::binary | std::ios::app) << std::string(free - left, 'x');
    }

private:
    std::filesystem::path dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testdisk
