// Small file helpers of the tests that work on a company's folder.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testfiles {

// The whole file as bytes ("" when it cannot be read).
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file `name` in `dir`, whatever its letter case (dir / name when none).
inline std::filesystem::path findIn(const std::filesystem::path& dir, const std::string& name) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (lower(e.path().filename().string()) == lower(name)) return e.path();
    return dir / name;
}

}  // namespace testfiles
