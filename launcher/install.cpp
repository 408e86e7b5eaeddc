/*
 * Installs the print engine's files under a drive root. It finds or creates the VURUZORE and EXE
 * folders, matching names without regard to letter case, then copies the engine library, the
 * optional launcher and every .rpt template of the source folders over any file of the same name
 * in any case. It returns each written host path in the order written. Any folder, copy or read
 * failure throws std::runtime_error naming the path, and copies already made stay in place.
 */
#include "launcher/install.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace launcher {
namespace {

// Compares byte by byte after std::toupper; the cast to unsigned char keeps bytes above 127 valid
// arguments; different lengths answer false at once.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The entry of `dir` named `name` without regard to case; created (as
// written) when missing.
fs::path folder(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_directory(ec) && sameIgnoringCase(e.path().filename().string(), name)) return e.path();
    // Nothing matched, or dir could not be listed: the name is created as given, so an existing
    // "exe" is reused but a missing one becomes "EXE".
    fs::path p = dir / name;
    fs::create_directories(p, ec);
    if (ec) throw std::runtime_error("cannot create the folder " + p.string() + ": " + ec.message());
    return p;
}

// The file of `dir` named `name` without regard to case (an older copy to
// replace), or dir / name.
fs::path target(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (sameIgnoringCase(e.path().filename().string(), name)) return e.path();
    return dir / name;
}

void copy(const fs::path& from, const fs::path& to, std::vector<std::string>& written) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw std::runtime_error("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
    written.push_back(to.string());
}

}  // namespace

InstallSources builtSources() {
    return InstallSources{KVR_ENGINE_LIBRARY, KVR_LAUNCHER, KVR_TEMPLATES, KVR_QUOTATION_TEMPLATES};
}

std::vector<std::string> installPrintEngine(const std::string& driveRoot, const InstallSources& from) {
    // An empty root means the file-system root "/".
    fs::path root = driveRoot.empty() ? fs::path("/") : fs::path(driveRoot);
    fs::path exe = folder(folder(root, "VURUZORE"), "EXE");
    std::vector<std::string> written;
    // The library always lands as CRPE32.DLL, replacing a file of that name in any letter case.
    copy(from.engineLibrary, target(exe, "CRPE32.DLL"), written);
    if (!from.launcher.empty()) {
        fs::path to = target(exe, "kvrlanza");
        copy(from.launcher, to, written);
        // Execute bits are added for owner, group and others, and the other bits stay as they are.
        fs::permissions(to, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
    }
    auto templates = [&](const std::string& source, const fs::path& into) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(source, ec)) {
            std::string ext = e.path().extension().string();
            if (e.is_regular_file() && sameIgnoringCase(ext, ".rpt"))
                copy(e.path(), target(into, e.path().filename().string()), written);
        }
        // Checked after the loop, so a missing or unreadable template folder throws rather than
        // quietly installing nothing.
        if (ec) throw std::runtime_error("cannot read the template folder " + source + ": " + ec.message());
    };
    templates(from.templates, exe);
    if (!from.quotationTemplates.empty())
        templates(from.quotationTemplates, folder(folder(root, "VURUZORE"), "REPortes"));
    return written;
}

}  // namespace launcher
