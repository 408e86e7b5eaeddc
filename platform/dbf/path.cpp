/*
 * Maps system paths (backslashes or slashes, drive letters, any letter case) onto host files under
 * one drive root. resolve picks a start folder, then walks the parts, taking the directory entry
 * that matches each part without regard to case until a part is missing; after that it joins the
 * remaining parts as written. The root comes from REPORTES_DRIVE on first use, and setDriveRoot
 * can replace it. The file tests, removal and name helpers all go through resolve or fileName.
 */
#include "platform/dbf/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace dbf::path {
namespace {

std::string& rootSlot() {
    // Read once, on the first call. Trailing slashes are trimmed but a lone "/" is kept, so
    // "/data//" becomes "/data".
    static std::string root = [] {
        const char* env = std::getenv("REPORTES_DRIVE");
        std::string r = (env && *env) ? env : "/";
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        return r;
    }();
    return root;
}

bool isSep(char c) { return c == '\\' || c == '/'; }

// ASCII only: 'A' plus 32 is 'a'; other bytes pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string join(const std::string& dir, std::string_view part) {
    if (dir.empty()) return std::string(part);
    if (dir.back() == '/') return dir + std::string(part);
    return dir + "/" + std::string(part);
}

// The entry of `dir` that matches `part` without regard to case; "" when
// none does. An exact match wins; among several others the smallest name, so
// the choice does not depend on the directory's order.
std::string matchEntry(const std::string& dir, std::string_view part) {
    struct stat st;
    std::string exact = join(dir, part);
    // lstat, so an entry that is a symbolic link counts even when its target is missing.
    if (::lstat(exact.c_str(), &st) == 0) return std::string(part);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string_view name(e->d_name);
        if (equalNoCase(name, part) && (best.empty() || name < best)) best = std::string(name);
    }
    ::closedir(d);
    return best;
}

// Splits a system path into its start folder (host) and its parts.
std::string startOf(std::string_view& p, std::string_view base) {
    // A drive letter is dropped: every drive is the one drive root.
    if (p.size() >= 2 && p[1] == ':' &&
        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        p.remove_prefix(2);
        // "C:FOO", with no separator after the drive, still starts at the root.
        if (p.empty() || !isSep(p[0])) return rootSlot();
    }
    if (!p.empty() && isSep(p[0])) return rootSlot();
    // The base is resolved first, so its own parts get the same case matching.
    if (!base.empty()) return resolve(base);
    return {};  // current directory
}

}  // namespace

const std::string& driveRoot() { return rootSlot(); }

void setDriveRoot(std::string root) {
    if (root.empty()) root = "/";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    rootSlot() = std::move(root);
}

std::string resolve(std::string_view systemPath, std::string_view base) {
    std::string_view p = systemPath;
    std::string dir = startOf(p, base);
    // Each mark lets ".." cut `dir` back to the length it had before that part was joined.
    std::vector<std::size_t> marks;  // length of `dir` before each part joined
    bool matching = true;            // false once a part is missing
    std::size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && isSep(p[i])) ++i;
        std::size_t j = i;
        while (j < p.size() && !isSep(p[j])) ++j;
        std::string_view part = p.substr(i, j - i);
        i = j;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." never climbs above the start folder.
            if (!marks.empty()) {
                dir.resize(marks.back());
                marks.pop_back();
            }
            // Matching is tried again; if the folder cut back to is itself missing, matchEntry
            // just finds nothing and turns it off again.
            matching = true;
            continue;
        }
        marks.push_back(dir.size());
        std::string name;
        if (matching) name = matchEntry(dir, part);
        // A missing folder cannot hold anything, so later parts skip the directory scans. With
        // only /data present, "\DATA\New\X.DBF" gives "/data/New/X.DBF".
        if (name.empty()) {
            matching = false;
            name = std::string(part);
        }
        dir = join(dir, name);
    }
    // A relative path with no parts left, such as "." or "..", gives the current directory.
    if (dir.empty()) dir = ".";
    return dir;
}

bool hasExtension(std::string_view systemPath) {
    return fileName(systemPath).find('.') != std::string_view::npos;
}

std::string resolveWithDefaultExt(std::string_view systemPath, std::string_view ext,
                                  std::string_view base) {
    if (hasExtension(systemPath)) return resolve(systemPath, base);
    std::string withExt(systemPath);
    withExt += ext;
    return resolve(withExt, base);
}

bool exists(std::string_view systemPath, std::string_view base) {
    struct stat st;
    return ::stat(resolve(systemPath, base).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool remove(std::string_view systemPath, std::string_view base) {
    std::string host = resolve(systemPath, base);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::unlink(host.c_str()) == 0;
}

std::string_view fileName(std::string_view systemPath) {
    std::size_t cut = systemPath.find_last_of("\\/");
    std::string_view name = cut == std::string_view::npos ? systemPath : systemPath.substr(cut + 1);
    // The drive prefix is dropped only when there is no separator, so "C:FILE.DBF" gives
    // "FILE.DBF".
    if (name.size() >= 2 && name[1] == ':' && cut == std::string_view::npos) name.remove_prefix(2);
    return name;
}

std::string_view baseName(std::string_view systemPath) {
    std::string_view name = fileName(systemPath);
    // The first dot ends the base name, so "A.B.C" gives "A".
    std::size_t dot = name.find('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string placeOf(std::string_view path) {
    std::string shown(path);
    const std::size_t slash = shown.find_last_of("/\\");
    // The "~" is looked for only in the last part of the path.
    const std::size_t mark = shown.find('~', slash == std::string::npos ? 0 : slash + 1);
    if (mark == std::string::npos) return shown;
    const std::size_t dot = shown.find('.', mark);
    const std::size_t end = dot == std::string::npos ? shown.size() : dot;
    const std::string run = shown.substr(mark + 1, end - mark - 1);
    // The run after "~" is cut only when it holds digits and at least one dash. "REP~12-3.DBF"
    // shows as "REP.DBF", while "REP~12.DBF" is left unchanged.
    if (run.find('-') != std::string::npos && run.find_first_not_of("0123456789-") == std::string::npos)
        shown.erase(mark, end - mark);
    return shown;
}

bool isUserCode(std::string_view code) {
    // A code must be 1 to kMaxUserCode characters long, and only ASCII letters and digits are
    // allowed.
    if (code.empty() || code.size() > kMaxUserCode) return false;
    for (char c : code) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

}  // namespace dbf::path
