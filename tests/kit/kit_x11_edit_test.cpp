// Typing into edit fields in real windows: a private Xvfb server (no window
// manager), the xcb platform, keys given one at a time as a person types them
// and the dialog repainted between two keys (its paint action refreshes the
// fields, as the report dialogs' does).
//   - A fresh code field (the slot's blanks) takes what is typed wherever the
//     person clicked among its blanks, up to the field's width; Tab then
//     checks the typed code, not a blank one.
//   - After a button that selects a field's text ("&Rango", "&Criterio"), the
//     first key replaces the selection and the following keys add to it.
//   - Amounts take the point or the comma as the decimal mark; a decimal
//     typed into a field of whole numbers is refused with a box on leaving.
//   - Fields as the report dialogs build them (their pictures, widths and
//     values): dates typed over place by place from where the click put the
//     cursor, an amount replaced by the first number key after a click, a
//     full code typed over (Insert inserts where there is room), a paste
//     taken only as a whole value, dates and amounts shown whole, a long
//     text shown from its start.
// Every wait is bounded by the clock, and a watchdog ends a dialog that is
// still driven after its time, so a failing step ends the run instead of
// hanging it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/kit/kit.h"
#include "platform/xbase/date.h"
#include "platform/xbase/runtime.h"
#include "tests/kit/sample.h"
#include "tests/kit/realwindow.h"
#include "tests/kit/xserver.h"

namespace {

QWidget* modal() { return QApplication::activeModalWidget(); }

// Runs the event loop until `ready` holds, at most `ms` by the clock.
bool waitFor(const std::function<bool()>& ready, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > ms) return ready();
        QTest::qWait(20);
    }
    return true;
}

// Shows `d` and runs `body` in its event loop once its window has the
// keyboard; the dialog is ended afterwards. A watchdog closes the boxes still
// open and ends the dialog once `limitMs` have passed, whatever the body is
// waiting for.
void drive(kit::Dialog& d, const std::function<void(QWidget*)>& body, int limitMs = 30000) {
    const QString title = QString::fromStdString(d.title());
    bool started = false, done = false;
    QElapsedTimer clock;
    clock.start();
    QTimer starter;
    starter.setInterval(20);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        QWidget* w = modal();
        QWidget* f = QApplication::focusWidget();
        if (w && w->windowTitle() == title && f && w->isAncestorOf(f)) {
            starter.stop();
            started = true;
            body(w);
            done = true;
            d.end();
        } else if (clock.elapsed() > limitMs) {
            starter.stop();
            d.end();
        }
    });
    QTimer watchdog;
    watchdog.setInterval(limitMs);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (done) return;
        ADD_FAILURE() << "dialog \"" << d.title() << "\" still driven after " << limitMs << " ms";
        for (int n = 0; n < 10; ++n) {
            QWidget* m = modal();
            if (!m || m->windowTitle() == title) break;
            m->close();
        }
        d.end();
        watchdog.setInterval(1000);  // and again for any box opened after
    });
    starter.start();
    watchdog.start();
    d.activate();
    EXPECT_TRUE(started) << "dialog \"" << d.title() << "\" did not take the keyboard";
}

// Types `text` into the widget that has the keyboard, one key at a time;
// between two keys the dialog is repainted and its fields refreshed.
void typeKeys(kit::Dialog& d, const std::string& text) {
    for (char ch : text) {
        QWidget* f = QApplication::focusWidget();
        if (!f) {
            ADD_FAILURE() << "no widget has the keyboard";
            return;
        }
        QTest::keyClick(f, ch);
        f->window()->repaint();
        d.refreshGets();
        QTest::qWait(10);
    }
}

// Answers the next message box with its OK button once it shows (looked for
// every 20 ms, at most `ms`), keeping its title and text.
class BoxWatch {
public:
    explicit BoxWatch(int ms = 10000) {
        clock_.start();
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, ms] {
            if (auto* box = qobject_cast<QMessageBox*>(modal())) {
                timer_.stop();
                seen = true;
                title = box->windowTitle();
                text = box->text();
                if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                    ok->click();
                else
                    box->close();
            } else if (clock_.elapsed() > ms) {
                timer_.stop();
            }
        });
        timer_.start();
    }
    bool seen = false;
    QString title, text;

private:
    QTimer timer_;
    QElapsedTimer clock_;
};

std::string trimEnd(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// ---------------------------------------------------------------------------
// A fresh code field: the slot holds blanks as wide as the code.

enum class Click { None, End, Middle, FromOther };

struct CodeCase {
    const char* name;
    const char* start;   // the slot's value when the dialog opens
    Click click;         // how the person comes to type
    const char* typed;
    const char* value;   // the code that the check sees on Tab
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class FreshCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FreshCode, TypedCodeAppearsAndTabChecksIt) {
    const CodeCase& c = GetParam();
    xb::Value code = xb::Value::text(c.start), other = xb::Value::text("    ");
    kit::Dialog dlg("Captura de Codigo", 160, 400);
    std::string checked;
    bool blankChecked = false;  // an empty code would open the pick-list
    auto& g = dlg.get(20, 70, kit::ref(code), {.name = "cCodigo", .picture = "@!", .width = 60, .height = 9});
    dlg.get(35, 70, kit::ref(other), {.name = "cOtro", .picture = "@!", .width = 30, .height = 9});
    dlg.button(60, 70, "&Salir", [&dlg] { dlg.end(); }).cancel();
    g.valid([&] {
        checked = code.str();
        blankChecked |= trimEnd(checked).empty();
        return true;
    });
    dlg.onPaint([&dlg] { dlg.refreshGets(); });

    drive(dlg, [&](QWidget* w) {
        auto* field = w->findChild<QLineEdit*>("cCodigo");
        auto* next = w->findChild<QLineEdit*>("cOtro");
        ASSERT_TRUE(field && next);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == field; }));
        const int y = field->height() / 2;
        switch (c.click) {
        case Click::None: break;
        case Click::End: QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, y)); break;
        case Click::Middle: QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, y)); break;
        case Click::FromOther:
            QTest::mouseClick(next, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return dlg.focused() == dlg.findGet("cOtro"); }));
            checked.clear();
            blankChecked = false;
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, y));
            break;
        }
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == field && dlg.focused() == &g; }));
        typeKeys(dlg, c.typed);
        EXPECT_EQ(trimEnd(field->text().toStdString()), trimEnd(c.value)) << "what the field shows";

        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_TRUE(waitFor([&] { return dlg.focused() == dlg.findGet("cOtro"); }));
        EXPECT_EQ(checked, c.value) << "the code its check saw";
        EXPECT_FALSE(blankChecked) << "the check saw a blank code (the pick-list would open)";
        EXPECT_EQ(code.str(), c.value);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Typing, FreshCode,
    ::testing::Values(CodeCase{"FocusedAtStart", "        ", Click::None, "00001000", "00001000"},
                      CodeCase{"ClickAmongTheBlanksAtTheEnd", "        ", Click::End, "00001000", "00001000"},
                      CodeCase{"ClickInTheMiddleOfTheBlanks", "        ", Click::Middle, "00001000", "00001000"},
                      CodeCase{"ClickFromTheNextField", "        ", Click::FromOther, "00001000", "00001000"},
                      CodeCase{"UpToTheFieldsWidth", "        ", Click::End, "0000100099", "00001000"},
                      CodeCase{"AfterAShortCode", "0001    ", Click::End, "23", "000123  "},
                      CodeCase{"RaisedByThePicture", "        ", Click::Middle, "ab12", "AB12    "}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Buttons that give a field the focus with its text selected.

struct SelectCase {
    const char* name;
    const char* button;  // its caption
    const char* field;
    const char* typed;
    const char* shown;   // what the field shows after the keys
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class SelectedField : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectedField, FirstKeyReplacesTheSelectionTheNextOnesAdd) {
    const SelectCase& c = GetParam();
    xb::Value date = xb::Value::emptyDate(), month = xb::Value::text("1234"), cashier = xb::Value::text("  ");
    kit::Dialog dlg("Rango y Criterio", 180, 600);
    dlg.say(20, 16, "Fecha:");
    dlg.get(20, 70, kit::ref(date), {.name = "cFecha", .picture = "99/99/9999", .width = 42, .height = 9});
    dlg.say(35, 16, "Mes:");
    dlg.get(35, 70, kit::ref(month), {.name = "cMes", .picture = "@!", .width = 28, .height = 9});
    dlg.say(60, 16, "Cajero:");
    dlg.get(60, 70, kit::ref(cashier), {.name = "cCajero", .picture = "@!", .width = 14, .height = 9});
    auto selectField = [&dlg](const char* name) {
        kit::Get* g = dlg.findGet(name);
        if (g && g->setFocus()) g->selectAll();
    };
    dlg.button(5, 245, "&Salir   ", [&dlg] { dlg.end(); }).cancel();
    dlg.button(20, 245, "&Rango   ", [&] { selectField("cFecha"); });
    dlg.button(35, 245, "&Criterio", [&] { selectField("cCajero"); });
    dlg.button(50, 245, "&Mes", [&] { selectField("cMes"); });
    dlg.onPaint([&dlg] { dlg.refreshGets(); });

    drive(dlg, [&](QWidget* w) {
        auto* field = w->findChild<QLineEdit*>(c.field);
        auto* button = w->findChild<QPushButton*>(c.button);
        ASSERT_TRUE(field && button);
        // The keyboard starts elsewhere.
        QTest::mouseClick(w->findChild<QLineEdit*>("cMes") == field ? w->findChild<QLineEdit*>("cCajero")
                                                                    : w->findChild<QLineEdit*>("cMes"),
                          Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == field && dlg.focused() == dlg.findGet(c.field); }));
        ASSERT_TRUE(field->hasSelectedText() || field->text().isEmpty()) << "the button selects the field's text";
        typeKeys(dlg, c.typed);
        EXPECT_EQ(field->displayText().toStdString(), c.shown);
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_TRUE(waitFor([&] { return dlg.focused() != dlg.findGet(c.field); })) << "the field kept the focus";
    });
    const std::string f = c.field;
    if (f == "cFecha") {
        EXPECT_EQ(date.day(), xb::date::fromYmd(2025, 1, 1));
    } else if (f == "cMes") {
        EXPECT_EQ(month.str(), "2345");
    } else {
        EXPECT_EQ(cashier.str(), "02");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SelectedField,
    ::testing::Values(SelectCase{"DateAfterRango", "&Rango   ", "cFecha", "01012025", "01/01/2025"},
                      SelectCase{"CodeWithAValue", "&Mes", "cMes", "2345", "2345"},
                      SelectCase{"CashierAfterCriterio", "&Criterio", "cCajero", "02", "02"}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Amounts: either decimal mark; no decimal where the picture has none.

TEST(Amounts, EitherDecimalMarkAndWholeNumbersOnlyWhereThePictureHasNoDecimals) {
    sample::declareSlots();
    auto dlg = sample::buildAmounts();
    drive(*dlg, [&](QWidget* w) {
        auto* amount = w->findChild<QLineEdit*>("nMonto");
        auto* whole = w->findChild<QLineEdit*>("nEntero");
        ASSERT_TRUE(amount && whole);
        auto retype = [&](QLineEdit* f, const std::string& typed) {
            QTest::mouseClick(f, Qt::LeftButton);
            EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == f && dlg->focused() == dlg->findGet(f->objectName().toStdString()); }));
            QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
            typeKeys(*dlg, typed);
            EXPECT_EQ(f->displayText().toStdString(), typed);
        };
        // A fresh amount of zero: the first key replaces it, wherever the
        // click put the cursor.
        {
            QTest::mouseClick(amount, Qt::LeftButton, {}, QPoint(amount->width() / 2, amount->height() / 2));
            EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == amount; }));
            typeKeys(*dlg, "36,5");
            EXPECT_EQ(amount->displayText().toStdString(), "36,5");
            QTest::keyClick(amount, Qt::Key_Tab);
            EXPECT_TRUE(waitFor([&] { return dlg->focused() == dlg->findGet("nEntero"); }));
            EXPECT_DOUBLE_EQ(xb::rt().get("CRGO_I4").num(), 36.5);
        }
        const struct {
            const char* typed;
            double value;
            const char* shown;
        } amounts[] = {{"36,5", 36.5, "36.50"}, {"36.5", 36.5, "36.50"}, {"1234567,89", 1234567.89, "1234567.89"}};
        for (const auto& a : amounts) {
            SCOPED_TRACE(a.typed);
            retype(amount, a.typed);
            QTest::keyClick(amount, Qt::Key_Tab);
            EXPECT_TRUE(waitFor([&] { return dlg->focused() == dlg->findGet("nEntero"); }));
            EXPECT_DOUBLE_EQ(xb::rt().get("CRGO_I4").num(), a.value);
            EXPECT_EQ(amount->displayText().toStdString(), a.shown);
        }

        // A decimal in the whole-number field: a box says why, the field
        // keeps the focus and the slot its value.
        for (const char* typed : {"36,5", "36.5"}) {
            SCOPED_TRACE(typed);
            retype(whole, typed);
            BoxWatch box;
            QTest::keyClick(whole, Qt::Key_Tab);
            EXPECT_TRUE(waitFor([&] { return box.seen; }));
            EXPECT_EQ(box.title.toStdString(), "Error en Captura");
            EXPECT_TRUE(box.text.startsWith("Este campo solo admite numeros enteros.")) << box.text.toStdString();
            QTest::qWait(50);
            EXPECT_EQ(dlg->focused(), dlg->findGet("nEntero"));
            EXPECT_EQ(xb::rt().get("CRGO_C2").num(), 0);
        }
        retype(whole, "36");
        QTest::keyClick(whole, Qt::Key_Tab);
        EXPECT_TRUE(waitFor([&] { return dlg->focused() != dlg->findGet("nEntero"); }));
        EXPECT_EQ(xb::rt().get("CRGO_C2").num(), 36);
    });
}

// ---------------------------------------------------------------------------
// Fields as the report dialogs build them, typed into as a person does: a
// click where a person clicks, then keys. Each field has the picture, width
// (dialog units) and starting value of a report's field.

xb::Value g_emision, g_hasta, g_nacido, g_valor, g_cantidad, g_cajero, g_sueldos;

const char* const kSueldos = "A301,D026,A007,A012,A216,A219,A244,D020,D608";

std::unique_ptr<kit::Dialog> buildReportFields() {
    g_emision = xb::Value::emptyDate();                               // "Fecha de Emision", empty
    g_hasta = xb::Value::date(xb::date::fromYmd(2025, 10, 1));         // "Hasta" of a tax report
    g_nacido = xb::Value::date(xb::date::fromYmd(1990, 2, 1));         // a date field 5 x K wide
    g_valor = xb::Value::number(84.802, 10, 4);                        // "Valor M.Extr."
    g_cantidad = xb::Value::number(1, 10, 0);                          // "Cantidad", picture 99
    g_cajero = xb::Value::text("0001");                                // "Cajero:"
    g_sueldos = xb::Value::text(std::string(kSueldos) + std::string(35, ' '));  // a list of codes
    auto dp = std::make_unique<kit::Dialog>("Campos de Reportes", 240, 600);
    kit::Dialog& d = *dp;
    const struct {
        const char* label;
        xb::Value* v;
        const char* name;
        const char* picture;
        double width;
    } rows[] = {{"Emision:", &g_emision, "cEmision", "99/99/9999", 42},
                {"Hasta:", &g_hasta, "cHasta", "99/99/9999", 42},
                {"Nacido:", &g_nacido, "cNacido", "99/99/9999", 35},
                {"Valor M.Extr.", &g_valor, "nValor", "99999.9999", 7 * 9 * 1.2},
                {"Cantidad", &g_cantidad, "nCantidad", "99", 21},
                {"Cajero:", &g_cajero, "cCajero", "@!", 28},
                {"Sueldos:", &g_sueldos, "cSueldos", "", 140}};
    double row = 20;
    for (const auto& r : rows) {
        d.say(row, 16, r.label);
        d.get(row, 70, kit::ref(*r.v), {.name = r.name, .picture = r.picture, .width = r.width, .height = 9});
        row += 12;
    }
    kit::Dialog* self = &d;
    d.button(5, 245, "&Salir   ", [self] { self->end(); }).cancel();
    d.onPaint([self] { self->refreshGets(); });
    return dp;
}

// The first x (from the left) where a click puts the cursor at `pos` or
// after it; the field's width when none.
int firstX(QLineEdit* f, int pos) {
    const int y = f->height() / 2;
    for (int x = 0; x < f->width(); ++x)
        if (f->cursorPositionAt(QPoint(x, y)) >= pos) return x;
    return f->width();
}

enum class Where { Left, Middle, RightEnd, OnChar, AfterChar };

// Plays keys: "<Home>", "<End>", "<Left>", "<Right>", "<Ins>", "<BS>",
// "<Del>", "<Paste>" (Ctrl+V), any other character typed as itself.
void play(kit::Dialog& d, QLineEdit* f, const std::string& keys) {
    static const std::pair<const char*, Qt::Key> named[] = {
        {"Home", Qt::Key_Home}, {"End", Qt::Key_End},        {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
        {"Ins", Qt::Key_Insert}, {"BS", Qt::Key_Backspace}, {"Del", Qt::Key_Delete}};
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] != '<') {
            typeKeys(d, std::string(1, keys[i]));
            continue;
        }
        const size_t e = keys.find('>', i);
        const std::string name = keys.substr(i + 1, e - i - 1);
        i = e;
        if (name == "Paste") {
            QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
        } else {
            bool found = false;
            for (const auto& [n, k] : named)
                if (name == n) {
                    QTest::keyClick(f, k);
                    found = true;
                }
            if (!found) ADD_FAILURE() << "no key " << name;
        }
        f->window()->repaint();
        d.refreshGets();
        QTest::qWait(10);
    }
}

std::string trimmed(std::string s) {
    s = trimEnd(std::move(s));
    return s.substr(std::min(s.size(), s.find_first_not_of(' ')));
}

struct FieldCase {
    const char* name;
    const char* field;
    Where where;
    int at;            // the character (OnChar) or the characters before the click (AfterChar)
    const char* clip;  // the clipboard's text, or nullptr
    const char* keys;
    const char* value;  // what the field holds once Tab has left it
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class ReportField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReportField, KeysAfterAClickGiveTheValueAPersonMeant) {
    const FieldCase& c = GetParam();
    auto dlg = buildReportFields();
    drive(*dlg, [&](QWidget* w) {
        auto* f = w->findChild<QLineEdit*>(c.field);
        ASSERT_TRUE(f);
        kit::Get* g = dlg->findGet(c.field);
        if (c.clip) QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clip));
        const int y = f->height() / 2;
        int x = 3;
        switch (c.where) {
        case Where::Left: x = 3; break;
        case Where::Middle: x = f->width() / 2; break;
        case Where::RightEnd: x = f->width() - 4; break;
        case Where::OnChar: x = firstX(f, c.at + 1) - 1; break;  // just left of the character's middle
        case Where::AfterChar: x = (firstX(f, c.at) + firstX(f, c.at + 1)) / 2; break;
        }
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(x, y));
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == f && dlg->focused() == g; }));
        play(*dlg, f, c.keys);
        QTest::keyClick(f, Qt::Key_Tab);
        EXPECT_TRUE(waitFor([&] { return dlg->focused() != g; })) << "Tab did not leave the field: it shows \""
                                                                   << f->displayText().toStdString() << "\"";
        EXPECT_EQ(trimmed(g->text()), c.value) << "the field shows \"" << f->displayText().toStdString() << "\"";
    });
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReportField,
    ::testing::Values(
        // An empty date: a click anywhere, and the digits fill day, month and year.
        FieldCase{"EmptyDateClickInTheMiddle", "cEmision", Where::Middle, 0, nullptr, "01012024", "01/01/2024"},
        FieldCase{"EmptyDateClickAtTheLeftEdge", "cEmision", Where::Left, 0, nullptr, "01012024", "01/01/2024"},
        FieldCase{"EmptyDateClickAtTheRightEnd", "cEmision", Where::RightEnd, 0, nullptr, "01012024", "01/01/2024"},
        // A filled date: typed over from the digit clicked; nothing shifts.
        FieldCase{"FilledDateYearClicked", "cHasta", Where::OnChar, 6, nullptr, "2024", "01/10/2024"},
        FieldCase{"FilledDateDayClicked", "cHasta", Where::OnChar, 0, nullptr, "15", "15/10/2025"},
        FieldCase{"FilledDateMonthClicked", "cHasta", Where::OnChar, 3, nullptr, "1231", "01/12/3125"},
        FieldCase{"FilledDateKeysAfterItsEndAreDropped", "cHasta", Where::OnChar, 8, nullptr, "2024", "01/10/2020"},
        FieldCase{"FilledDateBackSpacesFromTheEnd", "cHasta", Where::RightEnd, 0, nullptr, "<BS><BS><BS><BS>2026",
                  "01/10/2026"},
        // Amounts: the first number key after the click replaces the value.
        FieldCase{"AmountClickInItsBlankLeft", "nValor", Where::Left, 0, nullptr, "36.5", "36.5000"},
        FieldCase{"AmountClickAfter84Comma", "nValor", Where::AfterChar, 2, nullptr, "36,5", "36.5000"},
        FieldCase{"QuantityClickAtItsLeft", "nCantidad", Where::Left, 0, nullptr, "24", "24"},
        FieldCase{"QuantityMovedInsideEditsInPlace", "nCantidad", Where::Left, 0, nullptr, "<End>2", "12"},
        FieldCase{"AmountMovedInsideEditsInPlace", "nValor", Where::Left, 0, nullptr, "<End><BS>1", "84.8021"},
        // A full code of fixed width: typed over; Insert inserts where there is room.
        FieldCase{"CashierHomeTypesOver", "cCajero", Where::Left, 0, nullptr, "<Home>2", "2001"},
        FieldCase{"CashierInsertIntoAFullFieldIsRefused", "cCajero", Where::Left, 0, nullptr, "<Home><Ins>2<Ins>",
                  "0001"},
        FieldCase{"CashierInsertWhereThereIsRoom", "cCajero", Where::Left, 0, nullptr, "<End><BS><Home><Ins>9<Ins>",
                  "9000"},
        FieldCase{"CashierInsertTwiceTypesOverAgain", "cCajero", Where::Left, 0, nullptr, "<Home><Ins><Ins>2", "2001"},
        // Pastes: a whole value replaces the field's; anything else is refused.
        FieldCase{"PasteWholeDateIntoTheYear", "cHasta", Where::OnChar, 7, "31/10/2025", "<Paste>", "31/10/2025"},
        FieldCase{"PastePartOfADateRefused", "cHasta", Where::OnChar, 7, "2025", "<Paste>", "01/10/2025"},
        FieldCase{"PasteImpossibleDateRefused", "cHasta", Where::OnChar, 0, "31/02/2025", "<Paste>", "01/10/2025"},
        FieldCase{"PasteCodeReplaces", "cCajero", Where::OnChar, 2, "0002\n", "<Paste>", "0002"},
        FieldCase{"PasteTooLongCodeRefused", "cCajero", Where::OnChar, 2, "000123", "<Paste>", "0001"},
        FieldCase{"PasteAmountReplaces", "nValor", Where::AfterChar, 2, "36,5", "<Paste>", "36.5000"},
        // A date narrower than a date: whole, and a click at its end lands after the year.
        FieldCase{"NarrowDateBackSpacesFromItsVisibleEnd", "cNacido", Where::RightEnd, 0, nullptr,
                  "<BS><BS><BS><BS>2025", "01/02/2025"}),
    [](const auto& i) { return std::string(i.param.name); });

// Every date and amount shows its whole picture when the dialog opens,
// however narrow the layout made it.
TEST(ReportFields, EveryDateAndAmountShowsWhole) {
    auto dlg = buildReportFields();
    drive(*dlg, [&](QWidget* w) {
        for (const char* name : {"cEmision", "cHasta", "cNacido", "nValor", "nCantidad"}) {
            auto* f = w->findChild<QLineEdit*>(name);
            ASSERT_TRUE(f);
            const int y = f->height() / 2, n = static_cast<int>(f->displayText().size());
            EXPECT_EQ(f->cursorPositionAt(QPoint(2, y)), 0) << name << " hides the start of \"" << f->displayText().toStdString() << "\"";
            EXPECT_EQ(f->cursorPositionAt(QPoint(f->width() - 2, y)), n)
                << name << " hides the end of \"" << f->displayText().toStdString() << "\"";
        }
    });
}

// A text longer than its box shows its start: when the dialog opens, when
// Tab enters it and after the program refreshes it.
TEST(ReportFields, LongTextShowsItsStart) {
    auto dlg = buildReportFields();
    drive(*dlg, [&](QWidget* w) {
        auto* list = w->findChild<QLineEdit*>("cSueldos");
        ASSERT_TRUE(list);
        auto startShows = [&] { return list->cursorPositionAt(QPoint(2, list->height() / 2)) == 0; };
        EXPECT_TRUE(startShows()) << "when the dialog opens";
        // Tab from the cashier's code into the list.
        auto* cashier = w->findChild<QLineEdit*>("cCajero");
        QTest::mouseClick(cashier, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return dlg->focused() == dlg->findGet("cCajero"); }));
        QTest::keyClick(cashier, Qt::Key_Tab);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == list && dlg->focused() == dlg->findGet("cSueldos"); }));
        w->repaint();
        EXPECT_TRUE(startShows()) << "after Tab entered it";
        // Back to the cashier's code; the program puts another list in.
        QTest::keyClick(list, Qt::Key_Backtab);
        ASSERT_TRUE(waitFor([&] { return dlg->focused() == dlg->findGet("cCajero"); }));
        g_sueldos = xb::Value::text("B001,B002,B003,B004,B005,B006,B007,B008,B009,B010" + std::string(29, ' '));
        dlg->refreshGets();
        EXPECT_EQ(list->text().left(4), "B001");
        EXPECT_TRUE(startShows()) << "after a refresh";
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Inside the test runner's bound of 300 s.
    return testx::runOnXServer(argc, argv, std::chrono::seconds(280));
}
