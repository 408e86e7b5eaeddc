// Table paths and the table-opening idiom of the reports.
//
// Path functions take the bare table name and join it with a folder and an
// extension; nothing else is done (a name that does not exist gives the path
// of a missing file):
//   BD, BD1   DIR3 + name + ".dbf"       (company data folder)
//   IND1      DIR3 + name + ".cdx"
//   BD2       "\VURUZORE\" + name + ".DBF"   (data root)
//   IND2      "\VURUZORE\" + name + ".NTX"
//   BD1T      "\VURUZORE\KVRTEM\" + name + ".DBF"  (temporary folder)
//   IND1T     "\VURUZORE\KVRTEM\" + name + ".NTX"
//   BDQZ      "\VURUZORE\VUVAVU\" + name + ".QZ"   (common folder)
//   BDQZ1     "\VURUZORE\VUVAVU\" + name + ".DBF"
//
// The standard open (every report, about a thousand places):
//     core::standardOpen("FAC", core::BD("QZFAC"), 3);
// closes FAC when it is open, opens the table in a new work area with the
// driver PCVIA and the shared flag PLMULTI under the alias, sets the
// controlling order by number and goes to its first record. Its result is
// not tested by the reports; useTable() does the same and hands back the
// table.
#pragma once

#include <string>
#include <string_view>

#include "platform/dbf/table.h"
#include "platform/xbase/value.h"

namespace core {

std::string BD(std::string_view name);
std::string BD1(std::string_view name);
std::string IND1(std::string_view name);
std::string BD2(std::string_view name);
std::string IND2(std::string_view name);
std::string BD1T(std::string_view name);
std::string IND1T(std::string_view name);
std::string BDQZ(std::string_view name);
std::string BDQZ1(std::string_view name);

// QZSELECT: a value that is not text, or an empty text, gives true and does
// nothing else; an alias that is open is selected and gives true; any other
// gives false.
bool QZSELECT(const xb::Value& alias);
bool QZSELECT(std::string_view alias);

// The standard open. `order` 0 keeps record order. Returns false when the
// open was refused because another process holds the table exclusively
// (the network-error flag is then set and the alias stays closed, so its
// next use is a run-time error); a missing or damaged file is a run-time
// error at once.
bool standardOpen(std::string_view alias, std::string_view file, int order = 1);

// The standard open, then the table of the alias (a refused open is the
// run-time error of using an alias that is not open).
dbf::Table& useTable(std::string_view alias, std::string_view file, int order = 1);

// NETUSE: opens a table with retries. Arguments as the data language passes
// them (file, alias, read-only, shared, seconds, new area, driver, message);
// missing or nil ones take their defaults: the alias is the file's name
// without extension, read-only false, shared = not exclusive, 2 seconds,
// new area true, the default driver, message true. A file name without "."
// gets ".DBF". Tries every half second while the seconds last (0 seconds:
// for ever), so four attempts with the default. Tells the user, through the
// kit's message boxes, of a bad argument ("Error de argumento en NetUse()"),
// a missing file ("Error de Apertura") and a table that stays held
// ("Aviso de la Red"). Returns whether the table is open.
bool NETUSE(const xb::Value& file, const xb::Value& alias = {}, const xb::Value& readOnly = {},
            const xb::Value& shared = {}, const xb::Value& seconds = {},
            const xb::Value& newArea = {}, const xb::Value& driver = {},
            const xb::Value& message = {});

// Registers BD ... BDQZ1, QZSELECT and NETUSE in the function registry so
// that compiled texts call them by name. Idempotent.
void registerPathFunctions();

}  // namespace core
