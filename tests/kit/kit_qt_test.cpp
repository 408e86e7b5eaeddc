// The sample dialog under the Qt back end (offscreen platform), driven with
// QTest as a person would: the picture of a date field, the check that keeps
// the focus, the when block, "&Aceptar" opening the preview. Screenshots of
// the dialog and of the preview page are saved in the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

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

void typeDate(QLineEdit* e, const char* digits) {
    QTest::mouseClick(e, Qt::LeftButton);
    QTest::qWait(20);
    e->setCursorPosition(0);
    QTest::keyClicks(e, digits);
    QTest::qWait(20);
}

TEST(QtBackend, SampleDialogDrivenLikeAPerson) {
    sample::declareSlots();
    auto dlg = sample::buildDialog();
    bool previewSeen = false;
    QString shots = QString::fromUtf8(KIT_SHOTS_DIR);
    QDir().mkpath(shots);

    testx::Drive drive([&] {
        QWidget* w = topModal();
        ASSERT_NE(w, nullptr);
        auto* i1 = w->findChild<QLineEdit*>("cRgo_I1");
        auto* f1 = w->findChild<QLineEdit*>("cRgo_F1");
        auto* i2 = w->findChild<QLineEdit*>("cRgo_I2");
        auto* c1 = w->findChild<QLineEdit*>("cRgo_C1");
        ASSERT_TRUE(i1 && f1 && i2 && c1);
        EXPECT_EQ(i1->geometry().topLeft(), QPoint(140, 59));  // row 30, column 70, x2
        EXPECT_FALSE(f1->isEnabled());                         // "from" is empty

        // The date picture: letters are not taken.
        typeDate(i1, "ab");
        EXPECT_EQ(i1->displayText(), "  /  /    ");
        typeDate(i1, "31012024");
        EXPECT_EQ(i1->displayText(), "31/01/2024");
        QTest::keyClick(i1, Qt::Key_Tab);
        QTest::qWait(50);
        EXPECT_TRUE(f1->isEnabled());
        EXPECT_EQ(f1->displayText(), "31/01/2024");  // the from-check filled it

        // "to" before "from": its check keeps the focus.
        typeDate(f1, "01012024");
        QTest::keyClick(f1, Qt::Key_Tab);
        QTest::qWait(50);
        EXPECT_EQ(QApplication::focusWidget(), f1);
        EXPECT_EQ(dlg->focused(), dlg->findGet("cRgo_F1"));
        // A button click does not get past it either.
        QTest::mouseClick(w->findChild<QPushButton*>("&Aceptar"), Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_EQ(QApplication::focusWidget(), f1);

        typeDate(f1, "31032024");
        QTest::keyClick(f1, Qt::Key_Tab);
        QTest::qWait(50);
        EXPECT_NE(QApplication::focusWidget(), f1);
        EXPECT_EQ(xb::rt().get("CRGO_F1").day(), xb::date::fromYmd(2024, 3, 31));

        QTest::mouseClick(c1, Qt::LeftButton);
        QTest::keyClick(c1, Qt::Key_Backspace);
        QTest::keyClicks(c1, "a");
        EXPECT_EQ(c1->text(), "A");  // "@!" raises it

        QTest::mouseClick(w->findChild<QPushButton*>("&Ordenar"), Qt::LeftButton);
        QTest::qWait(50);
        bool labelShown = false;
        for (QLabel* l : w->findChildren<QLabel*>()) labelShown |= l->text() == "Ordenado por Numero";
        EXPECT_TRUE(labelShown);

        EXPECT_TRUE(w->grab().save(shots + "/dialog.png"));

        // "&Aceptar" prints; the preview is modal: look at it, then close it.
        {
            testx::EachBox previews(w, [&](QWidget* p) {
                previewSeen = p->windowTitle().startsWith("Vista Previa");
                auto* page = p->findChild<QLabel*>("page");
                ASSERT_NE(page, nullptr);
                EXPECT_GT(page->pixmap().width(), 800);  // 8.5 in at 110 dpi
                EXPECT_TRUE(page->pixmap().save(shots + "/preview-page.png"));
                EXPECT_TRUE(p->grab().save(shots + "/preview-window.png"));
                QTest::mouseClick(p->findChild<QPushButton*>("&Salir"), Qt::LeftButton);
            });
            QTest::mouseClick(w->findChild<QPushButton*>("&Aceptar"), Qt::LeftButton);
            EXPECT_TRUE(testx::waitFor([&] { return previews.count() > 0 && topModal() == w; }));
            EXPECT_EQ(previews.count(), 1);
        }
        EXPECT_TRUE(previewSeen);

        QTest::mouseClick(w->findChild<QPushButton*>("&Salir   "), Qt::LeftButton);
    });
    dlg->activate();
    EXPECT_TRUE(drive.ran());
    EXPECT_EQ(xb::rt().get("CRGO_C1").str(), "A");
}

TEST(QtBackend, PickListSearchAndChoose) {
    std::string code;
    testx::Drive drive([&] {
        QWidget* w = topModal();
        ASSERT_NE(w, nullptr);
        QWidget* list = w->findChild<QWidget*>("id:405");
        ASSERT_NE(list, nullptr);
        list->setFocus();
        QTest::qWait(20);
        QTest::keyClicks(list, "ab");
        QTest::qWait(20);
        EXPECT_TRUE(w->grab().save(QString::fromUtf8(KIT_SHOTS_DIR) + "/picklist.png"));
        QTest::keyClick(list, Qt::Key_Return);
    });
    code = sample::pickCustomer();
    EXPECT_TRUE(drive.ran());
    EXPECT_EQ(code, "00000003");
}

// The question whose careless answer would write something wrong: its
// default button is No, so Enter answers No; Yes must be chosen. The plain
// yes/no question keeps Yes as its default.
TEST(QtBackend, NoYesQuestionDefaultsToNo) {
    enum class Act { Enter, ClickYes, ClickNo };
    struct Case {
        bool noYes;
        Act act;
        bool expected;
    };
    for (const Case c : {Case{true, Act::Enter, false}, Case{true, Act::ClickYes, true},
                         Case{false, Act::ClickNo, false}}) {
        bool defaultNo = false;
        testx::Drive drive([&] {
            auto* box = qobject_cast<QMessageBox*>(topModal());
            ASSERT_NE(box, nullptr);
            defaultNo = box->defaultButton() == box->button(QMessageBox::No);
            if (c.act == Act::Enter)
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->button(c.act == Act::ClickYes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        const bool answer = c.noYes ? kit::msgNoYes("\xBFRegistrar?", "Comprobante")
                                    : kit::msgYesNo("\xBFRegistrar?", "Comprobante");
        EXPECT_TRUE(drive.ran());
        EXPECT_EQ(answer, c.expected) << c.noYes;
        EXPECT_EQ(defaultNo, c.noYes);
    }
}

// A combo box placed narrower than its items is as wide as its longest item
// needs, where its row has the room: its closed box shows that item whole;
// a button further along the row stops it short of the button.
TEST(QtBackend, AComboBoxIsWideEnoughForItsLongestItemWhereItsRowAllows) {
    const std::vector<std::string> origins = {"Todos (*)", "Bco Banco", "Orden Pago (ORD)", "Caja (CAJ)",
                                              "Ventas (VEN)", "Compras (COM)", "Conciliacion (CON) "};
    struct Case {
        const char* name;
        double buttonCol;  // a button on the combo box's row at this column; 0: none
    };
    for (const Case& c : {Case{"alone on its row", 0}, Case{"a button close by on its row", 120}}) {
        SCOPED_TRACE(c.name);
        xb::Value v = xb::Value::text(" ");
        kit::Dialog d("Criterios", 200, 600);
        d.combo(30, 70, origins, kit::ref(v), 30, 60, kit::Units::Pixels, "cOrigen");
        if (c.buttonCol > 0) d.button(29, c.buttonCol, "&Rango", [] {});
        d.button(150, 245, "&Salir", [&d] { d.end(); });
        testx::Drive drive([&] {
            QWidget* w = topModal();
            ASSERT_NE(w, nullptr);
            auto* box = w->findChild<QComboBox*>("cOrigen");
            ASSERT_NE(box, nullptr);
            const QRect at = box->geometry();
            EXPECT_EQ(at.topLeft(), QPoint(140, 60));
            EXPECT_GE(at.width(), 60);  // never narrower than placed
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            const int shown =
                box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width();
            int longest = 0;
            for (int i = 0; i < box->count(); ++i)
                longest = std::max(longest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
            if (c.buttonCol > 0) {
                // Up to the button, less the gap between controls.
                EXPECT_EQ(at.right() + 1, 2 * static_cast<int>(c.buttonCol - kit::Dialog::kRowGap));
                EXPECT_LT(shown, longest);
            } else {
                EXPECT_GE(shown, longest) << "the closed box is " << at.width() << " pixels wide";
                EXPECT_LT(at.right(), 2 * 245);  // well inside the dialog
            }
            QTest::mouseClick(w->findChild<QPushButton*>("&Salir"), Qt::LeftButton);
        });
        d.activate();
        EXPECT_TRUE(drive.ran());
    }
}

// A preview that stays open: a top-level window beside the program's, with
// the pages painted by their owner; the user pages through and closes it.
TEST(QtBackend, OpenPreviewIsARealWindowClosedByTheUser) {
    std::vector<int> painted;
    kit::PreviewWindow preview("Muestra", sample::ownPages(&painted));
    QTest::qWait(50);
    QWidget* win = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Muestra") win = w;
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(topModal(), nullptr);  // not modal: the program goes on
    EXPECT_TRUE(preview.isOpen());
    EXPECT_EQ(preview.pageShown(), 1);
    EXPECT_EQ(painted, std::vector<int>{0});
    auto* next = win->findChild<QPushButton*>("&Siguiente");
    auto* quit = win->findChild<QPushButton*>("&Salir");
    ASSERT_TRUE(next && quit);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(preview.pageShown(), 2);
    EXPECT_EQ(painted, (std::vector<int>{0, 1}));
    EXPECT_TRUE(win->grab().save(QString::fromUtf8(KIT_SHOTS_DIR) + "/open-preview.png"));
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_FALSE(preview.isOpen());
    EXPECT_EQ(preview.pageShown(), 0);

    // Closed by the program: the window goes too.
    {
        kit::PreviewWindow other("Otra", sample::ownPages());
        QTest::qWait(20);
        other.close();
        EXPECT_FALSE(other.isOpen());
    }
    QTest::qWait(20);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && (w->windowTitle() == "Otra" || w->windowTitle() == "Muestra"));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    kit::Session session(argc, argv, kit::BackendKind::Qt);
    // Well inside the test runner's bound (120 s).
    testx::Watchdog watchdog(std::chrono::seconds(100));
    return RUN_ALL_TESTS();
}
