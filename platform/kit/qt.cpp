// The Qt back end: real widgets at the dialogs' positions (control units x 2
// window pixels, scaled evenly by the screen's density), the preview window,
// the system's printers, message boxes and the desktop's programs.
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleOptionFrame>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QValidator>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "platform/kit/backend.h"
#include "platform/kit/printjob.h"
#include "platform/xbase/codepage.h"

namespace kit::detail {

QStringList editorCommand();  // system.cpp

namespace {

QString q(std::string_view cp1252) { return QString::fromStdString(xb::cp::cp1252ToUtf8(cp1252)); }
std::string c(const QString& s) { return xb::cp::utf8To1252(s.toStdString()); }

double g_scale = 1.0;
int px(double controlUnits) { return static_cast<int>(std::lround(controlUnits * 2.0 * g_scale)); }
int wpx(double windowPixels) { return static_cast<int>(std::lround(windowPixels * g_scale)); }

void applyColor(QWidget* w, const std::optional<Color>& col) {
    if (!col) return;
    QPalette p = w->palette();
    QColor qc(col->r, col->g, col->b);
    p.setColor(QPalette::WindowText, qc);
    p.setColor(QPalette::Text, qc);
    p.setColor(QPalette::ButtonText, qc);
    w->setPalette(p);
}

// ---------------------------------------------------------------------------
// Pictures while typing

// What a line edit shows of a field's buffer while it is on the screen: the
// blanks that only pad a value to the field's width are left out (a text's
// trailing blanks, the blanks around a number), so that they take no room
// from what is typed: a click anywhere among them puts the cursor after the
// value, and what is typed there appears, up to the field's width. Reading
// the line edit pads it again to the width.
bool padded(const Picture& p) {
    return (p.kind() == Picture::Kind::Text || p.kind() == Picture::Kind::Number) && p.width() > 0;
}

QString shownText(const Picture& p, const std::string& buffer) {
    if (!padded(p)) return q(buffer);
    size_t b = 0, e = buffer.size();
    if (p.kind() == Picture::Kind::Number)
        while (b < e && buffer[b] == ' ') ++b;
    while (e > b && buffer[e - 1] == ' ') --e;
    return q(std::string_view(buffer).substr(b, e - b));
}

std::string bufferOf(const Picture& p, const QString& text) {
    std::string t = c(text);
    if (!padded(p)) return t;
    const size_t w = static_cast<size_t>(p.width());
    if (p.kind() == Picture::Kind::Number) return t.size() < w ? std::string(w - t.size(), ' ') + t : t;
    // A text template fills in its literal places.
    if (auto b = p.type(t)) return *b;
    if (t.size() < w) t.resize(w, ' ');
    return t;
}

class PictureValidator : public QValidator {
public:
    PictureValidator(const Picture& p, QObject* parent) : QValidator(parent), pic_(p) {}
    State validate(QString& input, int&) const override {
        if (pic_.upper()) input = input.toUpper();
        std::string t = c(input);
        if (pic_.kind() == Picture::Kind::Text) {
            if (pic_.width() > 0 && static_cast<int>(t.size()) > pic_.width()) return Invalid;
            return pic_.type(t) ? Acceptable : Invalid;
        }
        if (!pic_.partialOk(t)) return Invalid;
        // A date keeps its ten places (the field edits them in place).
        if (pic_.kind() == Picture::Kind::Date && static_cast<int>(t.size()) != pic_.width()) return Invalid;
        return pic_.parse(t) ? Acceptable : Intermediate;
    }

private:
    Picture pic_;
};

// ---------------------------------------------------------------------------
// The dialogs' font

// The dialogs were laid out for a font whose average character (over a-z and
// A-Z) is four units wide: the dialog font is the largest size of the
// machine's font that keeps to it.
QFont dialogFont(QFont f) {
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    int best = std::max(9, wpx(9));
    for (int size = best; size <= std::max(9, wpx(13)); ++size) {
        f.setPixelSize(size);
        if (QFontMetricsF(f).horizontalAdvance(letters) / letters.size() > px(4)) break;
        best = size;
    }
    f.setPixelSize(best);
    return f;
}

// The smallest sizes a label's text is given before it is narrowed.
int dialogFloorPx() { return std::max(9, wpx(9)); }
int labelFloorPx() { return std::max(7, wpx(7)); }

// What of a label's text is seen: trailing blanks take no room.
QString seenText(const QString& t) {
    qsizetype n = t.size();
    while (n > 0 && t[n - 1].isSpace()) --n;
    return t.left(n);
}

// The pixels a text takes in a font, as far as its ink reaches.
int textWidth(const QFont& f, const QString& t) {
    if (t.isEmpty()) return 0;
    QFontMetrics m(f);
    return std::max(m.horizontalAdvance(t), m.boundingRect(t).right() + 1);
}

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

// ---------------------------------------------------------------------------
// Dialog window and peers

class DialogWindow;

class FocusWatch : public QObject {
public:
    FocusWatch(DialogWindow* w, Control* c) : w_(w), c_(c) {}
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    DialogWindow* w_;
    Control* c_;
};

class DialogWindow : public QDialog {
public:
    DialogWindow(Dialog& d) : d_(d) {
        setWindowTitle(q(d.title()));
        setModal(true);
        setFont(dialogFont(font()));
        double right = d.width(), bottom = d.height();
        for (auto& ctl : d.controls()) {
            right = std::max(right, (ctl->col() + ctl->width()) * 2 + 10);
            bottom = std::max(bottom, (ctl->row() + ctl->height()) * 2 + 10);
        }
        setFixedSize(wpx(right), wpx(bottom));
    }
    Dialog& model() { return d_; }
    void watch(QWidget* w, Control* ctl) {
        w->installEventFilter(new FocusWatch(this, ctl));
        widgets_[ctl] = w;
    }
    QWidget* widgetOf(Control* ctl) const { return widgets_.value(ctl, nullptr); }
    void refocus() {
        if (QWidget* w = widgetOf(d_.focused())) w->setFocus(Qt::OtherFocusReason);
    }
    // A widget took Qt's focus; the model decides, after the event (a check
    // may open boxes). Arrivals are kept in order so that a field typed into
    // and left at once is still committed and checked.
    void focusArrived(QWidget* w, Control* ctl) {
        // Arriving where the model already is moves nothing. Such an arrival
        // is not kept for later either: a window coming to the front gives
        // the focus back to the field being left while its check still runs
        // (a box of the check closing, the server's focus arriving late), and
        // played after the check it would take the model back there and run
        // the check again.
        if (pending_.empty() && d_.focused() == ctl) return;
        pending_.push_back({QPointer<QWidget>(w), ctl});
        QTimer::singleShot(0, this, [this] { flushFocus(); });
    }
    // Plays the pending arrivals; false when a field kept the focus.
    bool flushFocus() {
        auto arrivals = std::move(pending_);
        pending_.clear();
        for (auto& [pw, ctl] : arrivals) {
            if (!pw || d_.ended() || d_.focused() == ctl) continue;
            if (!d_.focusTo(ctl)) {
                // The click that brought the focus here must not act.
                suppressClick_ = true;
                refocus();
                return false;
            }
            suppressClick_ = false;
        }
        return true;
    }
    // Tab (1) or Shift+Tab (-1): the model checks the field being left and
    // chooses the next control; Qt's focus follows it.
    void step(int dir) {
        // Arrivals not played yet are played first (they may keep the focus).
        if (!flushFocus()) return;
        if (d_.ended()) return;
        const bool moved = dir > 0 ? d_.focusNext() : d_.focusPrev();
        if (d_.ended()) return;
        if (!moved) {
            refocus();
        } else if (QWidget* n = widgetOf(d_.focused())) {
            n->setFocus(dir > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        }
    }
    // A mouse press starts a new interaction.
    void mousePressed() { suppressClick_ = false; }
    // Whether a click must be ignored because the field being left kept the
    // focus when the click's button took it (consumed by the click).
    bool takeClickSuppressed() {
        bool s = suppressClick_;
        suppressClick_ = false;
        return s;
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        schedulePaint();
    }
    void reject() override {
        d_.end(0);
        QDialog::reject();
    }

private:
    void schedulePaint() {
        if (paintPending_) return;
        paintPending_ = true;
        QTimer::singleShot(0, this, [this] {
            paintPending_ = false;
            if (!d_.ended()) d_.painted();
        });
    }
    Dialog& d_;
    QHash<Control*, QWidget*> widgets_;
    bool paintPending_ = false;
    bool suppressClick_ = false;
    std::vector<std::pair<QPointer<QWidget>, Control*>> pending_;
};

bool FocusWatch::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) w_->mousePressed();
    // The selection that "&Rango" or "&Criterio" made serves the first key
    // or click only: the keys after it add to what was typed.
    if (c_->kind() == ControlKind::Get && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress))
        static_cast<Get*>(c_)->selectionUsed();
    if (e->type() == QEvent::FocusIn) w_->focusArrived(static_cast<QWidget*>(o), c_);
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool enter = c_->kind() == ControlKind::Get && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter);
        // Enter in a field, Tab and Shift+Tab anywhere leave through the
        // model: the field is checked and saved first, then the control that
        // follows is chosen, so a field its value enables is not skipped
        // (Qt's own focus chain would judge it before the check ran).
        if (plain && (enter || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)) {
            w_->step(k->key() == Qt::Key_Backtab ? -1 : 1);
            return true;
        }
    }
    return false;
}

class SayPeer : public Peer {
public:
    SayPeer(Say& s, QLabel* l) : s_(s), l_(l) {}
    void sync() override {
        l_->setText(q(s_.text()));
        fit();
        // A label is never cut: it grows to its text (the dialog then grows
        // to hold it, see runDialog).
        if (l_->sizeHint().width() > l_->width()) l_->resize(l_->sizeHint().width(), l_->height());
        l_->setEnabled(s_.enabled());
        applyColor(l_, s_.textColor());
    }
    // The pixels from the label's left edge to the control that follows it
    // on its row, less a small gap (0: nothing follows it).
    void setRoom(int room) { room_ = room; }
    int room() const { return room_; }
    QString text() const { return seenText(q(s_.text())); }

private:
    // The text ends before the control that follows it: in the dialog's
    // font when it fits, else in a smaller one, narrowed at last.
    void fit() {
        QFont f = l_->parentWidget() ? l_->parentWidget()->font() : l_->font();
        if (room_ > 0) {
            const QString t = text();
            while (textWidth(f, t) > room_ && f.pixelSize() > labelFloorPx()) f.setPixelSize(f.pixelSize() - 1);
            for (int stretch = 95; textWidth(f, t) > room_ && stretch >= 50; stretch -= 5) f.setStretch(stretch);
        }
        l_->setFont(f);
    }
    Say& s_;
    QLabel* l_;
    int room_ = 0;
};

// Where each label's room ends: the left edge of the nearest control to its
// right whose rows meet the label's (frames do not count).
void measureRooms(QWidget& w, const std::vector<std::pair<SayPeer*, QLabel*>>& labels) {
    const int gap = std::max(3, wpx(4));
    for (auto& [peer, label] : labels) {
        const QRect g = label->geometry();
        int next = -1;
        for (QObject* o : w.children()) {
            auto* other = qobject_cast<QWidget*>(o);
            if (!other || other == label || qobject_cast<QGroupBox*>(other)) continue;
            const QRect r = other->geometry();
            const int meet = std::min(g.bottom(), r.bottom()) - std::max(g.top(), r.top());
            if (r.x() <= g.x() || meet < std::min(4, g.height() / 2)) continue;
            if (next < 0 || r.x() < next) next = r.x();
        }
        peer->setRoom(next < 0 ? 0 : std::max(1, next - g.x() - gap));
    }
}

// The dialog's font goes down (not below a readable floor) until every
// label's text ends before the control that follows it. Edit fields keep the
// font the layout was made for: their widths hold their pictures in it.
void fitDialogFont(QWidget& w, const std::vector<std::pair<SayPeer*, QLabel*>>& labels) {
    QFont f = w.font();
    for (auto* e : w.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) e->setFont(f);
    auto fits = [&] {
        for (auto& [peer, label] : labels)
            if (peer->room() > 0 && textWidth(f, peer->text()) > peer->room()) return false;
        return true;
    };
    while (f.pixelSize() > dialogFloorPx() && !fits()) f.setPixelSize(f.pixelSize() - 1);
    w.setFont(f);
}

// Insert mode of the keyboard for the run: off, so that fields of fixed
// width are typed over; the Insert key switches it.
bool g_insertMode = false;

// An edit field on the screen, as a person meets the suite's data-entry
// screens:
//   - a date or a text of fixed width is typed over, place by place, the
//     slashes stepped over (Picture::typeAt); a click into an empty date
//     puts the cursor on its first digit, into a filled one on the digit
//     clicked; a key that cannot go in beeps;
//   - an amount is replaced by the first number key typed after the person
//     enters the field (a click or Tab); once the person moves inside it
//     (arrows, Home/End, another click) keys edit it in place;
//   - a paste is a whole value of the field and replaces it, or is refused
//     with a beep.
class FieldEdit : public QLineEdit {
public:
    FieldEdit(Get& g, QWidget* parent) : QLineEdit(parent), g_(g) {}
    // Called after each edit made here (the model takes the buffer).
    std::function<void()> onEdited;

    // Widens the field to the right until its whole picture shows in its
    // font (a date, an amount, a template), whatever the layout gave it.
    void fitPicture() {
        const Picture& p = g_.picture();
        QString sample;
        if (p.kind() == Picture::Kind::Date || p.kind() == Picture::Kind::Number) {
            sample = QString(p.width(), QChar('0'));
        } else if (p.kind() == Picture::Kind::Text && !p.mask().empty()) {
            for (char m : p.mask()) sample += (m == '9' || m == '#') ? QChar('0') : QChar(m == 'X' || m == '!' || m == 'A' || m == 'N' ? 'N' : m);
        } else {
            return;
        }
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        const QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
        const QMargins tm = textMargins();
        // Qt keeps 2 pixels each side of the text, and the cursor takes one.
        const int need = QFontMetrics(font()).horizontalAdvance(sample) + (width() - inner.width()) + tm.left() +
                         tm.right() + 2 * 2 + 2;
        if (need > width()) resize(need, height());
    }

protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        Qt::FocusReason reason = e->reason();
        // The window coming to the front gives the focus back to where the
        // person was (nothing changes), or brings the focus set while it
        // was not active yet (the dialog opening).
        if ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) && !inside_)
            reason = Qt::OtherFocusReason;
        inside_ = true;
        switch (reason) {
        case Qt::MouseFocusReason:
        case Qt::OtherFocusReason:
            // The focus the program gave (the dialog opening, a check that
            // kept it) is entered by the person's first click.
            fresh_ = true;
            enteringClick_ = true;
            break;
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            fresh_ = true;
            enteringClick_ = false;
            break;
        default: break;
        }
        // Tab selects the whole text: its start stays in sight.
        if (hasSelectedText() && selectedText() == text()) setSelection(static_cast<int>(text().size()), -static_cast<int>(text().size()));
    }
    void focusOutEvent(QFocusEvent* e) override {
        inside_ = e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
        QLineEdit::focusOutEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The click that brought the focus keeps the field fresh; another
        // click is a move inside it.
        if (!enteringClick_) fresh_ = false;
        enteringClick_ = false;
        QLineEdit::mousePressEvent(e);
        const Picture& p = g_.picture();
        if (e->button() != Qt::LeftButton || (e->modifiers() & Qt::ShiftModifier) || !p.hasLiterals()) return;
        const std::string b = bufferOf(p, displayText());
        int pos = 0;
        if (!p.blank(b)) {
            // The place under the click (the cursor went to its nearer
            // edge); a click on the last place's right half or after it
            // goes to the end, where BackSpace takes back the last digits.
            pos = cursorPosition();
            if (pos > 0 && pos < p.width() && cursorRect().center().x() > e->position().x()) --pos;
            pos = p.nextPlace(pos);
        } else {
            pos = p.nextPlace(0);
        }
        setCursorPosition(pos);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The X selection pasted with the middle button is a paste too.
        if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
            if (!isReadOnly()) paste(QClipboard::Selection);
            return;
        }
        QLineEdit::mouseReleaseEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu* menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (QAction* a : menu->actions()) {
            if (a->objectName() != QLatin1String("edit-paste")) continue;
            QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            QObject::connect(a, &QAction::triggered, this, [this] { paste(QClipboard::Clipboard); });
        }
        menu->popup(e->globalPos());
    }
    void keyPressEvent(QKeyEvent* e) override {
        const Picture& p = g_.picture();
        const int key = e->key();
        if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
            key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock)
            return QLineEdit::keyPressEvent(e);
        const bool fresh = fresh_;
        fresh_ = false;
        if (e->matches(QKeySequence::Paste)) return paste(QClipboard::Clipboard);
        const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (key == Qt::Key_Insert && plain && !(e->modifiers() & Qt::ShiftModifier)) {
            g_insertMode = !g_insertMode;
            return;
        }
        const QString t = e->text();
        const bool printable = plain && t.size() == 1 && t[0].isPrint();
        if (p.kind() == Picture::Kind::Number) {
            // The first number key after entering replaces the amount.
            if (fresh && printable && (t[0].isDigit() || t[0] == '-' || t[0] == '.' || t[0] == ',') && !hasSelectedText())
                selectAll();
            return QLineEdit::keyPressEvent(e);
        }
        if (!p.fixedPositions()) return QLineEdit::keyPressEvent(e);
        if (e->matches(QKeySequence::Cut)) {
            if (!hasSelectedText()) return;
            copy();
            std::string b = bufferOf(p, displayText());
            const int from = selectionStart();
            if (p.clear(b, from, from + static_cast<int>(selectedText().size()))) show(b, from);
            else QApplication::beep();
            return;
        }
        const bool erase = plain && (key == Qt::Key_Backspace || key == Qt::Key_Delete);
        if (!printable && !erase) return QLineEdit::keyPressEvent(e);
        std::string b = bufferOf(p, displayText());
        int cur = cursorPosition();
        const std::string ch = c(t);
        bool ok = true;
        if (hasSelectedText()) {
            // The selection goes first; a typed key takes its place.
            cur = selectionStart();
            ok = p.clear(b, cur, cur + static_cast<int>(selectedText().size()));
            if (ok && printable) ok = ch.size() == 1 && p.typeAt(b, cur, ch[0], true);
        } else if (printable) {
            ok = ch.size() == 1 && p.typeAt(b, cur, ch[0], g_insertMode);
        } else if (key == Qt::Key_Backspace) {
            ok = p.backspaceAt(b, cur);
        } else {
            ok = p.deleteAt(b, cur);
        }
        if (ok) show(b, cur);
        else QApplication::beep();
    }

private:
    // Shows a buffer edited here, with the cursor at `cursor`.
    void show(const std::string& buffer, int cursor) {
        const Picture& p = g_.picture();
        QString shown;
        if (p.kind() == Picture::Kind::Text) {
            // Trailing blanks take no room, but those the cursor passed
            // (a blank typed between two words) stay.
            size_t e = buffer.size();
            while (e > static_cast<size_t>(std::max(cursor, 0)) && buffer[e - 1] == ' ') --e;
            shown = q(std::string_view(buffer).substr(0, e));
        } else {
            shown = shownText(p, buffer);
        }
        setText(shown);
        setCursorPosition(std::clamp(cursor, 0, static_cast<int>(shown.size())));
        if (onEdited) onEdited();
    }
    void paste(QClipboard::Mode mode) {
        const Picture& p = g_.picture();
        auto b = p.pasted(c(QGuiApplication::clipboard()->text(mode)));
        if (!b) {
            QApplication::beep();
            return;
        }
        const QString shown = p.kind() == Picture::Kind::Date ? q(*b) : shownText(p, *b);
        show(*b, static_cast<int>(shown.size()));
    }

    Get& g_;
    bool fresh_ = false;          // entered and not typed into nor moved in yet
    bool enteringClick_ = false;  // the click that is bringing the focus
    bool inside_ = false;         // the focus is here, or left only with the window
};

class GetPeer : public Peer {
public:
    GetPeer(Get& g, QLineEdit* e) : g_(g), e_(e) {}
    void sync() override {
        QString t = shownText(g_.picture(), g_.text());
        // Never undo what the person is typing into the focused widget.
        if (e_->displayText() != t && !(e_->hasFocus() && (g_.dirty() || edited_))) {
            syncing_ = true;
            e_->setText(t);
            // A text longer than its box shows its start.
            e_->setCursorPosition(0);
            syncing_ = false;
        }
        e_->setEnabled(g_.enabled());
        applyColor(e_, g_.textColor());
        // Selected from the end back to the start, so that the start shows.
        if (g_.selectedAll()) e_->setSelection(static_cast<int>(e_->text().size()), -static_cast<int>(e_->text().size()));
    }
    void pull() override {
        g_.setBuffer(bufferOf(g_.picture(), e_->displayText()), false);
        edited_ = false;
    }
    void edited() { edited_ = true; }
    void focus() override { e_->setFocus(Qt::OtherFocusReason); }
    bool syncing() const { return syncing_; }

private:
    Get& g_;
    QLineEdit* e_;
    bool syncing_ = false;
    bool edited_ = false;
};

class ButtonPeer : public Peer {
public:
    ButtonPeer(Button& b, QPushButton* w) : b_(b), w_(w) {}
    void sync() override {
        w_->setEnabled(b_.enabled());
        applyColor(w_, b_.textColor());
    }
    void focus() override { w_->setFocus(Qt::OtherFocusReason); }

private:
    Button& b_;
    QPushButton* w_;
};

class GroupPeer : public Peer {
public:
    GroupPeer(Group& g, QGroupBox* w) : g_(g), w_(w) {}
    void sync() override { applyColor(w_, g_.textColor()); }

private:
    Group& g_;
    QGroupBox* w_;
};

class ComboPeer : public Peer {
public:
    ComboPeer(Combo& cb, QComboBox* w) : c_(cb), w_(w) {}
    void sync() override {
        QSignalBlocker block(w_);
        if (w_->count() != static_cast<int>(c_.items().size())) {
            w_->clear();
            for (auto& it : c_.items()) w_->addItem(q(it));
        }
        w_->setCurrentIndex(c_.current());
        w_->setEnabled(c_.enabled());
        applyColor(w_, c_.textColor());
    }
    void focus() override { w_->setFocus(Qt::OtherFocusReason); }

private:
    Combo& c_;
    QComboBox* w_;
};

class RadioPeer : public Peer {
public:
    RadioPeer(Radio& r, QButtonGroup* g, QWidget* box) : r_(r), g_(g), box_(box) {}
    void sync() override {
        if (QAbstractButton* b = g_->button(r_.current())) {
            QSignalBlocker block(g_);
            b->setChecked(true);
        }
        box_->setEnabled(r_.enabled());
    }

private:
    Radio& r_;
    QButtonGroup* g_;
    QWidget* box_;
};

// A browse list: a table of the rows shown (never the whole order) and a
// scroll bar beside it that tells where the current row lies in the order
// (as its source estimates it from the index) and goes there when dragged.
// The wheel and the bar's arrows and trough act as the arrow and page keys.
class BrowsePeer : public Peer, public QObject {
public:
    // Steps of the scroll bar from the first row to the last.
    static constexpr int kBarSteps = 1000;

    BrowsePeer(Browse& b, QTableWidget* t, QScrollBar* bar) : b_(b), t_(t), bar_(bar) {
        t_->installEventFilter(this);
        t_->viewport()->installEventFilter(this);
        bar_->installEventFilter(this);
        t_->verticalHeader()->hide();
        t_->setSelectionBehavior(QAbstractItemView::SelectRows);
        t_->setSelectionMode(QAbstractItemView::SingleSelection);
        t_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t_->horizontalHeader()->setStretchLastSection(true);
        t_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bar_->setRange(0, kBarSteps);
        bar_->setSingleStep(1);
        bar_->setPageStep(kBarSteps / 10);
        bar_->setFocusPolicy(Qt::NoFocus);
        QObject::connect(t_, &QTableWidget::cellClicked, t_, [this](int r, int) { click(r); });
        QObject::connect(t_, &QTableWidget::cellDoubleClicked, t_, [this](int r, int) {
            click(r);
            b_.chooseCurrent();
        });
        QObject::connect(bar_, &QAbstractSlider::actionTriggered, bar_, [this](int action) { barAction(action); });
        QObject::connect(bar_, &QAbstractSlider::sliderReleased, bar_, [this] { showShare(); });
    }
    int visibleRows() const {
        int rh = t_->verticalHeader()->defaultSectionSize();
        int h = t_->viewport()->height() > 0 ? t_->viewport()->height() : t_->height() - rh - 4;
        return std::max(1, h / std::max(1, rh));
    }
    // The cells are written in place: the table is never emptied and made
    // again, so that a click that moved the highlight leaves the rows under
    // the mouse as they were and its second click makes a double click.
    void sync() override {
        filling_ = true;
        const int rows = visibleRows();
        const int cols = static_cast<int>(b_.heads().size());
        if (t_->columnCount() != cols) t_->setColumnCount(cols);
        for (int k = 0; k < cols; ++k) {
            const QString h = q(b_.heads()[static_cast<size_t>(k)]);
            QTableWidgetItem* hi = t_->horizontalHeaderItem(k);
            if (!hi) t_->setHorizontalHeaderItem(k, new QTableWidgetItem(h));
            else if (hi->text() != h) hi->setText(h);
        }
        if (t_->rowCount() != rows) t_->setRowCount(rows);
        auto put = [this](int i, int k, const QString& text) {
            if (QTableWidgetItem* it = t_->item(i, k)) {
                if (it->text() != text) it->setText(text);
            } else {
                t_->setItem(i, k, new QTableWidgetItem(text));
            }
        };
        int count = 0, cur = 0;
        RowSource* src = b_.source();
        if (src && !src->empty()) {
            cur = std::clamp(b_.cursorRow(), 0, rows - 1);
            long back = src->skip(-cur);  // rows above the current one, as many as exist
            cur = static_cast<int>(-back);
            for (int i = 0; i < rows; ++i) {
                auto texts = src->columns();
                for (int k = 0; k < cols; ++k)
                    put(i, k, k < static_cast<int>(texts.size()) ? q(texts[static_cast<size_t>(k)]) : QString());
                count = i + 1;
                if (i + 1 < rows && src->skip(1) == 0) break;
            }
            src->skip(cur - (count - 1));
            b_.setCursorRow(cur);
        }
        for (int i = count; i < rows; ++i)
            for (int k = 0; k < cols; ++k) put(i, k, QString());
        if (count > 0) t_->selectRow(cur);
        else t_->clearSelection();
        t_->setEnabled(b_.enabled());
        bar_->setEnabled(b_.enabled() && count > 0);
        showShare();
        filling_ = false;
    }
    void focus() override { t_->setFocus(Qt::OtherFocusReason); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Wheel && (o == t_->viewport() || o == bar_)) {
            wheel(static_cast<QWheelEvent*>(e)->angleDelta().y());
            return true;
        }
        if (o != t_ || e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        int key = 0;
        switch (k->key()) {
        case Qt::Key_Up: key = kKeyUp; break;
        case Qt::Key_Down: key = kKeyDown; break;
        case Qt::Key_Left: key = kKeyLeft; break;
        case Qt::Key_Right: key = kKeyRight; break;
        case Qt::Key_PageUp: key = kKeyPageUp; break;
        case Qt::Key_PageDown: key = kKeyPageDown; break;
        case Qt::Key_Home: key = kKeyHome; break;
        case Qt::Key_End: key = kKeyEnd; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: key = kKeyEnter; break;
        case Qt::Key_Escape: key = kKeyEscape; break;
        case Qt::Key_Backspace: key = kKeyBackspace; break;
        default: {
            std::string t = c(k->text());
            if (t.size() == 1 && static_cast<unsigned char>(t[0]) >= 32) key = static_cast<unsigned char>(t[0]);
        }
        }
        if (!key) return false;
        b_.key(key);
        return true;
    }

private:
    void click(int r) {
        if (filling_) return;
        b_.move(r - b_.cursorRow());
    }
    // Three rows a notch of the wheel, as the arrow keys move them.
    void wheel(int delta) {
        wheel_ += delta;
        while (wheel_ >= 120 || wheel_ <= -120) {
            const int key = wheel_ > 0 ? kKeyUp : kKeyDown;
            wheel_ += wheel_ > 0 ? -120 : 120;
            for (int i = 0; i < 3 && !b_.dialog().ended(); ++i) b_.key(key);
        }
    }
    void barAction(int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: b_.key(kKeyDown); break;
        case QAbstractSlider::SliderSingleStepSub: b_.key(kKeyUp); break;
        case QAbstractSlider::SliderPageStepAdd: b_.key(kKeyPageDown); break;
        case QAbstractSlider::SliderPageStepSub: b_.key(kKeyPageUp); break;
        case QAbstractSlider::SliderToMinimum: b_.key(kKeyHome); break;
        case QAbstractSlider::SliderToMaximum: b_.key(kKeyEnd); break;
        case QAbstractSlider::SliderMove:
            // Dragged: the row near that share of the order; the handle stays
            // under the mouse until it is let go.
            b_.goShare(static_cast<double>(bar_->sliderPosition()) / kBarSteps);
            return;
        default: return;
        }
        // The bar shows where the row is, not where the step would take it.
        if (!b_.dialog().ended()) bar_->setSliderPosition(barValue());
    }
    int barValue() const {
        const double at = b_.share();
        return at < 0 ? 0 : static_cast<int>(std::lround(std::clamp(at, 0.0, 1.0) * kBarSteps));
    }
    void showShare() {
        if (bar_->isSliderDown()) return;
        QSignalBlocker block(bar_);
        bar_->setValue(barValue());
    }
    Browse& b_;
    QTableWidget* t_;
    QScrollBar* bar_;
    int wheel_ = 0;
    bool filling_ = false;
};

// ---------------------------------------------------------------------------
// Preview windows: the modal preview of a print job (PRINTEND) and the
// preview that stays open (kit::PreviewWindow) share one pane that pages
// through the pages, zooms, prints and exports them.

// Runs Qt's print dialog for a job. Accepted, the dialog puts the queue's
// own paper and orientation on the printer unless the person changed them on
// its properties page, so the job's paper stays unless the person did.
bool execKeepingPaper(QPrintDialog& dlg, QPrinter& printer) {
    const QPageSize paper = printer.pageLayout().pageSize();
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    bool changed = false;
    if (auto* b = dlg.findChild<QPushButton*>("properties"))
        QObject::connect(b, &QPushButton::clicked, &dlg, [&changed] { changed = true; });
    if (dlg.exec() != QDialog::Accepted) return false;
    if (!changed) {
        printer.setPageSize(paper);
        printer.setPageOrientation(orientation);
    }
    return true;
}

// Prints pages on the printer chosen and tells the person when they did not
// go out (a refusal, no printer, no page in the range).
void printAndTell(QWidget* parent, QPrinter& printer, const PageSource& pages, const std::string& title,
                  int currentPage) {
    const PrintOutcome o = printPages(printer, pages, title, currentPage);
    if (o.kind != PrintOutcome::Printed)
        QMessageBox::warning(parent, QString::fromUtf8("Impresión"), QString::fromStdString(printOutcomeText(o)));
}

class PreviewPane : public QWidget {
public:
    PreviewPane(QWidget* parent, const PageSource& pages, std::string title, QPrinter& printer,
                const PreviewOptions& o, std::function<void()> close)
        : QWidget(parent), pages_(pages), title_(std::move(title)), printer_(printer) {
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QHBoxLayout;
        // Each button has an access key of its own (Alt + the underlined
        // letter presses it). `name` is what the button is found by; it
        // stays when its caption's access key is another letter.
        auto add = [&](const char* name, auto fn, const char* caption = nullptr) {
            auto* b = new PushButton(QString::fromUtf8(caption ? caption : name), this);
            b->setObjectName(QString::fromUtf8(name));
            connect(b, &QPushButton::clicked, this, fn);
            bar->addWidget(b);
            return b;
        };
        if (o.navigation) {
            add("&Primera", [this] { show(0); });
            add("&Anterior", [this] { show(page_ - 1); });
            add("&Siguiente", [this] { show(page_ + 1); }, "Si&guiente");
            add("&Última", [this] { show(pages_.pageCount() - 1); }, "Últi&ma");
        }
        if (o.zoom)
            add("&Zoom", [this] {
                dpi_ = dpi_ < 100 ? 110 : dpi_ < 140 ? 150 : 80;
                show(page_);
            });
        if (o.printSetup) add("&Impresora", [this] { print(true); }, "Imp&resora");
        if (o.print) add("&Imprimir", [this] { print(!printSetupButton_); });
        printSetupButton_ = o.printSetup;
        if (o.exportPdf) add("&PDF", [this] { pdf(); }, "P&DF");
        if (o.close) add("&Salir", [close = std::move(close)] { close(); });
        info_ = new QLabel(this);
        bar->addStretch();
        bar->addWidget(info_);
        v->addLayout(bar);
        scroll_ = new QScrollArea(this);
        scroll_->setBackgroundRole(QPalette::Dark);
        image_ = new QLabel;
        image_->setObjectName("page");
        scroll_->setWidget(image_);
        scroll_->setAlignment(Qt::AlignHCenter);
        v->addWidget(scroll_);
        // The page keys, wherever the focus is in the window: PgDn and PgUp
        // scroll through the page and, once its bottom (top) is shown, turn
        // to the next page's top (the previous page's bottom); Ctrl+Home goes
        // to the first page's top, Ctrl+End to the last page's end.
        auto key = [this](QKeySequence k, auto fn) {
            auto* s = new QShortcut(k, this);
            connect(s, &QShortcut::activated, this, fn);
        };
        key(QKeySequence(Qt::Key_PageDown), [this] { turn(1); });
        key(QKeySequence(Qt::Key_PageUp), [this] { turn(-1); });
        key(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { showAt(0, false); });
        key(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { showAt(pages_.pageCount() - 1, true); });
        show(0);
    }

    // The window size that shows a whole page width at the first zoom.
    QSize wanted() const {
        QRect avail = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                    : QRect(0, 0, 1280, 1000);
        return {std::min(avail.width(), static_cast<int>(pages_.pageWidthIn() * dpi_) + 60),
                std::min(avail.height(), static_cast<int>(pages_.pageHeightIn() * dpi_) + 100)};
    }
    int page() const { return page_ + 1; }
    std::function<void(int)> onPage;

    void show(int p) {
        int n = std::max(1, pages_.pageCount());
        page_ = std::clamp(p, 0, n - 1);
        QImage img(static_cast<int>(pages_.pageWidthIn() * dpi_), static_cast<int>(pages_.pageHeightIn() * dpi_),
                   QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter painter(&img);
            painter.setRenderHint(QPainter::TextAntialiasing);
            if (page_ < pages_.pageCount()) pages_.paint(painter, page_, dpi_);
            painter.setPen(Qt::gray);
            painter.drawRect(img.rect().adjusted(0, 0, -1, -1));
        }
        image_->setPixmap(QPixmap::fromImage(img));
        image_->resize(img.size());
        info_->setText(QString("Pagina %1 de %2").arg(page_ + 1).arg(n));
        if (onPage) onPage(page_ + 1);
    }

private:
    // PgDn (1) or PgUp (-1).
    void turn(int dir) {
        QScrollBar* v = scroll_->verticalScrollBar();
        if (dir > 0 ? v->value() < v->maximum() : v->value() > v->minimum()) {
            v->triggerAction(dir > 0 ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
            return;
        }
        const int to = page_ + dir;
        if (to >= 0 && to < pages_.pageCount()) showAt(to, dir < 0);
    }
    // Shows page `p` (0-based) from its top, or with its bottom shown.
    void showAt(int p, bool bottom) {
        show(p);
        QScrollBar* v = scroll_->verticalScrollBar();
        v->setValue(bottom ? v->maximum() : v->minimum());
    }

    // With a print set-up button, "&Imprimir" prints on the printer chosen
    // last; without one it asks first.
    void print(bool ask) {
        preparePrinter(printer_, pages_, title_);
        if (ask) {
            QPrintDialog dlg(&printer_, this);
            dlg.setWindowTitle(q("Imprimir - " + title_));
            dlg.setOption(QAbstractPrintDialog::PrintCurrentPage);
            dlg.setMinMax(1, std::max(1, pages_.pageCount()));
            if (!execKeepingPaper(dlg, printer_)) return;
        }
        printAndTell(this, printer_, pages_, title_, page_ + 1);
    }
    void pdf() {
        QString f = QFileDialog::getSaveFileName(this, "PDF", q(sanitizeName(title_) + ".pdf"), "PDF (*.pdf)");
        if (f.isEmpty()) return;
        std::string err;
        if (!writePdf(pages_, title_, f.toStdString(), &err)) QMessageBox::warning(this, "PDF", q(err));
    }

    const PageSource& pages_;
    std::string title_;
    QPrinter& printer_;
    QScrollArea* scroll_;
    QLabel* image_;
    QLabel* info_;
    int page_ = 0;
    double dpi_ = 110;
    bool printSetupButton_ = false;
};

// The modal preview of a print job.
class Preview : public QDialog {
public:
    Preview(PrintJob& job, QPrinter& printer) : pages_(job) {
        setWindowTitle(q("Vista Previa - " + job.title));
        PreviewOptions o;
        o.printSetup = false;
        auto* v = new QVBoxLayout(this);
        auto* pane = new PreviewPane(this, pages_, job.title, printer, o, [this] { accept(); });
        v->addWidget(pane);
        resize(pane->wanted());
    }

private:
    JobPages pages_;
};

// A preview that stays open: a top-level window of its own. The user's close
// (its close box or "&Salir") tells the model; a close by the program does not.
class OpenPreview : public QWidget {
public:
    OpenPreview(PreviewWindow& model, QPrinter& printer) : model_(&model) {
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowTitle(q(model.title()));
        auto* v = new QVBoxLayout(this);
        pane_ = new PreviewPane(this, model.pages(), model.title(), printer, model.options(), [this] { close(); });
        pane_->onPage = [this](int n) {
            if (model_) model_->setPageShown(n);
        };
        v->addWidget(pane_);
        resize(pane_->wanted());
    }
    // The model goes (or closes it itself): it is told nothing more.
    void detach() {
        model_ = nullptr;
        pane_->onPage = nullptr;
    }

protected:
    // Escape closes it, as it closes a dialog.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && !(e->modifiers() & ~Qt::KeypadModifier)) {
            close();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (model_) model_->closedByUser();
        detach();
        QWidget::closeEvent(e);
    }

private:
    PreviewWindow* model_;
    PreviewPane* pane_;
};

class OpenPreviewPeer final : public PreviewPeer {
public:
    explicit OpenPreviewPeer(OpenPreview* w) : w_(w) {}
    ~OpenPreviewPeer() override { close(); }
    void close() override {
        if (w_.isNull() || !QCoreApplication::instance()) return;
        w_->detach();
        w_->close();
        w_ = nullptr;
    }

private:
    QPointer<OpenPreview> w_;
};

// ---------------------------------------------------------------------------

// A box or dialog opened over a window gives the keyboard back to that window
// when it closes. A window manager does that by itself; on an X server
// without one the keyboard focus would fall to the root window, and the
// dialog underneath would take no more keys.
class GiveBackFocus {
public:
    GiveBackFocus() : w_(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                          : QApplication::activeWindow()) {}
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

class QtBackend final : public Backend {
public:
    QtBackend(int& argc, char** argv) {
        if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
        // Qt's own dialogs and buttons (the file and print dialogs, the
        // buttons of message boxes) speak the program's Spanish.
        auto* tr = new QTranslator(QCoreApplication::instance());
        if (tr->load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(tr);
        else
            delete tr;
        if (QScreen* s = QApplication::primaryScreen()) g_scale = std::max(1.0, s->logicalDotsPerInch() / 96.0);
        if (const char* e = std::getenv("REPORTES_KIT_SCALE")) {
            double v = std::atof(e);
            if (v >= 0.5 && v <= 4) g_scale = v;
        }
    }
    BackendKind kind() const override { return BackendKind::Qt; }

    void runDialog(Dialog& d) override {
        GiveBackFocus giveBack;
        DialogWindow w(d);
        std::vector<std::unique_ptr<Peer>> peers;
        std::vector<std::pair<SayPeer*, QLabel*>> labels;
        std::vector<FieldEdit*> fields;
        // Group frames first, so that they lie behind the other controls.
        for (auto& ctl : d.controls()) {
            if (ctl->kind() != ControlKind::Group) continue;
            auto& g = static_cast<Group&>(*ctl);
            auto* box = new QGroupBox(q(g.caption()), &w);
            box->setGeometry(px(g.col()), px(g.row()), px(g.width()), px(g.height()));
            peers.push_back(std::make_unique<GroupPeer>(g, box));
        }
        for (auto& ctl : d.controls()) {
            QRect r(px(ctl->col()), px(ctl->row()), px(ctl->width()), px(ctl->height()));
            switch (ctl->kind()) {
            case ControlKind::Group: continue;
            case ControlKind::Say: {
                auto& s = static_cast<Say&>(*ctl);
                auto* l = new QLabel(&w);
                l->setGeometry(r.adjusted(0, 0, 0, 2));
                if (s.id()) l->setObjectName(QString("id:%1").arg(s.id()));
                peers.push_back(std::make_unique<SayPeer>(s, l));
                labels.emplace_back(static_cast<SayPeer*>(peers.back().get()), l);
                break;
            }
            case ControlKind::Get: {
                auto& g = static_cast<Get&>(*ctl);
                auto* e = new FieldEdit(g, &w);
                e->setGeometry(r.adjusted(0, -1, 0, 1));
                e->setObjectName(q(g.name()));
                e->setStyleSheet("QLineEdit { padding: 0px; }");
                e->setValidator(new PictureValidator(g.picture(), e));
                if (g.picture().kind() == Picture::Kind::Text && g.picture().width() > 0)
                    e->setMaxLength(g.picture().width());
                if (g.picture().kind() == Picture::Kind::Number) e->setAlignment(Qt::AlignRight);
                auto peer = std::make_unique<GetPeer>(g, e);
                GetPeer* gp = peer.get();
                auto takeEdit = [&g, e, gp] {
                    if (gp->syncing()) return;
                    gp->edited();
                    g.setBuffer(bufferOf(g.picture(), e->displayText()), true);
                };
                QObject::connect(e, &QLineEdit::textEdited, e, takeEdit);
                e->onEdited = takeEdit;
                fields.push_back(e);
                w.watch(e, &g);
                peers.push_back(std::move(peer));
                break;
            }
            case ControlKind::Button: {
                auto& b = static_cast<Button&>(*ctl);
                auto* pb = new PushButton(q(b.caption()), &w);
                pb->setGeometry(r);
                pb->setObjectName(q(b.caption()));
                DialogWindow* pw = &w;
                QObject::connect(pb, &QPushButton::clicked, pb, [&b, pw] {
                    Dialog& dm = pw->model();
                    if (!pw->flushFocus()) return;
                    if (dm.focused() != &b && pw->takeClickSuppressed()) return;
                    if (!b.press() && !dm.ended()) pw->refocus();
                });
                w.watch(pb, &b);
                peers.push_back(std::make_unique<ButtonPeer>(b, pb));
                break;
            }
            case ControlKind::Combo: {
                auto& cb = static_cast<Combo&>(*ctl);
                auto* box = new QComboBox(&w);
                box->setGeometry(r.x(), r.y(), r.width(), px(12));
                box->setObjectName(cb.id() ? QString("id:%1").arg(cb.id()) : q(cb.name()));
                box->setStatusTip(q(cb.message()));
                QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [&cb](int i) { cb.choose(i); });
                w.watch(box, &cb);
                peers.push_back(std::make_unique<ComboPeer>(cb, box));
                break;
            }
            case ControlKind::Radio: {
                auto& rd = static_cast<Radio&>(*ctl);
                auto* box = new QWidget(&w);
                box->setGeometry(r);
                box->setObjectName(q(rd.name()));
                auto* grp = new QButtonGroup(box);
                double ih = rd.height() / std::max<size_t>(1, rd.items().size());
                for (size_t i = 0; i < rd.items().size(); ++i) {
                    auto* rb = new QRadioButton(q(rd.items()[i]), box);
                    rb->setGeometry(0, px(ih * static_cast<double>(i)), r.width(), px(ih));
                    grp->addButton(rb, static_cast<int>(i) + 1);
                    w.watch(rb, &rd);
                }
                QObject::connect(grp, &QButtonGroup::idClicked, box, [&rd](int id) { rd.choose(id); });
                peers.push_back(std::make_unique<RadioPeer>(rd, grp, box));
                break;
            }
            case ControlKind::Browse: {
                auto& br = static_cast<Browse&>(*ctl);
                auto* t = new QTableWidget(&w);
                auto* bar = new QScrollBar(Qt::Vertical, &w);
                const int bw = bar->sizeHint().width();
                t->setGeometry(r.adjusted(0, 0, -bw, 0));
                bar->setGeometry(r.right() + 1 - bw, r.y(), bw, r.height());
                t->setObjectName(QString("id:%1").arg(br.id()));
                bar->setObjectName(QString("id:%1:bar").arg(br.id()));
                t->verticalHeader()->setDefaultSectionSize(std::max(14, wpx(18)));
                t->setStatusTip(q(br.message()));
                w.watch(t, &br);
                peers.push_back(std::make_unique<BrowsePeer>(br, t, bar));
                break;
            }
            }
        }
        // Fields, buttons and lists lie above the texts placed under them,
        // and texts above the frames (made first); among themselves they
        // keep the order they were made in.
        const QObjectList made = w.children();
        for (QObject* o : made)
            if (auto* cw = qobject_cast<QWidget*>(o); cw && !qobject_cast<QLabel*>(cw) && !qobject_cast<QGroupBox*>(cw))
                cw->raise();
        measureRooms(w, labels);
        fitDialogFont(w, labels);
        for (FieldEdit* e : fields) e->fitPicture();
        struct Detach {
            Dialog& d;
            DialogWindow* w;
            ~Detach() {
                for (auto& ctl : d.controls()) ctl->attach(nullptr);
                d.attach(nullptr);
            }
        };
        class TitlePeer : public Peer {
        public:
            TitlePeer(Dialog& d, QDialog* w) : d_(d), w_(w) {}
            void sync() override { w_->setWindowTitle(q(d_.title())); }

        private:
            Dialog& d_;
            QDialog* w_;
        } title(d, &w);
        Detach detach{d, &w};
        // Attach peers in the order made (groups first, then the rest).
        {
            size_t pi = 0;
            for (auto& ctl : d.controls())
                if (ctl->kind() == ControlKind::Group) ctl->attach(peers[pi++].get());
            for (auto& ctl : d.controls())
                if (ctl->kind() != ControlKind::Group) ctl->attach(peers[pi++].get());
        }
        d.attach(&title);
        for (auto& p : peers) p->sync();
        dialogs_.push_back(&w);
        w.show();
        if (QWidget* fw = w.widgetOf(d.focused())) fw->setFocus(Qt::OtherFocusReason);
        for (auto& p : peers) p->sync();  // the browse knows its height once shown
        QRect used = w.childrenRect();
        if (used.right() + wpx(8) > w.width() || used.bottom() + wpx(8) > w.height())
            w.setFixedSize(std::max(w.width(), used.right() + wpx(8)), std::max(w.height(), used.bottom() + wpx(8)));
        if (!d.ended()) w.exec();
        dialogs_.pop_back();
        if (!d.ended()) d.end(0);
    }
    void endDialog(Dialog& d) override {
        for (QDialog* w : dialogs_)
            if (&static_cast<DialogWindow*>(w)->model() == &d) w->done(0);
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
                if (t->running() && !w.ended()) t->fire();
            });
            qt->start();
            timers.push_back(std::move(qt));
        }
        if (minimized) win.showMinimized();
        QTimer::singleShot(0, &loop, [&] {
            win.hide();
            if (onInit) onInit();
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
        printer().setPageSize(pageSizeOf(job.paper));
        QPrintDialog dlg(&printer(), QApplication::activeModalWidget());
        dlg.setWindowTitle(q("Imprimir - " + job.title));
        if (!execKeepingPaper(dlg, printer())) return false;
        job.paper = paperCode(printer().pageLayout().pageSize());
        return true;
    }
    void finishJob(PrintJob& job, bool preview) override {
        if (preview) {
            GiveBackFocus giveBack;
            Preview p(job, printer());
            p.exec();
        } else {
            const JobPages pages(job);
            preparePrinter(printer(), pages, job.title);
            printAndTell(QApplication::activeModalWidget(), printer(), pages, job.title, 1);
        }
    }
    std::unique_ptr<PreviewPeer> openPreview(PreviewWindow& w) override {
        auto* win = new OpenPreview(w, printer());
        win->show();
        win->raise();
        win->activateWindow();
        return std::make_unique<OpenPreviewPeer>(win);
    }
    void printerSetup() override {
        GiveBackFocus giveBack;
        QPrintDialog dlg(&printer(), QApplication::activeModalWidget());
        dlg.setWindowTitle("Impresora");
        // The paper chosen here is the paper of the jobs that follow.
        if (dlg.exec() == QDialog::Accepted) setupPaper_ = paperCode(printer().pageLayout().pageSize());
    }
    int defaultPaper() override { return setupPaper_ ? setupPaper_ : defaultPrinterPaper(); }

    bool shellOpen(const std::string& path, bool) override {
        QString tool = QStandardPaths::findExecutable("xdg-open");
        if (tool.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(q(path)).absoluteFilePath()));
        return opened(tool.toStdString(), path);
    }
    int editAndWait(const std::string& path) override {
        QStringList ed = editorCommand();
        if (ed.isEmpty()) return shellOpen(path, false) ? 0 : -1;
        QString exe = ed.takeFirst();
        QProcess p;
        p.start(exe, ed << q(path));
        if (!p.waitForStarted(-1)) return -1;
        while (!p.waitForFinished(100)) QApplication::processEvents();
        return p.exitCode();
    }
    ErrorChoice errorBox(const ErrorReport& r, const std::string& text) override {
        GiveBackFocus giveBack;
        QMessageBox box(QMessageBox::Critical, "Error", q(text), QMessageBox::NoButton,
                        QApplication::activeModalWidget());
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
    std::vector<QDialog*> dialogs_;
    std::vector<QDialog*> waits_;
    std::vector<std::pair<Window*, QEventLoop*>> loops_;
    std::vector<pid_t> openers_;  // openers still running when last watched
};

}  // namespace

std::unique_ptr<Backend> makeQtBackend(int& argc, char** argv) { return std::make_unique<QtBackend>(argc, argv); }

}  // namespace kit::detail
