#include "core/indexcommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "core/catalogue.h"
#include "core/globals.h"
#include "core/startup.h"
#include "platform/dbf/advice.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/indexcheck.h"
#include "platform/dbf/indexkey.h"
#include "platform/dbf/ntx.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/wholefile.h"

namespace core {

namespace {

namespace fs = std::filesystem;

// Texts of this file are written in UTF-8; the engine's are code page 1252.
std::string utf8(const std::string& cp1252) { return xb::cp::cp1252ToUtf8(cp1252); }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool isFile(const std::string& host) {
    std::error_code ec;
    return fs::is_regular_file(host, ec);
}

// The st_mode of what stands at `host` when it is there and no file (a
// folder, a pipe); 0 for a file or nothing.
unsigned notAFile(const std::string& host) {
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
    return st.st_mode;
}

// Why the table's file `tableHost` cannot be read: something that is no
// file stands in its place (told as what it is, never opened), or nothing.
std::string tableNotThere(const std::string& tableHost) {
    if (const unsigned mode = notAFile(tableHost)) return utf8(dbf::advice::notATableFile(tableHost, mode));
    return utf8(dbf::advice::tableMissing(tableHost));
}

// Why the index file `host` (or the file to be made there) cannot be
// written by this user: errno, 0 when it can. Nothing is changed.
int writeRefused(const std::string& host) {
    if (isFile(host)) {
        const int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return errno;
        ::close(fd);
        return 0;
    }
    return ::access(fs::path(host).parent_path().c_str(), W_OK) == 0 ? 0 : errno;
}

// The bytes an index of `records` keys of `keyLength` bytes may take at
// most: every entry with its record number and page pointers, pages half
// full, the header and the tag's own pages.
std::uint64_t indexBytes(std::uint64_t records, std::uint64_t keyLength) {
    return 2 * records * (keyLength + 8) + 4096;
}

// The bytes free on the file system of `host` for this user; nullopt when
// it cannot tell.
std::optional<std::uint64_t> freeBytes(const std::string& host) {
    struct statvfs v {};
    if (::statvfs(fs::path(host).parent_path().c_str(), &v) != 0) return std::nullopt;
    const std::uint64_t blocks = ::geteuid() == 0 ? v.f_bfree : v.f_bavail;
    return blocks * static_cast<std::uint64_t>(v.f_frsize);
}

// A size as a person reads it: kilobytes below 10 MB, else megabytes.
std::string sizeText(std::uint64_t bytes) {
    if (bytes < (10u << 20)) return std::to_string((bytes + 1023) >> 10) + " KB";
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// The line of a rebuild that the file system refuses before anything is
// written: the file, the cause and what to do.
std::string writeRefusal(const std::string& name, const std::string& host, int err, const std::string& more = {}) {
    const std::string file(dbf::path::fileName(host));
    const bool there = isFile(host);
    std::string cause, todo;
    switch (err) {
    case EACCES:
    case EPERM:
        cause = there ? "este usuario no tiene permiso para escribir en ese archivo"
                      : "este usuario no tiene permiso para crear archivos en su carpeta";
        todo = "ejecute el comando como un usuario que pueda escribirlo (o pida ese permiso al administrador "
               "del sistema)";
        break;
    case EROFS:
        cause = "la unidad donde está es de solo lectura";
        todo = "ejecútelo donde esa unidad pueda escribirse (o pida al administrador del sistema que la monte "
               "para escritura)";
        break;
    case ENOSPC:
    case EDQUOT:
        cause = "no queda espacio suficiente en el disco" + more;
        todo = "libere espacio en el disco";
        break;
    default:
        cause = utf8(xb::writeCause(host, err));
        todo = "compruebe la unidad y la carpeta de la empresa";
        break;
    }
    return name + ": no se puede escribir el índice " + file + " de la tabla " + name + " (" + cause +
           "); no se ha cambiado nada: " + todo + " y vuelva a ejecutar `reportes --rebuild-indexes " + name + "`";
}

// The tables of the company that have indexes, each once: the catalogue's
// fixed tables, then the period and per-user tables found in the company
// and temporary folders.
std::vector<TableDef> indexedTables(const std::string& dir3) {
    std::vector<TableDef> out;
    std::set<std::string> seen;  // host paths of the tables taken
    auto take = [&](const TableDef& t) {
        if (t.index == IndexKind::None) return;
        if (seen.insert(dbf::path::resolve(tablePath(t, dir3))).second) out.push_back(t);
    };
    for (const TableDef& t : catalogue()) take(t);
    for (Folder f : {Folder::Company, Folder::Temp}) {
        std::error_code ec;
        std::vector<std::string> names;
        for (fs::directory_iterator it(dbf::path::resolve(folderPath(f, dir3)), ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const fs::path p(name);
            const auto t = findTable(p.stem().string());
            if (!t || t->folder != f) continue;
            // The table's file, or one of its index files (a table gone
            // while its index stayed is told too).
            bool ours = upper(p.extension().string()) == upper(t->extension);
            for (const std::string& ip : indexPaths(*t, dir3))
                ours = ours || upper(std::string(dbf::path::fileName(ip))) == upper(name);
            if (ours) take(*t);
        }
    }
    return out;
}

dbf::OpenOptions openOf(const TableDef& t, bool shared) {
    dbf::OpenOptions o;
    o.shared = shared;
    // A CDX table opens its production index with it; NTX files are opened
    // one by one.
    o.driver = t.index == IndexKind::Cdx ? "DBFCDX" : "DBFNTX";
    return o;
}

// One line of a table's index file: "QZFAC  QZFAC.cdx: ...".
std::string lineOf(const TableDef& t, const std::string& indexHost, const std::string& what) {
    return upper(t.name) + "  " + std::string(dbf::path::fileName(indexHost)) + ": " + what;
}

// The refusal of an error as the person reads it (with its code); a
// damaged file of the table not yet told what to do is told here.
std::string told(const std::exception& e, const std::string& tableHost) {
    const auto* d = dynamic_cast<const dbf::Error*>(&e);
    if (d && d->kind() == dbf::ErrorKind::Corrupt && !dbf::advice::worded(d->problem()))
        return utf8(dbf::Error(d->kind(), d->operation(), d->file(),
                               dbf::advice::damaged(tableHost, d->file().empty() ? tableHost : d->file(),
                                                    d->problem()))
                        .what());
    return utf8(e.what());
}

// A field that a tag of the catalogue's reads and the table's file lacks,
// in words ("" when the table has every one): the table is not the
// company's, and no index of the catalogue's can be built on it; the
// table is restored. `indexHosts`: the host paths of the table's index
// files (the one CDX, or one NTX per tag).
std::string lackedField(const TableDef& t, dbf::Table& table, const std::string& tableHost,
                        const std::vector<std::string>& indexHosts) {
    for (std::size_t i = 0; i < t.tags.size(); ++i) {
        const dbf::KeyBinding b = dbf::bindToTable(table, t.tags[i].key, t.tags[i].forExpr);
        const std::string& field = b.keyUnknownName.empty() ? b.forUnknownName : b.keyUnknownName;
        if (field.empty()) continue;
        const std::size_t file = t.index == IndexKind::Cdx || i >= indexHosts.size() ? 0 : i;
        const std::string index = file < indexHosts.size() ? indexHosts[file] : std::string();
        return utf8(dbf::advice::tableLacksField(tableHost, field, index, t.tags[i].name));
    }
    return {};
}

std::vector<std::string> indexHostsOf(const TableDef& t, const std::string& dir3) {
    std::vector<std::string> hosts;
    for (const std::string& p : indexPaths(t, dir3)) hosts.push_back(dbf::path::resolve(p));
    return hosts;
}

// A file of the company's tables (a table, its memo file or an index file)
// as lstat(2) finds it under its own name: a name that is a symbolic link
// is the link, a hard link is the file.
struct CompanyFile {
    std::string host;
    std::string table;  // as the reports name it
    dev_t dev = 0;
    ino_t ino = 0;
};

// Every file of the company's tables that is there: the catalogue's tables
// and the period and per-user tables found in the company and temporary
// folders, each with its memo file and its index files.
std::vector<CompanyFile> companyFiles(const std::string& dir3) {
    std::vector<TableDef> tables = catalogue();
    for (Folder f : {Folder::Company, Folder::Temp}) {
        std::error_code ec;
        for (fs::directory_iterator it(dbf::path::resolve(folderPath(f, dir3)), ec), end; !ec && it != end;
             it.increment(ec))
            if (const auto t = findTable(it->path().stem().string()); t && t->folder == f) tables.push_back(*t);
    }
    std::vector<CompanyFile> out;
    auto add = [&](const std::string& host, const std::string& table) {
        struct stat st {};
        if (::lstat(host.c_str(), &st) != 0) return;
        for (const CompanyFile& f : out)
            if (f.host == host) return;
        out.push_back({host, table, st.st_dev, st.st_ino});
    };
    for (const TableDef& t : tables) {
        const std::string path = tablePath(t, dir3);
        add(dbf::path::resolve(path), upper(t.name));
        const std::string stem = path.substr(0, path.size() - t.extension.size());
        for (const char* memo : {".fpt", ".dbt"}) add(dbf::path::resolve(stem + memo), upper(t.name));
        for (const std::string& p : indexPaths(t, dir3)) add(dbf::path::resolve(p), upper(t.name));
    }
    return out;
}

// A file of the company in words: "el índice QZCOM.cdx de la tabla QZCOM",
// "la tabla QZCOM", "el archivo de memos QZCOM.fpt de la tabla QZCOM".
std::string companyFileWords(const CompanyFile& f) {
    const std::string file(dbf::path::fileName(f.host));
    const std::string ext = upper(fs::path(f.host).extension().string());
    if (ext == ".CDX" || ext == ".NTX" || ext == ".IDX") return "el índice " + file + " de la tabla " + f.table;
    if (ext == ".FPT" || ext == ".DBT") return "el archivo de memos " + file + " de la tabla " + f.table;
    return "la tabla " + f.table + " (" + file + ")";
}

// Whether the compound index `host` holds a tag of the table's catalogue
// names (it is that table's index, whatever else is wrong with it).
bool holdsTagsOf(const std::string& host, const TableDef& t) {
    if (t.index != IndexKind::Cdx) return false;
    try {
        auto f = dbf::CdxFile::open(host, true);
        for (std::size_t i = 0; i < f->tagCount(); ++i)
            for (const TagDef& c : t.tags)
                if (upper(c.name) == upper(f->tag(i).name)) return true;
    } catch (const std::exception&) {
    }
    return false;
}

// What is wrong when a link stands where the index file `indexHost` of the
// table `t` belongs: a symbolic link to another file of the company, a name
// of another file of the company (a hard link), a symbolic link to nothing
// or one that leads round to itself. "" for a file of the index's own (a
// symbolic link to a file of its own elsewhere included): the reports read
// through it and the rebuild writes it in place. Neither the reports nor
// the rebuild may use the name as it is, and the rebuild never writes
// through it: the text says what it is, where it leads and what to do.
std::string linkWrong(const TableDef& t, const std::string& indexHost, const std::vector<CompanyFile>& files) {
    struct stat own {};
    if (::lstat(indexHost.c_str(), &own) != 0) return {};
    const std::string name = upper(t.name);
    const std::string file(dbf::path::fileName(indexHost));
    const std::string here = "el índice " + file + " de la tabla " + name;
    const std::string rebuild = "`reportes --rebuild-indexes " + name + "` o con el sistema administrativo";
    const bool symbolic = S_ISLNK(own.st_mode);
    std::string target;
    if (symbolic) {
        std::error_code ec;
        target = fs::read_symlink(indexHost, ec).string();
    }
    struct stat to {};
    if (::stat(indexHost.c_str(), &to) != 0) {
        const int err = errno;
        if (!symbolic) return {};
        const std::string way = ": ni los reportes ni la reconstrucción pueden usarlo; borre el enlace " + file;
        if (err == ELOOP)
            return here + " es un enlace simbólico que no lleva a ningún archivo (apunta a " + target +
                   ", y de enlace en enlace vuelve sobre sí mismo)" + way +
                   " y después reconstruya el índice con " + rebuild;
        const std::string why = err == ENOENT || err == ENOTDIR ? "que no existe"
                                : err == EACCES              ? "en una carpeta a la que este usuario no tiene acceso"
                                                             : "al que no se puede llegar: " + utf8(xb::readCause(err));
        return here + " es un enlace simbólico a " + target + ", " + why + way +
               " (o vuelva a poner en su sitio el archivo al que apunta) y después reconstruya el índice con " +
               rebuild;
    }
    // Another file of the company under this name.
    const CompanyFile* other = nullptr;
    for (const CompanyFile& f : files)
        if (f.host != indexHost && f.dev == to.st_dev && f.ino == to.st_ino) {
            other = &f;
            break;
        }
    if (!other) return {};
    const std::string otherFile(dbf::path::fileName(other->host));
    if (symbolic)
        return here + " es un enlace simbólico a " + target + ", que es " + companyFileWords(*other) +
               ": los reportes de " + name + " no pueden usarlo, y reconstruirlo escribiría en ese archivo; borre el "
               "enlace " + file + " (solo el enlace: " + otherFile + " queda como está) y después reconstruya el "
               "índice con " + rebuild;
    // Two names of one file: the name whose table the file's tags are not is
    // the one to take away.
    const bool ours = holdsTagsOf(indexHost, t);
    const std::string wrong = ours ? otherFile : file;
    const std::string right = ours ? file : otherFile;
    const std::string wrongTable = ours ? other->table : name;
    const std::string why = ours ? "el archivo tiene las etiquetas de " + name +
                                       ", pero reconstruir uno de los dos escribiría en el otro"
                                 : "los reportes de " + name + " no pueden usarlo, y reconstruirlo escribiría en " +
                                       otherFile;
    return here + " es el mismo archivo que " + companyFileWords(*other) +
           " (un enlace duro: dos nombres de un solo archivo), y cada uno necesita el suyo: " + why +
           "; borre el nombre " + wrong +
           " (solo ese nombre: el archivo sigue como " + right + ") y después reconstruya el índice con "
           "`reportes --rebuild-indexes " + wrongTable + "` o con el sistema administrativo";
}

// What the check found of one index file.
enum class Found {
    Agrees,
    IndexWanting,  // the index disagrees, is missing or cannot be read: the rebuild mends it
    TableWanting,  // the table is missing, damaged or held: the rebuild cannot help
    BeingWritten,  // another program holds records without keys: the check is made again once it is done
};

// Whether an error is about the table's own file (or its memo file) rather
// than one of its index files.
bool aboutTheTable(const std::exception& e, const std::string& tableHost, const std::string& indexHost) {
    const auto* d = dynamic_cast<const dbf::Error*>(&e);
    if (!d) return true;
    if (d->file().empty() || d->file() == indexHost) return false;
    const std::string ext = upper(fs::path(d->file()).extension().string());
    return d->file() == tableHost || (ext != ".CDX" && ext != ".NTX" && ext != ".IDX");
}

// Checks one index file of a table; its line; what it found.
Found checkOne(const TableDef& t, const std::string& tableHost, const std::string& indexHost,
               const std::vector<CompanyFile>& files, std::ostream& out) {
    if (!isFile(tableHost)) {
        out << lineOf(t, indexHost, tableNotThere(tableHost)) << "\n";
        return Found::TableWanting;
    }
    if (const std::string link = linkWrong(t, indexHost, files); !link.empty()) {
        // The rebuild cannot mend it until the link is taken away.
        out << lineOf(t, indexHost, link) << "\n";
        return Found::TableWanting;
    }
    if (const unsigned mode = notAFile(indexHost)) {
        // The rebuild cannot write there until it is taken away.
        out << lineOf(t, indexHost, utf8(dbf::advice::notAnIndexFile(tableHost, indexHost, mode))) << "\n";
        return Found::TableWanting;
    }
    if (!isFile(indexHost)) {
        // A table that lacks a field of the catalogue's tags is not told to
        // the rebuild, which cannot build them on it.
        std::string lacked;
        try {
            dbf::OpenOptions o = openOf(t, true);
            o.readOnly = true;
            o.driver = "DBFNTX";  // the table alone
            auto table = dbf::Table::open(tableHost, o);
            lacked = lackedField(t, *table, tableHost, indexHostsOf(t, DIR3()));
        } catch (const std::exception&) {
            // Told by the reports and the rebuild as it stands.
        }
        if (!lacked.empty()) {
            out << lineOf(t, indexHost, lacked) << "\n";
            return Found::TableWanting;
        }
        out << lineOf(t, indexHost, utf8(dbf::advice::missingIndex(tableHost, indexHost, 0))) << "\n";
        return Found::IndexWanting;
    }
    try {
        // Read-only, the table, its memo file and its indexes alike: the
        // check writes nothing, and asks the share for no write access to
        // files other programs hold (its read lock on the open byte still
        // keeps an exclusive open of another program out, and theirs it).
        dbf::OpenOptions o = openOf(t, true);
        o.readOnly = true;
        auto table = dbf::Table::open(tableHost, o);
        if (t.index == IndexKind::Ntx) dbf::openIndex(*table, indexHost);
        std::uint32_t adding = 0;
        dbf::checkIndexes(*table, &adding);
        if (adding != 0) {
            // Records another program holds locked past the index's keys:
            // it may be adding them, or only hold them (a person viewing a
            // record, a batch holding the table). Nothing is proved of them.
            out << lineOf(t, indexHost, utf8(dbf::advice::recordsHeldCheck(tableHost, indexHost, adding))) << "\n";
            return Found::BeingWritten;
        }
        out << lineOf(t, indexHost,
                      "concuerda con la tabla (" + std::to_string(table->orderCount()) +
                          (table->orderCount() == 1 ? " orden, " : " órdenes, ") +
                          std::to_string(table->recCount()) + " registros)")
            << "\n";
        return Found::Agrees;
    } catch (const dbf::LockRefused&) {
        out << lineOf(t, indexHost, utf8(dbf::advice::tableHeld(tableHost, false))) << "\n";
        return Found::TableWanting;
    } catch (const dbf::CheckUnfinished& e) {
        // Another program kept replacing the file: nothing proved either way.
        out << lineOf(t, indexHost,
                      "la tabla " + upper(t.name) + " se está escribiendo: " + utf8(e.cause()) +
                          ". Espere a que termine y vuelva a ejecutar `reportes --check-indexes`")
            << "\n";
        return Found::BeingWritten;
    } catch (const std::exception& e) {
        out << lineOf(t, indexHost, told(e, tableHost)) << "\n";
        return aboutTheTable(e, tableHost, indexHost) ? Found::TableWanting : Found::IndexWanting;
    }
}

// A tag an index file holds, as its header gives it.
struct FileTag {
    std::string name;
    std::string key;
    dbf::TagOptions opts;
};

// The tags of a compound index as the file holds them; none, with why in
// `unreadable`, when it cannot be read (cut short, damaged, not an index).
std::vector<FileTag> tagsOfFile(const std::string& host, std::string& unreadable) {
    std::vector<FileTag> out;
    if (!isFile(host)) return out;
    try {
        auto f = dbf::CdxFile::open(host, true);
        for (std::size_t i = 0; i < f->tagCount(); ++i) {
            const dbf::KeyIndex& k = f->tag(i);
            out.push_back({k.name, k.keyExpr, {k.forExpr, k.descending, k.unique}});
        }
    } catch (const std::exception& e) {
        const auto* d = dynamic_cast<const dbf::Error*>(&e);
        unreadable = utf8(d ? d->problem() : e.what());
        out.clear();
    }
    return out;
}

bool sameName(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// The bytes of a key of the binding as record 1 gives it (numbers and
// dates at their widest); 0 for a table without records.
std::uint64_t keyLengthOf(const dbf::KeyBinding& b, std::uint32_t records) {
    if (!records || !b.key) return 0;
    const xb::Value v = b.key(1);
    return v.isText() ? v.str().size() : 24;
}

// Whether the index file `host`, written over with keys of these lengths
// for `records` records, fits in the free space of its disk; "" when it
// does (or the system cannot tell), else how much is wanted and how much
// is left.
std::string wantingSpace(const std::string& host, std::uint32_t records, const std::vector<std::uint64_t>& keys) {
    std::uint64_t need = 2048;
    for (std::uint64_t k : keys) need += indexBytes(records, k);
    std::error_code ec;
    const std::uint64_t had = isFile(host) ? fs::file_size(host, ec) : 0;
    if (need <= had) return {};
    const auto left = freeBytes(host);
    if (!left || need - had <= *left) return {};
    return ": hacen falta unos " + sizeText(need - had) + " y quedan " + sizeText(*left);
}

// The line of a write of the rebuild that failed half way: the file is
// left marked as one that every open refuses, and the command mends it.
std::string failedHalfWay(const std::string& name, const dbf::Error& e) {
    const std::string file(dbf::path::fileName(e.file()));
    const int err = writeRefused(e.file());
    std::string why = utf8(e.problem());
    if (why.rfind("cannot ", 0) == 0) why = utf8(xb::writeCause(e.file(), err ? err : EIO));
    const std::optional<std::uint64_t> left = freeBytes(e.file());
    const std::string todo = err == EACCES || err == EPERM
                                 ? "ejecute el comando como un usuario que pueda escribirlo"
                             : err == EROFS ? "ejecútelo donde esa unidad pueda escribirse"
                                            : "libere espacio en el disco (quedan " +
                                                  sizeText(left.value_or(0)) + ")";
    return name + ": no se pudo terminar de escribir el índice " + file + " de la tabla " + name + " (" + why +
           "); quedó a medio escribir y los reportes lo rechazan hasta que se reconstruya: " + todo +
           " y vuelva a ejecutar `reportes --rebuild-indexes " + name + "`";
}

// The line of a rebuild refused because the table's header does not mark
// its production index and this user may not set the mark (`err`: why the
// table cannot be written).
std::string flagRefusal(const std::string& name, const std::string& tableHost, int err) {
    const std::string file(dbf::path::fileName(tableHost));
    std::string cause, todo;
    switch (err) {
    case EROFS:
        cause = "la unidad donde está es de solo lectura";
        todo = "ejecútelo donde esa unidad pueda escribirse";
        break;
    case EACCES:
    case EPERM:
    case 0:  // writable by now: its mode changed since the open
        cause = "este usuario no tiene permiso para escribir en ese archivo";
        todo = "ejecute el comando como un usuario que pueda escribir la tabla " + file +
               " (o pida ese permiso al administrador del sistema)";
        break;
    default:
        cause = utf8(xb::writeCause(tableHost, err));
        todo = "compruebe la unidad y la carpeta de la empresa";
        break;
    }
    return name + ": la cabecera de la tabla " + file + " no la marca como tabla con índice estructural (byte 28), "
           "y sin esa marca el sistema administrativo no abre el índice con la tabla; la reconstrucción la pone, "
           "pero no puede escribir en la tabla (" + cause + "); no se ha cambiado nada: " + todo +
           " y vuelva a ejecutar `reportes --rebuild-indexes " + name + "`";
}

// Rebuilds the indexes of one table in place with the catalogue's tags;
// false (with its line) when it cannot.
bool rebuildOne(const TableDef& t, const std::string& dir3, std::ostream& out) {
    const std::string name = upper(t.name);
    const std::string tableHost = dbf::path::resolve(tablePath(t, dir3));
    if (!isFile(tableHost)) {
        out << name << ": " << tableNotThere(tableHost) << (notAFile(tableHost) ? " (no se ha cambiado nada)" : "")
            << "\n";
        return false;
    }
    const std::vector<std::string> paths = indexPaths(t, dir3);
    // What the file system refuses is told before anything is written; a
    // link where an index belongs is never written through.
    const std::vector<CompanyFile> company = companyFiles(dir3);
    for (const std::string& p : paths) {
        const std::string host = dbf::path::resolve(p);
        if (const std::string link = linkWrong(t, host, company); !link.empty()) {
            out << name << ": " << link << " (no se ha cambiado nada)\n";
            return false;
        }
        if (const unsigned mode = notAFile(host)) {
            out << name << ": " << utf8(dbf::advice::notAnIndexFile(tableHost, host, mode))
                << " (no se ha cambiado nada)\n";
            return false;
        }
        if (const int err = writeRefused(host)) {
            out << writeRefusal(name, host, err) << "\n";
            return false;
        }
    }
    std::unique_ptr<dbf::Table> table;
    try {
        // Without its indexes: the files there may be another table's, cut
        // short or damaged; they are written anew whatever they hold.
        dbf::OpenOptions o = openOf(t, false);
        o.driver = "DBFNTX";
        table = dbf::Table::open(tableHost, o);
    } catch (const dbf::LockRefused&) {
        out << name << ": la tabla " << name
            << " está abierta por otro programa y sus índices solo se reconstruyen con la tabla en exclusiva; "
               "no se ha cambiado nada: cierre ese programa (o espere a que termine) y vuelva a ejecutar "
               "`reportes --rebuild-indexes "
            << name << "`\n";
        return false;
    } catch (const std::exception& e) {
        out << name << ": " << told(e, tableHost)
            << " (no se puede reconstruir aquí: hágalo con el sistema administrativo)\n";
        return false;
    }
    // A table that lacks a field the catalogue's tags read is left as it is.
    if (const std::string lacked = lackedField(t, *table, tableHost, indexHostsOf(t, dir3)); !lacked.empty()) {
        out << name << ": " << lacked << " (no se ha cambiado nada)\n";
        return false;
    }
    if (t.index == IndexKind::Cdx && table->readOnly() && !dbf::productionIndexMarked(*table)) {
        // The suite opens a production index with its table only when the
        // table's header marks it: a rebuild that cannot set the mark
        // leaves an index the suite does not keep.
        out << flagRefusal(name, tableHost, writeRefused(tableHost)) << "\n";
        return false;
    }
    const std::uint32_t records = table->recCount();
    try {
        std::vector<std::string> notes;  // what was not taken from the files, in words
        std::size_t orders = paths.size();
        if (t.index == IndexKind::Cdx) {
            const std::string host = dbf::path::resolve(paths.front());
            const std::string file(dbf::path::fileName(host));
            std::string unreadable;
            const std::vector<FileTag> held = tagsOfFile(host, unreadable);
            auto catalogueNames = [&](const FileTag& f) {
                return std::any_of(t.tags.begin(), t.tags.end(),
                                   [&](const TagDef& c) { return sameName(c.name, f.name); });
            };
            // The file is the company's when it holds a tag of the catalogue's
            // names; another table's index copied over it holds none.
            const bool own = std::any_of(held.begin(), held.end(), catalogueNames);
            std::vector<dbf::CdxFile::NewTag> tags;
            std::vector<std::uint64_t> keys;
            // The catalogue's tags as the catalogue defines them, whatever the
            // file made of them (unique, descending, another FOR).
            for (const TagDef& c : t.tags) {
                dbf::TagOptions o;
                o.forExpr = c.forExpr;
                o.descending = c.descending;
                tags.push_back({c.name, c.key, o, dbf::bindToTable(*table, c.key, c.forExpr)});
                keys.push_back(keyLengthOf(tags.back().binding, records));
            }
            if (!unreadable.empty())
                notes.push_back(file + " no se podía leer (" + unreadable + "): hecho con las etiquetas de " + name);
            else if (!held.empty() && !own) {
                std::string names;
                for (const FileTag& f : held) names += (names.empty() ? "" : ", ") + f.name;
                notes.push_back(file + " tenía las etiquetas de otra tabla (" + names + "): hecho con las de " + name);
            }
            // The file's own tags beyond the catalogue's stay when their keys
            // work out on the table.
            for (const FileTag& f : held) {
                if (!own || catalogueNames(f)) continue;
                dbf::KeyIndex probe;
                probe.file = host;
                probe.name = f.name;
                probe.keyExpr = f.key;
                probe.forExpr = f.opts.forExpr;
                probe.format = dbf::KeyFormat::Cdx;
                try {
                    probe.bind(dbf::bindToTable(*table, f.key, f.opts.forExpr));
                    probe.verify();
                } catch (const std::exception&) {
                    notes.push_back("la etiqueta " + f.name + " de " + file + " (clave \"" + utf8(f.key) +
                                    (f.opts.forExpr.empty() ? "" : "\", FOR \"" + utf8(f.opts.forExpr)) +
                                    "\") no se conserva: no se puede calcular sobre la tabla " + name);
                    continue;
                }
                tags.push_back({f.name, f.key, f.opts, std::move(probe.binding)});
                keys.push_back(keyLengthOf(tags.back().binding, records));
            }
            if (const std::string wanting = wantingSpace(host, records, keys); !wanting.empty()) {
                out << writeRefusal(name, host, ENOSPC, wanting) << "\n";
                return false;
            }
            orders = tags.size();
            dbf::rebuildProductionIndex(*table, std::move(tags), host);
        } else {
            std::vector<dbf::KeyBinding> bindings;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const std::string host = dbf::path::resolve(paths[i]);
                bindings.push_back(dbf::bindToTable(*table, t.tags[i].key, t.tags[i].forExpr));
                if (const std::string wanting =
                        wantingSpace(host, records, {keyLengthOf(bindings.back(), records)});
                    !wanting.empty()) {
                    out << writeRefusal(name, host, ENOSPC, wanting) << "\n";
                    return false;
                }
            }
            for (std::size_t i = 0; i < paths.size(); ++i) {
                // The catalogue's key, FOR condition and direction, whatever
                // the file held (a unique index of the same key included).
                dbf::TagOptions o;
                o.forExpr = t.tags[i].forExpr;
                o.descending = t.tags[i].descending;
                dbf::NtxFile::writeOver(dbf::path::resolve(paths[i]), t.tags[i].key, o, std::move(bindings[i]));
            }
        }
        table->commit();
        std::string files;
        for (const std::string& p : paths)
            files += (files.empty() ? "" : ", ") + std::string(dbf::path::fileName(dbf::path::resolve(p)));
        out << name << ": reconstruidos los índices (" << files << "; " << orders
            << (orders == 1 ? " orden" : " órdenes") << ", " << records << " registros)";
        for (const std::string& n : notes) out << "; " << n;
        out << "\n";
        return true;
    } catch (const dbf::Error& e) {
        const bool write = e.kind() == dbf::ErrorKind::Write || e.kind() == dbf::ErrorKind::Create;
        const bool anIndex = std::any_of(paths.begin(), paths.end(),
                                         [&](const std::string& p) { return dbf::path::resolve(p) == e.file(); });
        if (write && anIndex) out << failedHalfWay(name, e) << "\n";
        else out << name << ": " << told(e, tableHost) << "\n";
        return false;
    } catch (const std::exception& e) {
        out << name << ": " << told(e, tableHost) << "\n";
        return false;
    }
}

}  // namespace

std::string usage() {
    return "Uso:\n"
           "  reportes 'ENTRADA()'                   ejecuta un reporte (por ejemplo reportes 'INFVENC()')\n"
           "  reportes --check-indexes               revisa cada índice de las tablas de la empresa contra su\n"
           "                                         tabla; una línea por índice; estado 0 si todos concuerdan,\n"
           "                                         1 si alguno no, 2 si solo faltaba revisar lo que otro\n"
           "                                         programa estaba agregando (vuelva a revisar luego)\n"
           "  reportes --rebuild-indexes TABLA...    reconstruye los índices de cada tabla nombrada como la\n"
           "                                         nombran los reportes (QZFAC, QZCLI); la tabla no debe\n"
           "                                         estar abierta por otro programa\n"
           "  reportes --help                        muestra esta ayuda\n"
           "Las entradas son las de la lista del README (tests/entries/, una línea por entrada).\n"
           "Variables de entorno:\n"
           "  REPORTES_DRIVE    la carpeta que hace de raíz de la unidad, bajo la que están las rutas\n"
           "                    \\VURUZORE\\... del sistema (por omisión /)\n"
           "  REPORTES_SCRIPT   un archivo de texto con lo que hace el usuario, una acción por línea\n"
           "                    (type, press, answer, close-preview...): el reporte corre sin ventanas\n"
           "                    y sigue ese guion\n"
           "  REPORTES_OUT      la carpeta donde una ejecución sin ventanas deja cada listado (PDF y\n"
           "                    texto) y transcript.txt (por omisión la carpeta actual; los libros\n"
           "                    Excel y error.log quedan siempre en la carpeta actual)\n"
           "  REPORTES_KIT      qt (ventanas, necesita pantalla) o headless (sin ventanas); sin ella\n"
           "                    se usan ventanas cuando hay pantalla y no se dio un guion\n"
           "  REPORTES_KIT_SCALE  el tamaño de las ventanas, de 0.5 a 4 (por omisión el de la pantalla)\n"
           "  REPORTES_CHILD_SCRIPT  en una ejecución sin ventanas, el guion del programa que el reporte\n"
           "                    inicia (kvrlanza, que imprime las etiquetas): por ejemplo un archivo con\n"
           "                    la línea close-preview; sin ella ese programa no tiene guion\n"
           "  REPORTES_CHILD_OUT  la carpeta donde ese programa deja sus trabajos y su transcript.txt\n"
           "                    (por omisión la carpeta kvrlanza dentro de la de REPORTES_OUT); si falla,\n"
           "                    el transcript.txt del reporte lo dice y nombra su error.log\n"
           "  REPORTES_STARTED_BY  la pone la ejecución sin ventanas en el programa que inicia, con su\n"
           "                    nombre; no hace falta ponerla a mano\n"
           "  DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM  la pantalla de las ventanas: sin DISPLAY ni\n"
           "                    WAYLAND_DISPLAY el reporte corre sin ventanas\n"
           "  VISUAL, EDITOR    el editor de texto con el que se abren los archivos que un reporte\n"
           "                    muestra en el Bloc de notas\n"
           "  XDG_CACHE_HOME, HOME  dónde se recuerdan los índices revisados enteros que concordaban con\n"
           "                    su tabla: el archivo $XDG_CACHE_HOME/reportes/index-checks, o\n"
           "                    ~/.cache/reportes/index-checks sin XDG_CACHE_HOME (nunca en la carpeta de\n"
           "                    la empresa; borrarlo solo hace que se revisen de nuevo)\n";
}

int checkIndexesCommand(std::ostream& out) {
    const std::string dir3 = DIR3();
    int files = 0;
    // Every file of the company's tables, for the links where an index belongs.
    const std::vector<CompanyFile> company = companyFiles(dir3);
    // The tables found wanting, as the reports name them, in the order met.
    std::vector<std::string> toRebuild, toMend, beingWritten;
    auto note = [](std::vector<std::string>& list, const std::string& name) {
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    };
    for (const TableDef& t : indexedTables(dir3)) {
        const std::string tableHost = dbf::path::resolve(tablePath(t, dir3));
        std::vector<std::string> indexes;
        for (const std::string& p : indexPaths(t, dir3)) indexes.push_back(dbf::path::resolve(p));
        // A table gone with its index files: a table of the catalogue's
        // (the reports read each) is told on a line of its own; a period or
        // per-user table that is not there is one the company does not
        // have. One that is gone while an index of it stayed is told for
        // each index file there.
        const bool tableThere = isFile(tableHost);
        if (!tableThere && std::none_of(indexes.begin(), indexes.end(), isFile)) {
            const bool catalogues = std::any_of(catalogue().begin(), catalogue().end(),
                                                [&](const TableDef& c) { return sameName(c.name, t.name); });
            // Something that is no file in the table's place is told whatever the table.
            if (catalogues || notAFile(tableHost)) {
                out << lineOf(t, tableHost, tableNotThere(tableHost)) << "\n";
                note(toMend, upper(t.name));
            }
            continue;
        }
        for (const std::string& host : indexes) {
            if (!tableThere && !isFile(host)) continue;
            ++files;
            switch (checkOne(t, tableHost, host, company, out)) {
            case Found::Agrees: break;
            case Found::IndexWanting: note(toRebuild, upper(t.name)); break;
            case Found::TableWanting: note(toMend, upper(t.name)); break;
            case Found::BeingWritten: note(beingWritten, upper(t.name)); break;
            }
        }
    }
    // A table that must be mended first is not named to the rebuild too.
    std::erase_if(toRebuild, [&](const std::string& n) {
        return std::find(toMend.begin(), toMend.end(), n) != toMend.end();
    });
    // One being written and wanting too is told what it wants.
    std::erase_if(beingWritten, [&](const std::string& n) {
        return std::find(toRebuild.begin(), toRebuild.end(), n) != toRebuild.end() ||
               std::find(toMend.begin(), toMend.end(), n) != toMend.end();
    });
    auto joined = [](const std::vector<std::string>& names, const char* between) {
        std::string s;
        for (const std::string& n : names) s += (s.empty() ? "" : between) + n;
        return s;
    };
    // The last line: the one command that rebuilds every table found
    // wanting, and the tables it cannot mend.
    if (toRebuild.empty() && toMend.empty() && beingWritten.empty()) {
        out << "Todos los índices concuerdan con sus tablas (" << files << " índices).\n";
        return 0;
    }
    // Tables being written: nothing to rebuild, the check to be made again.
    const std::string again =
        beingWritten.empty()
            ? std::string()
            : std::string(beingWritten.size() == 1 ? "la tabla " : "las tablas ") + joined(beingWritten, ", ") +
                  (beingWritten.size() == 1 ? " tiene" : " tienen") +
                  " registros sin claves en el índice que otro programa mantiene bloqueados: vuelva a ejecutar "
                  "`reportes --check-indexes` cuando termine";
    if (toRebuild.empty() && toMend.empty()) {
        out << "Los índices revisados concuerdan con sus tablas, pero " << again << ".\n";
        return 2;
    }
    std::string last;
    if (!toRebuild.empty())
        last = "Hay índices que no concuerdan con sus tablas: reconstrúyalos con `reportes --rebuild-indexes " +
               joined(toRebuild, " ") + "` o con el sistema administrativo";
    if (!toMend.empty())
        last += std::string(last.empty() ? "No" : "; no") + " se pudo" +
                (toMend.size() == 1 ? " revisar la tabla " : " revisar las tablas ") + joined(toMend, ", ") +
                ": haga lo que se dice arriba y vuelva a ejecutar `reportes --check-indexes`";
    if (!again.empty()) last += "; " + again;
    out << last << ".\n";
    return 1;
}

int rebuildIndexesCommand(const std::vector<std::string>& names, std::ostream& out) {
    if (names.empty()) {
        out << "Falta el nombre de la tabla: reportes --rebuild-indexes TABLA... (por ejemplo QZFAC)\n";
        return 1;
    }
    // Every name is known before anything is changed.
    std::vector<TableDef> tables;
    bool known = true;
    for (const std::string& n : names) {
        const auto t = findTable(n);
        if (!t) {
            out << n << ": no hay ninguna tabla " << n
                << " entre las de los reportes; nómbrela como la nombran los reportes (QZFAC, QZCLI); "
                   "no se ha cambiado nada\n";
            known = false;
        } else if (t->index == IndexKind::None) {
            out << upper(t->name) << ": la tabla " << upper(t->name)
                << " no tiene índices; no hay nada que reconstruir\n";
            known = false;
        } else {
            tables.push_back(*t);
        }
    }
    if (!known) return 1;
    const std::string dir3 = DIR3();
    bool done = true;
    for (const TableDef& t : tables)
        if (!rebuildOne(t, dir3, out)) done = false;
    return done ? 0 : 1;
}

std::optional<int> runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0].rfind("--", 0) != 0) return std::nullopt;
    const std::string& command = args[0];
    if (command == "--help") {
        out << usage();
        return 0;
    }
    if (command != "--check-indexes" && command != "--rebuild-indexes") {
        err << "reportes: opción desconocida " << command << "\n" << usage();
        return 1;
    }
    if (command == "--check-indexes" && args.size() > 1) {
        err << "reportes: --check-indexes no lleva argumentos\n" << usage();
        return 1;
    }
    try {
        // The check writes nothing in the company's folder: the settings
        // file only read.
        startUp(command == "--check-indexes" ? SettingsAccess::ReadOnly : SettingsAccess::ReadWrite);
    } catch (const std::exception& e) {
        err << "reportes: " << utf8(e.what()) << "\n";
        return 1;
    }
    if (command == "--check-indexes") return checkIndexesCommand(out);
    return rebuildIndexesCommand({args.begin() + 1, args.end()}, out);
}

}  // namespace core
