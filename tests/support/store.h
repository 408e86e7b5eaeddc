// Fixture stores for the end to end tests of every report area: a drive root
// with the folders, the settings file and catalogue tables (each created with
// its production indexes through the catalogue, as the business suite keeps
// them), filled from rows given as field name to value.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/xbase/value.h"

namespace report_test {

using Row = std::map<std::string, xb::Value>;

xb::Value D(int y, int m, int d);
xb::Value T(const std::string& s);
xb::Value N(double n);
xb::Value L(bool b);

// The settings of the store's settings file \VURUZORE\exe\VURUZORE.Ini.
struct Settings {
    std::string fecha = "15/03/2024";        // working date, dd/mm/yyyy
    std::string usuario = "00";              // Idusuario
    std::string empresa = "Empresa Prueba";  // NOMBREP, also QZEMP's EMP_NOMBRE
    std::string rif = "J-00000001-0";        // QZEMP's EMP_RIF
};

// Empties `root` and writes under it the folders \VURUZORE\exe, \VURUZORE\VUVAVU
// and \VURUZORE\KVRTEM, the settings file and the companies register QZEMP;
// then makes `root` the drive root of this process's path resolution.
void writeBase(const std::filesystem::path& root, const Settings& settings = {});

// Creates the catalogue table `name` (QZCLI, CONFIG, ...) under the drive root
// set by writeBase, fills it with `rows` and builds its indexes once the rows
// are in.
void writeTable(const std::string& name, const std::vector<Row>& rows);

// `s` (UTF-8) padded with blanks to `n` characters: a stored text field as it
// reads back.
std::string pad(const std::string& s, std::size_t n);

}  // namespace report_test
