// Paths of the system. The programs write Windows paths
// ("\VURUZORE\KVRTEM\ARC00.DBF", "\vuruzore\EXE", "QZEMP.DBF"); they resolve
// under a drive root directory taken from the environment variable
// REPORTES_DRIVE (default "/"). Backslash and slash both separate parts; a
// drive letter ("C:") is dropped; each part is matched to an existing entry
// of its folder without regard to letter case, and a part that does not exist
// keeps the case as written (so a new file takes the name the program gave).
//
// A relative path resolves in a base folder: the one given (itself a system
// path, such as the run's default folder) or else the process's current
// directory.
//
// Every module that tests, deletes or creates a file of the system goes
// through these functions.
#pragma once

#include <string>
#include <string_view>

namespace dbf::path {

// The drive root (REPORTES_DRIVE, read once; "/" when unset or empty),
// without a trailing slash except for "/" itself.
const std::string& driveRoot();
// Replaces the drive root (tests; start-up of a run on another root).
void setDriveRoot(std::string root);

// The host path of a system path. `base` is the folder of a relative path
// (a system path, "" for the current directory).
std::string resolve(std::string_view systemPath, std::string_view base = {});

// The same, with `ext` (".dbf") appended when the last part has no
// extension (no "." in it).
std::string resolveWithDefaultExt(std::string_view systemPath, std::string_view ext,
                                  std::string_view base = {});

// Whether the last part of a path carries an extension.
bool hasExtension(std::string_view systemPath);

// FILE(): whether the system path names an existing file.
bool exists(std::string_view systemPath, std::string_view base = {});
// Deletes the file; false when it was not there or could not be deleted.
bool remove(std::string_view systemPath, std::string_view base = {});

// The file name part of a path (after the last separator) and that name
// without its extension, as written.
std::string_view fileName(std::string_view systemPath);
std::string_view baseName(std::string_view systemPath);
// A file written beside its place under a name of its own (a work table
// being filled: "<stem>~<run>-<serial><ext>") named by its place ("<stem><ext>");
// any other path as it is.
std::string placeOf(std::string_view path);

// The user code of a run ends the names of that user's files: the hand-off
// file "CRYSTAL.<code>" and the per-user work tables ("ARC<code>.DBF"). Both
// programs take it from outside (the runner from its settings file, the
// launcher from its command line) and accept it only when it is 1 to
// kMaxUserCode ASCII letters and digits, so that a code can never reach
// another folder, another file or another user's files.
inline constexpr std::size_t kMaxUserCode = 32;
bool isUserCode(std::string_view code);
// The rule in words, for the error that refuses a code.
inline constexpr const char* kUserCodeRule = "a user code is 1 to 32 letters and digits";

}  // namespace dbf::path
