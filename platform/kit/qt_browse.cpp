// The browse list of a dialog on the screen.
#include "platform/kit/qt_browse.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/kit/qt_common.h"

namespace kit::detail {

namespace {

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
        QObject::connect(t_, &QTableWidget::cellClicked, t_, [this](int r, int) { guarded([&] { click(r); }); });
        QObject::connect(t_, &QTableWidget::cellDoubleClicked, t_, [this](int r, int) {
            guarded([&] {
                click(r);
                b_.chooseCurrent();
            });
        });
        QObject::connect(bar_, &QAbstractSlider::actionTriggered, bar_, [this](int action) { guarded([&] { barAction(action); }); });
        QObject::connect(bar_, &QAbstractSlider::sliderReleased, bar_, [this] { guarded([this] { showShare(); }); });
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
            // The current row keeps its place in the window, unless the
            // order ends before the window does: then the rows before it
            // fill the window from above (a search that found a row near
            // the end shows it among the rows before it, not over blanks).
            cur = std::clamp(b_.cursorRow(), 0, rows - 1);
            const long below = src->skip(rows - 1 - cur);  // rows after the current one that show
            src->skip(-below);
            long back = src->skip(-(rows - 1 - below));  // rows above the current one, as many as exist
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
            const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
            guarded([&] { wheel(delta); });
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
        guarded([&] { b_.key(key); });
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

}  // namespace

std::unique_ptr<Peer> makeBrowsePeer(Browse& b, QTableWidget* t, QScrollBar* bar) {
    return std::make_unique<BrowsePeer>(b, t, bar);
}

}  // namespace kit::detail
