// Files written whole: beside the target, put in place by a rename only when
// complete; a write that is dropped or fails leaves the target as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/xbase/files.h"
#include "platform/xbase/wholefile.h"
#include "tests/support/smalldisk.h"

namespace {

namespace fs = std::filesystem;

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("reportes-whole-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& n) const { return (dir_ / n).string(); }
    static std::string bytesOf(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    fs::path dir_;
};

TEST_F(WholeFileTest, TheTargetChangesOnlyWhenTheFileIsWhole) {
    const std::string path = file("CXCFECHA.XLS");
    ASSERT_EQ(xb::writeWholeFile(path, "earlier"), 0);
    ::chmod(path.c_str(), 0640);
    {
        xb::WholeFile f(path);
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(fs::path(f.tempPath()).parent_path(), dir_);  // beside the target
        f.write("half");
        EXPECT_EQ(bytesOf(path), "earlier");
    }  // dropped
    EXPECT_EQ(bytesOf(path), "earlier");
    EXPECT_EQ(names(), std::vector<std::string>{"CXCFECHA.XLS"});
    {
        xb::WholeFile f(path);
        f.write("half");
        f.discard();
        EXPECT_EQ(f.commit(), EBADF);  // nothing left to put in place
    }
    EXPECT_EQ(bytesOf(path), "earlier");

    xb::WholeFile f(path);
    f.write("new ");
    f.write("content");
    EXPECT_EQ(f.commit(), 0);
    EXPECT_EQ(bytesOf(path), "new content");
    EXPECT_EQ(names(), std::vector<std::string>{"CXCFECHA.XLS"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its permissions
}

TEST_F(WholeFileTest, RefusalsLeaveEverythingAsItWas) {
    fs::create_directories(dir_ / "CARPETA");
    ASSERT_EQ(xb::writeWholeFile(file("REAL.PDF"), "real"), 0);
    fs::create_symlink(dir_ / "REAL.PDF", dir_ / "ENLACE.PDF");
    // An output whose name a pipe or a device holds is refused, not put
    // aside (nor written into, which would wait for the pipe's reader).
    ASSERT_EQ(::mkfifo(file("TUBO.PDF").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir_ / "NULO.XLS");
    // The cause in the person's words says what stands under the name.
    struct Case { std::string target; int error; std::string problem; std::string cause; };
    const Case cases[] = {
        {file("CARPETA"), EISDIR, "no es un archivo sino una carpeta", "ese nombre es el de una carpeta"},
        {file("no-folder/X.XLS"), ENOENT, "No such file or directory", "la carpeta no existe"},
        {file("CARPETA") + "/", EISDIR, "no es un archivo sino una carpeta", "ese nombre es el de una carpeta"},
        {file("TUBO.PDF"), EINVAL, "no es un archivo sino una tuber\xED" "a (FIFO)",
         "ese nombre es el de una tuber\xED" "a, no el de un archivo"},
        {file("NULO.XLS"), ENODEV, "no es un archivo sino un dispositivo",
         "ese nombre es el de un dispositivo, no el de un archivo"},
    };
    for (const Case& c : cases) {
        xb::WholeFile f(c.target);
        EXPECT_EQ(f.error(), c.error) << c.target;
        EXPECT_EQ(f.problem(), c.problem) << c.target;
        EXPECT_EQ(f.cause(), c.cause) << c.target;
        EXPECT_EQ(xb::writeCause(c.target, c.error), c.cause) << c.target;
        EXPECT_FALSE(f.write("x")) << c.target;
        EXPECT_NE(f.commit(), 0) << c.target;
    }
    std::string why;
    EXPECT_EQ(xb::writeWholeFile(file("TUBO.PDF"), "x", &why), EINVAL);
    EXPECT_EQ(why, "no es un archivo sino una tuber\xED" "a (FIFO)");
    EXPECT_TRUE(fs::is_directory(dir_ / "CARPETA"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "TUBO.PDF"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "NULO.XLS"));
    // A link: the file it names is replaced, the link stays.
    ASSERT_EQ(xb::writeWholeFile(file("ENLACE.PDF"), "nuevo"), 0);
    EXPECT_TRUE(fs::is_symlink(dir_ / "ENLACE.PDF"));
    EXPECT_EQ(bytesOf(file("REAL.PDF")), "nuevo");
    EXPECT_EQ(names(), (std::vector<std::string>{"CARPETA", "ENLACE.PDF", "NULO.XLS", "REAL.PDF", "TUBO.PDF"}));
}

TEST_F(WholeFileTest, ABareNameLandsInTheCurrentFolder) {
    const fs::path saved = fs::current_path();
    fs::current_path(dir_);
    const int e = xb::writeWholeFile("error.log", "Error report");
    fs::current_path(saved);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(bytesOf(file("error.log")), "Error report");
    EXPECT_EQ(names(), std::vector<std::string>{"error.log"});
}

}  // namespace

namespace {

// A path of the system, resolved as the system resolves file names: the
// trailing blank of the name is dropped as Windows drops it, and the result
// says whether every byte is in the file.
TEST_F(WholeFileTest, SystemPathDropsTheTrailingBlankAndSaysWhetherItWasWritten) {
    const std::string root = file("");
    xb::setPathResolver([root](std::string_view p) {
        std::string s(p);
        std::replace(s.begin(), s.end(), '\\', '/');
        return root + s;
    });
    fs::create_directories(dir_ / "KVRTXT");
    EXPECT_TRUE(xb::writeSystemFile("\\KVRTXT\\CRET.XML ", std::string("a\r\n\x1A", 4)));
    EXPECT_EQ(bytesOf(file("KVRTXT/CRET.XML")), std::string("a\r\n\x1A", 4));
    std::vector<std::string> in;
    for (const auto& e : fs::directory_iterator(dir_ / "KVRTXT")) in.push_back(e.path().filename().string());
    EXPECT_EQ(in, std::vector<std::string>{"CRET.XML"});
    // A folder that does not exist: nothing written, false.
    EXPECT_FALSE(xb::writeSystemFile("\\MISSING\\CRET.XML ", "x"));
    EXPECT_FALSE(fs::exists(dir_ / "MISSING"));
    xb::setPathResolver({});
}

// Files read whole: only a regular file, never past the bound, never
// waiting for a pipe; each failure says what is there.
TEST_F(WholeFileTest, ReadingWholeTakesOnlyARegularFileWithinTheBound) {
    std::ofstream(file("ok.txt"), std::ios::binary) << "RPT 1\n";
    std::ofstream(file("big.txt"), std::ios::binary) << std::string(101, 'x');
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0644), 0);
    fs::create_directory(dir_ / "folder");
    fs::create_symlink("/dev/zero", dir_ / "zero");
    fs::create_symlink(dir_ / "ok.txt", dir_ / "link");
    struct Case {
        const char* name;
        int error;
        const char* problem;  // "" when read
        const char* bytes;
    } cases[] = {
        {"ok.txt", 0, "", "RPT 1\n"},
        {"link", 0, "", "RPT 1\n"},  // a link to a regular file is that file
        {"big.txt", EFBIG, "es demasiado grande: 101 bytes, m\xE1s de los 100 bytes que puede tener un archivo de su clase", ""},
        {"pipe", EINVAL, "no es un archivo sino una tuber\xED" "a (FIFO)", ""},
        {"folder", EISDIR, "no es un archivo sino una carpeta", ""},
        {"zero", ENODEV, "no es un archivo sino un dispositivo", ""},
        {"missing", ENOENT, "no se puede abrir: no existe el archivo o su carpeta", ""},
    };
    for (const auto& c : cases) {
        std::string bytes = "earlier";
        const xb::ReadStatus s = xb::readWholeFile(file(c.name), 100, bytes);
        EXPECT_EQ(s.error, c.error) << c.name;
        EXPECT_EQ(s.problem, c.problem) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
    // Exactly the bound is read.
    std::string bytes;
    EXPECT_TRUE(xb::readWholeFile(file("big.txt"), 101, bytes).ok());
    EXPECT_EQ(bytes.size(), 101u);

    // A script handed over on purpose may be a pipe: read as it is fed, to
    // its end, within the bound; a folder or a device still is refused.
    // The writer never blocks: it opens once the reader waits, trying
    // until a deadline (a reader that does not wait leaves it to give up).
    std::thread writer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        while ((fd = ::open(file("pipe").c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fd < 0) return;
        const std::string line = "press &Aceptar\n";
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
    });
    EXPECT_TRUE(xb::readWholeFileOrPipe(file("pipe"), 100, bytes).ok());
    writer.join();
    EXPECT_EQ(bytes, "press &Aceptar\n");
    EXPECT_TRUE(xb::readWholeFileOrPipe(file("ok.txt"), 100, bytes).ok());
    EXPECT_EQ(bytes, "RPT 1\n");
    EXPECT_EQ(xb::readWholeFileOrPipe(file("folder"), 100, bytes).error, EISDIR);
    EXPECT_EQ(xb::readWholeFileOrPipe(file("zero"), 100, bytes).error, ENODEV);
}

// The output folder is made with the folders above it, and named when it
// cannot be.
TEST_F(WholeFileTest, TheOutputFolderIsMadeWhenMissing) {
    const char* was = std::getenv("REPORTES_OUT");
    const std::string saved = was ? was : "";
    ::setenv("REPORTES_OUT", (file("a") + "/b/").c_str(), 1);
    EXPECT_EQ(xb::outputFolder(), file("a") + "/b");
    EXPECT_EQ(xb::makeOutputFolder(), "");
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b"));
    EXPECT_EQ(xb::makeOutputFolder(), "");  // there already
    std::ofstream(file("plain"), std::ios::binary) << "x";
    ::setenv("REPORTES_OUT", file("plain").c_str(), 1);
    EXPECT_NE(xb::makeOutputFolder().find("output folder " + file("plain")), std::string::npos)
        << xb::makeOutputFolder();
    if (was) ::setenv("REPORTES_OUT", saved.c_str(), 1);
    else ::unsetenv("REPORTES_OUT");
}

// A full disk part-way through the file, whichever way the bytes go in: the
// failure is told as ENOSPC, the earlier file is byte for byte as it was and
// no temporary file is left beside it.
TEST_F(WholeFileTest, AFullDiskLeavesTheEarlierFileAsItWas) {
    testdisk::SmallDisk disk(dir_ / "disk");
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const std::string path = (disk.dir() / "Ventas_001.pdf").string();
    std::string earlier(12 * 1024, '\0');
    for (std::size_t i = 0; i < earlier.size(); ++i) earlier[i] = static_cast<char>(i * 7);
    ASSERT_EQ(xb::writeWholeFile(path, earlier), 0);
    disk.fillLeaving(8 * 1024);
    const std::string big(64 * 1024, 'n');

    struct Case {
        const char* how;
        int (*write)(const std::string& path, const std::string& bytes);
    };
    const Case cases[] = {
        {"piece by piece", [](const std::string& p, const std::string& b) {
             xb::WholeFile f(p);
             for (std::size_t at = 0; at < b.size(); at += 1000) f.write(std::string_view(b).substr(at, 1000));
             return f.commit();
         }},
        {"whole", [](const std::string& p, const std::string& b) { return xb::writeWholeFile(p, b); }},
        {"through its stream", [](const std::string& p, const std::string& b) {
             xb::WholeFile f(p);
             if (f.stream()) std::fwrite(b.data(), 1, b.size(), f.stream());
             return f.commit();
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.write(path, big), ENOSPC) << c.how;
        EXPECT_EQ(bytesOf(path), earlier) << c.how;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(disk.dir())) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{".filler", "Ventas_001.pdf"})) << c.how;
    }
    EXPECT_EQ(xb::writeCause(ENOSPC), "no queda espacio en el disco");
    EXPECT_EQ(xb::notWritten("/salida/Ventas_001.pdf", xb::writeCause(ENOSPC), "PDF"),
              "No se pudo grabar el archivo PDF /salida/Ventas_001.pdf: no queda espacio en el disco");
    // An errno without words of its own: its number and the system's words.
    EXPECT_EQ(xb::writeCause(EPROTO).rfind("error del sistema " + std::to_string(EPROTO) + " (", 0), 0u);
    // Room again: the same file goes in whole.
    fs::remove(disk.dir() / ".filler");
    EXPECT_EQ(xb::writeWholeFile(path, big), 0);
    EXPECT_EQ(bytesOf(path), big);
}

}  // namespace
