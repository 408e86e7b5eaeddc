// The edit field of a dialog on the screen.
#include "platform/kit/qt_field.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleOptionFrame>

#include <algorithm>

#include "platform/kit/qt_common.h"

namespace kit::detail {

namespace {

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


}  // namespace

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


namespace {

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
//     with a beep;
//   - a field left shows its start (a text longer than its box).
class PictureEdit final : public FieldEdit {
public:
    PictureEdit(Get& g, QWidget* parent) : FieldEdit(parent), g_(g) {}

    void fitPicture() override {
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
        // A field the person has left shows its start again (a text longer
        // than its box, typed at its end); a box or menu over it leaves it
        // as it is.
        if (!inside_) setCursorPosition(0);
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

}  // namespace

QValidator* makePictureValidator(const Picture& p, QObject* parent) { return new PictureValidator(p, parent); }

FieldEdit* makeFieldEdit(Get& g, QWidget* parent) { return new PictureEdit(g, parent); }

}  // namespace kit::detail
