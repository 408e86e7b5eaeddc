// What the Qt back end's parts share.
#include "platform/kit/qt_common.h"

#include <cmath>

#include "platform/xbase/codepage.h"

namespace kit::detail {

QString q(std::string_view cp1252) { return QString::fromStdString(xb::cp::cp1252ToUtf8(cp1252)); }
std::string c(const QString& s) { return xb::cp::utf8To1252(s.toStdString()); }

double& qtScale() {
    // One scale shared by every caller, starting at 1.0 until it is set through the returned
    // reference.
    static double scale = 1.0;
    return scale;
}
// A control unit is two window pixels before scaling: 4 units at scale 1.5 give lround(4 * 2 *
// 1.5) = 12 pixels.
int px(double controlUnits) { return static_cast<int>(std::lround(controlUnits * 2.0 * qtScale())); }
int wpx(double windowPixels) { return static_cast<int>(std::lround(windowPixels * qtScale())); }

void applyColor(QWidget* w, const std::optional<Color>& col) {
    // With no colour given, the widget keeps its palette unchanged.
    if (!col) return;
    QPalette p = w->palette();
    QColor qc(col->r, col->g, col->b);
    p.setColor(QPalette::WindowText, qc);
    p.setColor(QPalette::Text, qc);
    p.setColor(QPalette::ButtonText, qc);
    w->setPalette(p);
}

void guarded(const std::function<void()>& step) { runGuarded(step); }

}  // namespace kit::detail
