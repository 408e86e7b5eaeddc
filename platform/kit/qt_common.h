// What the Qt back end's parts share: the code-page edge (q, c), the scale
// of dialog units to pixels, colours, the kit's push button and the focus
// given back when a box closes.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kit/kit.h"

namespace kit::detail {

// Text of the program (code page 1252) to Qt's, and back.
QString q(std::string_view cp1252);
std::string c(const QString& s);

// The windows' scale: dialog units and window pixels to screen pixels.
double& qtScale();
int px(double controlUnits);
int wpx(double windowPixels);

void applyColor(QWidget* w, const std::optional<Color>& col);

// Runs what Qt calls the program for: a button's action, a field's check, a
// key or the wheel in a browse, a page or print of the preview, a timer. A
// run-time error raised there goes to the run-time error handler (error.log,
// the box, the end of the run on "&Quit"); an operation that the person can
// mend was offered "&Retry" where it failed. No exception crosses Qt's event
// loop, which cannot carry one.
void guarded(const std::function<void()>& step);

// ---------------------------------------------------------------------------
// Push buttons

// A push button of the kit's windows: Return or Enter presses it while it has
// the focus, as Space does, the way a desktop's buttons take these keys. (Qt
// leaves them to a dialog's default button, and the kit's dialogs have none:
// Return in an edit field moves on to the next control.)
class PushButton : public QPushButton {
public:
    PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
        setAutoDefault(false);
        setDefault(false);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && !(e->modifiers() & ~Qt::KeypadModifier)) {
            click();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

// A box or dialog opened over a window gives the keyboard back to that window
// when it closes. A window manager does that by itself; on an X server
// without one the keyboard focus would fall to the root window, and the
// dialog underneath would take no more keys.
class GiveBackFocus {
public:
    GiveBackFocus() : w_(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                          : QApplication::activeWindow()) {}
    // To the window `w` (one that need not have the keyboard right now).
    explicit GiveBackFocus(QWidget* w) : w_(w) {}
    ~GiveBackFocus() {
        // Asked even when Qt still counts the window as active: the server's
        // focus may already have fallen elsewhere.
        if (!w_.isNull() && w_->isVisible()) w_->activateWindow();
    }
    GiveBackFocus(const GiveBackFocus&) = delete;
    GiveBackFocus& operator=(const GiveBackFocus&) = delete;

private:
    QPointer<QWidget> w_;
};

}  // namespace kit::detail
