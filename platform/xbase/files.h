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

}  // namespace xb
