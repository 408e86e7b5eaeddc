// The code pick-list in real windows: the Qt back end on a private Xvfb
// server (xcb, no window manager), over a customer catalogue of 40 rows.
// The keys a person types reach the widget that has the focus; the mouse
// is the server's own (xdotool, sent while the list's loop runs), so that
// clicks, double clicks, the wheel and a drag arrive as a person makes them.
// The list opens with the focus in the browse: letters search, the arrows
// move, Return and "Aceptar" choose, Escape closes; the order choice changes
// only when the person goes to it. A double click chooses any shown row. The
// wheel moves the list, and a scroll bar shows where the row lies in the
// order and takes it there. A catalogue that another program copies over
// the open list is read afresh. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/helpers.h"
#include "core/validate.h"
#include "core/picklist.h"
#include "platform/dbf/cdx.h"
#include "platform/dbf/workspace.h"
#include "platform/xbase/builtins.h"
#include "tests/kit/realwindow.h"
#include "tests/kit/xprogram.h"
#include "tests/machinery/support.h"

namespace {

using namespace machinery;
using testx::topModal;
using testx::waitFor;

// The customers: code i is 00001000 + 10 i; the names sort in another order.
const std::vector<std::string>& names() {
    static const std::vector<std::string> n = [] {
        const char* first[] = {"ZAPATERIA", "ABASTO",  "PANADERIA", "BODEGA",  "FARMACIA",
                               "PAPELERIA", "CARNICERIA", "LICORERIA", "MUEBLERIA", "QUINCALLA"};
        const char* second[] = {" LA BOTA", " EL SOL", " CENTRAL", " DEL ESTE"};
        std::vector<std::string> v;
        for (int i = 0; i < 40; ++i) v.push_back(std::string(first[(i * 7) % 10]) + second[i / 10]);
        return v;
    }();
    return n;
}
std::string code(int i) { return "0000" + std::to_string(1000 + 10 * i); }

// Indices of the customers in name order (equal names: in record order).
std::vector<int> byName() {
    std::vector<int> v(40);
    for (int i = 0; i < 40; ++i) v[static_cast<size_t>(i)] = i;
    std::stable_sort(v.begin(), v.end(), [](int a, int b) { return names()[a] < names()[b]; });
    return v;
}

// The code of the k-th customer in name order.
std::string nameRow(int k) { return code(byName()[static_cast<size_t>(k)]); }

// The place in name order of the first customer whose name begins so.
int firstInNameOrder(const std::string& prefix) {
    for (int k = 0; k < 40; ++k)
        if (names()[byName()[static_cast<size_t>(k)]].rfind(prefix, 0) == 0) return k;
    return -1;
}

// A person's key, to the widget that has the keyboard.
void key(Qt::Key k) {
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr) << "no widget has the keyboard";
    QTest::keyClick(f, k);
    QTest::qWait(20);
}
void type(const char* text) {
    for (const char* p = text; *p; ++p) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr) << "no widget has the keyboard";
        QTest::keyClick(f, *p);
        QTest::qWait(20);
    }
}

// xdotool on this program's server, run beside the event loop (which goes
// on handling what it sends, as it does a person's mouse); bounded.
void mouse(const std::string& args) {
    std::atomic<bool> done = false;
    std::thread t([&] {
        testx::shell("xdotool " + args, 20);
        done = true;
    });
    waitFor([&] { return done.load(); }, 25000);
    t.join();
    QTest::qWait(50);
}
// The screen point of a point of a widget.
std::string at(QWidget* w, QPoint p) {
    const QPoint g = w->mapToGlobal(p);
    return std::to_string(g.x()) + " " + std::to_string(g.y());
}

struct ListWindow {
    QWidget* w;
    QTableWidget* table() const { return w->findChild<QTableWidget*>("id:405"); }
    QComboBox* order() const { return w->findChild<QComboBox*>("id:705"); }
    QLabel* searching() const { return w->findChild<QLabel*>("id:110"); }
    QLabel* registerText() const { return w->findChild<QLabel*>("id:105"); }
    QScrollBar* bar() const { return w->findChild<QScrollBar*>("id:405:bar"); }
    // The code shown in the highlighted row.
    std::string highlighted() const {
        auto rows = table()->selectionModel()->selectedRows();
        if (rows.size() != 1 || !table()->item(rows[0].row(), 0)) return {};
        return table()->item(rows[0].row(), 0)->text().toStdString();
    }
    // The centre of shown row r, in the table's viewport.
    QPoint row(int r) const { return table()->visualRect(table()->model()->index(r, 1)).center(); }
};

class PickList : public Run {
protected:
    void SetUp() override {
        Run::SetUp();
        std::vector<Row> rows;
        for (int i = 0; i < 40; ++i) rows.push_back({{"CLI_CODIGO", T(code(i))}, {"CLI_NOMBRE", T(names()[i])}});
        makeTable("QZCLI", rows);
        core::reopenCatalogue("QZCLI", "CLI");
    }
    dbf::Table& cli() { return dbf::workspace().area("CLI"); }
    std::string chosenCode() { return cli().get("CLI_CODIGO").str(); }

    // Runs the customer list; `drive` acts on its window once it is shown
    // and the browse has the keyboard. Returns what the list returned.
    bool pick(const std::function<void(ListWindow&)>& drive) {
        bool ran = false;
        bool result = false;
        {
            testx::Drive d([&] {
                ListWindow l{topModal()};
                ASSERT_NE(l.w, nullptr);
                ASSERT_EQ(l.w->windowTitle(), "Seleccione el registro de la lista");
                ASSERT_TRUE(l.table() && l.order() && l.searching() && l.registerText());
                // The keyboard is in the browse from the start.
                ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == l.table(); }, 5000))
                    << "the keyboard is in "
                    << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                    : std::string("nothing"));
                EXPECT_EQ(l.order()->currentText(), "QZCLI2");
                EXPECT_EQ(l.highlighted(), nameRow(0));
                drive(l);
            });
            result = core::AYUDAF69("CLI");
            ran = d.ran();
        }
        EXPECT_TRUE(ran);
        EXPECT_EQ(cli().orderNumber(), 1);  // the order comes back
        return result;
    }
};

// ---------------------------------------------------------------------------
// Keys: a table of what a person types and the row chosen.

struct Keys {
    const char* what;
    std::function<void(ListWindow&)> keys;
    bool chosen;
    std::string row;  // the code of the row chosen
};

TEST_F(PickList, KeysGoToTheBrowse) {
    const int panaderia = [] {
        for (int k = 0; k < 40; ++k)
            if (names()[byName()[k]].rfind("PANADERIA", 0) == 0) return k;
        return -1;
    }();
    const std::vector<Keys> cases = {
        {"a name typed and Return",
         [&](ListWindow& l) {
             type("PAN");
             EXPECT_EQ(l.searching()->text(), "Buscando: PAN");
             EXPECT_EQ(l.searching()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
             EXPECT_EQ(l.registerText()->text().toStdString(),
                       "Registro: " + std::to_string(panaderia + 1) + "/40");
             EXPECT_EQ(l.highlighted(), nameRow(panaderia));
             key(Qt::Key_Return);
         },
         true, nameRow(panaderia)},
        {"a letter that finds nothing, then Backspace",
         [&](ListWindow& l) {
             type("PAPX");
             EXPECT_EQ(l.searching()->text(), "Buscando: PAP");
             key(Qt::Key_Backspace);
             EXPECT_EQ(l.searching()->text(), "Buscando: PA");
             EXPECT_EQ(l.highlighted(), nameRow(panaderia));
             key(Qt::Key_Return);
         },
         true, nameRow(panaderia)},
        {"Down twice clears the text; Return takes the highlighted row",
         [&](ListWindow& l) {
             type("A");
             key(Qt::Key_Down);
             key(Qt::Key_Down);
             EXPECT_EQ(l.searching()->text(), "Buscando: ");
             EXPECT_EQ(l.order()->currentText(), "QZCLI2");
             EXPECT_EQ(l.highlighted(), nameRow(2));
             key(Qt::Key_Return);
         },
         true, nameRow(2)},
        {"End and letters at once",
         [&](ListWindow& l) {
             key(Qt::Key_End);
             EXPECT_EQ(l.highlighted(), nameRow(39));
             type("ZZ");  // the first of the four ZAPATERIA; the second Z finds nothing
             EXPECT_EQ(l.order()->currentText(), "QZCLI2");
             EXPECT_EQ(l.searching()->text(), "Buscando: Z");
             EXPECT_EQ(l.highlighted(), nameRow(36));
             key(Qt::Key_PageUp);
             key(Qt::Key_Home);
             key(Qt::Key_Down);
             EXPECT_EQ(l.highlighted(), nameRow(1));
             QTest::mouseClick(l.w->findChild<QPushButton*>("&Aceptar"), Qt::LeftButton);
         },
         true, nameRow(1)},
        {"Escape", [&](ListWindow&) { key(Qt::Key_Escape); }, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cli().goTop();
        const bool chosen = pick(c.keys);
        EXPECT_EQ(chosen, c.chosen);
        if (c.chosen) {
            EXPECT_EQ(chosenCode(), c.row);
        }
    }
}

// The order choice takes the keys only when the person goes to it; after a
// change the browse has the keyboard again, and searches in the new order.
TEST_F(PickList, OrderChoiceOnlyWhenGoneTo) {
    EXPECT_TRUE(pick([&](ListWindow& l) {
        for (int i = 0; i < 3 && QApplication::focusWidget() != l.order(); ++i) key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), l.order());
        key(Qt::Key_Down);  // "QZCLI1": the codes
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == l.table(); }, 5000))
            << "the browse did not get the keyboard back";
        EXPECT_EQ(l.order()->currentText(), "QZCLI1");
        EXPECT_EQ(l.highlighted(), code(0));
        type("0000103");
        EXPECT_EQ(l.highlighted(), code(3));
        key(Qt::Key_Return);
    }));
    EXPECT_EQ(chosenCode(), code(3));
}

// ---------------------------------------------------------------------------
// The mouse.

// One double click on a row that is not highlighted chooses it.
TEST_F(PickList, DoubleClickOnAnyShownRowChoosesIt) {
    for (int r : {2, 5}) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(pick([&](ListWindow& l) {
            QWidget* v = l.table()->viewport();
            mouse("mousemove --sync " + at(v, l.row(r)) + " click --repeat 2 --delay 80 1");
            waitFor([&] { return topModal() != l.w; }, 5000);
            EXPECT_NE(topModal(), l.w) << "the list stayed open after a double click";
        }));
        EXPECT_EQ(chosenCode(), nameRow(r));
    }
}

// The wheel moves the list; the scroll bar shows where the row lies in the
// order, and a drag and a click in its trough take the list there.
TEST_F(PickList, WheelAndScrollBarReachEveryRow) {
    EXPECT_TRUE(pick([&](ListWindow& l) {
        QScrollBar* bar = l.bar();
        ASSERT_NE(bar, nullptr) << "the list has no scroll bar";
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->value(), bar->minimum());
        QWidget* v = l.table()->viewport();
        // Four notches down: twelve rows.
        mouse("mousemove --sync " + at(v, l.row(1)) + " click --repeat 4 --delay 30 5");
        EXPECT_TRUE(waitFor([&] { return l.highlighted() == nameRow(12); }, 5000)) << l.highlighted();
        const double share = 12.0 / 39.0;
        EXPECT_NEAR(bar->value(), bar->minimum() + share * (bar->maximum() - bar->minimum()), 30);
        // One notch up.
        mouse("click 4");
        EXPECT_TRUE(waitFor([&] { return l.highlighted() == nameRow(9); }, 5000)) << l.highlighted();

        // The handle dragged to the bottom: the last row.
        auto handle = [&] {
            QStyleOptionSlider o;
            o.initFrom(bar);
            o.subControls = QStyle::SC_All;
            o.orientation = Qt::Vertical;
            o.minimum = bar->minimum();
            o.maximum = bar->maximum();
            o.sliderPosition = bar->sliderPosition();
            o.sliderValue = bar->value();
            o.singleStep = bar->singleStep();
            o.pageStep = bar->pageStep();
            return bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
        };
        const QRect h = handle();
        ASSERT_TRUE(h.isValid());
        mouse("mousemove --sync " + at(bar, h.center()) + " mousedown 1 mousemove --sync " +
              at(bar, QPoint(h.center().x(), h.center().y() + 40)) + " mousemove --sync " +
              at(bar, QPoint(h.center().x(), bar->height() + 200)) + " mouseup 1");
        EXPECT_TRUE(waitFor([&] { return l.highlighted() == nameRow(39); }, 5000)) << l.highlighted();
        // Let go: the handle shows the last row at the end of the bar.
        EXPECT_TRUE(waitFor([&] { return !bar->isSliderDown() && bar->value() == bar->maximum(); }, 5000))
            << bar->value();
        // A click in the trough above the handle: a page up.
        const QRect h2 = handle();
        mouse("mousemove --sync " + at(bar, QPoint(h2.center().x(), h2.top() - 10)) + " click 1");
        EXPECT_TRUE(waitFor([&] { return l.highlighted() == nameRow(29); }, 5000)) << l.highlighted();
        EXPECT_LT(bar->value(), bar->maximum());
        key(Qt::Key_Return);
    }));
    EXPECT_EQ(chosenCode(), nameRow(29));
}

// ---------------------------------------------------------------------------
// Another program copies a smaller company's customers over the catalogue
// while the list is open over a large one (cp: the same files cut and
// written again): the next page, the wheel and Home show the new rows, and
// no error is raised over two sound files.
TEST_F(PickList, ACatalogueCopiedOverTheOpenListShowsTheNewRows) {
    // The smaller company: the 40 customers, kept aside as its files.
    const std::string table = cli().path();
    const std::string index = dbf::productionIndexPath(cli());
    ASSERT_FALSE(index.empty());
    const std::string other = (root / "OTRA").string();
    std::filesystem::create_directories(other);
    std::filesystem::copy_file(table, other + "/QZCLI.dbf");
    std::filesystem::copy_file(index, other + "/QZCLI.cdx");
    dbf::workspace().closeAll();
    // The large one: the same 40 and 1960 more, named "MEDIA nnnn", which
    // sort between the LICORERIA and the MUEBLERIA.
    std::vector<Row> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({{"CLI_CODIGO", T(code(i))}, {"CLI_NOMBRE", T(names()[i])}});
    for (int i = 0; i < 1960; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "%04d", i);
        rows.push_back({{"CLI_CODIGO", T(std::string("2000") + n)}, {"CLI_NOMBRE", T(std::string("MEDIA ") + n)}});
    }
    makeTable("QZCLI", rows);
    core::reopenCatalogue("QZCLI", "CLI");
    // The first MUEBLERIA in name order among the 40.
    int muebleria = 0;
    while (names()[byName()[muebleria]] < "MEDIA") ++muebleria;

    EXPECT_TRUE(pick([&](ListWindow& l) {
        type("MEDIA 15");
        EXPECT_EQ(l.highlighted(), "20001500");
        testx::shell("cp '" + other + "/QZCLI.dbf' '" + table + "' && cp '" + other + "/QZCLI.cdx' '" + index + "'");
        key(Qt::Key_PageDown);
        // From the same name on, in the new customers: ten rows down.
        EXPECT_EQ(l.highlighted(), nameRow(muebleria + 10));
        EXPECT_EQ(topModal(), l.w) << "a box opened over the list";
        // A notch of the wheel down: three rows.
        QWidget* v = l.table()->viewport();
        mouse("mousemove --sync " + at(v, l.row(1)) + " click 5");
        EXPECT_TRUE(waitFor([&] { return l.highlighted() == nameRow(muebleria + 13); }, 5000)) << l.highlighted();
        key(Qt::Key_Home);
        EXPECT_EQ(l.highlighted(), nameRow(0));
        // Every row shown is one of them.
        for (int r = 0; r < l.table()->rowCount(); ++r) {
            const QTableWidgetItem* it = l.table()->item(r, 0);
            EXPECT_EQ(it ? it->text().toStdString() : std::string("(none)"), nameRow(r)) << "shown row " << r;
        }
        key(Qt::Key_Return);
    }));
    EXPECT_EQ(chosenCode(), nameRow(0));
    EXPECT_EQ(cli().recCount(), 40u);
}

// ---------------------------------------------------------------------------
// Another program rebuilds the customers' index while the list is open: it
// renames QZCLI.cdx aside and puts it back a moment later. A move made
// meanwhile (an arrow, a letter of the search) waits for the file and goes
// on, and no box opens over the list.

// Puts `aside` back at `path` after a moment, while the program waits.
struct PutBack {
    std::thread t;
    PutBack(const std::string& aside, const std::string& path)
        : t([aside, path] {
              std::this_thread::sleep_for(std::chrono::milliseconds(60));
              std::rename(aside.c_str(), path.c_str());
          }) {}
    ~PutBack() { t.join(); }
};

TEST_F(PickList, AMoveWhileTheIndexIsRenamedAsideWaitsForIt) {
    const std::string index = dbf::productionIndexPath(cli());
    ASSERT_FALSE(index.empty());
    const std::string aside = index + ".bak";
    const int panaderia = firstInNameOrder("PANADERIA");
    EXPECT_TRUE(pick([&](ListWindow& l) {
        // A box over the list (the run-time error) is told and closed.
        testx::EachBox boxes(l.w, [](QWidget* box) {
            QString said;
            for (auto* t : box->findChildren<QLabel*>()) said += t->text() + " ";
            ADD_FAILURE() << "a box opened over the list: " << said.toStdString();
            box->close();
        });
        key(Qt::Key_Down);
        EXPECT_EQ(l.highlighted(), nameRow(1));

        ASSERT_EQ(std::rename(index.c_str(), aside.c_str()), 0);
        {
            PutBack back(aside, index);
            key(Qt::Key_Down);
        }
        EXPECT_EQ(l.highlighted(), nameRow(2));
        EXPECT_EQ(topModal(), l.w);

        ASSERT_EQ(std::rename(index.c_str(), aside.c_str()), 0);
        {
            PutBack back(aside, index);
            type("P");
        }
        type("AN");
        EXPECT_EQ(l.searching()->text(), "Buscando: PAN");
        EXPECT_EQ(l.highlighted(), nameRow(panaderia));
        EXPECT_EQ(l.registerText()->text().toStdString(), "Registro: " + std::to_string(panaderia + 1) + "/40");
        EXPECT_EQ(topModal(), l.w);
        EXPECT_EQ(boxes.count(), 0);
        key(Qt::Key_Return);
    }));
    EXPECT_EQ(chosenCode(), nameRow(panaderia));
    EXPECT_TRUE(std::filesystem::exists(index));
}

// Another program copies the same customers in another record order over
// the catalogue while the list stands on one of them; a letter that finds
// nothing then keeps that customer highlighted, and Return chooses it.
TEST_F(PickList, ASearchThatFindsNothingAfterTheCatalogueIsReplacedKeepsTheRow) {
    const std::string table = cli().path();
    const std::string index = dbf::productionIndexPath(cli());
    ASSERT_FALSE(index.empty());
    // The other record order, kept aside as its files.
    dbf::workspace().closeAll();
    std::vector<Row> rows;
    for (int i = 39; i >= 0; --i) rows.push_back({{"CLI_CODIGO", T(code(i))}, {"CLI_NOMBRE", T(names()[i])}});
    makeTable("QZCLI", rows);
    const std::string other = (root / "OTRA").string();
    std::filesystem::create_directories(other);
    std::filesystem::copy_file(table, other + "/QZCLI.dbf");
    std::filesystem::copy_file(index, other + "/QZCLI.cdx");
    rows.clear();
    for (int i = 0; i < 40; ++i) rows.push_back({{"CLI_CODIGO", T(code(i))}, {"CLI_NOMBRE", T(names()[i])}});
    makeTable("QZCLI", rows);
    core::reopenCatalogue("QZCLI", "CLI");
    const int panaderia = firstInNameOrder("PANADERIA");

    EXPECT_TRUE(pick([&](ListWindow& l) {
        type("PAN");
        ASSERT_EQ(l.highlighted(), nameRow(panaderia));
        testx::shell("cp '" + other + "/QZCLI.dbf' '" + table + "' && cp '" + other + "/QZCLI.cdx' '" + index + "'");
        type("X");
        EXPECT_EQ(l.searching()->text(), "Buscando: PAN");
        EXPECT_EQ(l.highlighted(), nameRow(panaderia));
        EXPECT_EQ(topModal(), l.w) << "a box opened over the list";
        key(Qt::Key_Return);
    }));
    EXPECT_EQ(chosenCode(), nameRow(panaderia));
    EXPECT_EQ(cli().recno(), static_cast<std::uint32_t>(40 - byName()[static_cast<size_t>(panaderia)]));
}

}  // namespace

int main(int argc, char** argv) {
    // Inside the test runner's bound (300 s) on a loaded machine.
    return testx::runOnXServer(argc, argv, std::chrono::seconds(270));
}
