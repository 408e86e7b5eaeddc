// A dialog of the program as a window of the Qt back end.
#include "platform/kit/qt_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

#include "platform/kit/qt_browse.h"
#include "platform/kit/qt_common.h"
#include "platform/kit/qt_field.h"

namespace kit::detail {

namespace {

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
    QWidget* widgetOf(Control* ctl) const {
        QWidget* w = widgets_.value(ctl, nullptr);
        // A group of option buttons is entered on the chosen one.
        if (auto* rb = qobject_cast<QRadioButton*>(w); rb && rb->group())
            return rb->group()->checkedButton() ? rb->group()->checkedButton() : rb->group()->buttons().value(0, rb);
        return w;
    }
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
        QTimer::singleShot(0, this, [this] { guarded([this] { flushFocus(); }); });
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
        guarded([this] { d_.end(0); });
        QDialog::reject();
    }

private:
    void schedulePaint() {
        if (paintPending_) return;
        paintPending_ = true;
        QTimer::singleShot(0, this, [this] {
            paintPending_ = false;
            if (!d_.ended()) guarded([this] { d_.painted(); });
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
            guarded([&] { w_->step(k->key() == Qt::Key_Backtab ? -1 : 1); });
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

// A choice of a dialog: the wheel turns it only while it has the keyboard
// (a person scrolling past it neither changes it nor moves the keyboard
// there); a click or Tab gives it the keyboard.
class ChoiceBox : public QComboBox {
public:
    explicit ChoiceBox(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void wheelEvent(QWheelEvent* e) override {
        if (hasFocus()) QComboBox::wheelEvent(e);
        else e->ignore();
    }
};

// A combo box is as wide as its longest item needs, where its row has the
// room (`room`: the widest it may be, in pixels); never narrower than placed.
class ComboPeer : public Peer {
public:
    ComboPeer(Combo& cb, QComboBox* w, int room) : c_(cb), w_(w), placed_(w->width()), room_(room) {}
    void sync() override {
        QSignalBlocker block(w_);
        if (w_->count() != static_cast<int>(c_.items().size())) {
            w_->clear();
            for (auto& it : c_.items()) w_->addItem(q(it));
            fit();
        }
        w_->setCurrentIndex(c_.current());
        w_->setEnabled(c_.enabled());
        applyColor(w_, c_.textColor());
    }
    void focus() override { w_->setFocus(Qt::OtherFocusReason); }

private:
    void fit() {
        const QComboBox::SizeAdjustPolicy policy = w_->sizeAdjustPolicy();
        w_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        const int needed = w_->sizeHint().width();
        w_->setSizeAdjustPolicy(policy);
        w_->resize(std::max(placed_, std::min(needed, room_)), w_->height());
    }
    Combo& c_;
    QComboBox* w_;
    int placed_, room_;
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
    void focus() override {
        QAbstractButton* b = g_->checkedButton() ? g_->checkedButton() : g_->buttons().value(0);
        if (b) b->setFocus(Qt::OtherFocusReason);
    }

private:
    Radio& r_;
    QButtonGroup* g_;
    QWidget* box_;
};

}  // namespace

void runDialogWindow(Dialog& d, std::vector<std::pair<Dialog*, QDialog*>>& open) {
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
            auto* e = makeFieldEdit(g, &w);
            e->setGeometry(r.adjusted(0, -1, 0, 1));
            e->setObjectName(q(g.name()));
            e->setStyleSheet("QLineEdit { padding: 0px; }");
            e->setValidator(makePictureValidator(g.picture(), e));
            if (g.picture().kind() == Picture::Kind::Text && g.picture().width() > 0)
                e->setMaxLength(g.picture().width());
            if (g.picture().kind() == Picture::Kind::Number) e->setAlignment(Qt::AlignRight);
            auto peer = std::make_unique<GetPeer>(g, e);
            GetPeer* gp = peer.get();
            auto takeEdit = [&g, e, gp] {
                if (gp->syncing()) return;
                gp->edited();
                guarded([&] { g.setBuffer(bufferOf(g.picture(), e->displayText()), true); });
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
                guarded([&b, pw] {
                    Dialog& dm = pw->model();
                    if (!pw->flushFocus()) return;
                    if (dm.focused() != &b && pw->takeClickSuppressed()) return;
                    if (!b.press() && !dm.ended()) pw->refocus();
                });
            });
            w.watch(pb, &b);
            peers.push_back(std::make_unique<ButtonPeer>(b, pb));
            break;
        }
        case ControlKind::Combo: {
            auto& cb = static_cast<Combo&>(*ctl);
            auto* box = new ChoiceBox(&w);
            box->setGeometry(r.x(), r.y(), r.width(), px(kComboBoxHeight));
            box->setObjectName(cb.id() ? QString("id:%1").arg(cb.id()) : q(cb.name()));
            box->setStatusTip(q(cb.message()));
            QObject::connect(box, qOverload<int>(&QComboBox::activated), box, [&cb](int i) { guarded([&] { cb.choose(i); }); });
            w.watch(box, &cb);
            peers.push_back(std::make_unique<ComboPeer>(cb, box, px(d.roomRight(cb)) - r.x()));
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
            QObject::connect(grp, &QButtonGroup::idClicked, box, [&rd](int id) { guarded([&] { rd.choose(id); }); });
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
            peers.push_back(makeBrowsePeer(br, t, bar));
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
    open.push_back({&d, &w});
    w.show();
    if (QWidget* fw = w.widgetOf(d.focused())) fw->setFocus(Qt::OtherFocusReason);
    for (auto& p : peers) p->sync();  // the browse knows its height once shown
    QRect used = w.childrenRect();
    if (used.right() + wpx(8) > w.width() || used.bottom() + wpx(8) > w.height())
        w.setFixedSize(std::max(w.width(), used.right() + wpx(8)), std::max(w.height(), used.bottom() + wpx(8)));
    if (!d.ended()) w.exec();
    open.pop_back();
    if (!d.ended()) d.end(0);
}

}  // namespace kit::detail
