// Files the system writes whole (workbooks, listings saved as PDF and their
// text dumps, label dumps, the launcher hand-off file, error.log): written
// beside their target under a temporary name in the same folder and put in
// place by a rename only when complete. A run that fails half-way (a sheet
// past its last row, a full disk, a value that does not fit) removes the
// temporary file and leaves the earlier file of that name as it was; a
// reader never sees half a file.
//
// Paths are host paths. The temporary file is "." + the target's name + "."
// + six random characters, in the target's folder (so the rename never
// crosses file systems); it takes the target's permissions when the target
// exists, else those a new file gets.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace xb {

class WholeFile {
public:
    // Creates the temporary file beside `target`. A failure (the folder
    // missing or not writable, the target a folder or a file that may not be
    // written) is kept in error(); nothing is created then.
    explicit WholeFile(std::string target);
    // Not committed: the temporary file is removed; the target is untouched.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    const std::string& target() const { return target_; }
    const std::string& tempPath() const { return temp_; }
    // The errno of the first failure, 0 while all is well.
    int error() const { return error_; }
    bool ok() const { return error_ == 0; }

    // The temporary file open for writing (nullptr after a failure or once
    // handed over). Writes through it are checked when committing.
    std::FILE* stream() { return file_; }
    // Appends bytes; false (and error() set) when they cannot be written.
    bool write(std::string_view bytes);
    // Closes the temporary file for a writer that opens it by name (a PDF
    // writer): it writes tempPath(), then commit() puts it in place.
    void handOver();

    // Flushes the file to disk, closes it and renames it over the target.
    // Returns 0 when the target now holds the new content; otherwise the
    // errno of the failure, the temporary file is removed and the target
    // keeps its earlier content.
    int commit();
    // Gives up: the temporary file is removed, the target untouched.
    void discard();

private:
    void fail(int e);

    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
    bool done_ = false;
};

// Writes `bytes` as the whole content of `target` by the rule above: 0, or
// the errno of the failure (the target then keeps its earlier content).
int writeWholeFile(const std::string& target, std::string_view bytes);

// The same for a path of the system ("\\VURUZORE\\KVRTXT\\CRET.XML "),
// resolved as every file name of the system is (files.h); trailing blanks
// and dots of the name are dropped first, as Windows drops them. Returns
// whether every byte is now in the file; false leaves the earlier file as it
// was (a missing folder is not created).
bool writeSystemFile(std::string_view systemPath, std::string_view bytes);

}  // namespace xb
