// The parameter dialog: template positions, helpers, checks, order toggle.
#include <gtest/gtest.h>

#include "core/dialog.h"
#include "core/helpers.h"
#include "platform/xbase/builtins.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/date.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "tests/machinery/support.h"

namespace {

using namespace machinery;
using core::ParamDialog;

class Dialog : public Run {};

std::string dtoc(const xb::Value& v) { return xb::date::dtoc(v.day()); }

// Each expression goes through the xbase evaluator and its string result is compared. An empty
// date stays empty under INIMES, but FINMES of an empty date gives 31/12/2000. MES(13) gives an
// empty name. MES accepts either a month number or a date.
TEST_F(Dialog, MonthBoundsAndNamesThroughTheRegistry) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"DTOC(INIMES(CTOD('15/03/2024')))", "01/03/2024"},
        {"DTOC(FINMES(CTOD('15/02/2024')))", "29/02/2024"},
        {"DTOC(FINMES(CTOD('10/12/2024')))", "31/12/2024"},
        {"DTOC(INIMES(CTOD('')))", "  /  /    "},
        {"DTOC(FINMES(CTOD('')))", "31/12/2000"},
        {"MES(13)", ""},
        {"MES(9)", "Septiembre"},
        {"MES(CTOD('01/01/2024'))", "Enero"},
    };
    // The streamed text puts the failing expression into the gtest message, so a failure names the
    // case that broke.
    for (const auto& c : cases) EXPECT_EQ(xb::evaluate(c.text).str(), c.expected) << c.text;
}

// MN gives the field width for a value: 8 for eight blanks, 5 for an empty date, and 9 for the
// number 0, each with a first argument of 10. With a first argument of 2, eight blanks give only
// 2. The layout widths follow: dateWidth of an empty date is 42, the width the template test
// expects of a date "from" field.
TEST_F(Dialog, MnSizesTheFields) {
    EXPECT_EQ(xb::evaluate("MN(10, '        ')").num(), 8);
    EXPECT_EQ(xb::evaluate("MN(10, CTOD(''))").num(), 5);
    EXPECT_EQ(xb::evaluate("MN(10, 0)").num(), 9);
    EXPECT_EQ(xb::evaluate("MN(2, '        ')").num(), 2);
    EXPECT_EQ(core::dialog_layout::dateWidth(xb::Value::emptyDate()), 42);
    EXPECT_EQ(core::dialog_layout::codeWidth(T("        ")), 56);
}

// An empty filter text compiles to a block that passes. A text with a false clause compiles to one
// that fails.
TEST_F(Dialog, FilterTextCompilesOnceAndSeesTheSlotsWhenEvaluated) {
    EXPECT_TRUE(xb::testBlock(xb::BLOQ(std::string_view(""))));
    EXPECT_FALSE(xb::testBlock(xb::BLOQ(std::string_view(".t..and. 1 > 2"))));
    // Range 1 is set to 1 to 31 March and FECHA to 10 March, so the compiled block passes at
    // first.
    core::setSlot("CRGO_I1", D(2024, 3, 1));
    core::setSlot("CRGO_F1", D(2024, 3, 31));
    core::setSlot("FECHA", D(2024, 3, 10));
    core::FilterText f;
    // dateRange builds a DTOS comparison of the named field against range 1's slots cRgo_I1 and
    // cRgo_F1, ANDed onto the leading ".t.".
    f.dateRange("FECHA", 1);
    EXPECT_EQ(f.text(), ".t..and.DTOS(FECHA) >= DTOS(cRgo_I1) .and. DTOS(FECHA) <= DTOS(cRgo_F1)");
    auto block = f.compile();
    EXPECT_TRUE(core::passes(block));
    core::setSlot("CRGO_F1", D(2024, 3, 5));  // the block sees the slot as it is now
    EXPECT_FALSE(core::passes(block));
}

// Range 1 has an empty "from" and a filled "to". fillEmptyDates replaces only the empty one: it
// takes the first day of the working date's month, 01/03/2024. The filled 20/03/2024 is left as it
// was.
TEST_F(Dialog, EmptyDatesTakeTheMonthOfTheWorkingDate) {
    core::setSlot("CRGO_I1", xb::Value::emptyDate());
    core::setSlot("CRGO_F1", D(2024, 3, 20));
    core::fillEmptyDates(1, core::MonthOf::WorkingDate);  // FECHASYS is 15/03/2024
    EXPECT_EQ(dtoc(core::slot("CRGO_I1")), "01/03/2024");
    EXPECT_EQ(dtoc(core::slot("CRGO_F1")), "20/03/2024");
}

// RMOVER makes "to" take the value of "from" unless both are filled. Tracing the cases: an empty
// "to" becomes 01/05/2024, two filled dates keep 09/05/2024, and an empty "from" empties "to".
// Every case returns true.
TEST_F(Dialog, RmoverCases) {
    struct Case {
        xb::Value from, to;
        const char* expected;
    } cases[] = {
        {D(2024, 5, 1), xb::Value::emptyDate(), "01/05/2024"},
        {D(2024, 5, 1), D(2024, 5, 9), "09/05/2024"},
        {xb::Value::emptyDate(), D(2024, 5, 9), "  /  /    "},
    };
    for (auto& c : cases) {
        // RMOVER changes "to" in place, so working on copies keeps each case row unchanged.
        xb::Value from = c.from, to = c.to;
        EXPECT_TRUE(core::RMOVER(from, to, nullptr));
        EXPECT_EQ(dtoc(to), c.expected);
    }
}

// A dialog that shows three of the four criterion rows it counts: height,
// frames and NCRI from the count, three criterion fields.
TEST_F(Dialog, CountedCriteriaFixHeightAndFrames) {
    script();
    for (int n = 1; n <= 4; ++n) {
        // Fills every slot the dialog binds to: "from" and "to" for four ranges and three
        // criteria, two blanks each.
        core::setSlot(core::slotFrom(n), T("  "));
        core::setSlot(core::slotTo(n), T("  "));
    }
    for (int n = 1; n <= 3; ++n) core::setSlot(core::slotCrit(n), T("  "));
    // countedCriteria = 4 while only three criterion fields are added. The height counts 4 ranges
    // plus 4 counted criteria plus 7, which is 15 x 19.4 = 291. The runtime NCRI takes the count
    // 4, while ncri() reports the three fields actually built.
    ParamDialog dlg("Prueba", {.countedCriteria = 4});
    for (int n = 1; n <= 4; ++n) dlg.range(core::textRange("R"));
    for (int n = 1; n <= 3; ++n) dlg.criterion(core::critField("C"));
    dlg.buttons({core::accept([] {}), core::exitButton(), core::criterionButton()});
    kit::Dialog& d = dlg.build();
    EXPECT_EQ(d.height(), 291);  // ROUND((4 + 4 + 7) x 19.4)
    EXPECT_EQ(dlg.countedCriteria(), 4);
    EXPECT_EQ(dlg.ncri(), 3);
    EXPECT_EQ(xb::rt().get("NCRI").num(), 4);
    // 11 gets: four ranges with a "from" and a "to" each make 8, plus 3 criterion fields.
    EXPECT_EQ(d.gets().size(), 11u);
    std::vector<kit::Group*> groups;
    for (auto& c : d.controls())
        if (c->kind() == kit::ControlKind::Group) groups.push_back(static_cast<kit::Group*>(c.get()));
    ASSERT_EQ(groups.size(), 3u);
    // groups[2] is the criterion frame and groups[0] the parameters frame. Both bottoms match the
    // layout computed with the counted 4 criteria, not the three shown.
    EXPECT_EQ(groups[2]->row() + groups[2]->height(), core::dialog_layout::criterionFrame(4, 4).bottom);
    EXPECT_EQ(groups[0]->row() + groups[0]->height(), core::dialog_layout::paramsFrame(4, 4).bottom);
}

// Criterion rows only: rows 20 and 30 in "Criterio:" (10 to 45), an empty
// "Procesando:" frame (50 to 85) under it, no range frame and no heads.
TEST_F(Dialog, CriteriaOnlyLayout) {
    script();
    core::setSlot("CRGO_C1", xb::Value::number(3));
    core::setSlot("CRGO_C2", xb::Value::number(2024));
    // extra = 9 adds rows to the height: (0 ranges + 2 criteria + 9) x 19.4 = 213.4, which rounds
    // to 213.
    ParamDialog dlg("Prueba", {.extra = 9, .criteriaOnly = true});
    dlg.criterion(core::critField("Uno", "999"));
    dlg.criterion(core::critField("Dos", "9999"));
    dlg.buttons({core::accept([] {}), core::exitButton()});
    kit::Dialog& d = dlg.build();
    EXPECT_EQ(d.height(), 213);  // ROUND((0 + 2 + 9) x 19.4)
    std::vector<kit::Group*> groups;
    for (auto& c : d.controls())
        if (c->kind() == kit::ControlKind::Group) groups.push_back(static_cast<kit::Group*>(c.get()));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1]->caption(), "Criterio:");
    EXPECT_EQ(groups[1]->row(), 10);
    EXPECT_EQ(groups[1]->row() + groups[1]->height(), 45);
    EXPECT_EQ(groups[2]->caption(), "Procesando:");
    EXPECT_EQ(groups[2]->row(), 50);
    EXPECT_EQ(groups[2]->row() + groups[2]->height(), 85);
    // Criterion fields start at row 20 and step 10 units down, at column 70.
    auto gets = d.gets();
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0]->row(), 20);
    EXPECT_EQ(gets[0]->col(), 70);
    EXPECT_EQ(gets[1]->row(), 30);
    // With criteria only, no range head "Desde:" is said anywhere on the dialog.
    for (auto& c : d.controls())
        if (c->kind() == kit::ControlKind::Say) EXPECT_NE(static_cast<kit::Say*>(c.get())->text(), "Desde:   ");
}

// One date range and two criteria with default options. The height is ROUND((1 + 2 + 7) x 19.4) =
// 194, the same formula as in the tests above.
TEST_F(Dialog, TemplatePositionsForOneRangeAndTwoCriteria) {
    script();
    core::setSlot("CRGO_I1", xb::Value::emptyDate());
    core::setSlot("CRGO_F1", xb::Value::emptyDate());
    core::setSlot("CRGO_C1", T("  "));
    core::setSlot("CRGO_C2", T("    "));
    ParamDialog dlg("Prueba");
    dlg.range(core::dateRange("Fecha"));
    dlg.criterion(core::critField("Uno"));
    dlg.criterion(core::critField("Dos"));
    dlg.buttons({core::accept([] {}), core::exitButton(), core::rangeButton(),
                 core::criterionButton(), core::workbookButton([] {})});
    kit::Dialog& d = dlg.build();
    EXPECT_EQ(d.height(), 194);
    EXPECT_EQ(d.width(), 600);
    // The runtime variables NRAN and NCRI receive the number of ranges and criteria built.
    EXPECT_EQ(xb::rt().get("NRAN").num(), 1);
    EXPECT_EQ(xb::rt().get("NCRI").num(), 2);

    std::vector<kit::Group*> groups;
    std::vector<kit::Button*> buttons;
    for (auto& c : d.controls()) {
        if (c->kind() == kit::ControlKind::Group) groups.push_back(static_cast<kit::Group*>(c.get()));
        if (c->kind() == kit::ControlKind::Button) buttons.push_back(static_cast<kit::Button*>(c.get()));
    }
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0]->caption(), "Parametros de Impresion:");
    EXPECT_EQ(groups[1]->caption(), "Rango:");
    EXPECT_EQ(groups[2]->caption(), "Criterio:");
    // Frames (left, top, right, bottom) with R = 1, C = 2.
    auto frame = core::dialog_layout::paramsFrame(1, 2);
    // The criterion frame spans 50 to 85, as in the criteria-only layout, once the range frame
    // ends at 45.
    EXPECT_EQ(frame.bottom, 90);
    EXPECT_EQ(core::dialog_layout::rangeFrame(1).bottom, 45);
    EXPECT_EQ(core::dialog_layout::criterionFrame(1, 2).top, 50);
    EXPECT_EQ(core::dialog_layout::criterionFrame(1, 2).bottom, 85);

    auto gets = d.gets();
    ASSERT_EQ(gets.size(), 4u);
    // The "from" field sits at row 30, column 70, and its "to" partner at column 150. Criteria are
    // at rows 60 and 70, 10 apart. The date width 42 equals dateWidth of an empty date.
    EXPECT_EQ(gets[0]->row(), 30);
    EXPECT_EQ(gets[0]->col(), 70);
    EXPECT_EQ(gets[0]->width(), 42);
    EXPECT_EQ(gets[0]->height(), 9);
    EXPECT_EQ(gets[0]->name(), "cRgo_I1");
    EXPECT_EQ(gets[1]->col(), 150);
    EXPECT_EQ(gets[1]->name(), "cRgo_F1");
    EXPECT_EQ(gets[2]->row(), 60);
    EXPECT_EQ(gets[3]->row(), 70);
    EXPECT_EQ(gets[2]->width(), 14);  // K x MN(10, 2 blanks)

    ASSERT_EQ(buttons.size(), 5u);
    // Buttons stack at column 245 in the order passed to buttons(), 15 units apart starting at row
    // 5. All are enabled because rows exist for the range and criterion buttons.
    const double rows[] = {5, 20, 35, 50, 65};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->row(), rows[i]);
        EXPECT_EQ(buttons[i]->col(), 245);
        EXPECT_EQ(buttons[i]->width(), 50);
        EXPECT_EQ(buttons[i]->height(), 11);
        EXPECT_TRUE(buttons[i]->enabled());
    }
    EXPECT_EQ(buttons[1]->caption(), "&Salir   ");
    // "to" is editable only while "from" is filled.
    EXPECT_FALSE(gets[1]->whenHolds());
    // whenHolds reads the slot at call time, so filling CRGO_I1 after build makes "to" editable.
    core::setSlot("CRGO_I1", D(2024, 1, 1));
    EXPECT_TRUE(gets[1]->whenHolds());
}

// With no ranges and no criteria, the range and criterion buttons are built disabled. The second
// argument 20 moves the first button to row 20, and the rest keep the 15-unit step: the fourth,
// Workbook, lands at 20 + 3 x 15 = 65. The height is 7 x 19.4 = 135.8, which rounds to 136.
TEST_F(Dialog, RangeAndCriterionButtonsDisabledWithoutRows) {
    script();
    ParamDialog dlg("Sin filas");
    dlg.buttons({core::exitButton(), core::rangeButton(), core::criterionButton(),
                 core::workbookButton([] {})},
                20);
    dlg.build();
    EXPECT_FALSE(dlg.button(core::ButtonRole::Range)->enabled());
    EXPECT_FALSE(dlg.button(core::ButtonRole::Criterion)->enabled());
    EXPECT_EQ(dlg.button(core::ButtonRole::Exit)->row(), 20);
    EXPECT_EQ(dlg.button(core::ButtonRole::Workbook)->row(), 65);
    EXPECT_EQ(dlg.dialog().height(), 136);  // ROUND(7 x 19.4)
}

// Two text ranges fill gets 0 to 3 with "from" and "to" pairs, so the first criterion is gets[4].
// Pressing Criterion focuses it with all its text selected. Pressing Range returns focus to
// gets[0].
TEST_F(Dialog, CriterioFocusesTheFifthFieldAndRangoTheFirst) {
    script();
    for (int n = 1; n <= 2; ++n) {
        core::setSlot(core::slotFrom(n), T("AAAA"));
        core::setSlot(core::slotTo(n), T("ZZZZ"));
        core::setSlot(core::slotCrit(n), T("X"));
    }
    ParamDialog dlg("Foco");
    dlg.range(core::textRange("Uno")).range(core::textRange("Dos"));
    dlg.criterion(core::critField("C1")).criterion(core::critField("C2"));
    dlg.buttons({core::exitButton(), core::rangeButton(), core::criterionButton()});
    kit::Dialog& d = dlg.build();
    dlg.button(core::ButtonRole::Criterion)->press();
    ASSERT_NE(d.focused(), nullptr);
    EXPECT_EQ(d.focused(), d.gets()[4]);
    EXPECT_EQ(static_cast<kit::Get*>(d.focused())->name(), "cRgo_C1");
    EXPECT_TRUE(d.gets()[4]->selectedAll());
    dlg.button(core::ButtonRole::Range)->press();
    EXPECT_EQ(d.focused(), d.gets()[0]);
}

// "from" is 1 May and "to" is empty. Focus can leave "to" only while its date is not before
// "from". A refused date keeps focus in "to", and an accepted later date is stored in CRGO_F1.
TEST_F(Dialog, DateRangeChecks) {
    script();
    core::setSlot("CRGO_I1", D(2024, 5, 1));
    core::setSlot("CRGO_F1", xb::Value::emptyDate());
    ParamDialog dlg("Fechas");
    dlg.range(core::dateRange("Fecha"));
    dlg.build();
    kit::Get* from = dlg.fromField(1);
    kit::Get* to = dlg.toField(1);
    ASSERT_TRUE(from->setFocus());
    ASSERT_TRUE(to->setFocus());  // leaving "from" runs RMOVER: "to" := "from"
    EXPECT_EQ(dtoc(core::slot("CRGO_F1")), "01/05/2024");
    ASSERT_TRUE(to->type("01/04/2024"));  // before "from": refused
    EXPECT_FALSE(from->setFocus());
    // The field kept is entered afresh: the next key typed replaces it.
    EXPECT_TRUE(to->selectedAll());
    ASSERT_TRUE(to->type("31/05/2024"));
    // Typing replaces the selection, so the field is no longer wholly selected.
    EXPECT_FALSE(to->selectedAll());
    EXPECT_TRUE(from->setFocus());
    EXPECT_EQ(dtoc(core::slot("CRGO_F1")), "31/05/2024");
}

// The first criterion is bound to CRGO_C3 instead of its own slot, and the get takes that name as
// cRgo_C3. memberOf("APC") refuses "X", so focus cannot move to the second criterion and the field
// is reselected. "P" passes and is written to CRGO_C3.
TEST_F(Dialog, MembershipCheckAndCriterionMappedToAnotherSlot) {
    script();
    core::setSlot("CRGO_C3", T(" "));
    ParamDialog dlg("Criterio");
    dlg.criterion(core::critField("Estado").bindTo(core::SlotRef::var("CRGO_C3")).check(core::memberOf("APC")));
    dlg.criterion(core::critField("Otro"));
    // Slot of the second criterion, which has no bindTo, filled before build().
    core::setSlot("CRGO_C2", T("  "));
    dlg.build();
    kit::Get* g = dlg.critField(1);
    EXPECT_EQ(g->name(), "cRgo_C3");
    ASSERT_TRUE(g->setFocus());
    ASSERT_TRUE(g->type("X"));
    EXPECT_FALSE(dlg.critField(2)->setFocus());
    EXPECT_TRUE(g->selectedAll());
    ASSERT_TRUE(g->type("P"));
    EXPECT_TRUE(dlg.critField(2)->setFocus());
    EXPECT_EQ(core::slot("CRGO_C3").str(), "P");
}

// SlotRef::module binds the field to the local Value code. Typing "AB" and leaving the field
// writes back into code. The field keeps the four-blank width, so the result is compared after
// alltrim.
TEST_F(Dialog, ModuleVariableBinding) {
    script();
    xb::Value code = T("    ");
    ParamDialog dlg("Modulo");
    dlg.criterion(core::critField("Codigo").bindTo(core::SlotRef::module("CODMOD", code)));
    dlg.criterion(core::critField("Otro").bindTo(core::SlotRef::module("OTRO", code)));
    dlg.build();
    ASSERT_TRUE(dlg.critField(1)->setFocus());
    ASSERT_TRUE(dlg.critField(1)->type("AB"));
    ASSERT_TRUE(dlg.critField(2)->setFocus());
    EXPECT_EQ(xb::alltrim(code.str()), "AB");
}

// The documentsCustomer toggle starts off, with the label "Orden por Cliente". Each press flips
// it, rewrites the label that orderLabel placed at row 98, column 237, and leaves focus on the
// order button itself.
TEST_F(Dialog, OrderTogglePressedTwice) {
    script();
    core::OrderToggle order = core::orders::documentsCustomer();
    ParamDialog dlg("Orden");
    dlg.buttons({core::exitButton(), core::orderButton(order)});
    dlg.orderLabel(order, 98, 237);
    kit::Dialog& d = dlg.build();
    // The label is a Say found by its position, since orderLabel returns no control.
    kit::Say* label = nullptr;
    for (auto& c : d.controls())
        if (c->kind() == kit::ControlKind::Say && c->row() == 98 && c->col() == 237)
            label = static_cast<kit::Say*>(c.get());
    ASSERT_NE(label, nullptr);
    kit::Button* b = dlg.button(core::ButtonRole::Order);
    EXPECT_EQ(b->row(), 80);
    EXPECT_FALSE(order.on());
    EXPECT_EQ(label->text(), "Orden por Cliente");
    b->press();
    EXPECT_TRUE(order.on());
    EXPECT_EQ(label->text(), "Orden por Documentos");
    EXPECT_EQ(d.focused(), b);
    b->press();
    EXPECT_FALSE(order.on());
    EXPECT_EQ(label->text(), "Orden por Cliente");
}

// The fourth argument of orderLabel chooses the button that takes focus after a press, here
// Workbook. One press of numberDate gives the caption "Ordenado por Numero".
TEST_F(Dialog, OrderToggleCanFocusTheWorkbookButton) {
    script();
    core::OrderToggle order = core::orders::numberDate();
    ParamDialog dlg("Orden");
    dlg.buttons({core::exitButton(), core::workbookButton([] {}), core::orderButton(order)});
    dlg.orderLabel(order, 95, 237, core::ButtonRole::Workbook);
    kit::Dialog& d = dlg.build();
    dlg.button(core::ButtonRole::Order)->press();
    EXPECT_EQ(d.focused(), dlg.button(core::ButtonRole::Workbook));
    EXPECT_EQ(order.caption(), "Ordenado por Numero");
}

// Choosing item 1 of the combo stores "Facturas (FC)" in CRGO_C1. It also sets the dialog title to
// the titleOnChange prefix followed by that item.
TEST_F(Dialog, ComboCriterionWritesTheTitle) {
    script();
    core::setSlot("CRGO_C1", T("Todos (*) "));
    ParamDialog dlg("Listado de Documentos Vencidos");
    dlg.criterion(core::critCombo("Tipo documento", {"Todos (*)", "Facturas (FC)"}, 8.6, 8.8)
                      .titleOnChange("Listado de Documentos Vencidos: "));
    dlg.build();
    kit::Combo* cb = dlg.critCombo(1);
    ASSERT_NE(cb, nullptr);
    // 8.6 text rows of 14 units and 8.8 columns of 8: the "from" column of
    // the fourth criterion row.
    EXPECT_DOUBLE_EQ(cb->row(), 8.6 * 14);
    EXPECT_DOUBLE_EQ(cb->col(), 8.8 * 8);
    cb->choose(1);
    EXPECT_EQ(dlg.dialog().title(), "Listado de Documentos Vencidos: Facturas (FC)");
    EXPECT_EQ(core::slot("CRGO_C1").str(), "Facturas (FC)");
}

// A program name that is blank before the file name makes APPRUN return false and start nothing.
// This holds whether it is called directly or through the evaluator, and the transcript then has
// no "start".
TEST_F(Dialog, ApprunWithTheBlankProgramStartsNothing) {
    script();
    EXPECT_FALSE(core::APPRUN("  VENCIM23.XLS", true));
    EXPECT_FALSE(xb::evaluate("APPRUN(' ' + ' VENCIM23.XLS', .T.)").log());
    EXPECT_EQ(transcript().find("start"), std::string::npos) << transcript();
}

}  // namespace
