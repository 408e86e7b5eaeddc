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
//
// Files the system reads whole (the launcher's hand-off file and every
// memory-variable file, report templates, the headless back end's scripts,
// the payroll posting's journal, workbooks read back): see readWholeFile
// below.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace xb {

class WholeFile {
public:
    // Creates the temporary file beside `target`. A failure (the folder
    // missing or not writable, the target a file that may not be written or
    // no regular file at all: a folder, a pipe, a device) is kept in
    // error() and problem(); nothing is created then.
    explicit WholeFile(std::string target);
    // Not committed: the temporary file is removed; the target is untouched.
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    const std::string& target() const { return target_; }
    const std::string& tempPath() const { return temp_; }
    // The errno of the first failure, 0 while all is well.
    int error() const { return error_; }
    // The first failure in words ("no es un archivo sino una carpeta"
    // when the target is not a file an output may replace, else the
    // system's words for error()); empty while all is well.
    std::string problem() const;
    // The same in words for the person (Spanish, code page 1252): what
    // stands in the file's place when it is no file ("ese nombre es el de
    // una tuber\xEDa, no el de un archivo"), else writeCause(error()).
    std::string cause() const;
    bool ok() const { return error_ == 0; }

    // The temporary file open for writing (nullptr after a failure). Writes
    // through it are checked when committing.
    std::FILE* stream() { return file_; }
    // Appends bytes; false (and error() set) when they cannot be written.
    bool write(std::string_view bytes);

    // Flushes the file to disk, checks that it holds every byte written,
    // closes it, renames it over the target and syncs the folder, so that
    // the new name survives a power cut. Returns 0 when the target now holds
    // the new content; otherwise the errno of the failure (ENOSPC: the disk
    // is full), the temporary file is removed and the target keeps its
    // earlier content. (A folder that cannot be synced once the file is in
    // place is told too: the file is then in place, its name maybe not yet
    // on the disk.)
    int commit();
    // The first half of commit(): flushes, checks and syncs the file and
    // closes it, without putting it in place; 0 or the errno of the
    // failure (the temporary file is then removed). commit() afterwards
    // only renames. For outputs that go in place together or not at all:
    // each is finished first, and only when all are whole are they renamed.
    int finish();
    // Gives up: the temporary file is removed, the target untouched.
    void discard();

private:
    void fail(int e);

    std::string target_;
    std::string temp_;
    std::string problem_;
    std::string cause_;  // the person's words for problem_, when it is set
    std::FILE* file_ = nullptr;
    int error_ = 0;
    bool done_ = false;
    bool finished_ = false;  // finish() has synced and closed the file
};

// A writer that writes through a Qt device (Qt's PDF writer) writes into
// a WholeFile through WholeFileDevice (wholefile_qt.h), never into the
// temporary file by its name: Qt's own file device drops a failed write
// without a word.

// Why a file could not be written, in words for the person (Spanish, code
// page 1252): "no queda espacio en el disco" for ENOSPC, and so on; an
// errno without words of its own is told by its number and the system's
// words, for support.
std::string writeCause(int err);

// The same for a file `path` (a host path) that could not be opened or
// written: what stands under its name when it is no regular file (a
// folder, a pipe, a device), else writeCause(err).
std::string writeCause(const std::string& path, int err);

// Why a file could not be opened or read, in words for the person (Spanish,
// code page 1252): "no existe el archivo o su carpeta" for ENOENT, and so
// on; an errno without words of its own as writeCause gives it.
std::string readCause(int err);

// What stands under a file's name when it is no regular file, in words for
// the person ("ese nombre es el de una carpeta"); `mode` as stat gives it.
std::string notAFileCause(mode_t mode);

// The one sentence that tells a person that a file could not be written,
// naming the file and the cause (code page 1252, no final period):
//     "No se pudo grabar el archivo PDF /salida/Ventas_001.pdf: no queda
//      espacio en el disco"
// `kind` is a word said after "archivo" ("PDF", "Excel"), or empty.
std::string notWritten(std::string_view file, std::string_view cause, std::string_view kind = {});

// The whole sentence of an output that could not be written, in the form
// every writer of the system tells it (code page 1252, no final period): the
// file and its folder, the cause, the room left in that folder when the disk
// is full, what became of what was there before, and what to do:
//     "No se pudo grabar el archivo PDF Ventas_001.pdf en la carpeta /salida:
//      no queda espacio en el disco (quedan 12 KB libres en esa carpeta); el
//      archivo que ya hab\xEDa con ese nombre qued\xF3 como estaba: libere
//      espacio en el disco y ejecute el reporte de nuevo"
// `hostPath` is the file (a host path; made absolute to name its folder),
// `err` the errno of the failure, `cause` its words (empty: writeCause of
// the file and err), `kept` what stays of the earlier file (earlierKept),
// `again` what the person does once it is mended ("ejecute el reporte de
// nuevo"), and `shown` the file's name as the person gave it (code page
// 1252; empty: hostPath).
std::string outputNotWritten(std::string_view kind, const std::string& hostPath, int err, std::string cause,
                             std::string_view kept, std::string_view again = "ejecute el reporte de nuevo",
                             std::string_view shown = {});

// What a failed write left of an earlier file at `hostPath`, named by
// `noun` ("archivo", "libro", "listado"): "el libro que ya hab\xEDa con ese
// nombre qued\xF3 como estaba", or "no qued\xF3 ning\xFAn libro con ese
// nombre" when there was none.
std::string earlierKept(const std::string& hostPath, std::string_view noun);

// The room left for files in the folder of `hostPath`, as a person reads
// it ("12 KB", "35 MB"); empty when the system does not tell.
std::string roomLeft(const std::string& hostPath);

// What to do after a write that failed with `err`: "libere espacio en el
// disco y " + again when the disk (or the user's quota) is full, else
// "corrija eso y " + again.
std::string wayOnAfterWrite(int err, std::string_view again = "ejecute el reporte de nuevo");

// Writes `bytes` as the whole content of `target` by the rule above: 0, or
// the errno of the failure (the target then keeps its earlier content), told
// in words in `*problem` when given, and in the person's words (cause()) in
// `*cause`.
int writeWholeFile(const std::string& target, std::string_view bytes, std::string* problem = nullptr,
                   std::string* cause = nullptr);

// The same for a path of the system ("\\VURUZORE\\KVRTXT\\CRET.XML "),
// resolved as every file name of the system is (files.h); trailing blanks
// and dots of the name are dropped first, as Windows drops them. Returns
// whether every byte is now in the file; false leaves the earlier file as it
// was (a missing folder is not created).
bool writeSystemFile(std::string_view systemPath, std::string_view bytes);

// ---------------------------------------------------------------- reading

// Files read whole follow one rule. The file is opened without blocking (a
// pipe or a device put in its place is not waited for: opening a pipe
// without a writer would wait for ever), then taken only when the open file
// is a regular file (a folder, a pipe, a device, a link to /dev/zero are
// refused), and never read past a bound the caller gives: what that kind of
// file can hold, stated where the bound is defined, far below what a run's
// memory allows. Every failure is told in words that the caller puts after
// the file's name ("<file>: no es un archivo sino una carpeta"), so that every
// error names the file. O_NONBLOCK is cleared once the file is known to be
// regular (reads of a regular file never block on it anyway; a file system
// that honours the flag must not see it).

// What went wrong in reading a file whole.
struct ReadStatus {
    int error = 0;        // errno of the failure (ENOENT: no such file; EFBIG: past the bound); 0 when read
    std::string problem;  // what was wrong, in the person's words (code page 1252), without the file's name; empty when read
    bool ok() const { return error == 0; }
};

// Opens `path` (a host path) with `flags` (O_RDONLY, O_RDWR, O_CREAT ...;
// O_NONBLOCK and O_CLOEXEC are added) and `mode`, and checks that it is a
// regular file; O_NONBLOCK is then cleared. On success `fd` holds the
// descriptor (the caller closes it); otherwise `fd` is -1 and nothing stays
// open. For a reader that works on the descriptor before reading it (a lock
// first).
ReadStatus openRegularFile(const std::string& path, int flags, int& fd, mode_t mode = 0666);

// Reads the whole of the open file `fd` (from its first byte) into `bytes`:
// refused when it is not a regular file or holds more than `maxBytes`
// (also when it grows past the bound while it is read).
ReadStatus readOpenFile(int fd, std::size_t maxBytes, std::string& bytes);

// Opens, checks, reads and closes: the whole content of the file `path` (a
// host path) in `bytes`, at most `maxBytes` of it.
ReadStatus readWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// The one exception, for a stream that whoever starts the run hands it on
// purpose (the headless back end's script, named by REPORTES_SCRIPT): a pipe
// is taken too, waited for until its writer comes and read as it is fed up
// to its end, within the same bound; a folder or a device is refused as
// above. No file of the data store is read this way.
ReadStatus readWholeFileOrPipe(const std::string& path, std::size_t maxBytes, std::string& bytes);

}  // namespace xb
