// Report dialogs under a person's hands, in real windows of the real reportes
// (see reportwindow.h): keys typed one by one with xdotool, clicks and the
// wheel where the screen shows the thing, the screen read back.
//   - A field that a box sends the person back to is entered afresh: what is
//     typed after the box is a new value, not an addition to the old text.
//   - The wheel over a choice that does not have the keyboard neither takes
//     the keyboard nor changes the choice (the pick-list's order, a report's
//     choice).
//   - A search near the end of the pick-list shows a full window: the found
//     row with the rows before it.
//   - Tab into a group of option buttons lands on the chosen one, the arrows
//     move the choice, Tab leaves the group.
//   - A long text shows its start again once the person has left it.
//   - After Qt's print dialog has printed from the preview, the preview has
//     the keyboard again: Alt+I opens the dialog again, Escape closes it and
//     then the preview (a print scheduler of the test's own receives the job).
// Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/dialog.h"
#include "tests/support/cupsd.h"
#include "tests/windows/reportwindow.h"

namespace {

using namespace core::dialog_layout;
using namespace reportwindow;
using namespace std::chrono_literals;

const char* const kBox = "^Error en Captura$";
const char* const kPickList = "^Seleccione el registro de la lista$";

// Reads `r` until what `view` takes of it has stayed the same for `stillMs`
// (a caret blinking in it never does) and `ready` holds, at most `seconds`;
// the last read.
Pixels still(const ReportWindow& w, const Rect& r, const std::string& shot,
             const std::function<std::string(const Pixels&)>& view, const std::function<bool(const Pixels&)>& ready,
             int stillMs = 1300, int seconds = 30) {
    Pixels p;
    std::string last;
    auto since = std::chrono::steady_clock::now();
    testx::waitUntil(
        [&] {
            p = w.grab(r, shot);
            const std::string now = p.w > 0 ? view(p) : std::string();
            const auto t = std::chrono::steady_clock::now();
            if (now.empty() || now != last || !ready(p)) {
                last = now;
                since = t;
                return false;
            }
            return t - since >= std::chrono::milliseconds(stillMs);
        },
        std::chrono::seconds(seconds), 150ms);
    return p;
}

// ---------------------------------------------------------------------------
// After a box. A whole-number field is given a value (a click, the value,
// Tab): what it shows then is what the value looks like. A click into it, a
// decimal and Tab: the box "Este campo solo admite numeros enteros" says why
// the field keeps the focus. Return closes the box (the pointer away from the
// dialog, so the keyboard comes back without it), and the person types the
// whole value again: Tab takes it, and the field shows it as before.

struct BoxCase {
    const char* name;
    const char* entry;
    const char* title;
    double row;         // the field's row; it starts at kFromCol
    const char* value;  // a whole number
    const char* bad;    // a decimal
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class AfterABox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(AfterABox, KeysTypedAfterTheBoxAreANewValue) {
    const BoxCase& c = GetParam();
    ReportWindow w(c.entry, runDir(std::string("box-") + c.name));
    START_OR_SKIP(w);
    const Rect dlg = w.window(c.title, 60);
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    const Band field(c.row, kFromCol, 225);
    auto shows = [&](const Pixels& p) { return field.of(p); };
    const Pixels start = still(w, dlg, "start", shows, [&](const Pixels& p) { return field.ink(p) > 0; });
    ASSERT_GT(field.ink(start), 0) << "the field is not painted";

    w.clickAt(dlg, kFromCol + 8, c.row + 4.5);
    w.type(c.value);
    w.key("Tab");
    const Pixels typed = still(w, dlg, "typed", shows,
                               [&](const Pixels& p) { return field.of(p) != field.of(start) && !field.focused(p); });
    ASSERT_TRUE(field.of(typed) != field.of(start)) << "the value typed does not show";
    ASSERT_FALSE(field.focused(typed)) << "Tab did not leave the field";
    ASSERT_EQ(w.shown(kBox).w, 0) << "a whole number was refused";
    const std::string meant = field.of(typed);

    w.clickAt(dlg, kFromCol + 8, c.row + 4.5);
    w.type(c.bad);
    w.key("Tab");
    ASSERT_GT(w.window(kBox).w, 0) << "no box says why a decimal is refused";
    w.xdo("mousemove 2 2");
    w.key("Return");
    ASSERT_TRUE(w.gone(kBox)) << "Return did not close the box";
    w.type(c.value);
    w.key("Tab");

    bool boxAgain = false;
    const Pixels after = still(w, dlg, "after", shows, [&](const Pixels& p) {
        boxAgain = boxAgain || w.shown(kBox).w > 0;
        return boxAgain || field.of(p) == meant;
    });
    EXPECT_FALSE(boxAgain) << "the box came back: the keys typed after it went after the old text";
    EXPECT_TRUE(field.of(after) == meant) << "the field does not show the value typed after the box";
}

INSTANTIATE_TEST_SUITE_P(
    WholeNumbers, AfterABox,
    ::testing::Values(BoxCase{"DollarRate", "INFVAL1()", "^VALOR DE INVENTARIO dolares$", criterionRow(3, 2), "36",
                              "36,5"},
                      BoxCase{"LabelQuantity", "INFETQ()", "^Listado de Productos$", rangeRow(4), "3", "3,5"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The wheel over a choice that does not have the keyboard.

// The pick-list of groups in INFEXIST (its code field left empty): the
// wheel over the order choice, one notch each way, and the letters typed
// after each still search the list; the order stays.
TEST(WheelOverAChoice, PickListLettersKeepSearching) {
    ReportWindow w("INFEXIST()", runDir("wheel-picklist"));
    START_OR_SKIP(w);
    const Rect dlg = w.window("^RESUMEN DE EXISTENCIA$", 60);
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    w.key("Tab Tab Tab");
    w.type("9");
    w.key("Tab");
    const Rect list = w.window(kPickList);
    ASSERT_GT(list.w, 0) << "the group list did not open";
    // The template: the order choice at (5, 5), 110 wide and 12 high; the
    // search text at (20, 5); the browse at (32, 5), 200 x 95.
    const Band order(5, 5, 115, 12), search(20, 5, 205, 8), rows(32, 5, 205, 95);
    const Pixels start = still(w, list, "list", [&](const Pixels& p) { return order.of(p) + rows.of(p); },
                               [&](const Pixels& p) { return rows.ink(p) > 200 && order.ink(p) > 0; });
    ASSERT_GT(rows.ink(start), 200) << "the list is not painted";

    // Each letter that finds a row adds to the search text (in red).
    std::string searched = search.of(start);
    for (const auto& [up, letter] : {std::pair{false, "M"}, std::pair{true, "e"}}) {
        SCOPED_TRACE(up ? "a notch up" : "a notch down");
        w.wheelAt(list, 60, 11, up);
        w.xdo("mousemove 2 2");
        w.type(letter);
        const Pixels p = still(w, list, "searched", [&](const Pixels& s) { return search.of(s) + order.of(s); },
                               [&](const Pixels& s) { return search.of(s) != searched; });
        EXPECT_TRUE(search.of(p) != searched) << "the letter typed after the wheel did not search the list";
        EXPECT_TRUE(order.of(p) == order.of(start)) << "the wheel changed the order";
        searched = search.of(p);
    }
}

// INFVAL1's "Tipo de Costo" (a choice at (5, 9.23) in characters, 40
// wide) while the keyboard is in the date: a notch of the wheel over it
// changes neither the choice nor the title that follows it, and the date
// typed next goes into the date.
TEST(WheelOverAChoice, ReportChoiceStaysAndKeysStayInTheField) {
    ReportWindow w("INFVAL1()", runDir("wheel-dialog"));
    START_OR_SKIP(w);
    const char* const title = "^VALOR DE INVENTARIO dolares$";
    const Rect dlg = w.window(title, 60);
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    const double comboRow = 5 * kCharRow, comboCol = 9.23 * kCharCol;
    const Band choice(comboRow, comboCol, comboCol + 40, 12), date(rangeRow(1), kFromCol, kFromCol + 42);
    const Pixels start = still(w, dlg, "start", [&](const Pixels& p) { return choice.of(p); },
                               [&](const Pixels& p) { return choice.ink(p) > 0 && date.ink(p) > 0; });
    ASSERT_GT(choice.ink(start), 0) << "the choice is not painted";
    for (bool up : {false, true}) w.wheelAt(dlg, comboCol + 20, comboRow + 6, up);
    w.xdo("mousemove 2 2");
    w.type("15122025");
    const Pixels p = still(w, dlg, "typed", [&](const Pixels& s) { return choice.of(s) + date.of(s); },
                           [&](const Pixels& s) { return date.ink(s) > date.ink(start) + 20; });
    EXPECT_GT(date.ink(p), date.ink(start) + 20) << "the date typed after the wheel did not reach the date";
    EXPECT_TRUE(choice.of(p) == choice.of(start)) << "the wheel changed the choice";
    EXPECT_GT(w.shown(title).w, 0) << "the title changed: the wheel chose another cost";
}

// ---------------------------------------------------------------------------
// INFCLIEN's customer list (its code field left empty opens it, in name
// order): "Ve" finds the last customer but one or so; the list shows a full
// window, the found row highlighted below the rows before it.

bool highlight(int r, int g, int b) { return b > 150 && r < 110 && b - r > 80 && g < 190; }

TEST(PickListSearch, NearTheEndShowsAFullWindow) {
    ReportWindow w("INFCLIEN()", runDir("search-end"));
    START_OR_SKIP(w);
    const Rect dlg = w.window("^Listado de Clientes$", 60);
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    w.key("Tab");
    const Rect list = w.window(kPickList);
    ASSERT_GT(list.w, 0) << "the customer list did not open";
    const Band search(20, 5, 205, 8), rows(32, 5, 205, 95);
    const Pixels start = still(w, list, "list", [&](const Pixels& p) { return rows.of(p); },
                               [&](const Pixels& p) { return rows.ink(p) > 200; });
    ASSERT_GT(rows.ink(start), 200) << "the list is not painted";
    w.type("Ve");
    const Pixels p = still(w, list, "found", [&](const Pixels& s) { return search.of(s) + rows.of(s); },
                           [&](const Pixels& s) { return search.of(s) != search.of(start); });
    ASSERT_TRUE(search.of(p) != search.of(start)) << "the letters did not search";
    // The lower half of the list holds rows of text and the highlight; the
    // highlight is there, below the middle.
    const int mid = (rows.y0 + rows.y1) / 2, bottom = rows.y1 - 6;
    EXPECT_GT(p.ink(rows.x0, mid, rows.x1, bottom), 200) << "blank rows under the found row";
    long lit = 0, litY = 0;
    for (int y = rows.y0; y < rows.y1; ++y)
        for (int x = rows.x0; x < rows.x1; ++x) {
            const auto* px = reinterpret_cast<const unsigned char*>(p.rgb.data()) + (static_cast<size_t>(y) * p.w + x) * 3;
            if (highlight(px[0], px[1], px[2])) {
                ++lit;
                litY += y;
            }
        }
    ASSERT_GT(lit, 500) << "no row is highlighted";
    EXPECT_GT(litY / lit, mid) << "the found row is at the top, the rows before it out of sight";
}

// ---------------------------------------------------------------------------
// INFETQ's option buttons: "&No Agrup. / &Grupo / &Marca" at (9, 34) and
// "&Unitario / &Agrupado / &Bulto" at (10.8, 2) in characters, a button each
// 10 high. Shift+Tab from the first field goes back to the last group, then
// to the one before it; each time the arrows move its choice; Tab leaves a
// group for the next.

struct Options {
    double row, col;
    // The chosen button (1-based) as the screen shows it: the one whose
    // round mark holds the most ink; 0 when none holds any.
    int chosen(const Pixels& p) const {
        int best = 0, most = 15;
        for (int i = 0; i < 3; ++i) {
            const int y = px(row + 10 * i), x = px(col);
            const int n = p.ink(x, y, x + 16, y + px(10));
            if (n > most) {
                most = n;
                best = i + 1;
            }
        }
        return best;
    }
};

TEST(OptionButtons, TabLandsOnTheChosenOneAndTheArrowsMoveIt) {
    ReportWindow w("INFETQ()", runDir("options"));
    START_OR_SKIP(w);
    const Rect dlg = w.window("^Listado de Productos$", 60);
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    const Options grouping{9 * kCharRow, 34 * kCharCol}, unit{10.8 * kCharRow, 2 * kCharCol};
    auto both = [&](const Pixels& p) { return std::to_string(grouping.chosen(p)) + std::to_string(unit.chosen(p)); };
    const struct {
        const char* keys;
        const char* shown;  // the chosen grouping and unit afterwards
    } steps[] = {{"", "11"},
                 {"shift+Tab Down", "12"},   // into the units: "&Agrupado"
                 {"shift+Tab Down", "22"},   // into the groupings: "&Grupo"
                 {"Down", "32"},             // "&Marca"
                 {"Up", "22"},               // "&Grupo"
                 {"Tab Up", "21"}};          // on to the units: "&Unitario"
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string("after \"") + s.keys + "\"");
        if (*s.keys) w.key(s.keys);
        const Pixels p = still(w, dlg, "options", both, [&](const Pixels& q) { return both(q) == s.shown; }, 700, 20);
        ASSERT_EQ(both(p), s.shown) << "the chosen grouping and unit";
    }
}

// ---------------------------------------------------------------------------
// INFCONT1's concept list "Sueldos Y Salario:" (140 wide, longer than its
// box): typed at its end and left with Tab, it shows its start again, as
// when the dialog opened.

TEST(LongText, ShowsItsStartOnceLeft) {
    ReportWindow w("INFCONT1()", runDir("long-text"));
    START_OR_SKIP(w);
    const Rect dlg = w.window("^Comprobante Contable $", 60);
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    const double row = criterionRow(1, 1);
    const Band list(row, kFromCol, kFromCol + 140);
    auto shows = [&](const Pixels& p) { return list.of(p); };
    const Pixels start = still(w, dlg, "start", shows, [&](const Pixels& p) { return list.ink(p) > 100; });
    ASSERT_GT(list.ink(start), 100) << "the list is not painted";
    w.clickAt(dlg, kFromCol + 120, row + 4.5);
    w.key("End");
    w.type(",A999");
    const Pixels typing = still(w, dlg, "typing", [&](const Pixels& p) { return list.of(p) == list.of(start) ? "start" : "end"; },
                                [&](const Pixels& p) { return list.of(p) != list.of(start); }, 300);
    ASSERT_TRUE(list.of(typing) != list.of(start)) << "the end typed into does not show";
    w.key("Tab");
    const Pixels left = still(w, dlg, "left", shows,
                              [&](const Pixels& p) { return list.of(p) == list.of(start) && !list.focused(p); });
    EXPECT_TRUE(list.of(left) == list.of(start)) << "the list left shows its end, not its start";
}

// ---------------------------------------------------------------------------
// After Qt's print dialog. INFCAJM's "&Aceptar" opens the preview; a click on
// the page gives it the keyboard and Alt+I ("&Imprimir") opens Qt's print
// dialog, whose own button (Return) prints on the default queue of the
// test's print scheduler. The person goes on with the keyboard: Alt+I opens
// the print dialog again, Escape closes it, and Escape closes the preview.

TEST(AfterThePrintDialog, ThePreviewTakesTheKeysAgain) {
    static testcups::Scheduler cups;
    ASSERT_TRUE(cups.ok()) << "the test's own print scheduler did not start: " << cups.why();
    cups.serveThisProcess();
    cups.clearOutput();
    const std::string preview = "^Vista Previa", dialog = "^Imprimir";
    ReportWindow w("INFCAJM()", runDir("print-dialog"), {"CUPS_SERVER=" + cups.socket()});
    START_OR_SKIP(w);
    const Rect dlg = w.window("^Listado Movimiento de Caja", 60);
    ASSERT_GT(dlg.w, 0) << "the dialog did not open";
    std::this_thread::sleep_for(500ms);
    // "&Aceptar", the first button of the column.
    w.clickAt(dlg, kButtonCol + kButtonWidth / 2, kButtonFirstRow + kButtonHeight / 2);
    const Rect shown = w.window(preview, 60);
    ASSERT_GT(shown.w, 0) << "the preview did not open";
    w.xdo("mousemove " + std::to_string(shown.x + shown.w / 2) + " " + std::to_string(shown.y + shown.h / 2) +
          " click 1");
    std::this_thread::sleep_for(300ms);
    w.key("alt+i");
    ASSERT_GT(w.window(dialog, 30).w, 0) << "Alt+I did not open the print dialog";
    w.key("Return");
    ASSERT_TRUE(w.gone(dialog)) << "Return did not print";
    EXPECT_TRUE(testx::waitUntil([&] { return fs::exists(cups.output("Oficina")); }, std::chrono::seconds(60)))
        << "nothing reached the printer: " << cups.log();

    w.key("alt+i");
    EXPECT_GT(w.window(dialog, 20).w, 0) << "after printing, Alt+I did not open the print dialog again";
    w.key("Escape");
    EXPECT_TRUE(w.gone(dialog)) << "Escape did not close the print dialog";
    w.key("Escape");
    EXPECT_TRUE(w.gone(preview)) << "Escape did not close the preview";
    EXPECT_GT(w.shown("^Listado Movimiento de Caja").w, 0) << "the report's dialog is not back";
}

}  // namespace
