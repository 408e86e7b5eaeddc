// What a person is told about the company's files: in Spanish, the table
// named as the reports name it, and the command that mends an index only
// where this program offers one.
#include <gtest/gtest.h>

#include <string>

#include "platform/dbf/advice.h"
#include "platform/dbf/settings.h"
#include "platform/xbase/codepage.h"

namespace {

// The texts in UTF-8, for the comparisons below.
std::string u(const std::string& cp1252) { return xb::cp::cp1252ToUtf8(cp1252); }

// Sets dbf::settings().rebuildCommand for one test and puts the earlier value back when the object
// goes out of scope, so the command chosen in one test does not leak into the next.
struct CommandSetting {
    // saved is built in the initializer list, so it captures the earlier command before the body
    // replaces it.
    explicit CommandSetting(std::string c) : saved(dbf::settings().rebuildCommand) {
        dbf::settings().rebuildCommand = std::move(c);
    }
    // Runs on any exit from the test's scope, including the early return of a failed ASSERT, so
    // the restore is not skipped.
    ~CommandSetting() { dbf::settings().rebuildCommand = saved; }
    std::string saved;
};

}  // namespace

// Each case pairs a text built by an advice function with the Spanish text a person should read;
// the texts are built in cp1252 and compared after conversion to UTF-8.
TEST(Advice, EachRefusalSaysWhatIsWrongAndWhatToDo) {
    CommandSetting command("reportes --rebuild-indexes");
    // Lower case on purpose: the advice names the table by its upper-cased stem, so qzfac.dbf is
    // told as QZFAC, and the index name is built from that stem (QZFAC.cdx).
    const std::string t = "/d/VURUZORE/qzfac.dbf";
    struct Case {
        std::string got, want;
    };
    // Every got string is computed here, while the command set above is in effect, which is why
    // the rebuild advice quotes `reportes --rebuild-indexes QZFAC`.
    const Case cases[] = {
        {dbf::advice::rebuildIndex(t),
         "reconstruya el índice con `reportes --rebuild-indexes QZFAC` o con el sistema administrativo"},
        {dbf::advice::staleIndex(t, "QZFAC3", dbf::advice::wrongKey(7, "20250615", "20240615")),
         "el índice no concuerda con la tabla QZFAC (orden QZFAC3: lleva al registro 7 bajo la clave 20240615, "
         "pero la clave del registro es 20250615); reconstruya el índice con `reportes --rebuild-indexes QZFAC` o "
         "con el sistema administrativo"},
        {dbf::advice::keyCount(30, 33), "tiene 30 claves para los 33 registros de la tabla (los borrados también cuentan)"},
        {dbf::advice::noEntry(4, "\"C0004\""), "no tiene el registro 4, de clave \"C0004\""},
        {dbf::advice::missingIndex(t, "/d/VURUZORE/QZFAC.cdx", 1),
         "falta el índice QZFAC.cdx de la tabla QZFAC (no hay orden 1); reconstruya el índice con "
         "`reportes --rebuild-indexes QZFAC` o con el sistema administrativo"},
        {dbf::advice::damaged(t, t, "header length 9 is too small for a header"),
         "la tabla QZFAC está dañada (header length 9 is too small for a header); restáurela desde la copia de "
         "respaldo o repárela con el sistema administrativo"},
        {dbf::advice::damaged(t, "/d/VURUZORE/QZFAC.cdx", "page 0x400 is past the end"),
         "el índice QZFAC.cdx de la tabla QZFAC no se puede usar (page 0x400 is past the end); reconstruya el "
         "índice con `reportes --rebuild-indexes QZFAC` o con el sistema administrativo"},
        {dbf::advice::tableMissing(t),
         "no se encuentra la tabla QZFAC: compruebe que REPORTES_DRIVE señala la carpeta de la empresa, o "
         "restaure la tabla desde la copia de respaldo o con el sistema administrativo"},
        {dbf::advice::tableHeld(t, false),
         "la tabla QZFAC está abierta en exclusiva por otro usuario: espere a que la cierre y ejecute el reporte "
         "de nuevo"},
        {dbf::advice::staleWorkIndex("/d/VURUZORE/KVRTEM/ARC01.DBF", "ARC01", dbf::advice::twoEntries(3)),
         "el índice no concuerda con la tabla de trabajo ARC01 (orden ARC01: tiene dos entradas para el registro "
         "3); otra ejecución del reporte la cambió al mismo tiempo: espere a que termine y ejecute el reporte de "
         "nuevo"},
        {dbf::advice::productionFlagNotSet(t, dbf::advice::es("este usuario no tiene permiso para escribir en la tabla")),
         "el índice de la tabla QZFAC se escribió, pero no se pudo marcar en la cabecera de la tabla (byte 28) que "
         "tiene índice estructural (este usuario no tiene permiso para escribir en la tabla), y sin esa marca el "
         "sistema administrativo no abre el índice con la tabla: dé permiso para escribir la tabla (o hágalo como "
         "un usuario que lo tenga) y reconstruya el índice con `reportes --rebuild-indexes QZFAC` o con el sistema "
         "administrativo"},
    };
    for (const Case& c : cases) {
        // u() converts only the produced text; the expected literals are already UTF-8 in this
        // source.
        EXPECT_EQ(u(c.got), c.want);
        // rfind(prefix, 0) == 0 is a starts-with test: keyCount and noEntry give clauses beginning
        // "tiene" or "no tiene", which worded() need not accept, while every other text must pass
        // worded().
        EXPECT_TRUE(dbf::advice::worded(c.got) || c.got.rfind("tiene", 0) == 0 || c.got.rfind("no tiene", 0) == 0)
            << c.want;
    }
}

// A program without a command of its own (the launcher, a tool) names the
// business suite alone.
TEST(Advice, WithoutTheCommandTheBusinessSuiteAloneIsNamed) {
    // An empty command makes rebuildIndex leave out the quoted command and name only the business
    // suite.
    CommandSetting none("");
    EXPECT_EQ(u(dbf::advice::rebuildIndex("/d/QZCLI.dbf")), "reconstruya el índice con el sistema administrativo");
    // Folder and extension are dropped and the stem upper-cased: d2501md.DBF gives D2501MD.
    EXPECT_EQ(dbf::advice::tableName("/d/VURUZORE/d2501md.DBF"), "D2501MD");
}
