// One headless GUI kit session for the in-process tests of this binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/kit/kit.h"

namespace {

class KitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // What the kit writes (print jobs, transcripts) goes to a folder of
        // this run, removed again when the run ends.
        out_ = std::filesystem::temp_directory_path() / ("reportes_core_kit_" + std::to_string(::getpid()));
        std::filesystem::create_directories(out_);
        setenv("REPORTES_KIT", "headless", 1);
        setenv("REPORTES_OUT", out_.c_str(), 1);
        unsetenv("REPORTES_SCRIPT");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "core_tests";
        static char* argv[] = {name, nullptr};
        session_ = std::make_unique<kit::Session>(argc, argv);
    }
    void TearDown() override {
        session_.reset();
        std::error_code ec;
        std::filesystem::remove_all(out_, ec);
    }

private:
    std::filesystem::path out_;
    std::unique_ptr<kit::Session> session_;
};

[[maybe_unused]] auto* const kEnv = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

}  // namespace
