// Keys of the kit's windows in real windows: a private Xvfb server (no window
// manager), the xcb platform, every key and click sent through the server
// with xdotool as a person's keyboard and mouse send them. Return and Enter
// press the focused push button (in a dialog and in the preview's toolbar)
// while Return in an edit field still moves on; the preview's toolbar buttons
// each have an access key of their own; PgDn and PgUp turn the page once its
// bottom (top) is shown, Ctrl+Home and Ctrl+End go to the first and last
// page, in the preview of a print job and in a preview that stays open (the
// launcher's label preview), which Escape closes as well.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/kit.h"
#include "platform/xbase/date.h"
#include "tests/kit/realwindow.h"
#include "tests/kit/xprogram.h"
#include "tests/kit/xserver.h"

namespace {

// ---------------------------------------------------------------------------
// A person at the server

// Keys as xdotool names them ("Return", "alt+g", "ctrl+End").
void key(const std::string& keys) { testx::shell("xdotool key " + keys); }
void type(const std::string& text) { testx::shell("xdotool type --delay 40 " + text); }
void clickOn(QWidget* w) {
    const QPoint p = w->mapToGlobal(w->rect().center());
    testx::shell("xdotool mousemove " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
}

// The shown top-level window whose title starts with `title`, or nullptr.
QWidget* windowTitled(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith(title)) return w;
    return nullptr;
}

// The window that has the keyboard when its title starts with `title`.
QWidget* active(const QString& title) {
    QWidget* w = QApplication::activeWindow();
    return w && w->isVisible() && w->windowTitle().startsWith(title) ? w : nullptr;
}

using testx::Script;
using testx::Step;

// Runs the event loop until the script is over (at most `ms`).
void playOut(const Script& s, int ms = 180000) {
    testx::waitFor([&] { return s.done() || s.failed(); }, ms);
}

// ---------------------------------------------------------------------------
// The preview as a person sees it

// The page shown, as the preview's toolbar says ("Pagina 2 de 3"); 0 when it
// says nothing of the kind.
int pageShown(QWidget* preview) {
    static const QRegularExpression says("^Pagina (\\d+) de \\d+$");
    if (!preview) return 0;
    for (auto* l : preview->findChildren<QLabel*>()) {
        auto m = says.match(l->text());
        if (m.hasMatch()) return m.captured(1).toInt();
    }
    return 0;
}

QScrollBar* pageScroll(QWidget* preview) {
    auto* area = preview ? preview->findChild<QScrollArea*>() : nullptr;
    return area ? area->verticalScrollBar() : nullptr;
}

// What the preview shows: the page and how far down it is scrolled.
struct View {
    int page = 0;
    int scroll = -1;
    int top = 0, bottom = 0;  // the scroll's range
    bool operator==(const View&) const = default;
    bool atTop() const { return scroll == top; }
    bool atBottom() const { return scroll == bottom; }
};

View viewOf(QWidget* preview) {
    View v;
    v.page = pageShown(preview);
    if (QScrollBar* s = pageScroll(preview)) {
        v.scroll = s->value();
        v.top = s->minimum();
        v.bottom = s->maximum();
    }
    return v;
}

std::string str(const View& v) {
    char b[96];
    std::snprintf(b, sizeof b, "page %d at %d of %d..%d", v.page, v.scroll, v.top, v.bottom);
    return b;
}

// The key a person presses with Alt for a button ("g" for "Si&guiente"); ""
// when its caption has none that a keyboard types alone.
std::string accessKey(const QAbstractButton* b) {
    const QKeySequence m = QKeySequence::mnemonic(b->text());
    if (m.isEmpty()) return "";
    const int k = m[0].key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (k - Qt::Key_A)));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (k - Qt::Key_0)));
    return "";
}

// A print job of `pages` pages with preview (the preview of a listing).
void printPages(int pages) {
    kit::Printer prn("Listado de Teclas", false, true);
    kit::Font normal{"MS MINCHO", -9, false, false};
    const double lh = prn.nVertRes() / 66.0;
    for (int p = 1; p <= pages; ++p) {
        prn.pageBegin();
        prn.say(0, 0, "Pagina " + std::to_string(p), normal);
        prn.say(60 * lh, 0, "Pie de la pagina " + std::to_string(p), normal);
        prn.pageEnd();
    }
    prn.end();
}

// Three letter pages that the program paints itself, as the print engine
// paints its labels.
class LabelPages final : public kit::PageSource {
public:
    int pageCount() const override { return 3; }
    double pageWidthIn() const override { return 8.5; }
    double pageHeightIn() const override { return 11; }
    void paint(QPainter& p, int page, double dpi) const override {
        p.drawRect(QRectF(dpi, dpi, 3 * dpi, dpi));
        p.drawText(QPointF(1.2 * dpi, 1.5 * dpi), QString("Etiqueta %1").arg(page + 1));
    }
};

// ---------------------------------------------------------------------------
// Return and Enter on a focused push button press it: "&Aceptar" after the
// preview was closed with Escape (the focus is back on the button), the
// preview's "&Siguiente" after a click on it. Return in an edit field still
// moves on to the next field and presses nothing.

TEST(ButtonKeys, ReturnAndEnterPressTheFocusedButton) {
    xb::Value date = xb::Value::emptyDate(), code = xb::Value::text("    ");
    kit::Dialog dlg("Prueba de Teclas", 120, 400);
    dlg.get(20, 70, kit::ref(date), {.name = "dDesde", .picture = "99/99/9999", .width = 42, .height = 9});
    dlg.get(35, 70, kit::ref(code), {.name = "cCodigo", .picture = "@!", .width = 30, .height = 9});
    int printed = 0;
    dlg.button(5, 245, "&Aceptar", [&] {
        ++printed;
        printPages(3);
    });
    dlg.button(20, 245, "&Salir", [&] { dlg.end(); });

    auto dialog = [] { return active("Prueba de Teclas"); };
    auto preview = [] { return active("Vista Previa - Listado de Teclas"); };
    auto child = [&](const char* name) -> QWidget* {
        QWidget* w = windowTitled("Prueba de Teclas");
        return w ? w->findChild<QWidget*>(name) : nullptr;
    };
    // The dialog has the keyboard again, on "&Aceptar".
    auto backOnAccept = [&] {
        return dialog() && !windowTitled("Vista Previa") && QApplication::focusWidget() == child("&Aceptar");
    };
    auto previewOpen = [&](int n) { return [&, n] { return preview() && printed == n && pageShown(preview()) == 1; }; };
    Script script(
        {{"the dialog is shown", [&] { return dialog() && child("&Aceptar"); }, [&] { clickOn(child("&Aceptar")); }},
         {"a click on \"&Aceptar\" opens the preview", previewOpen(1), [] { key("Escape"); }},
         {"Escape closes the preview", backOnAccept, [] { key("Return"); }},
         {"Return on \"&Aceptar\" opens the preview", previewOpen(2),
          [&] { clickOn(preview()->findChild<QPushButton*>("&Siguiente")); }},
         {"a click on \"&Siguiente\" shows page 2",
          [&] {
              return preview() && pageShown(preview()) == 2 &&
                     QApplication::focusWidget() == preview()->findChild<QPushButton*>("&Siguiente");
          },
          [] { key("Return"); }},
         {"Return on \"&Siguiente\" shows page 3", [&] { return preview() && pageShown(preview()) == 3; },
          [] { key("KP_Enter"); }},
         {"Enter on \"&Siguiente\" stays on the last page, and Escape closes the preview",
          [&] { return preview() && pageShown(preview()) == 3; }, [] { key("Escape"); }},
         {"back on \"&Aceptar\"", backOnAccept, [] { key("KP_Enter"); }},
         {"Enter on \"&Aceptar\" opens the preview", previewOpen(3), [] { key("Escape"); }},
         {"back on \"&Aceptar\" once more", backOnAccept, [&] { clickOn(child("dDesde")); }},
         {"a click into the date", [&] { return dialog() && QApplication::focusWidget() == child("dDesde"); },
          [] {
              key("Home");
              type("01012024");
              key("Return");
          }},
         {"Return in the date moves on to the code",
          [&] { return dialog() && QApplication::focusWidget() == child("cCodigo"); }, [] { key("Return"); }},
         {"Return in the code moves on to \"&Aceptar\"", backOnAccept, [] { key("Escape"); }}},
        "Vista Previa");
    dlg.activate();
    playOut(script);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(printed, 3) << "Return in an edit field pressed a button";
    EXPECT_EQ(date.day(), xb::date::fromYmd(2024, 1, 1));
}

// ---------------------------------------------------------------------------
// The preview's keys: the preview of a print job (modal; its toolbar as the
// listings have it) and a preview that stays open (every control, as the
// launcher shows its label jobs).

enum class Kind { Listing, Labels };

void PrintTo(Kind k, std::ostream* os) { *os << (k == Kind::Listing ? "Listing" : "Labels"); }

class PreviewKeys : public ::testing::TestWithParam<Kind> {};

TEST_P(PreviewKeys, PageKeysAccessKeysAndEscape) {
    const Kind kind = GetParam();
    const QString title = kind == Kind::Listing ? "Vista Previa - Listado de Teclas" : "Etiquetas de Prueba";
    auto preview = [&] { return active(title); };
    auto now = [&] { return viewOf(windowTitled(title)); };

    // Presses `keys` and waits until the preview has taken it (what it shows
    // changed), again while `more` says so (at most 12 times): each view is
    // kept, so that what was shown before a page turned can be checked.
    struct Presses {
        std::vector<View> seen;
        int sent = 0;
    };
    auto pressing = [&](const char* what, std::string keys, Presses& p, std::function<bool(const View&)> more,
                        std::function<void()> after) {
        return Step{what,
                    [&, keys, more, &p = p] {
                        if (!preview()) return false;
                        const View v = now();
                        if (p.sent == 0 || v != p.seen.back()) {
                            p.seen.push_back(v);
                            if (p.sent > 0 && !more(v)) return true;
                            if (p.sent >= 12) return false;
                            ++p.sent;
                            key(keys);
                        }
                        return false;
                    },
                    after};
    };

    std::map<std::string, std::string> access;  // button name -> its access key
    std::vector<std::string> captions;
    auto readToolbar = [&] {
        for (auto* b : windowTitled(title)->findChildren<QPushButton*>()) {
            access[b->objectName().toStdString()] = accessKey(b);
            captions.push_back(b->text().toStdString());
        }
    };
    auto alt = [&](const char* name) {
        return [&, name] {
            const std::string k = access[name];
            if (!k.empty()) key("alt+" + k);
        };
    };
    auto onPage = [&](int n) { return [&, n] { return preview() && now().page == n; }; };

    Presses down, up;
    View first;
    int steady = 0;  // ticks the shown preview has looked the same
    Script script(
        {{"the preview is shown",
          [&] {
              const View v = now();
              steady = preview() && v.page == 1 && v.scroll >= 0 && v == first ? steady + 1 : 0;
              first = v;
              return steady >= 4;
          },
          [&] {
              readToolbar();
          }},
         pressing("PgDn to the next page", "Next", down, [](const View& v) { return v.page == 1; }, [] {}),
         pressing("PgUp to the previous page", "Prior", up, [](const View& v) { return v.page == 2; },
                  [] { key("ctrl+End"); }),
         {"Ctrl+End to the last page", [&] { return preview() && now().page == 3 && now().atBottom(); },
          [] { key("ctrl+Home"); }},
         {"Ctrl+Home to the first page", [&] { return preview() && now().page == 1 && now().atTop(); },
          alt("&Siguiente")},
         {"the access key of \"&Siguiente\"", onPage(2), alt("&Última")},
         {"the access key of \"&Última\"", onPage(3), alt("&Anterior")},
         {"the access key of \"&Anterior\"", onPage(2), alt("&Primera")},
         {"the access key of \"&Primera\"", onPage(1),
          kind == Kind::Listing ? alt("&Salir") : std::function<void()>([] { key("Escape"); })},
         {kind == Kind::Listing ? "the access key of \"&Salir\" closes the preview" : "Escape closes the preview",
          [&] { return !windowTitled(title); }}},
        title);

    if (kind == Kind::Listing) {
        printPages(3);  // returns once the preview is closed
        playOut(script);
    } else {
        kit::PreviewWindow open("Etiquetas de Prueba", std::make_shared<LabelPages>());
        playOut(script);
        EXPECT_FALSE(open.isOpen()) << "the preview still counts as open";
    }
    EXPECT_TRUE(script.done());

    // The page is taller than the window: PgDn scrolled to its bottom before
    // it turned to the next page's top, PgUp back to the first page's bottom.
    ASSERT_GT(first.bottom, first.top) << "the whole page fits in the window";
    ASSERT_GE(down.seen.size(), 3u);
    const View& beforeTurn = down.seen[down.seen.size() - 2];
    EXPECT_EQ(beforeTurn.page, 1);
    EXPECT_TRUE(beforeTurn.atBottom()) << "PgDn turned before the page's bottom was shown: " << str(beforeTurn);
    EXPECT_EQ(down.seen[1].page, 1) << "the first PgDn turned at once";
    EXPECT_TRUE(down.seen.back().atTop()) << str(down.seen.back());
    ASSERT_GE(up.seen.size(), 2u);
    EXPECT_EQ(up.seen.back().page, 1);
    EXPECT_TRUE(up.seen.back().atBottom()) << str(up.seen.back());

    // Every toolbar button has an access key a person types, none shared.
    std::map<std::string, int> uses;
    for (auto& [name, k] : access) {
        EXPECT_FALSE(k.empty()) << name << " has no access key";
        ++uses[k];
    }
    for (auto& [k, n] : uses) EXPECT_EQ(n, 1) << "alt+" << k << " is shared";
    if (kind == Kind::Labels) EXPECT_EQ(access.size(), 9u);
}

INSTANTIATE_TEST_SUITE_P(Previews, PreviewKeys, ::testing::Values(Kind::Listing, Kind::Labels),
                         [](const auto& i) { return std::string(i.param == Kind::Listing ? "Listing" : "Labels"); });

}  // namespace

int main(int argc, char** argv) {
    if (testx::findProgram("xdotool").empty()) {
        std::fprintf(stderr, "xdotool is not installed (tools/install-deps.sh)\n");
        return 1;
    }
    // A loaded machine makes a run take a minute or more; the test runner's
    // bound is 300 s.
    return testx::runOnXServer(argc, argv, std::chrono::seconds(270));
}
