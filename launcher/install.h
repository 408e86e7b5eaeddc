// Puts the launcher's files where the runner and the launcher look for them,
// in the EXE folder "\vuruzore\EXE" under a drive root: the print engine
// library as CRPE32.DLL, the launcher program as kvrlanza, and the shipped
// report templates (BARRA1.RPT ... BARRA6.RPT, FACTURA1.rpt, TOMIVA.rpt);
// and the report engine's quotation templates (COTIZA.RPT, read by the
// runner's PDF1) into "\vuruzore\REPortes".
// Used by the set-up and by the demo company; tools/install-engine.sh does
// the same from the shell.
#pragma once

#include <string>
#include <vector>

namespace launcher {

struct InstallSources {
    std::string engineLibrary;  // the built crpe32 shared library
    std::string launcher;       // the built kvrlanza program ("" = leave out)
    std::string templates;      // folder of the shipped templates
    // folder of the report engine's quotation templates (COTIZA.RPT),
    // installed into "\VURUZORE\REPortes" ("" = leave out)
    std::string quotationTemplates;
};

// Where this build put its files.
InstallSources builtSources();

// Copies the files into <driveRoot>/vuruzore/EXE (folder names matched
// without regard to letter case; created as "VURUZORE" and "EXE" when
// missing), replacing older copies. Returns the host paths written. Throws
// std::runtime_error naming the file that could not be copied.
std::vector<std::string> installPrintEngine(const std::string& driveRoot,
                                            const InstallSources& from = builtSources());

}  // namespace launcher
