// The demo company for the index tests that work on its tables: written
// once per test program into a scratch folder (each case works on a copy of
// the files it touches).
#pragma once

#include <filesystem>

#include "platform/dbf/indexkey.h"
#include "tests/dbf/fixtures.h"
#include "tools/demo/demo.h"

namespace idxtest {

inline const std::filesystem::path& demoRoot() {
    dbf::installIndexDrivers();
    static dbftest::ScratchDir dir;
    static const std::filesystem::path root = [] {
        demo::Options o;
        o.root = dir / "demo";
        demo::generate(o);
        return std::filesystem::path(o.root);
    }();
    return root;
}

}  // namespace idxtest
