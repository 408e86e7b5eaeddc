// The Qt back end in real windows: a private Xvfb server (no window manager),
// the xcb platform. Tab and Shift+Tab leave a field through its check, so a
// "to" field that the typed "from" enables takes the focus; a pick-list or a
// question opened by a field's check is painted on the server, whether the
// check ran from a key (Tab) or from a click into another field. The screen
// is read back from the server (the root window), not from Qt's buffers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/kit/kit.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "tests/kit/realwindow.h"
#include "tests/kit/sample.h"
#include "tests/kit/xserver.h"

namespace {

using testx::topModal;
using testx::waitFor;

// What the X server shows in a window's rectangle.
struct Look {
    double black = 0;  // share of pixels near black
    double light = 0;  // share of light (background) pixels
    int dark = 0;      // dark pixels that are not black background: text, frames
};

Look lookAt(QWidget* w, const QString& shot) {
    QRect r = w->frameGeometry();
    QImage img = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(KIT_SHOTS_DIR) + "/" + shot);
    Look l;
    const double n = std::max(1, img.width() * img.height());
    int black = 0, light = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(img.pixel(x, y));
            if (g < 16) ++black;
            if (g > 200) ++light;
            if (g >= 16 && g < 110) ++l.dark;
        }
    l.black = black / n;
    l.light = light / n;
    return l;
}

bool painted(const Look& l) { return l.black < 0.2 && l.light > 0.4 && l.dark > 150; }

// Reads the box from the server until it is painted (at most 5 s).
void expectPainted(QWidget* w, const QString& shot, const char* what) {
    Look l = lookAt(w, shot);
    for (int i = 0; i < 50 && !painted(l); ++i) {
        QTest::qWait(100);
        l = lookAt(w, shot);
    }
    EXPECT_LT(l.black, 0.2) << what << ": black on the server";
    EXPECT_GT(l.light, 0.4) << what << ": no background painted";
    EXPECT_GT(l.dark, 150) << what << ": no text painted";
}

// ---------------------------------------------------------------------------
// Tab out of a "from" date: its check fills "to" and enables it; the focus
// lands there and what is typed next goes into it.

TEST(RealWindows, TabFromADateLandsInItsToField) {
    sample::declareSlots();
    auto dlg = sample::buildDialog();
    testx::Drive drive([&] {
        QWidget* w = topModal();
        ASSERT_NE(w, nullptr);
        auto* i1 = w->findChild<QLineEdit*>("cRgo_I1");
        auto* f1 = w->findChild<QLineEdit*>("cRgo_F1");
        auto* i2 = w->findChild<QLineEdit*>("cRgo_I2");
        ASSERT_TRUE(i1 && f1 && i2);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == i1; }));
        EXPECT_FALSE(f1->isEnabled());

        i1->setCursorPosition(0);
        QTest::keyClicks(i1, "01012024");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(50);
        EXPECT_EQ(QApplication::focusWidget(), f1);
        EXPECT_EQ(dlg->focused(), dlg->findGet("cRgo_F1"));
        EXPECT_EQ(f1->displayText(), "01/01/2024");  // the "from" check filled it

        // What the person types next is the "to" date.
        f1->setCursorPosition(0);
        QTest::keyClicks(QApplication::focusWidget(), "31122024");
        EXPECT_EQ(f1->displayText(), "31/12/2024");
        EXPECT_EQ(i2->displayText(), "  /  /    ");

        // Shift+Tab checks "to" and goes back to "from".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::qWait(50);
        EXPECT_EQ(QApplication::focusWidget(), i1);
        EXPECT_EQ(xb::rt().get("CRGO_F1").day(), xb::date::fromYmd(2024, 12, 31));

        // A "to" before its "from" keeps the focus in "to" for both keys.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(50);
        ASSERT_EQ(QApplication::focusWidget(), f1);
        f1->setCursorPosition(0);
        QTest::keyClicks(f1, "01122023");
        for (auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QTest::keyClick(f1, key);
            QTest::qWait(50);
            EXPECT_EQ(QApplication::focusWidget(), f1);
            EXPECT_EQ(dlg->focused(), dlg->findGet("cRgo_F1"));
        }
        f1->setCursorPosition(0);
        QTest::keyClicks(f1, "31122024");
        QTest::keyClick(f1, Qt::Key_Tab);
        QTest::qWait(50);
        EXPECT_EQ(QApplication::focusWidget(), i2);

        QTest::mouseClick(w->findChild<QPushButton*>("&Salir   "), Qt::LeftButton);
    });
    dlg->activate();
    EXPECT_TRUE(drive.ran());
}

// ---------------------------------------------------------------------------
// Boxes opened by a check: a customer code field whose check opens the
// pick-list when the code is empty, and asks "Error en Captura" when the code
// is unknown; the next field after it.

enum class Leave { Tab, ClickNext };

struct Checked {
    xb::Value code = xb::Value::text("        ");
    xb::Value other = xb::Value::text("    ");
    kit::Dialog dlg{"Prueba de Captura", 160, 400};
    bool listed = false, asked = false;

    Checked() {
        auto& g = dlg.get(20, 70, kit::ref(code), {.name = "cCodigo", .picture = "@!", .width = 60, .height = 9});
        dlg.get(35, 70, kit::ref(other), {.name = "cOtro", .picture = "@!", .width = 30, .height = 9});
        dlg.button(60, 70, "&Salir", [this] { dlg.end(); });
        g.valid([this, &g] {
            std::string c = code.str();
            if (c.find_first_not_of(' ') == std::string::npos) {
                listed = true;
                std::string chosen = sample::pickCustomer();
                if (!chosen.empty()) code = xb::Value::text(chosen);
                g.refresh();
                return true;
            }
            for (auto& [k, name] : sample::customers())
                if (k == c) return true;
            kit::msgBeep();
            asked = true;
            if (!kit::msgYesNo("El Cliente numero: " + c + " No Existe\r\n\xBF" "Desea Seleccionar del Catalogo de cliente?",
                               "Error en Captura"))
                return false;
            return true;
        });
    }
};

void leave(QWidget* w, Leave how) {
    auto* field = w->findChild<QLineEdit*>("cCodigo");
    auto* next = w->findChild<QLineEdit*>("cOtro");
    if (how == Leave::Tab)
        QTest::keyClick(field, Qt::Key_Tab);
    else
        QTest::mouseClick(next, Qt::LeftButton);
}

class BoxFromCheck : public ::testing::TestWithParam<Leave> {};

TEST_P(BoxFromCheck, PickListIsPainted) {
    Checked c;
    const Leave how = GetParam();
    const QString shot = how == Leave::Tab ? "x11-picklist-tab.png" : "x11-picklist-click.png";
    testx::Drive drive([&] {
        QWidget* w = topModal();
        ASSERT_NE(w, nullptr);
        // Each list that opens: read the screen once it is painted, close it.
        testx::EachBox lists(w, [&](QWidget* list) {
            EXPECT_EQ(list->windowTitle(), "Seleccione el registro de la lista");
            expectPainted(list, shot, "pick-list");
            QTest::keyClick(list->findChild<QWidget*>("id:405"), Qt::Key_Escape);
        });
        leave(w, how);
        ASSERT_TRUE(waitFor([&] { return lists.count() > 0 && topModal() == w; }));
        QTest::qWait(100);
        EXPECT_TRUE(c.listed);
        EXPECT_EQ(lists.count(), 1) << "the pick-list opened again";
        // No choice leaves the field empty, and it may be left.
        EXPECT_EQ(c.dlg.focused(), c.dlg.findGet("cOtro"));
        EXPECT_EQ(QApplication::focusWidget(), w->findChild<QLineEdit*>("cOtro"));
        QTest::mouseClick(w->findChild<QPushButton*>("&Salir"), Qt::LeftButton);
    });
    c.dlg.activate();
    EXPECT_TRUE(drive.ran());
}

TEST_P(BoxFromCheck, QuestionIsPainted) {
    Checked c;
    const Leave how = GetParam();
    const QString shot = how == Leave::Tab ? "x11-question-tab.png" : "x11-question-click.png";
    testx::Drive drive([&] {
        QWidget* w = topModal();
        ASSERT_NE(w, nullptr);
        auto* field = w->findChild<QLineEdit*>("cCodigo");
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == field; }));
        field->selectAll();  // the blanks of the empty code
        QTest::keyClicks(field, "99999");
        ASSERT_EQ(field->text(), "99999");
        testx::EachBox boxes(w, [&](QWidget* box) {
            auto* question = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(question, nullptr) << box->windowTitle().toStdString();
            EXPECT_EQ(question->windowTitle(), "Error en Captura");
            expectPainted(question, shot, "question");
            QTest::mouseClick(question->button(QMessageBox::No), Qt::LeftButton);
        });
        leave(w, how);
        ASSERT_TRUE(waitFor([&] { return boxes.count() > 0 && topModal() == w; }));
        QTest::qWait(100);
        EXPECT_TRUE(c.asked);
        EXPECT_EQ(boxes.count(), 1) << "the question was asked again";
        // "No": the field keeps the focus.
        EXPECT_EQ(c.dlg.focused(), c.dlg.findGet("cCodigo"));
        // The keyboard comes back to the dialog (no window manager gives it).
        EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == field; }));
        c.dlg.end();
    });
    c.dlg.activate();
    EXPECT_TRUE(drive.ran());
}

INSTANTIATE_TEST_SUITE_P(Leaving, BoxFromCheck, ::testing::Values(Leave::Tab, Leave::ClickNext),
                         [](const auto& i) { return std::string(i.param == Leave::Tab ? "Tab" : "ClickNext"); });

// ---------------------------------------------------------------------------
// A window coming to the front gives the focus back to the widget it last
// had. On a busy server that comes late: the dialog is made active again
// just as the pick-list opened by its field's check closes, while Qt's focus
// still lies in the field being left. That is not a move by the person: the
// focus goes on to the next field and the list does not open again.

TEST(FocusGivenBack, DoesNotTakeTheFieldBack) {
    Checked c;
    testx::Drive drive([&] {
        QWidget* w = topModal();
        ASSERT_NE(w, nullptr);
        auto* code = w->findChild<QLineEdit*>("cCodigo");
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == code; }));
        testx::EachBox lists(w, [&](QWidget* list) {
            QTest::keyClick(list->findChild<QWidget*>("id:405"), Qt::Key_Escape);
            // The server's focus reaches the dialog before the list's loop
            // has returned to the check.
            QApplication::setActiveWindow(w);
        });
        QTest::keyClick(code, Qt::Key_Tab);
        ASSERT_TRUE(waitFor([&] { return lists.count() > 0 && topModal() == w; }));
        QTest::qWait(200);
        EXPECT_EQ(lists.count(), 1) << "the pick-list opened again";
        EXPECT_EQ(c.dlg.focused(), c.dlg.findGet("cOtro"));
        EXPECT_EQ(QApplication::focusWidget(), w->findChild<QLineEdit*>("cOtro"));
        c.dlg.end();
    });
    c.dlg.activate();
    EXPECT_TRUE(drive.ran());
}

// A click into another field while the dialog's window is not active (the
// press reaches it before the server's focus does): Qt hands the field the
// focus only when the window becomes active. That is the person's move: the
// field being left is checked and its pick-list opens.
TEST(FocusGivenBack, AClickBeforeTheWindowIsActiveStillMoves) {
    Checked c;
    testx::Drive drive([&] {
        QWidget* w = topModal();
        ASSERT_NE(w, nullptr);
        auto* code = w->findChild<QLineEdit*>("cCodigo");
        auto* other = w->findChild<QLineEdit*>("cOtro");
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == code; }));
        testx::EachBox lists(w, [&](QWidget* list) {
            QTest::keyClick(list->findChild<QWidget*>("id:405"), Qt::Key_Escape);
        });
        QApplication::setActiveWindow(nullptr);
        QTest::mouseClick(other, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_EQ(lists.count(), 0);
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(waitFor([&] { return lists.count() > 0 && topModal() == w; }));
        QTest::qWait(200);
        EXPECT_EQ(lists.count(), 1);
        EXPECT_TRUE(c.listed);
        EXPECT_EQ(c.dlg.focused(), c.dlg.findGet("cOtro"));
        c.dlg.end();
    });
    c.dlg.activate();
    EXPECT_TRUE(drive.ran());
}

}  // namespace

int main(int argc, char** argv) {
    QDir().mkpath(QString::fromUtf8(KIT_SHOTS_DIR));
    // A loaded machine makes a run of these take a minute or more; the test
    // runner's bound is 300 s.
    return testx::runOnXServer(argc, argv, std::chrono::seconds(270));
}
