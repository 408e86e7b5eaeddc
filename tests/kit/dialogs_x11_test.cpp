// The Qt back end's own boxes and Qt's standard dialogs in real windows (a
// private Xvfb server, the xcb platform): the buttons of message boxes and
// the preview's "PDF" save dialog speak Spanish; a file that
// no program of the desktop opens is named, with its folder, in a box; with
// no print system the preview's "&Imprimir" says so in a box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "tests/kit/sample.h"
#include "tests/kit/realwindow.h"
#include "tests/kit/xserver.h"

namespace {

namespace fs = std::filesystem;

QWidget* modal() { return QApplication::activeModalWidget(); }

// Steps played in turn while the program waits in its own loops (a box, a
// dialog, the preview): every 50 ms the current step looks at what is shown
// and returns true once it has done its part. A step that has not happened
// 30 s after the steps began fails the test, and every box and dialog is
// then closed, so the run ends on a loaded machine too.
class Steps {
public:
    explicit Steps(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) {
        clock_.start();
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }
    bool done() const { return at_ == steps_.size(); }

private:
    void tick() {
        if (failed_) {
            if (QWidget* w = modal()) w->close();
            else timer_.stop();
            return;
        }
        if (done()) return timer_.stop();
        if (clock_.elapsed() > 30000) {
            ADD_FAILURE() << "step " << at_ + 1 << " of " << steps_.size() << " did not happen";
            failed_ = true;
            return;
        }
        if (steps_[at_]()) ++at_;
    }
    std::vector<std::function<bool()>> steps_;
    size_t at_ = 0;
    bool failed_ = false;
    QElapsedTimer clock_;
    QTimer timer_;
};

// Presses a button from the event loop, so that a dialog it opens runs its
// loop while the steps go on.
void pressLater(QAbstractButton* b) { QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection); }

QStringList buttonTexts(QWidget* w) {
    QStringList out;
    for (auto* b : w->findChildren<QAbstractButton*>()) out << b->text();
    return out;
}

// ---------------------------------------------------------------------------
// Spanish

TEST(SpanishDialogs, MessageBoxButtons) {
    QString yes, no, ok;
    Steps steps({[&] {
                     auto* box = qobject_cast<QMessageBox*>(modal());
                     if (!box || !box->button(QMessageBox::Yes)) return false;
                     yes = box->button(QMessageBox::Yes)->text();
                     no = box->button(QMessageBox::No)->text();
                     pressLater(box->button(QMessageBox::No));
                     return true;
                 },
                 [&] {
                     auto* box = qobject_cast<QMessageBox*>(modal());
                     if (!box || !box->button(QMessageBox::Ok)) return false;
                     ok = box->button(QMessageBox::Ok)->text();
                     pressLater(box->button(QMessageBox::Ok));
                     return true;
                 }});
    EXPECT_FALSE(kit::msgYesNo("\xBF" "Desea continuar?", "Pregunta"));
    kit::msgInfo("Proceso terminado", "Aviso");
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(yes, QString::fromUtf8("&Sí"));
    EXPECT_EQ(no, "&No");
    EXPECT_EQ(ok, "Aceptar");
}

// The preview of a listing: "&PDF" asks where to save in Qt's file dialog;
// "&Imprimir", with no print system (see main), says in a box that there is
// no printer. (Qt's print dialog in Spanish: kit_printsetup_x11_tests, on a
// print system of its own.)
TEST(SpanishDialogs, PreviewSaveDialogAndNoPrinterBox) {
    QStringList save, box;
    QString lookIn, fileName, said, caption;
    auto preview = [] { return modal() && modal()->windowTitle().startsWith("Vista Previa") ? modal() : nullptr; };
    auto press = [&](const char* caption) {
        QWidget* p = preview();
        if (!p) return false;
        auto* b = p->findChild<QPushButton*>(caption);
        if (!b) return false;
        pressLater(b);
        return true;
    };
    Steps steps({[&] { return press("&PDF"); },
                 [&] {
                     auto* d = qobject_cast<QFileDialog*>(modal());
                     if (!d || !d->isVisible()) return false;
                     save = buttonTexts(d);
                     if (auto* l = d->findChild<QLabel*>("lookInLabel")) lookIn = l->text();
                     if (auto* l = d->findChild<QLabel*>("fileNameLabel")) fileName = l->text();
                     QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                     return true;
                 },
                 [&] { return press("&Imprimir"); },
                 [&] {
                     if (qobject_cast<QPrintDialog*>(modal())) {
                         // The dialog that offers only a PDF file: not wanted.
                         caption = modal()->windowTitle();
                         QMetaObject::invokeMethod(modal(), "reject", Qt::QueuedConnection);
                         return true;
                     }
                     auto* b = qobject_cast<QMessageBox*>(modal());
                     if (!b || !b->isVisible() || !b->button(QMessageBox::Ok)) return false;
                     box = buttonTexts(b);
                     said = b->text();
                     caption = b->windowTitle();
                     pressLater(b->button(QMessageBox::Ok));
                     return true;
                 },
                 [&] { return press("&Salir"); }});
    sample::declareSlots();
    sample::printListing();
    EXPECT_TRUE(steps.done());
    EXPECT_EQ(lookIn, "Ver en:");
    EXPECT_EQ(fileName, "&Nombre de fichero:");
    EXPECT_TRUE(save.contains("&Guardar") && save.contains("Cancelar")) << save.join(" | ").toStdString();
    EXPECT_FALSE(save.contains("&Save") || save.contains("Cancel")) << save.join(" | ").toStdString();
    EXPECT_EQ(caption, QString::fromUtf8("Impresión"));
    EXPECT_EQ(said, QString::fromUtf8("No hay ninguna impresora instalada (o el sistema de impresión no responde): "
                                      "el listado no se imprimió. Instale una impresora o elija otra como "
                                      "predeterminada (o pida que pongan en marcha el sistema de impresión) y "
                                      "vuelva a imprimir; la vista previa graba las páginas en un PDF con su botón "
                                      "PDF."));
    EXPECT_EQ(box, QStringList{"Aceptar"});
}

// The label preview as the launcher opens it (a window of its own with the
// printer choice "Imp&resora" beside "&Imprimir"), with no print system:
// each button says in a box that there is no printer; only "&Imprimir",
// which was to print, adds that the listing was not printed.
TEST(SpanishDialogs, LabelPreviewPrinterButtonsWithNoPrinter) {
    struct Case {
        const char* button;
        const char* said;
    };
    const Case cases[] = {
        {"&Impresora", "No hay ninguna impresora instalada (o el sistema de impresión no responde): instale una "
                       "impresora o elija otra como predeterminada (o pida que pongan en marcha el sistema de "
                       "impresión) y vuelva a elegirla."},
        {"&Imprimir",
         "No hay ninguna impresora instalada (o el sistema de impresión no responde): el listado no se imprimió. "
         "Instale una impresora o elija otra como predeterminada (o pida que pongan en marcha el sistema de "
         "impresión) y vuelva a imprimir; la vista previa graba las páginas en un PDF con su botón PDF."},
    };
    kit::PreviewWindow preview("BARRA2.RPT", sample::ownPages());  // every control, as the launcher's
    auto window = [] () -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().contains("BARRA2.RPT")) return w;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QString said, caption;
        QEventLoop loop;
        Steps steps({[&] {
                         QWidget* w = window();
                         auto* b = w ? w->findChild<QPushButton*>(c.button) : nullptr;
                         if (!b || !b->isVisible()) return false;
                         // A click of the mouse on the button, from the event
                         // loop, so that the box it opens runs its own loop.
                         QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
                         return true;
                     },
                     [&] {
                         if (qobject_cast<QPrintDialog*>(modal())) {
                             caption = modal()->windowTitle();  // not wanted: a dialog with only a PDF file
                             QMetaObject::invokeMethod(modal(), "reject", Qt::QueuedConnection);
                             return true;
                         }
                         auto* b = qobject_cast<QMessageBox*>(modal());
                         if (!b || !b->isVisible() || !b->button(QMessageBox::Ok)) return false;
                         said = b->text();
                         caption = b->windowTitle();
                         pressLater(b->button(QMessageBox::Ok));
                         return true;
                     },
                     [&] {
                         if (modal()) return false;
                         loop.quit();
                         return true;
                     }});
        // Bounded: the steps fail the test after 30 s and close what is shown.
        QTimer::singleShot(40000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(steps.done());
        EXPECT_EQ(caption, QString::fromUtf8("Impresión"));
        EXPECT_EQ(said, QString::fromUtf8(c.said));
    }
    EXPECT_TRUE(preview.isOpen()) << "the preview closed after a box";
}

// ---------------------------------------------------------------------------
// A written file that the desktop does not open

// The desktop's opener as a machine may have it: none at all, one that finds
// no program for the file (exit 3), one that opens it and ends, one that
// stays while the program it started runs.
struct Opener {
    const char* name;
    const char* script;  // "" for no opener on the PATH
    bool told;           // whether the person is told where the file is
};

void PrintTo(const Opener& o, std::ostream* os) { *os << o.name; }

class FileNotOpened : public ::testing::TestWithParam<Opener> {
protected:
    void SetUp() override {
        // One folder per run of the program: copies may run side by side.
        dir_ = fs::absolute(fs::path("runs") / ("opener-" + std::string(GetParam().name) + "-" +
                                                std::to_string(::getpid())));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "out");
        if (*GetParam().script) {
            const fs::path tool = dir_ / "bin" / "xdg-open";
            std::ofstream(tool) << "#!/bin/sh\n" << GetParam().script << "\n";
            ::chmod(tool.c_str(), 0755);
        }
        std::ofstream(dir_ / "out" / "PRUEBA.XLS") << "x";
        if (const char* p = std::getenv("PATH")) path_ = p;
        // Only the opener of the case (and the shell that runs it).
        setenv("PATH", ((dir_ / "bin").string() + ":/bin:/usr/bin").c_str(), 1);
        if (!*GetParam().script) setenv("PATH", (dir_ / "bin").c_str(), 1);
        for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            unsetenv(v);
        cwd_ = fs::current_path();
        fs::current_path(dir_ / "out");
    }
    void TearDown() override {
        fs::current_path(cwd_);
        setenv("PATH", path_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_, cwd_;
    std::string path_;
};

TEST_P(FileNotOpened, TheBoxNamesTheFileAndItsFolder) {
    const Opener& o = GetParam();
    QStringList boxes;
    QString caption;
    // Every box shown is read and closed (a box where none is due would
    // otherwise wait for ever).
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(modal());
        if (!box || !box->isVisible()) return;
        boxes << box->text();
        caption = box->windowTitle();
        QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
    });
    watch.start();
    QElapsedTimer clock;
    clock.start();
    const bool opened = kit::shellOpen("PRUEBA.XLS", true);
    watch.stop();
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(opened, !o.told);
    if (!o.told) {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
        return;
    }
    ASSERT_EQ(boxes.size(), 1);
    const QString folder = QString::fromStdString((dir_ / "out").string());
    EXPECT_TRUE(boxes[0].contains("PRUEBA.XLS")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(folder)) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].startsWith("No se pudo abrir el archivo")) << boxes[0].toStdString();
    EXPECT_EQ(caption, "Archivo guardado");
}

INSTANTIATE_TEST_SUITE_P(Openers, FileNotOpened,
                         ::testing::Values(Opener{"none", "", true}, Opener{"noProgram", "exit 3", true},
                                           Opener{"opens", "exit 0", false},
                                           Opener{"staysOpen", "sleep 6", false}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace

int main(int argc, char** argv) {
    // No print system: the print client is pointed at a socket where no
    // scheduler listens.
    ::setenv("CUPS_SERVER", (fs::temp_directory_path() / "kit-dialogs-no-scheduler.sock").c_str(), 1);
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    // Inside the test runner's bound of 180 s.
    return testx::runOnXServer(argc, argv, std::chrono::seconds(170));
}
