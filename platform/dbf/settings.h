// Run-wide settings of the table engine, set once by the runner at start-up
// and read by every open, creation and scan.
#pragma once

#include <string>
#include <string_view>

namespace dbf {

struct Settings {
    // Driver of an open or a creation that names none ("DBFCDX" or "DBFNTX").
    std::string defaultDriver = "DBFCDX";
    // System path of the folder where a relative table or index name
    // resolves ("\VURUZORE"); "" for the process's current directory.
    std::string defaultFolder;
    // Deleted records are skipped by every scan, seek, locate and count.
    bool hideDeleted = true;
    // An open that does not say otherwise is exclusive (false: shared).
    bool exclusive = false;
};

// The run's settings (one per process).
Settings& settings();

// A driver name in upper case when it is one the engine knows ("DBFCDX",
// "DBFNTX", any letter case); "" otherwise. "" in gives the default driver.
std::string normalizeDriver(std::string_view name);

}  // namespace dbf
