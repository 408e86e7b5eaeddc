// The Qt back end: real widgets at the dialogs' positions (control units x 2
// window pixels, scaled evenly by the screen's density), the preview window,
// the system's printers, message boxes and the desktop's programs. The
// dialog window is in qt_dialog.cpp, its edit field in qt_field.cpp, the
// browse in qt_browse.cpp, the previews in qt_preview.cpp and printing in
// qt_print.cpp; this file holds the back end itself and its boxes.
#include <QApplication>
#include <QDialog>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "platform/kit/backend.h"
#include "platform/kit/printjob.h"
#include "platform/kit/qt_common.h"
#include "platform/kit/qt_dialog.h"
#include "platform/kit/qt_preview.h"
#include "platform/kit/qt_print.h"
#include "platform/xbase/codepage.h"

namespace kit::detail {

QStringList editorCommand();  // system.cpp

namespace {

// The application of the back end. Whatever Qt delivers that reaches the
// program is guarded where it is handed over (see guarded()); an error that
// escapes anyway is caught here, before it could cross Qt's event loop, and
// goes to the run-time error handler.
class KitApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        bool done = false;
        guarded([&] { done = QApplication::notify(receiver, event); });
        return done;
    }
};

// A modal window (a box, a dialog, one of Qt's own dialogs such as the print
// dialog's printer properties) gives the keyboard back to the window it was
// opened over when it closes. A window manager does that by itself; on an X
// server without one the keyboard would fall to the root window, and the
// window underneath would take no more keys. Watched for the whole
// application, so that the dialogs that Qt opens by itself give it back too.
class KeyboardBack final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Hide || e->spontaneous() || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow() || !w->isModal()) return false;
        QWidget* under = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (!under || under == w) return false;
        // Once the code that ran the box has gone on (a check that put the
        // focus back into its field), so that the window's focus is where
        // that code left it; to the window on top by then (a box opened
        // right after this one keeps the keyboard).
        QTimer::singleShot(0, under, [back = QPointer<QWidget>(under)] {
            QWidget* top = QApplication::activeModalWidget();
            QWidget* to = top ? top : back.data();
            if (to && to->isVisible()) to->activateWindow();
        });
        return false;
    }
};

class QtBackend final : public Backend {
public:
    QtBackend(int& argc, char** argv) {
        if (!QCoreApplication::instance()) app_ = std::make_unique<KitApplication>(argc, argv);
        QCoreApplication::instance()->installEventFilter(new KeyboardBack(QCoreApplication::instance()));
        // Qt's own dialogs and buttons (the file and print dialogs, the
        // buttons of message boxes) speak the program's Spanish.
        auto* tr = new QTranslator(QCoreApplication::instance());
        if (tr->load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(tr);
        else
            delete tr;
        if (QScreen* s = QApplication::primaryScreen()) qtScale() = std::max(1.0, s->logicalDotsPerInch() / 96.0);
        if (const char* e = std::getenv("REPORTES_KIT_SCALE")) {
            double v = std::atof(e);
            if (v >= 0.5 && v <= 4) qtScale() = v;
        }
    }
    BackendKind kind() const override { return BackendKind::Qt; }

    void runDialog(Dialog& d) override { runDialogWindow(d, dialogs_); }
    void endDialog(Dialog& d) override {
        for (auto& [m, w] : dialogs_)
            if (m == &d) w->done(0);
    }

    bool box(BoxKind k, std::string_view text, std::string_view caption,
             const std::vector<std::string>& lines) override {
        GiveBackFocus giveBack;
        QWidget* parent = QApplication::activeModalWidget();
        switch (k) {
        case BoxKind::Info: QMessageBox::information(parent, q(caption), q(text)); return true;
        case BoxKind::Stop: QMessageBox::critical(parent, q(caption), q(text)); return true;
        case BoxKind::Alert: QMessageBox::warning(parent, q(caption), q(text)); return true;
        case BoxKind::YesNo:
            return QMessageBox::question(parent, q(caption), q(text), QMessageBox::Yes | QMessageBox::No) ==
                   QMessageBox::Yes;
        case BoxKind::NoYes:
            return QMessageBox::question(parent, q(caption), q(text), QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) == QMessageBox::Yes;
        case BoxKind::List: {
            QDialog dlg(parent);
            dlg.setWindowTitle(q(caption));
            auto* v = new QVBoxLayout(&dlg);
            auto* list = new QListWidget(&dlg);
            QFont mono("Liberation Mono");
            list->setFont(mono);
            for (auto& l : lines) list->addItem(q(l));
            v->addWidget(list);
            auto* ok = new QPushButton("&Ok", &dlg);
            QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
            v->addWidget(ok);
            dlg.resize(wpx(520), wpx(300));
            dlg.exec();
            return true;
        }
        }
        return true;
    }
    void beep() override { QApplication::beep(); }
    void waitShow(std::string_view text, std::string_view caption) override {
        auto* w = new QDialog(QApplication::activeModalWidget());
        w->setWindowTitle(q(caption));
        auto* v = new QVBoxLayout(w);
        v->addWidget(new QLabel(q(text), w));
        w->show();
        waits_.push_back(w);
        QApplication::processEvents();
    }
    void waitHide() override {
        if (waits_.empty()) return;
        delete waits_.back();
        waits_.pop_back();
    }
    void cursor(bool wait) override {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    std::string fileOpen(std::string_view mask, std::string_view title) override {
        GiveBackFocus giveBack;
        QString m = q(mask);
        QString f = QFileDialog::getOpenFileName(QApplication::activeModalWidget(), q(title), QString(),
                                                 m + ";;*");
        return c(f);
    }

    void frameClose(const std::string& title) override {
        QMainWindow frame;
        frame.setWindowTitle(q(title));
        frame.showMinimized();
        QApplication::processEvents();
        frame.close();
        QApplication::processEvents();
    }
    void runWindow(Window& w, bool minimized, const Action& onInit) override {
        QWidget win;
        win.setWindowTitle(q(w.title()));
        QEventLoop loop;
        loops_.push_back({&w, &loop});
        std::vector<std::unique_ptr<QTimer>> timers;
        for (Timer* t : w.timers()) {
            auto qt = std::make_unique<QTimer>();
            qt->setInterval(t->interval());
            QObject::connect(qt.get(), &QTimer::timeout, qt.get(), [t, &w] {
                if (t->running() && !w.ended()) guarded([t] { t->fire(); });
            });
            qt->start();
            timers.push_back(std::move(qt));
        }
        if (minimized) win.showMinimized();
        QTimer::singleShot(0, &loop, [&] {
            win.hide();
            if (onInit) guarded(onInit);
            if (w.ended()) loop.quit();
        });
        if (!w.ended()) loop.exec();
        loops_.pop_back();
    }
    void endWindow(Window& w) override {
        for (auto& [win, loop] : loops_)
            if (win == &w) loop->quit();
    }

    bool printDialog(PrintJob& job) override {
        GiveBackFocus giveBack;
        if (tellNoPrinterToPrint(QApplication::activeModalWidget())) return false;
        printer().setPageSize(pageSizeOf(job.paper));
        QPrintDialog dlg(&printer(), QApplication::activeModalWidget());
        dlg.setWindowTitle(q("Imprimir - " + job.title));
        prepareDialog(dlg, job.title);
        if (!execKeepingPaper(dlg, printer())) return false;
        job.paper = paperCode(printer().pageLayout().pageSize());
        return true;
    }
    void finishJob(PrintJob& job, bool preview) override {
        if (preview) {
            runPreview(job, printer());
        } else {
            const JobPages pages(job);
            preparePrinter(printer(), pages, job.title);
            printAndTell(QApplication::activeModalWidget(), printer(), pages, job.title, 1);
        }
    }
    std::unique_ptr<PreviewPeer> openPreview(PreviewWindow& w) override {
        return showOpenPreview(w, printer());
    }
    void printerSetup() override {
        GiveBackFocus giveBack;
        if (tellNoPrinter(QApplication::activeModalWidget(), noPrinterForSetupText())) return;
        QWidget* over = QApplication::activeModalWidget();
        QPrintDialog dlg(&printer(), over);
        // A file printed to is named after the report whose dialog is open.
        prepareSetupDialog(dlg, over ? c(over->windowTitle()) : std::string());
        // The paper chosen here is the paper of the jobs that follow.
        if (dlg.exec() == QDialog::Accepted) setupPaper_ = paperCode(printer().pageLayout().pageSize());
    }
    int defaultPaper() override { return setupPaper_ ? setupPaper_ : defaultPrinterPaper(); }

    bool shellOpen(const std::string& path, bool) override {
        QString tool = QStandardPaths::findExecutable("xdg-open");
        if (tool.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path)).absoluteFilePath()));
        return opened(tool.toStdString(), path);
    }
    int editAndWait(const std::string& path) override {
        QStringList ed = editorCommand();
        if (ed.isEmpty()) return shellOpen(path, false) ? 0 : -1;
        QString exe = ed.takeFirst();
        QProcess p;
        p.start(exe, ed << QString::fromStdString(path));  // a host path: UTF-8 already
        if (!p.waitForStarted(-1)) return -1;
        while (!p.waitForFinished(100)) QApplication::processEvents();
        return p.exitCode();
    }
    // The program started takes the keyboard with its windows; with no
    // window manager it falls to the root window once they are gone, and no
    // window of this program would take a key (a dialog's "&Salir" never
    // reached). The process, no child of this one, is watched through a
    // descriptor of its own that reads ready once it has ended; then the
    // window on top here takes the keyboard back, unless the person has
    // already come back to one.
    void startedProgram(long long pid) override {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (fd < 0) return;  // ended already: its windows never took the keyboard
        QPointer<QWidget> had(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                : QApplication::activeWindow());
        auto* ended = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(ended, &QSocketNotifier::activated, ended, [ended, fd, had] {
            ended->setEnabled(false);
            ended->deleteLater();
            ::close(fd);
            if (QApplication::activeWindow()) return;
            QWidget* w = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : had.data();
            if (w && w->isVisible()) w->activateWindow();
        });
    }
    ErrorChoice errorBox(const ErrorReport& r, const std::string& text) override {
        GiveBackFocus giveBack;
        QMessageBox box(QMessageBox::Critical, "Error", q(text), QMessageBox::NoButton,
                        QApplication::activeModalWidget());
        // The text with the caret under the place of the error: in a fixed-
        // width font, the rest as it is.
        if (const std::size_t at = r.caretLines.empty() ? std::string::npos : text.find(r.caretLines);
            at != std::string::npos) {
            auto html = [](const std::string& part) {
                return q(part).toHtmlEscaped().replace("  ", "&nbsp;&nbsp;").replace("\n", "<br>");
            };
            std::string fixed = r.caretLines;
            while (!fixed.empty() && fixed.back() == '\n') fixed.pop_back();
            box.setTextFormat(Qt::RichText);
            box.setText(html(text.substr(0, at)) + "<pre style=\"margin:0\">" + q(fixed).toHtmlEscaped() +
                        "</pre>" + html(text.substr(at + r.caretLines.size())));
        }
        QAbstractButton* quit = box.addButton("&Quit", QMessageBox::RejectRole);
        QAbstractButton* retry = r.canRetry ? box.addButton("&Retry", QMessageBox::AcceptRole) : nullptr;
        QAbstractButton* def = r.canDefault ? box.addButton("&Default", QMessageBox::AcceptRole) : nullptr;
        box.setDefaultButton(static_cast<QPushButton*>(quit));
        box.exec();
        if (retry && box.clickedButton() == retry) return ErrorChoice::Retry;
        if (def && box.clickedButton() == def) return ErrorChoice::Default;
        return ErrorChoice::Quit;
    }

private:
    // Runs the desktop's opener on a file. It ends at once with a failure
    // when no program is associated with the file; when it opened one it
    // either ends with success or stays while that program runs (a desktop
    // without a session of its own). So it is watched for a few seconds
    // (windows keep painting meanwhile): still running then counts as opened,
    // and it is left to run on its own.
    bool opened(const std::string& tool, const std::string& path) {
        reapOpeners();
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        std::string exe = tool, file = path;
        char* argv[] = {exe.data(), file.data(), nullptr};
        pid_t pid = -1;
        const int err = posix_spawn(&pid, exe.c_str(), nullptr, &attr, argv, environ);
        posix_spawnattr_destroy(&attr);
        if (err != 0) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kOpenerWatchMs) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (r < 0) return true;  // reaped elsewhere: nothing more to learn
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            ::usleep(20000);
        }
        openers_.push_back(pid);
        return true;
    }
    // Collects the openers left running that have ended since.
    void reapOpeners() {
        std::erase_if(openers_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    }
    static constexpr qint64 kOpenerWatchMs = 3000;

    QPrinter& printer() {
        if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        return *printer_;
    }
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QPrinter> printer_;
    int setupPaper_ = 0;  // the paper chosen with the printer set-up, 0 before
    std::vector<std::pair<Dialog*, QDialog*>> dialogs_;
    std::vector<QDialog*> waits_;
    std::vector<std::pair<Window*, QEventLoop*>> loops_;
    std::vector<pid_t> openers_;  // openers still running when last watched
};

}  // namespace

std::unique_ptr<Backend> makeQtBackend(int& argc, char** argv) { return std::make_unique<QtBackend>(argc, argv); }

}  // namespace kit::detail
