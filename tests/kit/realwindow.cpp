#include "tests/kit/realwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/kit/kit.h"
#include "tests/kit/xserver.h"

namespace testx {

// A timer is not fired again while its own handler runs, and the handlers
// here open boxes with loops of their own: what may take long (a drive, an
// answer) is started by a one-off timer of its own, so that the repeating
// watch keeps ticking inside the nested loops.

QWidget* topModal() { return QApplication::activeModalWidget(); }

bool waitFor(const std::function<bool()>& ready, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (ready()) return true;
        QTest::qWait(20);
    }
    return ready();
}

void closeModals(int n) {
    for (int i = 0; i < n; ++i) {
        QWidget* w = topModal();
        if (!w) return;
        w->close();
        // A window that refused to close is not closed again and again.
        if (topModal() == w) return;
    }
}

Drive::Drive(std::function<void()> drive, int ms) : drive_(std::move(drive)), ms_(ms) {
    clock_.start();
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    timer_.start();
}

Drive::~Drive() { timer_.stop(); }

void Drive::tick() {
    const qint64 now = clock_.elapsed();
    if (sweeping_) {
        closeModals();
        return;
    }
    if (running_) {
        if (now - driving_ > ms_) {
            ADD_FAILURE() << "the dialog was still being driven after " << ms_ / 1000
                          << " s (a box that nobody answered?): every window is closed";
            sweeping_ = true;
            closeModals();
        }
        return;
    }
    if (ran_) return;
    QWidget* w = topModal();
    if (w && w->isVisible()) {
        running_ = true;
        driving_ = now;
        QTimer::singleShot(0, &timer_, [this] {
            drive_();
            running_ = false;
            ran_ = true;
            // A failed step leaves its dialog open: closed, so the run ends.
            sweeping_ = true;
            closeModals();
        });
        return;
    }
    if (now > ms_) {
        ADD_FAILURE() << "the dialog was not shown within " << ms_ / 1000 << " s";
        sweeping_ = true;
        closeModals();
    }
}

EachBox::EachBox(QWidget* base, std::function<void(QWidget*)> answer) : base_(base), answer_(std::move(answer)) {
    // Boxes already open are not this one's to answer.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal()) before_.emplace_back(w);
    clock_.start();
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    timer_.start();
}

EachBox::~EachBox() { timer_.stop(); }

void EachBox::tick() {
    QWidget* box = topModal();
    if (!box || box == base_ || !box->isVisible()) return;
    if (std::any_of(before_.begin(), before_.end(), [box](const auto& p) { return p == box; })) return;
    auto at = std::find_if(seen_.begin(), seen_.end(), [box](const auto& p) { return p.first == box; });
    if (at != seen_.end()) {
        // Answered, yet still open long after.
        if (!busy_ && clock_.elapsed() - at->second > 20000) {
            ADD_FAILURE() << "the box \"" << box->windowTitle().toStdString() << "\" stayed open after its answer";
            box->close();
        }
        return;
    }
    if (busy_) return;  // one answer at a time
    busy_ = true;
    seen_.emplace_back(box, clock_.elapsed());
    QPointer<QWidget> p(box);
    QTimer::singleShot(0, &timer_, [this, p] {
        if (p) answer_(p);
        busy_ = false;
        if (!seen_.empty()) seen_.back().second = clock_.elapsed();
    });
}

int runOnXServer(int argc, char** argv, std::chrono::seconds limit) {
    ::testing::InitGoogleTest(&argc, argv);
    XServer x;
    if (!x.ok()) {
        std::fprintf(stderr, "real-window tests: %s\n", x.why().c_str());
        return x.why() == "Xvfb not found" ? 77 : 1;
    }
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    Watchdog watchdog(limit);
    kit::Session session(argc, argv, kit::BackendKind::Qt);
    return RUN_ALL_TESTS();
}

Script::Script(std::vector<Step> steps, QString sweep) : steps_(std::move(steps)), sweep_(std::move(sweep)) {
    clock_.start();
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
}

void Script::tick() {
    if (failed_) {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
        if (!sweep_.isEmpty())
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle().startsWith(sweep_)) {
                    w->close();
                    break;
                }
        return;
    }
    if (done()) return timer_.stop();
    Step& s = steps_[at_];
    if (!s.ready()) {
        if (clock_.elapsed() > 20000) {
            ADD_FAILURE() << "step " << at_ + 1 << " (" << s.what << ") did not happen within 20 s";
            failed_ = true;
        }
        return;
    }
    ++at_;
    s.act();
    clock_.restart();
}

}  // namespace testx
