// reportes: the report runner. One argument, an expression that calls a
// report entry ("INFVENC()"); see core/startup.h. Or one of the program's
// own commands (--help, --check-indexes, --rebuild-indexes TABLE...), which
// need no window; see core/indexcommands.h. Without an argument (or with a
// blank one) it says how it is called, on standard error, and ends with
// status 2.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/indexcommands.h"
#include "core/startup.h"
#include "platform/dbf/workspace.h"
#include "platform/kit/kit.h"
#include "platform/xbase/codepage.h"

int main(int argc, char** argv) {
    if (auto status = core::runCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
        return *status;
    if (argc < 2 || std::string_view(argv[1]).find_first_not_of(" \t") == std::string_view::npos) {
        std::cerr << "reportes: falta la entrada que se ejecuta\n" << core::usage();
        return 2;
    }
    kit::Session session(argc, argv);
    // The command line arrives in UTF-8; the run works in code page 1252.
    std::string argument = argc > 1 ? xb::cp::utf8To1252(argv[1]) : std::string();
    kit::runGuarded([&] {
        core::MAIN(argument);
        dbf::workspace().closeAll();
        session.finish();
    });
    return 0;
}
