// The index commands of a work area: SET INDEX / ORDLISTADD, ORDLISTCLEAR,
// INDEX ON ... TAG / TO, REINDEX. The formats' own work (building, opening,
// maintaining) is in cdx.cpp, ntx.cpp and indexkey.cpp; this file decides
// which file a command means and what the area looks like afterwards.
#include <unistd.h>

#include "platform/dbf/advice.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/settings.h"
#include "platform/dbf/workspace.h"

namespace dbf {
namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// The extension of a system path's last part, upper case ("" when none).
std::string extensionOf(std::string_view file) {
    std::string_view name = path::fileName(file);
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : upper(name.substr(dot));
}

// Host path of an index file named by the program.
std::string indexHostPath(const Table& t, std::string_view file, const char* op) {
    std::string_view trimmed = file;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    if (trimmed.empty()) throw Error(ErrorKind::Argument, op, t.path(), "no index file name");
    const char* ext = t.driver() == "DBFNTX" ? ".ntx" : ".cdx";
    return path::resolveWithDefaultExt(trimmed, ext, settings().defaultFolder);
}

// Whether order n of a table comes from its production index.
bool fromProductionIndex(Table& t, int n, const std::string& production) {
    if (production.empty()) return false;
    auto* o = dynamic_cast<KeyOrder*>(&t.order(n));
    return o && o->file().path() == production;
}

std::string trimmedUpper(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return upper(s);
}

void requireKey(const Table& t, std::string_view keyExpr, const char* op) {
    if (trimmedUpper(keyExpr).empty()) throw Error(ErrorKind::Argument, op, t.path(), "no key expression");
}

}  // namespace

int Workspace::setIndex(std::string_view file) {
    Table& t = tableOrThrow(selected_, "DBSETINDEX");
    std::string host = indexHostPath(t, file, "DBSETINDEX");
    const bool hadOrder = t.orderNumber() != 0;
    int n = 0;
    try {
        n = openIndex(t, host);
    } catch (const Error& e) {
        // A damaged index: the person is told what to do with it.
        if (e.kind() != ErrorKind::Corrupt || advice::worded(e.problem())) throw;
        throw Error(ErrorKind::Corrupt, e.operation(), e.file(),
                    advice::damaged(t.path(), e.file().empty() ? host : e.file(), e.problem()));
    }
    if (!hadOrder && n >= 1) {
        t.setOrder(n);
        t.goTop();
    }
    return n;
}

void Workspace::clearIndexes() {
    Table& t = tableOrThrow(selected_, "ORDLISTCLEAR");
    const std::string production = t.driver() == "DBFCDX" ? productionIndexPath(t) : std::string();
    for (int n = t.orderCount(); n >= 1; --n)
        if (!fromProductionIndex(t, n, production)) t.removeOrder(n);
}

int Workspace::createTag(std::string_view keyExpr, std::string_view tagName, const TagOptions& opts,
                         std::string_view cdxFile) {
    Table& t = tableOrThrow(selected_, "ORDCREATE");
    requireKey(t, keyExpr, "ORDCREATE");
    std::string tag = trimmedUpper(tagName);
    if (tag.empty()) throw Error(ErrorKind::Argument, "ORDCREATE", t.path(), "no tag name");
    if (tag.size() > 10)
        throw Error(ErrorKind::Argument, "ORDCREATE", t.path(), "tag name " + tag + " is longer than 10 characters");
    std::string host;
    if (!trimmedUpper(cdxFile).empty()) {
        std::string_view f = cdxFile;
        while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
        host = path::resolveWithDefaultExt(f, ".cdx", settings().defaultFolder);
    }
    int n = indexOnTag(t, std::string(keyExpr), tag, opts, host);
    t.setOrder(n);
    t.goTop();
    return n;
}

int Workspace::createIndex(std::string_view keyExpr, std::string_view file, const TagOptions& opts) {
    Table& t = tableOrThrow(selected_, "DBCREATEINDEX");
    requireKey(t, keyExpr, "DBCREATEINDEX");
    std::string host = indexHostPath(t, file, "DBCREATEINDEX");
    std::string ext = extensionOf(host);
    int n;
    if (ext == ".CDX") {
        // A compound index holding one tag named after the file, replacing
        // any file of that name (unless it is the open production index,
        // where the tag is rebuilt in place).
        std::string tag = upper(path::baseName(host)).substr(0, 10);
        const bool isProduction = t.driver() == "DBFCDX" && productionIndexPath(t) == host;
        if (!isProduction) {
            for (int i = t.orderCount(); i >= 1; --i) {
                auto* o = dynamic_cast<KeyOrder*>(&t.order(i));
                if (o && o->file().path() == host) t.removeOrder(i);
            }
            ::unlink(host.c_str());
        }
        n = indexOnTag(t, std::string(keyExpr), tag, opts, host);
    } else {
        // INDEX ON ... TO file.ntx: the other indexes close (the file itself
        // too, when it is open: it is built anew).
        clearIndexes();
        n = indexOnNtx(t, std::string(keyExpr), host, opts);
    }
    t.setOrder(n);
    t.goTop();
    return n;
}

void Workspace::reindex() {
    Table& t = tableOrThrow(selected_, "DBREINDEX");
    reindexTable(t);
    t.goTop();
}

}  // namespace dbf
