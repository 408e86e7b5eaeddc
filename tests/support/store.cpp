/*
 * Builds fixture stores on disk. writeBase() lays out the folders and the settings file under a
 * freshly emptied root and makes that root the drive root. writeTable() then creates a catalogue
 * table under that root, appends rows and builds its indexes. writeBase() must come first, and it
 * already writes QZEMP through writeTable().
 */
#include "tests/support/store.h"

#include <fstream>
#include <stdexcept>

#include "core/catalogue.h"
#include "platform/dbf/path.h"
#include "platform/dbf/table.h"
#include "platform/xbase/date.h"

namespace report_test {

xb::Value D(int y, int m, int d) { return xb::Value::date(xb::date::fromYmd(y, m, d)); }
xb::Value T(const std::string& s) { return xb::Value::text(s); }
xb::Value N(double n) { return xb::Value::number(n); }
xb::Value L(bool b) { return xb::Value::logical(b); }

void writeBase(const std::filesystem::path& root, const Settings& settings) {
    std::filesystem::remove_all(root);
    for (const char* d : {"VURUZORE/exe", "VURUZORE/VUVAVU", "VURUZORE/KVRTEM"})
        std::filesystem::create_directories(root / d);
    // Set before QZEMP is written below, because writeTable() works under the drive root.
    dbf::path::setDriveRoot(root.string());
    {
        std::ofstream ini(root / "VURUZORE/exe/VURUZORE.Ini", std::ios::binary);
        ini << "[Belkane]\r\nFECHA=" << settings.fecha << "\r\nIdusuario=" << settings.usuario
            << "\r\n[VIZADA]\r\nNOMBREP=" << settings.empresa << "\r\nUBICAP=\\VURUZORE\\\r\n"
            << "UBICAQZ=\\VURUZORE\\VUVAVU\\\r\n";
    }
    writeTable("QZEMP", {{{"EMP_NOMBRE", T(settings.empresa)}, {"EMP_RIF", T(settings.rif)}}});
}

void writeTable(const std::string& name, const std::vector<Row>& rows) {
    const auto def = core::findTable(name);
    if (!def) throw std::runtime_error("no catalogue table " + name);
    // The host name returned is opened exclusively for the appends below.
    const std::string host = core::createTable(*def, "\\VURUZORE\\");
    {
        dbf::OpenOptions o;
        o.shared = false;
        o.driver = "DBFNTX";
        auto t = dbf::Table::open(host, o);
        for (const auto& r : rows) {
            t->append();
            // Each row is one appended record, and only the fields it names are put.
            for (const auto& [field, v] : r) t->put(field, v);
        }
        t->commit();
    }
    // Indexes are built after the commit and after t has gone out of scope, so they cover every
    // row.
    core::buildIndexes(*def, "\\VURUZORE\\");
}

std::string pad(const std::string& s, std::size_t n) {
    std::size_t chars = 0;  // UTF-8: continuation bytes do not count
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= n ? s : s + std::string(n - chars, ' ');
}

}  // namespace report_test
