// The kit's pictures, the headless back end driven by scripts (the sample
// program run as a child process, as the end-to-end tests run reportes), and
// the run-time error handler.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/kit/printjob.h"
#include "platform/xbase/date.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Pictures

struct PictureCase {
    const char* picture;
    xb::Value sample;
    const char* typed;
    const char* buffer;  // nullptr: refused
};

TEST(Picture, TypingFollowsThePicture) {
    const PictureCase cases[] = {
        {"99/99/9999", xb::Value::emptyDate(), "01/02/2024", "01/02/2024"},
        {"99/99/9999", xb::Value::emptyDate(), "01022024", "01/02/2024"},
        {"99/99/9999", xb::Value::emptyDate(), "0a/02/2024", nullptr},
        {"99/99/9999", xb::Value::emptyDate(), "", "  /  /    "},
        {"@!", xb::Value::text("    "), "ab1", "AB1 "},
        {"@!", xb::Value::text("    "), "abcde", nullptr},
        {"@!", xb::Value::text("        "), "\xe1rbol", "\xc1RBOL   "},  // CP1252 á -> Á
        {"99999.9999", xb::Value::number(0), "12.5", "   12.5000"},
        {"99999.9999", xb::Value::number(0), "-3", "   -3.0000"},
        {"99999.9999", xb::Value::number(0), "123456", nullptr},
        {"99999.9999", xb::Value::number(0), "1x", nullptr},
        // Either decimal mark: "36,5" is 36.5, never 365 or 605.9.
        {"999,999,999.99", xb::Value::number(0), "36,5", "         36.50"},
        {"999,999,999.99", xb::Value::number(0), "36.5", "         36.50"},
        {"999,999,999.99", xb::Value::number(0), "-1234567,89", "   -1234567.89"},
        {"999,999,999.99", xb::Value::number(0), "36,555", nullptr},   // more decimals than places
        {"999,999,999.99", xb::Value::number(0), "1,234.5", nullptr},  // two marks: which one?
        {"99999.9999", xb::Value::number(0), ",5", "    0.5000"},
        // No decimals in the picture: a decimal is refused, not rounded.
        {"", xb::Value::number(0), "36", "        36"},
        {"", xb::Value::number(0), "36,5", nullptr},
        {"", xb::Value::number(0), "36.5", nullptr},
        {"99999", xb::Value::number(0), "36,0", nullptr},
        {"", xb::Value::text("   "), "xy", "xy "},
        {"99", xb::Value::text("  "), "1a", nullptr},
    };
    for (const auto& c : cases) {
        kit::Picture p(c.picture, c.sample);
        // Each row types a whole string into a fresh Picture, and `type` returns an optional
        // buffer. No value means the picture refused the keys. Otherwise the buffer must match
        // character for character, padding included: the sample of four spaces makes "ab1" come
        // back as "AB1 ", and five letters are refused.
        auto b = p.type(c.typed);
        // The trace names the picture and the typed text, so a failing row can be found among the
        // table's rows.
        SCOPED_TRACE(std::string(c.picture) + " <- " + c.typed);
        if (!c.buffer) {
            EXPECT_FALSE(b.has_value());
        } else {
            // ASSERT stops the test before the next line dereferences an empty optional. The rows
            // after this one are then not checked.
            ASSERT_TRUE(b.has_value());
            EXPECT_EQ(*b, c.buffer);
        }
    }
}

TEST(Picture, BuffersConvertOnlyWhenValid) {
    kit::Picture date("99/99/9999", xb::Value::emptyDate());
    // 2024 is a leap year, so 29/02 converts. The same day in 2023 does not exist and is refused.
    EXPECT_EQ(date.parse("29/02/2024")->day(), xb::date::fromYmd(2024, 2, 29));
    EXPECT_FALSE(date.parse("29/02/2023").has_value());  // no such day
    EXPECT_FALSE(date.parse("31/04/2024").has_value());
    EXPECT_FALSE(date.parse("1 /02/2024").has_value());  // incomplete
    // A blank buffer parses to day 0. Formatting the empty date gives the same blank with its
    // slashes, so a blank field round-trips.
    EXPECT_EQ(date.parse("  /  /    ")->day(), 0);        // blank: the empty date
    EXPECT_EQ(date.format(xb::Value::emptyDate()), "  /  /    ");

    kit::Picture num("99999.9999", xb::Value::number(0));
    // The leading space is accepted and the five decimals are rounded to the picture's four:
    // 1234.56789 becomes 1234.5679. Width 10 and decimals 4 both come from the ten characters of
    // "99999.9999".
    auto v = num.parse(" 1234.56789");
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(v->num(), 1234.5679);
    EXPECT_EQ(v->width(), 10);
    EXPECT_EQ(v->decimals(), 4);
    // Formatting pads on the left to the picture's width: "7.2500" is six characters, so four
    // spaces come before it.
    EXPECT_EQ(num.format(xb::Value::number(7.25)), "    7.2500");

    // A buffer read back: the comma is the decimal mark; a decimal in a
    // field of whole numbers does not convert (the field says why).
    EXPECT_DOUBLE_EQ(num.parse("   36,5")->num(), 36.5);
    // An empty picture with a number sample gives a field with no decimal places. Both decimal
    // marks then fail to parse.
    kit::Picture whole("", xb::Value::number(0));
    EXPECT_FALSE(whole.parse("36,5").has_value());
    EXPECT_FALSE(whole.parse("36.5").has_value());
    // refusesDecimal is true only for a field with no places given a decimal. The four-place `num`
    // answers false for the same text.
    EXPECT_TRUE(whole.refusesDecimal("36,5"));
    EXPECT_FALSE(whole.refusesDecimal("365"));
    EXPECT_FALSE(num.refusesDecimal("36,5"));
    EXPECT_TRUE(whole.partialOk("36,"));  // stays while typed; leaving it says why
    EXPECT_FALSE(num.partialOk("36,55555"));  // four decimal places
    EXPECT_TRUE(num.partialOk("36,5"));

    // The eight-space sample fixes the width at 8. The "!" raises letters to capitals.
    kit::Picture code("@!", xb::Value::text("        "));
    EXPECT_EQ(code.parse("abc")->str(), "ABC     ");  // keeps the slot's width
    EXPECT_EQ(code.width(), 8);
}

// Editing in place, key by key: "<" BackSpace, ">" Delete, "^" switches
// insert mode, any other character typed at the cursor.
TEST(Picture, EditingInPlaceKeepsEveryPlace) {
    const struct {
        const char* picture;
        xb::Value sample;
        const char* start;
        // Zero-based index into the buffer. With "01/10/2025" and cursor 6, "2024" overwrites the
        // four year digits.
        int cursor;
        const char* keys;
        const char* buffer;  // after the keys
        // With cursor 8, "2024" writes 2 and 0 into the last two places and the remaining two keys
        // fall off the end, so refused is 2 and the buffer is "01/10/2020". With cursor 2, "1"
        // skips over the slash, "a" is refused and "2" lands next, giving "01/12/2025".
        int refused;         // keys that did not go in
    } cases[] = {
        {"99/99/9999", xb::Value::emptyDate(), "  /  /    ", 0, "01012024", "01/01/2024", 0},
        {"99/99/9999", xb::Value::emptyDate(), "01/10/2025", 6, "2024", "01/10/2024", 0},
        {"99/99/9999", xb::Value::emptyDate(), "01/10/2025", 8, "2024", "01/10/2020", 2},
        {"99/99/9999", xb::Value::emptyDate(), "01/10/2025", 2, "1a2", "01/12/2025", 1},  // over the slash
        {"99/99/9999", xb::Value::emptyDate(), "01/10/2025", 10, "<<<<2026", "01/10/2026", 0},
        {"99/99/9999", xb::Value::emptyDate(), "01/10/2025", 3, "^12", "01/12/2025", 0},  // no insert in a date
        {"@!", xb::Value::text("0001"), "0001", 0, "2", "2001", 0},
        {"@!", xb::Value::text("0001"), "0001", 0, "^2^", "0001", 1},
        {"@!", xb::Value::text("0001"), "0001", 4, "<^9^", "0009", 0},
        {"@!", xb::Value::text("0001"), "0001", 0, ">>^ab^", "AB01", 0},
        {"99-99", xb::Value::text("     "), "  -  ", 0, "12x34", "12-34", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " \"" + c.start + "\" " + c.keys);
        kit::Picture p(c.picture, c.sample);
        std::string b = c.start;
        // The cursor, the buffer and the insert flag live in the test, so each key acts on what
        // the previous key left. Insert starts off for every case.
        int cur = c.cursor, refused = 0;
        bool insert = false;
        for (const char* k = c.keys; *k; ++k) {
            bool ok = true;
            // "^" only flips the local flag and never reaches the Picture, so it is never counted
            // as refused. In a date picture the flag has no effect: "^12" at cursor 3 overwrites.
            if (*k == '^') insert = !insert;
            else if (*k == '<') ok = p.backspaceAt(b, cur);
            else if (*k == '>') ok = p.deleteAt(b, cur);
            else ok = p.typeAt(b, cur, *k, insert);
            // typeAt, backspaceAt and deleteAt return false when a key does not go in. For "@!"
            // over "0001", inserting "2" at cursor 0 would need a fifth place, so it is refused
            // and the buffer stays unchanged.
            refused += ok ? 0 : 1;
        }
        EXPECT_EQ(b, c.buffer);
        EXPECT_EQ(refused, c.refused);
    }
    // A paste is a whole value of the field, or nothing.
    kit::Picture date("99/99/9999", xb::Value::emptyDate());
    // Space and a newline around the pasted text are dropped. Eight bare digits are laid into the
    // slashes, as the next line shows. Four digits are too few, and 31/02 is no day, so both give
    // no value.
    EXPECT_EQ(date.pasted(" 31/10/2025\n").value_or("-"), "31/10/2025");
    EXPECT_EQ(date.pasted("31102025").value_or("-"), "31/10/2025");
    EXPECT_FALSE(date.pasted("2025"));
    EXPECT_FALSE(date.pasted("31/02/2025"));
    kit::Picture code("@!", xb::Value::text("0001"));
    // Short text is padded to the four-place width and raised to capitals. Six characters do not
    // fit, and a newline inside the text is refused.
    EXPECT_EQ(code.pasted("ab").value_or("-"), "AB  ");
    EXPECT_FALSE(code.pasted("000123"));
    EXPECT_FALSE(code.pasted("00\n01"));
    kit::Picture amount("99999.9999", xb::Value::number(0));
    // A pasted comma reads as the decimal mark. The two-digit picture "99" has no places, so "3,5"
    // is refused.
    EXPECT_EQ(amount.pasted("36,5").value_or("-"), "   36.5000");
    kit::Picture whole("99", xb::Value::number(0));
    EXPECT_FALSE(whole.pasted("3,5"));
}

// ---------------------------------------------------------------------------
// Headless runs of the sample program

struct SampleRun {
    // Stays -1 when the child did not end by exit, for example when a signal killed it.
    int exitCode = -1;
    fs::path dir;
    std::string transcript;
    std::string errorLog;
    // Reads the whole file as raw bytes. A file the run never wrote reads as an empty string,
    // because streaming a buffer that yields no characters inserts nothing. The checks for an
    // empty transcript rely on this.
    std::string file(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Runs kit_sample in a fresh folder of its own with the script (nullptr: no
// script at all), without a display, and with `kit` the options and
// variables of env(1) that choose the back end.
SampleRun runSample(const std::string& name, const char* mode, const char* script,
                    const std::string& kit = "REPORTES_KIT=headless") {
    SampleRun r;
    // Each run gets its own folder under the build's runs directory. The transcript, error.log and
    // the captured outputs are all read from there.
    r.dir = fs::path(KIT_RUNS_DIR) / name;
    // Clearing the folder first keeps files from an earlier run of the same name from satisfying
    // this run's checks.
    fs::remove_all(r.dir);
    fs::create_directories(r.dir);
    // The shell changes into the run's folder, so error.log and the relative out folder land
    // there. The display variables and any inherited script are unset, so the surrounding session
    // cannot give the child a screen or a different script.
    std::string env = "cd '" + r.dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u REPORTES_SCRIPT ";
    // The back-end options come after the unsets. A case can therefore unset more or set a
    // variable again, as with DISPLAY=:59999.
    env += kit + " ";
    if (script) {
        // On this POSIX build the text stream writes the bytes as given. A byte-order mark and CR
        // LF line ends therefore reach the program unchanged.
        std::ofstream(r.dir / "script.txt") << script;
        env += "REPORTES_SCRIPT=script.txt ";
    }
    // Standard output and error go to files in the folder, and the ErrorHandler tests read
    // stderr.txt from there.
    env += "REPORTES_OUT=out '" + std::string(KIT_SAMPLE_EXE) + "' " + mode + " >stdout.txt 2>stderr.txt";
    int st = std::system(env.c_str());
    // system returns a wait status; WIFEXITED and WEXITSTATUS turn it into the exit code.
    r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.transcript = r.file("out/transcript.txt");
    r.errorLog = r.file("error.log");
    return r;
}

// Splits on newlines. A final newline adds no empty last element, so the twelve dump lines count
// as twelve.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// Lines starting with "#" are notes; every other line is one action. The "to" checks expect the
// date copied from "from", and they expect the focus to stay when "from" comes after "to".
const char* kFullScript = R"(# the sample dialog, start to end
expect-focus cRgo_I1
expect-disabled cRgo_F1
type cRgo_I1 31/01/2024
tab
# the "to" field, enabled by the value just left, takes the focus
expect-focus cRgo_F1
# the from-check copied the date into the empty "to" slot
expect-text cRgo_F1 31/01/2024
expect-enabled cRgo_F1
type cRgo_F1 01/01/2024
tab
# "from" after "to": the to-check keeps the focus
expect-focus cRgo_F1
type cRgo_F1 31/03/2024
tab
expect-disabled cRgo_F2
type cRgo_C1 x
tab
expect-focus cRgo_C1
type cRgo_C1 a
expect-text cRgo_C1 A
press &Rango
expect-focus cRgo_I1
press &Criterio
expect-focus cRgo_C1
expect-text @95,237 Ordenado Por Fecha.
press &Ordenar
expect-text @95,237 Ordenado por Numero
press &Aceptar
close-preview
press Salida a &Excel
press &Salir
)";

TEST(Headless, ScriptDrivesTheSampleDialog) {
    SampleRun r = runSample("full", "dialog", kFullScript);
    ASSERT_EQ(r.exitCode, 0) << r.errorLog << r.file("stderr.txt");
    EXPECT_NE(r.transcript.find("dialog opened: Listado de Prueba"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("focus kept in cRgo_F1"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("focus kept in cRgo_C1"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("print job [Listado de Prueba]: 1 page(s) -> Listado_de_Prueba_001.pdf, "
                                "Listado_de_Prueba_001.txt (preview)"),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("preview closed"), std::string::npos);
    EXPECT_NE(r.transcript.find("shell open: PRUEBA.XLS (minimised)"), std::string::npos);
    EXPECT_NE(r.transcript.find("frame closed: Reportes  "), std::string::npos);

    // The text dump: the lines said at their grid positions.
    auto dump = lines(r.file("out/Listado_de_Prueba_001.txt"));
    // The dump has twelve lines: the page marker, four heading lines, a rule, five lines of rows
    // and the totals.
    ASSERT_EQ(dump.size(), 12u) << r.file("out/Listado_de_Prueba_001.txt");
    EXPECT_EQ(dump[0], "--- page 1 ---");
    // The date column starts at character 55. "Empresa de Prueba C.A." takes 22 characters, so 33
    // spaces come between them.
    EXPECT_EQ(dump[1], "Empresa de Prueba C.A." + std::string(55 - 22, ' ') + "Fecha: 15/01/2024");
    EXPECT_EQ(dump[2].substr(55), "Hora : 10:00:00");
    EXPECT_EQ(dump[3], "Pagina          1");
    EXPECT_EQ(dump[4], "Desde: 31/01/2024 Hasta: 31/03/2024  Estado: A");
    EXPECT_EQ(dump[5], std::string(80, '='));
    // The 26 characters of code and name are padded to column 60. The amount follows,
    // right-aligned in 12 characters.
    EXPECT_EQ(dump[6], "00000007 AAA Distribuidora" + std::string(60 - 26, ' ') + "     1000.50");
    EXPECT_EQ(dump[8].substr(0, 23), "00000011 ABEL Mart\xC3\xADnez");  // CP1252 í -> UTF-8
    EXPECT_EQ(dump[11], "    Totales:" + std::string(60 - 12, ' ') + "    15007.50");

    std::string pdf = r.file("out/Listado_de_Prueba_001.pdf");
    // Only a size above 500 bytes and the "%PDF-" header are required. The text itself is checked
    // below only where a PDF reader is installed.
    ASSERT_GT(pdf.size(), 500u);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // The PDF holds the same text (pdftotext is a test checker).
    if (std::system("command -v pdftotext >/dev/null") == 0) {
        std::string cmd = "pdftotext -layout '" + (r.dir / "out/Listado_de_Prueba_001.pdf").string() + "' '" +
                          (r.dir / "pdf.txt").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string text = r.file("pdf.txt");
        EXPECT_NE(text.find("Desde: 31/01/2024 Hasta: 31/03/2024"), std::string::npos) << text;
        EXPECT_NE(text.find("AAA Distribuidora"), std::string::npos) << text;
    }
}

// A script saved by Notepad: UTF-8 with a byte-order mark before its first
// action, and every line ended by CR LF.
TEST(Headless, ScriptWithAByteOrderMarkAndWindowsLineEndsRuns) {
    std::string body = kFullScript;
    // Drops the leading "#" note, so the mark comes right before an action, the case being tested.
    body.erase(0, body.find('\n') + 1);  // the first line is an action
    std::string script = "\xEF\xBB\xBF";
    // Every LF becomes CR LF, the CR included in the final line end.
    for (char c : body) script += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The literal is split because "e" is a hex digit and would otherwise be read into the escape.
    // Three mark bytes and the 13 characters of "expect-focus " make 16.
    ASSERT_EQ(script.substr(0, 16), "\xEF\xBB\xBF" "expect-focus ");
    SampleRun r = runSample("notepad", "dialog", script.c_str());
    ASSERT_EQ(r.exitCode, 0) << r.errorLog << r.file("stderr.txt");
    EXPECT_NE(r.transcript.find("focus kept in cRgo_F1"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("preview closed"), std::string::npos) << r.transcript;
    EXPECT_NE(r.transcript.find("frame closed: Reportes  "), std::string::npos) << r.transcript;
    const auto dump = lines(r.file("out/Listado_de_Prueba_001.txt"));
    ASSERT_GT(dump.size(), 4u);
    EXPECT_EQ(dump[4], "Desde: 31/01/2024 Hasta: 31/03/2024  Estado: A");
}

TEST(Headless, BoxesAreAnsweredAndTranscribed) {
    // The first Aceptar is answered no and prints nothing. The second is answered yes and opens a
    // preview, which the script must close.
    SampleRun r = runSample("boxes", "dialog", R"(press &Aceptar
answer no
press &Aceptar
answer yes
close-preview
press &Salir
)");
    ASSERT_EQ(r.exitCode, 0) << r.errorLog;
    // The transcript records the box's kind, title and text, with the answer on the next line.
    EXPECT_NE(r.transcript.find("box yesno [Confirmar]: \xC2\xBFImprimir todos los estados?\nanswer no"),
              std::string::npos)
        << r.transcript;
    // Only the second press printed, as the run's first job.
    EXPECT_TRUE(fs::exists(r.dir / "out/Listado_de_Prueba_001.pdf"));
    EXPECT_FALSE(fs::exists(r.dir / "out/Listado_de_Prueba_002.pdf"));
}

// The name also names the run's folder, "loud_" plus the name. The message is a part that
// error.log must contain.
struct LoudCase {
    const char* name;
    const char* script;
    const char* message;
};

// Each script disagrees with what the dialog shows: a disabled or missing field, a bad date, a box
// left unanswered, a script that ends too early or runs too long. Each run must end with status 1
// and say why in error.log.
TEST(Headless, ScriptAndScreenDisagreeLoudly) {
    const LoudCase cases[] = {
        {"disabled", "type cRgo_F2 01/01/2024\n", "el campo cRgo_F2 está inhabilitado"},
        {"nofield", "type cRgo_X9 1\n", "no tiene el campo cRgo_X9"},
        {"nobutton", "press &Imprimir\n", "no tiene el botón \"&Imprimir\""},
        {"baddate", "type cRgo_I1 31/02/2024\n", "no es una fecha válida"},
        {"badchar", "type cRgo_I1 3a/02/2024\n", "no acepta"},
        {"nobox", "answer yes\n", "no se muestra ningún mensaje ni vista previa"},
        {"unanswered", "press &Aceptar\npress &Salir\n", "se muestra el mensaje yesno"},
        {"nopreview", "type cRgo_C1 A\npress &Aceptar\npress &Salir\n", "espera una línea close-preview"},
        {"ended", "type cRgo_I1 01/01/2024\n",
         "terminó mientras el diálogo \"Listado de Prueba\" espera al usuario: añada al guion"},
        {"stuck", "type cRgo_I1 31/01/2024\ntype cRgo_F1 01/01/2024\npress &Salir\n",
         "el foco se queda en el campo cRgo_F1"},
        {"leftover", "press &Salir\npress &Salir\n", "el programa terminó antes de llegar a esta línea"},
        {"unknown", "klick &Salir\n", "acción desconocida \"klick\" (las acciones son type, tab, press"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRun r = runSample(std::string("loud_") + c.name, "dialog", c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errorLog.find(c.message), std::string::npos) << r.errorLog;
    }
}

// A script that names an option list or an option the dialog lacks is told
// which lists and options there are, as an unknown button is told the buttons.
TEST(Headless, AnUnknownOptionListOrOptionIsToldWhatThereIs) {
    const LoudCase cases[] = {
        {"nolist", "choose cOrden QZCLI1\n", "no tiene la lista de opciones cOrden (listas: #1 orden id:705)"},
        {"nooption", "choose id:705 QZCLI9\n",
         "la lista de opciones id:705 no tiene la opción \"QZCLI9\" (opciones: 1 \"QZCLI2\", 2 \"QZCLI1\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These cases run the "picklist" mode, where the option list exists.
        SampleRun r = runSample(std::string("loud_") + c.name, "picklist", c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errorLog.find(c.message), std::string::npos) << r.errorLog;
    }
}

TEST(Headless, WithoutAScriptTheRunEndsSayingOneIsNeeded) {
    // With no script, the run still opens the dialog. It fails only once the dialog waits for a
    // person, so the transcript shows the opening.
    SampleRun r = runSample("noscript", "dialog", nullptr);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errorLog.find("Error del guion: hace falta un guion: el diálogo \"Listado de Prueba\" espera al "
                              "usuario y no se dio ningún guion (ponga en REPORTES_SCRIPT un archivo"),
              std::string::npos)
        << r.errorLog;
    EXPECT_NE(r.transcript.find("dialog opened: Listado de Prueba"), std::string::npos);
}

// A preview that stays open: the script closes it while the window's event
// loop runs, after the program has seen it open; nothing is written for it.
TEST(Headless, OpenPreviewIsClosedByTheScriptBetweenTicks) {
    // In this mode the preview stays open while the window's event loop runs. The script's
    // close-preview is consumed there, then the box reports how many ticks the preview was open.
    SampleRun r = runSample("openpreview", "openpreview", "close-preview\nanswer ok\n");
    ASSERT_EQ(r.exitCode, 0) << r.errorLog << r.transcript;
    EXPECT_EQ(r.transcript,
              "preview opened [Muestra]: 2 page(s)\n"
              "preview closed [Muestra]\n"
              "box info [Muestra]: Vista abierta durante 1 tic(s)\n"
              "answer ok\n"
              "frame closed: Reportes  \n");
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(r.dir / "out")) files.push_back(e.path().filename().string());
    // Only the transcript is in out: an open preview writes neither a PDF nor a text dump.
    EXPECT_EQ(files, std::vector<std::string>{"transcript.txt"});

    // Either script leaves the preview waiting. In both cases the program closes it itself before
    // the run fails, as the check below requires.
    const LoudCase waiting[] = {
        {"ended", "", "terminó mientras la vista previa \"Muestra\" espera al usuario"},
        {"other", "answer ok\n",
         "línea 1 (answer ok): se muestra la vista previa \"Muestra\" y espera una línea close-preview"},
    };
    for (const auto& c : waiting) {
        SCOPED_TRACE(c.name);
        SampleRun w = runSample(std::string("openpreview_") + c.name, "openpreview", c.script);
        EXPECT_EQ(w.exitCode, 1);
        EXPECT_NE(w.errorLog.find(c.message), std::string::npos) << w.errorLog;
        EXPECT_NE(w.transcript.find("preview closed by the program [Muestra]"), std::string::npos) << w.transcript;
    }
}

// Amounts typed with either decimal mark; a decimal typed into a field of
// whole numbers is refused with a box and the field keeps its value.
TEST(Headless, AmountsTakeEitherDecimalMark) {
    // "36,5" into the whole-number field raises the alert, answered ok. The first Aceptar then
    // shows Entero still at 0, because the refused value never went in.
    SampleRun r = runSample("amounts", "amounts", R"(type nMonto 36,5
type nEntero 36,5
answer ok
press &Aceptar
answer ok
type nMonto 1234.25
type nEntero 12
press &Aceptar
answer ok
press &Salir
)");
    ASSERT_EQ(r.exitCode, 0) << r.errorLog << r.transcript;
    EXPECT_NE(r.transcript.find("box alert [Error en Captura]: Este campo solo admite numeros enteros."),
              std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("box info [Valores]: Monto: 36.5000 Entero: 0.0000"), std::string::npos)
        << r.transcript;
    EXPECT_NE(r.transcript.find("box info [Valores]: Monto: 1234.2500 Entero: 12.0000"), std::string::npos)
        << r.transcript;
}

TEST(Headless, PickListByPositionAndBySearch) {
    // "pick 4" picks the fourth row of the list, whose code is 00000001.
    SampleRun byRow = runSample("pick_row", "picklist", "pick 4\nanswer ok\n");
    ASSERT_EQ(byRow.exitCode, 0) << byRow.errorLog;
    EXPECT_NE(byRow.transcript.find("pick: 00000001 | BODEGA La Esquina"), std::string::npos) << byRow.transcript;
    EXPECT_NE(byRow.transcript.find("box info [Catalogo]: Elegido: 00000001"), std::string::npos);

    // A, B find ABACO; a further letter that matches nothing is dropped.
    SampleRun bySearch = runSample("pick_search", "picklist",
                             "search AB\nexpect-text id:110 Buscando: AB\nexpect-text id:105 Registro: 2/8\n"
                             "search Z\nexpect-text id:110 Buscando: AB\npick\nanswer ok\n");
    ASSERT_EQ(bySearch.exitCode, 0) << bySearch.errorLog;
    EXPECT_NE(bySearch.transcript.find("box info [Catalogo]: Elegido: 00000003"), std::string::npos)
        << bySearch.transcript;

    SampleRun cancelled = runSample("pick_cancel", "picklist", "press &Cancelar\nanswer ok\n");
    ASSERT_EQ(cancelled.exitCode, 0) << cancelled.errorLog;
    EXPECT_NE(cancelled.transcript.find("Elegido: ninguno"), std::string::npos);

    SampleRun tooFar = runSample("pick_far", "picklist", "pick 9\n");
    EXPECT_EQ(tooFar.exitCode, 1);
    // The list has 8 rows, so row 9 fails the run with status 1.
    EXPECT_NE(tooFar.errorLog.find("la lista de registros tiene solo 8 filas"), std::string::npos) << tooFar.errorLog;
}

// ---------------------------------------------------------------------------
// The list of pages typed into the print dialog

TEST(PageList, PagesAndStretchesSeparatedByCommas) {
    using Pages = std::vector<std::pair<int, int>>;
    // Each pair is a first and a last page; a single number gives a pair of equal pages. Any
    // malformed entry turns the whole result empty, not just that entry. So do page 0, a stretch
    // written backwards ("5-3"), and the six-digit number.
    const std::vector<std::pair<const char*, Pages>> cases = {
        {"4", {{4, 4}}},
        {"2-3", {{2, 3}}},
        {"2,4", {{2, 2}, {4, 4}}},
        {" 1, 3 - 5 ,7", {{1, 1}, {3, 5}, {7, 7}}},
        {"3-3", {{3, 3}}},
        {"", {}},
        {"0", {}},
        {"5-3", {}},
        {"2,", {}},
        {",2", {}},
        {"2;4", {}},
        {"2-", {}},
        {"1-2-3", {}},
        {"a", {}},
        {"123456", {}},
    };
    for (const auto& [typed, pages] : cases) EXPECT_EQ(kit::detail::pageList(typed), pages) << '"' << typed << '"';
    // This is the message shown when a typed list is refused, quoting the text as typed.
    EXPECT_EQ(kit::detail::pageListRefusal("2;4"),
              "\"2;4\" no es una lista de páginas: escriba los números de página separados por comas, y la "
              "primera y la última de un tramo unidas por un guion (por ejemplo 1,3,5-7).");
}

// ---------------------------------------------------------------------------
// Controls that lie over one another

struct OverlapCase {
    // Used for the folder-free dialog checks: the name only labels the trace.
    const char* name;
    std::function<void(kit::Dialog&, kit::Binding)> build;  // beside a field at row 30, column 70, 42 x 9
    // Each expected string names both controls by kind, name, position and size. An empty list
    // means nothing overlaps.
    std::vector<std::string> found;
};

TEST(Dialog, ControlsThatLieOverOneAnotherAreFound) {
    // Adds a 42 by 9 "@!" field at the given place, the same size as cDate, so only the position
    // varies between cases.
    auto text = [](kit::Dialog& d, kit::Binding b, double row, double col, const char* name) {
        d.get(row, col, std::move(b), {.name = name, .picture = "@!", .width = 42, .height = 9});
    };
    const std::vector<OverlapCase> cases = {
        {"the next row", [&](kit::Dialog& d, kit::Binding b) { text(d, b, 40, 70, "cNext"); }, {}},
        {"a field on the same row",
         [&](kit::Dialog& d, kit::Binding b) { text(d, b, 30, 100, "cOver"); },
         {"field cDate at 30,70 42x9 and field cOver at 30,100 42x9"}},
        {"edges that touch", [&](kit::Dialog& d, kit::Binding b) { text(d, b, 39, 112, "cTouch"); }, {}},
        {"an edge shared by half a unit",
         [&](kit::Dialog& d, kit::Binding b) { text(d, b, 38.5, 70, "cSliver"); }, {}},
        {"a button over the field",
         [](kit::Dialog& d, kit::Binding) { d.button(35, 100, "&Salir", [] {}); },
         {"field cDate at 30,70 42x9 and button \"&Salir\" at 35,100 50x11"}},
        {"frames and texts lie behind",
         [](kit::Dialog& d, kit::Binding) {
             d.group(4, 10, 234, 90, "Rango:");
             d.say(30, 70, "Almacen:");
         },
         {}},
        // A combo box's list opens over the dialog only while the person
        // chooses: its closed box counts.
        {"a combo box above the field, its list over it",
         [](kit::Dialog& d, kit::Binding b) { d.combo(18, 70, {"A", "B"}, b, 40, 60, kit::Units::Pixels, "cTipo"); },
         {}},
        {"a combo box on the field's row",
         [](kit::Dialog& d, kit::Binding b) {
             d.combo(2, 8.8, {"A", "B"}, b, 40, 60, kit::Units::Chars, "cTipo");
         },
         {"field cDate at 30,70 42x9 and combo box cTipo at 28,70.4 40x10"}},
        {"a radio menu over the field",
         [](kit::Dialog& d, kit::Binding b) { d.radio(20, 60, {"Uno", "Dos"}, b, 40, 10, "nAgrupa"); },
         {"field cDate at 30,70 42x9 and radio menu nAgrupa at 20,60 40x20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xb::Value v = xb::Value::text("  ");
        kit::Dialog d("Rangos", 200, 600);
        // cDate covers rows 30 to 39 and columns 70 to 112. The cases place controls against those
        // edges.
        d.get(30, 70, kit::ref(v), {.name = "cDate", .picture = "99/99/9999", .width = 42, .height = 9});
        // Both fields bind the same value. Only the positions matter here.
        c.build(d, kit::ref(v));
        // Touching edges are not reported, and neither is an overlap of half a unit (38.5 against
        // the bottom edge at 39). A default-sized button, reported as 50x11, is. A combo box given
        // in character units reports its place converted: row 2, column 8.8 become 28, 70.4. Its
        // size counts as 40 by 10, the closed box, not the 60 given for its list.
        EXPECT_EQ(d.overlaps(), c.found);
    }
}

// ---------------------------------------------------------------------------
// The room a combo box may widen into on its row

struct RoomCase {
    const char* name;
    std::function<void(kit::Dialog&, kit::Binding)> build;  // beside a combo box at row 30, column 70, 40 wide
    double room;                                             // the right edge it may reach
};

TEST(Dialog, AComboBoxMayWidenUpToWhatStartsToItsRight) {
    const std::vector<RoomCase> cases = {
        // The dialog is 600 window pixels wide: 300 control units.
        {"alone on its row", [](kit::Dialog&, kit::Binding) {}, 298},
        {"a button further along the row",
         [](kit::Dialog& d, kit::Binding) { d.button(28, 245, "&Aceptar", [] {}); }, 243},
        {"a field further along the row",
         [](kit::Dialog& d, kit::Binding b) {
             d.get(31, 150, std::move(b), {.name = "cHasta", .picture = "@!", .width = 42, .height = 9});
         },
         148},
        {"a text further along the row",
         [](kit::Dialog& d, kit::Binding) { d.say(31, 200, "Hasta:"); }, 198},
        {"the frame it lies in", [](kit::Dialog& d, kit::Binding) { d.group(4, 10, 234, 90, "Criterios:"); }, 232},
        {"a frame further along the row",
         [](kit::Dialog& d, kit::Binding) { d.group(240, 4, 296, 90, "Salida:"); }, 238},
        {"a button on the next row, a text behind it, a field before it",
         [](kit::Dialog& d, kit::Binding b) {
             d.button(41, 120, "&Salir", [] {});
             d.say(30, 80, "Origen");
             d.get(30, 10, std::move(b), {.name = "cAntes", .picture = "@!", .width = 42, .height = 9});
         },
         298},
        {"a field that starts right at its edge: no room at all",
         [](kit::Dialog& d, kit::Binding b) {
             d.get(30, 110, std::move(b), {.name = "cJunto", .picture = "@!", .width = 42, .height = 9});
         },
         110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xb::Value v = xb::Value::text("  ");
        kit::Dialog d("Criterios", 200, 600);
        kit::Combo& cb = d.combo(30, 70, {"Todos (*)", "Orden Pago (ORD)"}, kit::ref(v), 40, 60,
                                 kit::Units::Pixels, "cOrigen");
        c.build(d, kit::ref(v));
        // Each expected edge stands 2 units short of what stops the combo box. The dialog's 300
        // gives 298, a button at column 245 gives 243, and the enclosing frame's edge at 234 gives
        // 232. When a field starts right at the combo box's own right edge (70 + 40 = 110), the
        // room is exactly 110.
        EXPECT_EQ(d.roomRight(cb), c.room);
        // Placed that wide, it lies over nothing.
        kit::Dialog wide("Criterios", 200, 600);
        // A width of room minus 70 puts the right edge exactly at the room. With the same
        // neighbours rebuilt, no overlap may be reported.
        wide.combo(30, 70, {"Todos (*)", "Orden Pago (ORD)"}, kit::ref(v), c.room - 70, 60, kit::Units::Pixels,
                   "cOrigen");
        c.build(wide, kit::ref(v));
        EXPECT_EQ(wide.overlaps(), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------
// The run-time error handler

TEST(ErrorHandler, WritesErrorLogWithTheStackAndExitsOne) {
    // The "fail" mode ends in a run-time error without needing a script. The handler's report goes
    // to error.log in the run's folder.
    SampleRun r = runSample("fail", "fail", nullptr);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errorLog.find("Argument error"), std::string::npos) << r.errorLog;
    EXPECT_NE(r.errorLog.find("SUBSTR"), std::string::npos) << r.errorLog;
    // Frames are listed one per line with two spaces of indent, INFPRUEBA before MAIN.
    EXPECT_NE(r.errorLog.find("Llamado desde:\n  INFPRUEBA\n  MAIN\n"), std::string::npos) << r.errorLog;
    // The transcript also records the error.
    EXPECT_NE(r.transcript.find("error: "), std::string::npos);
}

// A back end that cannot be had ends the run at its start with a message
// that names the variable or the missing display, on standard error and in
// error.log (both UTF-8), and exit status 1: never a silent other back end,
// never Qt's own abort.
TEST(ErrorHandler, ABackEndThatCannotBeHadIsToldWithStatusOne) {
    struct Case {
        const char* name;
        // The env(1) options and variables for this run, placed after the unsets that runSample
        // always applies.
        std::string kit;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        {"bogus", "REPORTES_KIT=bogus",
         {"REPORTES_KIT vale \"bogus\"", "\"qt\"", "\"headless\"", "gui\xC3\xB3n"}},
        {"qt without display", "-u QT_QPA_PLATFORM REPORTES_KIT=qt",
         {"no hay pantalla", "DISPLAY", "WAYLAND_DISPLAY", "sesi\xC3\xB3n gr\xC3\xA1" "fica"}},
        // A display named that no X server serves.
        {"qt with a display not there", "-u QT_QPA_PLATFORM REPORTES_KIT=qt DISPLAY=:59999",
         {"No se pudieron abrir las ventanas de Qt", "DISPLAY=\":59999\"", "Qt dijo: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full script is given, so a failure can only come from choosing the back end.
        SampleRun r = runSample(std::string("kit_") + c.name, "dialog", kFullScript, c.kit);
        const std::string err = r.file("stderr.txt");
        EXPECT_EQ(r.exitCode, 1) << err;
        for (const std::string& s : c.says) {
            EXPECT_NE(err.find(s), std::string::npos) << s << "\n" << err;
            EXPECT_NE(r.errorLog.find(s), std::string::npos) << s << "\n" << r.errorLog;
        }
        // An empty transcript shows that no back end started before the run ended.
        EXPECT_EQ(r.transcript, "");  // no back end ran
    }
}

// error.log and standard error are read by a person on this system: UTF-8,
// whatever the run's own code page.
TEST(ErrorHandler, ErrorLogAndStandardErrorAreUtf8) {
    SampleRun r = runSample("fail_accented", "fail-accented", nullptr);
    EXPECT_EQ(r.exitCode, 1);
    for (const std::string& text : {r.errorLog, r.file("stderr.txt")}) {
        // The literal is split because "a" is a hex digit and would otherwise join the escape
        // before it.
        EXPECT_NE(text.find("El archivo QZCLI.DBF est\xC3\xA1 da\xC3\xB1" "ado"), std::string::npos) << text;
        EXPECT_NE(text.find("  INFPRUEBA\n"), std::string::npos) << text;
    }
}

TEST(ErrorHandlerDeathTest, QuitEndsTheProcessWithExitCodeOne) {
    // The threadsafe style runs the test again in a fresh child from its start, so the directory
    // change below also happens in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::path dir = fs::path(KIT_RUNS_DIR) / "death";
    fs::create_directories(dir);
    // The handler writes error.log in the current directory, so changing into this folder decides
    // where the log is read from below.
    fs::current_path(dir);
    // The frame INFVENC is alive while the stack is captured, so the report's stack holds it. The
    // exit must be code 1, and standard error must match the pattern.
    EXPECT_EXIT(
        {
            kit::CallFrame f("INFVENC");
            kit::ErrorReport r;
            r.description = "Open error: QZCLI.DBF";
            r.callStack = kit::callStack();
            kit::handleError(r);
        },
        ::testing::ExitedWithCode(1), "error de ejecución; el informe, que sigue, quedó en .*error.log: haga lo que pide");
    // Read in the parent after the child has exited: the log it wrote is left on disk.
    std::ifstream in(dir / "error.log");
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("Open error: QZCLI.DBF"), std::string::npos);
    EXPECT_NE(s.str().find("  INFVENC"), std::string::npos);
}

}  // namespace
