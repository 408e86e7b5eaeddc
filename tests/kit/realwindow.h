// Driving kit dialogs in-process on a real platform (xcb under Xvfb) so
// that a run always ends, whatever the load: every wait is bounded by the
// clock, a box is answered each time one opens (not once, by a poll that may
// fire too early or give up too soon), and whatever a failed step leaves open
// is closed until the dialog's loop - and any nested loop of a box - ends.
//
//     testx::Drive drive([&] {
//         QWidget* w = testx::topModal();
//         testx::EachBox lists(w, [&](QWidget* list) { ... close it ... });
//         ...keys and clicks...
//         EXPECT_EQ(lists.count(), 1);
//     });
//     dlg.activate();
//     EXPECT_TRUE(drive.ran());
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

namespace testx {

// The main of a test program of real windows: starts a private Xvfb server,
// points the Qt back end (xcb) at it and runs every test inside a kit
// session, under a watchdog of `limit` (inside the test runner's own bound:
// a hang fails the run and names the test instead of timing out). Returns
// the exit code; 77 (CTest's "skipped") when Xvfb is not installed.
int runOnXServer(int argc, char** argv, std::chrono::seconds limit);

// The modal window on top (a dialog, or a box it opened), or nullptr.
QWidget* topModal();

// Runs the event loop until `ready` holds or `ms` of wall time has passed;
// returns whether it held.
bool waitFor(const std::function<bool()>& ready, int ms = 20000);

// Closes the modal window on top, then the next, until none is left (at
// most `n`); boxes and dialogs close through their own reject, so their
// loops end.
void closeModals(int n = 10);

// Runs `drive` inside the event loop of the dialog about to be activated,
// once it is shown. The dialog not shown within `ms`, or `drive` still
// running `ms` after it began (a box nobody answers), fails the test; from
// then on, and once `drive` has returned, every modal window still open is
// closed each 50 ms while the Drive lives, so activate() returns.
class Drive {
public:
    explicit Drive(std::function<void()> drive, int ms = 30000);
    ~Drive();
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;
    // Whether `drive` ran to its end.
    bool ran() const { return ran_; }

private:
    void tick();
    std::function<void()> drive_;
    int ms_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 driving_ = 0;
    bool running_ = false, ran_ = false, sweeping_ = false;
};

// Calls `answer` once for every box that opens while it lives: a shown
// modal window other than `base` (and other than those open when it was
// made), looked for every 50 ms. `answer` runs inside the box's own loop
// and should close it; a box still open 20 s after it was answered fails
// the test and is closed.
class EachBox {
public:
    EachBox(QWidget* base, std::function<void(QWidget* box)> answer);
    ~EachBox();
    EachBox(const EachBox&) = delete;
    EachBox& operator=(const EachBox&) = delete;
    // Boxes answered so far.
    int count() const { return static_cast<int>(seen_.size()); }

private:
    void tick();
    QPointer<QWidget> base_;
    std::function<void(QWidget*)> answer_;
    std::vector<QPointer<QWidget>> before_;
    std::vector<std::pair<QPointer<QWidget>, qint64>> seen_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool busy_ = false;
};

// Steps played in turn while the program waits in its own loops (a dialog,
// the preview, a box): every 50 ms the current step's `ready` is asked; once
// it holds, the step's `act` runs (it sends keys or clicks through the
// server, which the program takes later) and the next step waits. A step not
// ready 20 s after the one before it fails the test, names itself, and from
// then on every modal window (and every window titled `sweep`, when one is
// given) is closed, so that the program's loops end on a loaded machine too.
struct Step {
    const char* what;
    std::function<bool()> ready;
    std::function<void()> act = [] {};
};

class Script {
public:
    explicit Script(std::vector<Step> steps, QString sweep = {});
    bool done() const { return at_ == steps_.size(); }
    bool failed() const { return failed_; }

private:
    void tick();
    std::vector<Step> steps_;
    QString sweep_;
    size_t at_ = 0;
    bool failed_ = false;
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace testx
