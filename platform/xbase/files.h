// File names of the data language. The system writes Windows paths
// ("\VURUZORE\KVRTEM\ARC00.DBF"); they resolve under a drive root directory
// given by the environment variable REPORTES_DRIVE (default "/"), with
// backslashes (or slashes) as separators and each existing part matched
// without regard to letter case; a part that does not exist keeps the case as
// written. A drive letter ("C:") is dropped; a path without a leading
// separator is relative to the current folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace xb {

// The host path of a path of the system.
std::string resolvePath(std::string_view path);

// The table engine may install its own resolver (so that FILE, FERASE and the
// tables agree); an empty function restores the default above.
void setPathResolver(std::function<std::string(std::string_view)> resolver);

// FILE: whether a file exists; '*' and '?' are allowed in the last part.
bool fileExists(std::string_view path);
// FERASE: 0 when the file was deleted, -1 otherwise.
int fileErase(std::string_view path);

// The output folder of a run: where it keeps what it writes for people to
// read rather than for the business suite (the headless back end's transcript
// and print jobs, a print job kept as files when there is no printer):
// REPORTES_OUT, default the current folder. A host path, without a trailing
// slash.
std::string outputFolder();

// Makes the output folder, and the folders above it, when it does not exist
// yet: every back end, with windows or without, writes into it as soon as it
// needs it. Returns "" when the folder is there; otherwise what went wrong,
// naming the folder.
std::string makeOutputFolder();

}  // namespace xb
