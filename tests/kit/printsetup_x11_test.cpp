// The printer set-up ("&Impresora") in a real window: a private Xvfb server,
// the xcb platform and a print scheduler of the test's own (queues "Oficina",
// A4, the default, and "Carta", Letter). A person opens the set-up, picks the
// queue "Carta" in Qt's print dialog with the mouse and accepts; the next job
// is laid out on Letter, the preview's "Imprimir" dialog opens on "Carta" and
// Letter, and what it prints reaches that queue on Letter. A4 chosen on the
// set-up's properties page is kept the same way: accepting the preview's
// print dialog, untouched, does not put the queue's own paper back. A list
// of pages typed into the print dialog's "Páginas" (so labelled) prints those
// pages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "tests/kit/realwindow.h"
#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"
#include "tests/support/cupsd.h"

namespace {

namespace fs = std::filesystem;

testcups::Scheduler* g_cups = nullptr;

void clickAt(QPoint p) {
    testx::shell("xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
}
void clickOn(QWidget* w) { clickAt(w->mapToGlobal(w->rect().center())); }

// The shown print dialog whose title starts with `title`, when it has the
// keyboard (or, `active` false, on top only: no window manager gives the
// keyboard back when its properties close).
QPrintDialog* printDialog(const QString& title, bool active = true) {
    auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    return d && d->isVisible() && (!active || d->isActiveWindow()) && d->windowTitle().startsWith(title) ? d : nullptr;
}
// The dialog's list of printers (the combo box that offers "Carta").
QComboBox* printers(QWidget* d) {
    for (auto* c : d->findChildren<QComboBox*>())
        if (c->findText("Carta") >= 0) return c;
    return nullptr;
}
QAbstractButton* acceptButton(QWidget* d) {
    auto* box = d->findChild<QDialogButtonBox*>();
    return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

using testx::Script;
using testx::Step;

// Picks `queue` in the print dialog titled `title` with the mouse: a click
// on the list of printers, a click on the queue in the list that opens.
std::vector<Step> pickQueue(const QString& title, const QString& queue) {
    return {
        {"the print dialog shows",
         [=] { return printDialog(title) && printers(printDialog(title)); },
         [=] { clickOn(printers(printDialog(title))); }},
        {"the list of printers opens",
         [=] { return printDialog(title) && printers(printDialog(title))->view()->isVisible(); },
         [=] {
             QComboBox* c = printers(printDialog(title));
             QAbstractItemView* v = c->view();
             const QRect r = v->visualRect(c->model()->index(c->findText(queue), 0));
             clickAt(v->viewport()->mapToGlobal(r.center()));
         }},
    };
}

// Printable area of a job at 600 dpi: the paper less 1/4 inch on each side.
constexpr int kLetterHigh = (11 * 600) - 300;

// What the preview's print dialog showed when it opened.
struct Shown {
    QString queue;
    QPageSize::PageSizeId paper = QPageSize::Custom;
    QStringList buttons;  // the texts of its buttons
};

// Says one line on one page of `job`, ends it, and prints it from its
// preview as a person does: "&Imprimir", accept the print dialog, "&Salir".
Shown printFromThePreview(kit::Printer& job) {
    job.pageBegin();
    job.say(0, 0, "PAGINA 1", kit::Font{});
    job.pageEnd();
    Shown shown;
    auto preview = [] {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() && w->windowTitle().startsWith("Vista Previa") ? w : nullptr;
    };
    Script s({{"the preview shows", [&] { return preview() && preview()->findChild<QPushButton*>("&Imprimir"); },
               [&] { clickOn(preview()->findChild<QPushButton*>("&Imprimir")); }},
              {"the print dialog shows",
               [] { return printDialog("Imprimir") && printers(printDialog("Imprimir")) &&
                           acceptButton(printDialog("Imprimir")); },
               [&shown] {
                   QPrintDialog* d = printDialog("Imprimir");
                   shown.queue = printers(d)->currentText();
                   shown.paper = d->printer()->pageLayout().pageSize().id();
                   for (auto* b : d->findChildren<QAbstractButton*>()) shown.buttons << b->text();
                   clickOn(acceptButton(d));
               }},
              {"the preview is back", [&] { return preview() != nullptr; },
               [&] { clickOn(preview()->findChild<QPushButton*>("&Salir")); }}});
    job.end();
    EXPECT_TRUE(s.done());
    return shown;
}

TEST(PrinterSetup, TheQueueChosenServesTheJobsThatFollow) {
    ASSERT_TRUE(g_cups && g_cups->ok()) << "the test's own print scheduler did not start: "
                                        << (g_cups ? g_cups->why() : "");
    g_cups->clearOutput();
    {
        auto steps = pickQueue("Impresora", "Carta");
        steps.push_back({"Carta is chosen",
                         [] {
                             QPrintDialog* d = printDialog("Impresora");
                             return d && !printers(d)->view()->isVisible() && printers(d)->currentText() == "Carta" &&
                                    acceptButton(d);
                         },
                         [] { clickOn(acceptButton(printDialog("Impresora"))); }});
        Script s(std::move(steps));
        kit::printerSetup();
        EXPECT_TRUE(s.done());
    }

    // The next job is laid out on Letter.
    kit::Printer job("Listado de prueba", false, true);
    EXPECT_EQ(job.nVertRes(), kLetterHigh);
    EXPECT_EQ(job.nHorzRes(), 8 * 600);
    // The preview's "&Imprimir" asks on the queue and paper of the set-up;
    // accepted, it prints there.
    const Shown shown = printFromThePreview(job);
    EXPECT_EQ(shown.queue, "Carta");
    EXPECT_EQ(shown.paper, QPageSize::Letter);
    // Qt's print dialog speaks Spanish.
    EXPECT_TRUE(shown.buttons.contains("&Opciones >>")) << shown.buttons.join(" | ").toStdString();
    EXPECT_TRUE(shown.buttons.contains("Im&primir") && shown.buttons.contains("Cancelar"))
        << shown.buttons.join(" | ").toStdString();
    EXPECT_FALSE(shown.buttons.contains("&Options >>") || shown.buttons.contains("Cancel"))
        << shown.buttons.join(" | ").toStdString();
    EXPECT_TRUE(g_cups->waitIdle()) << g_cups->log();
    EXPECT_EQ(testcups::pdfPageSize(g_cups->output("Carta")), "612 x 792") << g_cups->log();
}

// The paper changed on the properties page of the set-up ("Carta", on A4):
// the next job is laid out on A4 and the preview's print dialog opens on it.
TEST(PrinterSetup, ThePaperChosenServesTheJobsThatFollow) {
    ASSERT_TRUE(g_cups && g_cups->ok()) << "the test's own print scheduler did not start: "
                                        << (g_cups ? g_cups->why() : "");
    g_cups->clearOutput();
    auto properties = [] {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() && !qobject_cast<QPrintDialog*>(w) && w->findChild<QComboBox*>("pageSizeCombo")
                   ? w
                   : nullptr;
    };
    auto paperList = [&] { return properties()->findChild<QComboBox*>("pageSizeCombo"); };
    {
        auto steps = pickQueue("Impresora", "Carta");
        steps.push_back({"Carta is chosen",
                         [] {
                             QPrintDialog* d = printDialog("Impresora");
                             return d && !printers(d)->view()->isVisible() && printers(d)->currentText() == "Carta" &&
                                    d->findChild<QPushButton*>("properties");
                         },
                         [] { clickOn(printDialog("Impresora")->findChild<QPushButton*>("properties")); }});
        steps.push_back({"the properties show", [&] { return properties() && properties()->isActiveWindow(); },
                         [&] { clickOn(paperList()); }});
        steps.push_back({"the list of papers opens", [&] { return properties() && paperList()->view()->isVisible(); },
                         [&] {
                             QComboBox* c = paperList();
                             const int i = c->findText("A4", Qt::MatchStartsWith);
                             const QRect r = c->view()->visualRect(c->model()->index(i, 0));
                             clickAt(c->view()->viewport()->mapToGlobal(r.center()));
                         }});
        steps.push_back({"A4 is chosen",
                         [&] {
                             return properties() && !paperList()->view()->isVisible() &&
                                    paperList()->currentText().startsWith("A4") && acceptButton(properties());
                         },
                         [&] { clickOn(acceptButton(properties())); }});
        steps.push_back({"back in the set-up",
                         [] { return printDialog("Impresora", false) && acceptButton(printDialog("Impresora", false)); },
                         [] { clickOn(acceptButton(printDialog("Impresora", false))); }});
        Script s(std::move(steps));
        kit::printerSetup();
        EXPECT_TRUE(s.done());
    }

    kit::Printer job("Listado de prueba", false, true);
    EXPECT_EQ(job.nVertRes(), 6714);
    // The preview's "&Imprimir" asks on the queue and paper of the set-up;
    // accepted, it prints there.
    const Shown shown = printFromThePreview(job);
    EXPECT_EQ(shown.queue, "Carta");
    EXPECT_EQ(shown.paper, QPageSize::A4);
    EXPECT_TRUE(g_cups->waitIdle()) << g_cups->log();
    EXPECT_EQ(testcups::pdfPageSize(g_cups->output("Carta")), "595 x 842") << g_cups->log();
}

// "Páginas" in the preview's print dialog: the person shows the options,
// clicks the choice, clicks into its field and types a list of pages key by
// key, and accepts;
// the queue receives those pages. A text that is no list is refused with a
// box and the dialog stays open (then cancelled: nothing prints).
TEST(PrinterSetup, AListOfPagesPrintsThosePages) {
    ASSERT_TRUE(g_cups && g_cups->ok()) << "the test's own print scheduler did not start: "
                                        << (g_cups ? g_cups->why() : "");
    struct Case {
        const char* typed;
        std::vector<int> printed;  // empty: refused
    };
    const std::vector<Case> cases{{"2,4-5", {2, 4, 5}}, {"3", {3}}, {"5-3", {}}, {"2;4", {}}};
    auto preview = [] {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() && w->windowTitle().startsWith("Vista Previa") ? w : nullptr;
    };
    auto choice = [] { return printDialog("Imprimir", false)->findChild<QRadioButton*>("pagesRadioButton"); };
    auto field = [] { return printDialog("Imprimir", false)->findChild<QLineEdit*>("pagesLineEdit"); };
    // "&Opciones >>", which shows the options ("Páginas" among them).
    auto more = [] {
        for (auto* b : printDialog("Imprimir", false)->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().endsWith(">>")) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    auto box = [] {
        auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return b && b->isVisible() && b->windowTitle() == QString::fromUtf8("Páginas") ? b : nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        g_cups->clearOutput();
        kit::Printer job("Listado de paginas", false, true);
        for (int p = 1; p <= 5; ++p) {
            job.pageBegin();
            job.say(0, 0, "PAGINA " + std::to_string(p), kit::Font{});
            job.pageEnd();
        }
        QString queue, label;
        std::vector<Step> steps{
            {"the preview shows", [&] { return preview() && preview()->findChild<QPushButton*>("&Imprimir"); },
             [&] { clickOn(preview()->findChild<QPushButton*>("&Imprimir")); }},
            {"the print dialog shows",
             [&] { return printDialog("Imprimir") && choice() && choice()->isEnabled() && field() && more(); },
             [&] {
                 queue = printers(printDialog("Imprimir"))->currentText();
                 clickOn(more());
             }},
            {"its options show", [&] { return printDialog("Imprimir") && choice()->isVisible(); },
             // On its round button (the rest of its width takes no click).
             [&] {
                 label = choice()->text();
                 clickAt(choice()->mapToGlobal(QPoint(8, choice()->height() / 2)));
             }},
            {"Páginas is chosen", [&] { return printDialog("Imprimir") && choice()->isChecked() && field()->isEnabled(); },
             [&] { clickOn(field()); }},
            {"the field has the keyboard",
             [&] { return printDialog("Imprimir") && field()->hasFocus(); },
             [&] { testx::shell(std::string("xdotool type --delay 40 '") + c.typed + "'"); }},
            {"the list is typed",
             [&] { return printDialog("Imprimir") && field()->text() == QString::fromUtf8(c.typed); },
             [&] { clickOn(acceptButton(printDialog("Imprimir"))); }},
        };
        if (c.printed.empty()) {
            steps.push_back({"a box refuses the list", [&] { return box() != nullptr; },
                             [&] { clickOn(box()->button(QMessageBox::Ok)); }});
            // On top again (no window manager gives it the keyboard back).
            steps.push_back({"the print dialog is back",
                             [&] { return printDialog("Imprimir", false) && !box() && choice()->isChecked(); },
                             [&] {
                                 auto* b = printDialog("Imprimir", false)->findChild<QDialogButtonBox*>();
                                 clickOn(b->button(QDialogButtonBox::Cancel));
                             }});
        }
        steps.push_back({"the preview is back", [&] { return preview() != nullptr; },
                         [&] { clickOn(preview()->findChild<QPushButton*>("&Salir")); }});
        Script s(std::move(steps));
        job.end();
        EXPECT_TRUE(s.done());
        // The choice speaks Spanish, as the rest of the dialog does.
        EXPECT_EQ(label.toStdString(), "Páginas");
        EXPECT_TRUE(g_cups->waitIdle()) << g_cups->log();
        const fs::path out = g_cups->output(queue.toStdString());
        if (c.printed.empty()) {
            EXPECT_FALSE(fs::exists(out)) << "a list that was refused printed";
            continue;
        }
        ASSERT_EQ(testcups::pdfPages(out), static_cast<int>(c.printed.size())) << g_cups->log();
        for (std::size_t i = 0; i < c.printed.size(); ++i)
            EXPECT_NE(testcups::pdfText(out, static_cast<int>(i) + 1).find("PAGINA " + std::to_string(c.printed[i])),
                      std::string::npos)
                << "sheet " << i + 1;
    }
}

// Boxes and dialogs over the preview's print dialog give it the keyboard
// back (no window manager does): after the refusal of a list of pages
// ("abc", accepted with Return, the box answered with Return) the keys reach
// the list again; after the printer's properties (Alt+R, closed with
// Escape) Escape closes the print dialog; nothing prints. The options that
// Qt's Spanish texts leave in English (printing on both sides) read Spanish.
TEST(PrinterSetup, BoxesOverThePrintDialogGiveTheKeyboardBack) {
    ASSERT_TRUE(g_cups && g_cups->ok()) << "the test's own print scheduler did not start: "
                                        << (g_cups ? g_cups->why() : "");
    g_cups->clearOutput();
    auto preview = [] {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() && w->windowTitle().startsWith("Vista Previa") ? w : nullptr;
    };
    auto choice = [] { return printDialog("Imprimir", false)->findChild<QRadioButton*>("pagesRadioButton"); };
    auto field = [] { return printDialog("Imprimir", false)->findChild<QLineEdit*>("pagesLineEdit"); };
    auto more = [] {
        for (auto* b : printDialog("Imprimir", false)->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().endsWith(">>")) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    auto box = [] {
        auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return b && b->isVisible() && b->isActiveWindow() && b->windowTitle() == QString::fromUtf8("Páginas") ? b
                                                                                                               : nullptr;
    };
    auto properties = [] {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() && w->isActiveWindow() && !qobject_cast<QPrintDialog*>(w) &&
                       w->findChild<QComboBox*>("pageSizeCombo")
                   ? w
                   : nullptr;
    };
    auto keys = [](const std::string& k) { testx::shell("xdotool key --delay 60 " + k); };
    QStringList duplex;
    kit::Printer job("Listado de paginas", false, true);
    for (int p = 1; p <= 2; ++p) {
        job.pageBegin();
        job.say(0, 0, "PAGINA " + std::to_string(p), kit::Font{});
        job.pageEnd();
    }
    Script s({
        {"the preview shows", [&] { return preview() && preview()->findChild<QPushButton*>("&Imprimir"); },
         [&] { clickOn(preview()->findChild<QPushButton*>("&Imprimir")); }},
        {"the print dialog shows", [&] { return printDialog("Imprimir") && choice() && more(); },
         [&] {
             QWidget* d = printDialog("Imprimir");
             if (auto* g = d->findChild<QGroupBox*>("duplex")) duplex << g->title();
             for (const char* name : {"noDuplex", "duplexLong", "duplexShort"})
                 if (auto* b = d->findChild<QRadioButton*>(name)) duplex << b->text();
             clickOn(more());
         }},
        {"its options show", [&] { return printDialog("Imprimir") && choice()->isVisible(); },
         [&] { clickAt(choice()->mapToGlobal(QPoint(8, choice()->height() / 2))); }},
        {"Páginas is chosen", [&] { return printDialog("Imprimir") && choice()->isChecked() && field()->isEnabled(); },
         [&] { clickOn(field()); }},
        {"the field has the keyboard", [&] { return printDialog("Imprimir") && field()->hasFocus(); },
         [&] { testx::shell("xdotool type --delay 40 abc"); }},
        {"abc is typed", [&] { return printDialog("Imprimir") && field()->text() == "abc"; },
         [&] { keys("Return"); }},
        {"a box refuses the list", [&] { return box() != nullptr; }, [&] { keys("Return"); }},
        {"the print dialog has the keyboard again",
         [&] { return !box() && printDialog("Imprimir") && field()->hasFocus(); },
         [&] { keys("ctrl+a 2"); }},
        {"the keys reach the list", [&] { return printDialog("Imprimir", false) && field()->text() == "2"; },
         [&] { keys("alt+r"); }},
        {"the properties show", [&] { return properties() != nullptr; }, [&] { keys("Escape"); }},
        {"the print dialog has the keyboard once more", [&] { return !properties() && printDialog("Imprimir"); },
         [&] { keys("Escape"); }},
        {"Escape closed the print dialog", [&] { return preview() && preview()->isActiveWindow(); },
         [&] { clickOn(preview()->findChild<QPushButton*>("&Salir")); }},
    });
    job.end();
    EXPECT_TRUE(s.done());
    EXPECT_EQ(duplex.join(" | ").toStdString(),
              "Impresión a doble cara | Desactivada | Encuadernado por el lado largo | Encuadernado por el lado corto");
    EXPECT_TRUE(g_cups->waitIdle()) << g_cups->log();
    EXPECT_FALSE(fs::exists(g_cups->output("Oficina"))) << "the print dialog closed with Escape printed";
}

}  // namespace

int main(int argc, char** argv) {
    if (testx::findProgram("xdotool").empty()) {
        std::fprintf(stderr, "xdotool is not installed (tools/install-deps.sh)\n");
        return 1;
    }
    testcups::Scheduler cups;
    if (cups.ok()) cups.serveThisProcess();
    g_cups = &cups;
    return testx::runOnXServer(argc, argv, std::chrono::seconds(170));
}
