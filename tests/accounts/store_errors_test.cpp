// What the user is told when the store cannot be read as the report needs:
// the real runner, headless, on the fixture store with one thing wrong, and
// the error it ends with naming the file and the problem.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/dbf/table.h"
#include "tests/accounts/support.h"

namespace {

using namespace accounts_test;
using accounts_fixture::standardStore;
namespace fs = std::filesystem;

const std::vector<std::string> kScript = {"type cRgo_I3 01/01/2024", "type cRgo_F3 31/03/2024",
                                          "type cRgo_C1 15/03/2024", "press &Aceptar"};

std::string errorLog(const Result& r) {
    std::ifstream in(r.out / "error.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Another user's program holding a table exclusively until it is ended.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const fs::path& table) {
        int ready[2];
        if (pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            dbf::OpenOptions o;
            o.shared = false;
            auto t = dbf::Table::open(table.string(), o);
            char ok = 'x';
            (void)!write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        held_ = read(ready[0], &c, 1) == 1;
        close(ready[0]);
    }
    ~ExclusiveHolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// The file of the store in any letter case.
fs::path storeFile(const fs::path& drive, const std::string& name) {
    for (const auto& e : fs::directory_iterator(drive / "VURUZORE"))
        if (e.path().filename().string().size() == name.size() &&
            strcasecmp(e.path().filename().c_str(), name.c_str()) == 0)
            return e.path();
    return drive / "VURUZORE" / name;
}

// Each thing a person can meet about the company's files ends the run with
// the engine's code, the file named, and in Spanish what is wrong and what
// to do next (the command that mends an index included).
TEST(StoreErrors, EachRefusalSaysInSpanishWhatIsWrongAndWhatToDo) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& drive)> prepare;
        std::vector<std::string> says;  // in error.log, UTF-8
    };
    std::unique_ptr<ExclusiveHolder> holder;
    const std::string rebuild = "reconstruya el índice con `reportes --rebuild-indexes QZFAC` o con el sistema "
                                "administrativo";
    const std::vector<Case> cases = {
        {"StaleIndex",
         [](const fs::path& drive) {
             // Two documents added by a program that keeps no index.
             dbf::OpenOptions o;
             o.shared = false;
             o.driver = "DBFNTX";
             auto t = dbf::Table::open(storeFile(drive, "QZFAC.dbf").string(), o);
             for (int i = 0; i < 2; ++i) t->append();
             t->commit();
         },
         {"Error DBF/3002", "QZFAC.cdx: el índice no concuerda con la tabla QZFAC (orden QZFAC", rebuild}},
        {"MissingProductionIndex",
         [](const fs::path& drive) { fs::remove(storeFile(drive, "QZFAC.cdx")); },
         {"Error DBF/3010", "QZFAC.dbf: falta el índice ", " de la tabla QZFAC (no hay orden 2); " + rebuild}},
        {"DamagedIndex",
         [](const fs::path& drive) {
             std::ofstream(storeFile(drive, "QZFAC.cdx"), std::ios::binary | std::ios::trunc) << std::string(700, 'x');
         },
         {"Error DBF/3002", "QZFAC.cdx: el índice QZFAC.cdx de la tabla QZFAC no se puede usar (", rebuild}},
        {"TableMissing",
         [](const fs::path& drive) { fs::remove(storeFile(drive, "QZFAC.dbf")); },
         {"Error DBF/3001", "QZFAC.dbf: no se encuentra la tabla QZFAC: compruebe que REPORTES_DRIVE señala la "
                            "carpeta de la empresa, o restaure la tabla desde la copia de respaldo o con el sistema "
                            "administrativo"}},
        {"DamagedTable",
         [](const fs::path& drive) {
             // The header says the records start past the end of the file.
             std::fstream f(storeFile(drive, "QZFAC.dbf"), std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(8);
             f.put('\xFF').put('\x7F');
         },
         {"Error DBF/3002", "QZFAC.dbf: la tabla QZFAC está dañada (",
          "); restáurela desde la copia de respaldo o repárela con el sistema administrativo"}},
        {"HeldByAnotherUser",
         [&](const fs::path& drive) { holder = std::make_unique<ExclusiveHolder>(storeFile(drive, "QZFAC.dbf")); },
         {"Error DBF/1004", "QZFAC.dbf: la tabla QZFAC está abierta en exclusiva por otro usuario: espere a que "
                            "la cierre y ejecute el reporte de nuevo (alias FAC)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = run(std::string("StoreErrors.") + c.name, standardStore(), "INFVENC()", kScript, c.prepare);
        if (holder) EXPECT_TRUE(holder->held());
        holder.reset();
        EXPECT_EQ(r.status, 1) << r.transcript;
        const std::string log = errorLog(r);
        for (const std::string& part : c.says) EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
        EXPECT_NE(r.stderrText.find("reportes: error de ejecución; el informe, que sigue, quedó en "), std::string::npos) << r.stderrText;
    }
}

}  // namespace
