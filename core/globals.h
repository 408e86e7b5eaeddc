// The run's process-wide variables: the globals that MAIN and AMBIENTE create
// and that every report reads by name (they live in xb::rt() as memory
// variables, so compiled filters and workbook formulas see them too).
#pragma once

#include <string>

#include "platform/xbase/value.h"

namespace core {

// First step of MAIN: declares every global with its initial value
// (PCVIA "DBFCDX", PLMULTI true, XFACTIPO "U", XPVPTOT 0, K 7, KALTO 9; the
// parameter slots CRGO_/ORGO_ 1..6 and every global that start-up fills
// later start as false) and creates ARCHIVO by assignment with
// "\VURUZORE\VUVAVU\CONFIGU.MEM".
void declareGlobals();

// Typed reads of the globals that C++ code uses most; a global that holds
// another type reads as "" / empty date.
std::string DIR3();       // company data folder, with its trailing backslash
std::string DIR4();       // common folder
std::string USU();        // user code
std::string EMPRESA();    // company name
std::string NUMRIF();     // company tax ids printed in report headers
std::string NUMNIT();
std::string PCVIA();      // table driver of the standard open
bool PLMULTI();           // shared flag of the standard open
xb::Value FECHASYS();     // working date (a date; empty when not set)

}  // namespace core
