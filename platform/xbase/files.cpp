/*
 * Turns the data language's Windows-style paths into host paths and builds the FILE, FERASE and
 * output-folder helpers on top of them. resolvePath calls the installed resolver, or the default
 * one if none is set. The default drops a drive letter, roots absolute paths at REPORTES_DRIVE,
 * and rebuilds the path one part at a time. Each part is matched without regard to case against
 * the folder built so far. fileExists and fileErase both go through resolvePath, so installing a
 * resolver changes what they see too.
 */
#include "platform/xbase/files.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/xbase/codepage.h"

namespace xb {

namespace {

// A function-local static, so the slot exists on first use; it stays empty until setPathResolver
// fills it.
std::function<std::string(std::string_view)>& resolverSlot() {
    static std::function<std::string(std::string_view)> r;
    return r;
}

bool isDir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `dir` whose name equals `part` without regard to case; the
// exact name wins when present.
std::string matchPart(const std::string& dir, const std::string& part) {
    std::string exact = dir;
    if (!exact.empty() && exact.back() != '/') exact += '/';
    exact += part;
    struct stat st;
    // An exact hit skips the directory scan. When the directory cannot be opened or nothing
    // matches, the part is returned as written.
    if (::stat(exact.c_str(), &st) == 0) return part;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return part;
    std::string found = part;
    // If several entries differ only in case, the first one in readdir order wins.
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::vector<std::string> splitParts(std::string_view p) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : p) {
        // Repeated separators make no empty parts: "\A\\B\" gives {"A", "B"}.
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

std::string defaultResolve(std::string_view path) {
    // "C:\X" becomes "\X" and stays absolute; "C:X" becomes "X" and is relative.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.remove_prefix(2);
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    std::string base;
    if (absolute) {
        const char* drive = std::getenv("REPORTES_DRIVE");
        base = drive && *drive ? drive : "/";
    }
    std::string out = base;
    for (const std::string& part : splitParts(path)) {
        if (part == "." ) continue;
        // ".." is appended as written, not matched. Matching uses out, so a part is found only
        // while every part before it resolved to an existing folder.
        std::string name = part == ".." ? part : matchPart(out, part);
        if (!out.empty() && out.back() != '/') out += '/';
        out += name;
    }
    // An empty relative path yields ".".
    if (out.empty()) out.assign(1, absolute ? '/' : '.');
    return out;
}

}  // namespace

void setPathResolver(std::function<std::string(std::string_view)> resolver) {
    resolverSlot() = std::move(resolver);
}

std::string resolvePath(std::string_view path) {
    auto& r = resolverSlot();
    return r ? r(path) : defaultResolve(path);
}

bool fileExists(std::string_view path) {
    if (path.empty()) return false;
    std::string host = resolvePath(path);
    // Without wildcards only a regular file counts, so a folder gives false.
    if (host.find_first_of("*?") == std::string::npos) {
        struct stat st;
        return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    std::size_t slash = host.rfind('/');
    // "/x*" splits into dir "/" and pattern "x*"; "x*" into "." and "x*". Wildcards only in
    // earlier parts leave a plain pattern, which returns false.
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
    std::string pattern = slash == std::string::npos ? host : host.substr(slash + 1);
    if (pattern.find_first_of("*?") == std::string::npos || !isDir(dir)) return false;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        // FNM_CASEFOLD keeps matching case-blind, as in resolution.
        if (::fnmatch(pattern.c_str(), e->d_name, FNM_CASEFOLD) == 0) {
            std::string full = dir;
            full += '/';
            full += e->d_name;
            struct stat st;
            if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                found = true;
                break;
            }
        }
    }
    ::closedir(d);
    return found;
}

int fileErase(std::string_view path) {
    if (path.empty()) return -1;
    std::string host = resolvePath(path);
    // Every unlink failure, including a missing file, maps to -1.
    return ::unlink(host.c_str()) == 0 ? 0 : -1;
}

std::string outputFolder() {
    const char* o = std::getenv("REPORTES_OUT");
    std::string s;
    if (o && *o) {
        s = o;
    } else {
        std::error_code ec;
        s = std::filesystem::current_path(ec).string();
        if (ec || s.empty()) s = ".";
    }
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string makeOutputFolder() {
    const std::string dir = outputFolder();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "cannot make the output folder " + cp::hostTo1252(dir) + ": " + ec.message();
    // This reports a path that exists but is not a folder.
    if (!isDir(dir)) return "the output folder " + cp::hostTo1252(dir) + " is not a folder";
    return {};
}

}  // namespace xb
