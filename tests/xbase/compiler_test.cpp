// The expression compiler against a fake workspace, memory variables and
// errors.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "platform/xbase/builtins.h"
#include "platform/xbase/check.h"
#include "platform/xbase/codepage.h"
#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"
#include "platform/xbase/functions.h"
#include "platform/xbase/runtime.h"
#include "tests/xbase/fake_workspace.h"

using namespace xb;
using xbtest::FakeWorkspace;

namespace {

// Builds the DayNumber of a calendar date through date::fromYmd, so the tables and expected values
// below read as year, month, day.
DayNumber d(int y, int m, int dd) { return date::fromYmd(y, m, dd); }

// Each test gets a runtime whose field lookups go to the fixture's FakeWorkspace, so the compiled
// texts read and write the fake tables rather than real files.
class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the data source is set, so that the workspace set next is the one
        // in force for the test and no variable declared by an earlier test is seen.
        rt().reset();
        rt().setDataSource(&ws);
    }
    // Resets again before the fixture, and with it the workspace handed to the runtime as data
    // source, is destroyed.
    void TearDown() override { rt().reset(); }

    // The sales documents table with a few records.
    int openFac() {
        // The four records, by row index 0 to 3, are documents 1 to 4: types FC, FC, CR, FC; dates
        // 2024-03-01, 2024-03-20, 2024-04-02 and the empty date; sellers padded to four characters
        // ("V1  ", "V2  ", "V1  ", "V1  "); amounts 100, 250, -30 and 0. The filter counts in the
        // first test are traced against these rows.
        int a = ws.open("FAC", {"FAC_TIPO", "FAC_NUMERO", "FAC_FECHA", "FAC_CODVEN", "FAC_NETO"});
        ws.append(a, {Value::text("FC"), Value::text("00000001"), Value::date(d(2024, 3, 1)), Value::text("V1  "),
                      Value::number(100, 14, 2)});
        ws.append(a, {Value::text("FC"), Value::text("00000002"), Value::date(d(2024, 3, 20)), Value::text("V2  "),
                      Value::number(250, 14, 2)});
        ws.append(a, {Value::text("CR"), Value::text("00000003"), Value::date(d(2024, 4, 2)), Value::text("V1  "),
                      Value::number(-30, 14, 2)});
        // The fourth record carries the empty date and a zero amount, the edge cases for DTOS and
        // for range filters.
        ws.append(a, {Value::text("FC"), Value::text("00000004"), Value::date(kEmptyDate), Value::text("V1  "),
                      Value::number(0, 14, 2)});
        return a;
    }

    // Moves the record pointer of `area` over every row by its 0-based index and counts the rows
    // on which the block's test() is true. It does not select the area, so the block must reach
    // the fields through their alias, and it leaves the pointer on the last row.
    int countMatches(const BlockPtr& b, int area) {
        int n = 0;
        for (std::size_t r = 0; r < ws.area(area).rows.size(); ++r) {
            ws.go(area, r);
            if (b->test()) ++n;
        }
        return n;
    }

    // fieldIndexCalls on this workspace counts field-name lookups; the tests compare it before and
    // after evaluations to tell whether names were resolved again.
    FakeWorkspace ws;
};

}  // namespace

// The filter is compiled before FAC exists and names its variables in a mixed case, while the test
// sets them in either case: variable names are matched regardless of case.
TEST_F(CompilerTest, ReportFilterSeesTheSlotsAtEachEvaluation) {
    // Declared without a value; the range slots take their values only after the filter text is
    // compiled.
    rt().declareGlobal("CRGO_I1");
    rt().declareGlobal("CRGO_C2");
    // Compiled before the table is opened, as the reports do.
    BlockPtr filter = BLOQ(
        ".t. .and. DTOS(FAC->FAC_FECHA) >= DTOS(cRgo_I1) .and. ALLTRIM(FAC->FAC_CODVEN)==ALLTRIM(cRgo_C2)");
    int fac = openFac();
    ws.select(fac);

    rt().set("cRgo_I1", Value::date(d(2024, 3, 10)));
    rt().set("CRGO_C2", Value::text("V1"));
    // Trace: a from-date of 2024-03-10 rejects document 1 (03-01) and document 4 (blank DTOS sorts
    // before "20240310"); seller V1 rejects document 2; only document 3 passes.
    EXPECT_EQ(countMatches(filter, fac), 1);  // only document 3

    // By now every name in the filter has been bound; the later passes with new slot values must
    // not look any field up again.
    int lookups = ws.fieldIndexCalls;
    rt().set("CRGO_I1", Value::date(d(2024, 1, 1)));
    // With the from-date at 2024-01-01 documents 1 and 3 pass; document 4's blank date still sorts
    // below "20240101".
    EXPECT_EQ(countMatches(filter, fac), 2);  // documents 1 and 3
    // The trailing blank in "V2 " is removed by ALLTRIM on both sides, so document 2 matches the
    // padded "V2  ".
    rt().set("CRGO_C2", Value::text("V2 "));
    EXPECT_EQ(countMatches(filter, fac), 1);  // document 2
    rt().set("CRGO_I1", Value::emptyDate());  // DTOS of the empty date is blanks: every date passes
    rt().set("CRGO_C2", Value::text("V1"));
    EXPECT_EQ(countMatches(filter, fac), 3);
    EXPECT_EQ(ws.fieldIndexCalls, lookups) << "names were looked up again per record";
}

// A bound filter must notice the table coming and going: it fails before FAC is open, binds once
// it is, and fails again after close.
TEST_F(CompilerTest, FilterRebindsWhenTablesChange) {
    rt().declareGlobal("CRGO_C1", Value::text("FC"));
    BlockPtr filter = BLOQ("FAC->FAC_TIPO == cRgo_C1");
    EXPECT_THROW(filter->test(), Error);  // FAC is not open yet
    int fac = openFac();
    // Row 0 is document 1, of type FC, equal to the slot's "FC".
    ws.go(fac, 0);
    EXPECT_TRUE(filter->test());
    // After the close the alias is gone, so the error must be NoAlias and its operation must name
    // FAC.
    ws.close(fac);
    try {
        filter->test();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NoAlias);
        EXPECT_NE(e.operation().find("FAC"), std::string::npos);
    }
}

// A bare name resolves to a field only of the selected area; with nothing selected it falls back
// to the memory variable of that name.
TEST_F(CompilerTest, BareNameIsFieldOfSelectedAreaElseVariable) {
    int fac = openFac();
    rt().declareGlobal("FAC_TIPO", Value::text("variable"));
    rt().declareGlobal("OTRO", Value::text("otro"));
    Expression e = Expression::compile("FAC_TIPO");
    // Row 2 is document 3, whose type is CR, told apart from the variable's text.
    ws.go(fac, 2);
    EXPECT_EQ(e.eval().str(), "variable");  // no area selected
    ws.select(fac);
    EXPECT_EQ(e.eval().str(), "CR");  // the field wins
    EXPECT_EQ(evaluate("OTRO").str(), "otro");
    // The M-> prefix reaches the memory variable even while the selected area has a field of the
    // same name.
    EXPECT_EQ(evaluate("M->FAC_TIPO").str(), "variable");
    // An assignment to a bare name always goes to the variable.
    evaluate("FAC_TIPO := 'cambiada'");
    EXPECT_EQ(rt().get("FAC_TIPO").str(), "cambiada");
    // Column 0 of row 2 is FAC_TIPO of document 3, still CR: the bare-name assignment did not
    // reach the table.
    EXPECT_EQ(ws.area(fac).rows[2][0].str(), "CR");
    // A field is written through its alias.
    evaluate("FAC->FAC_TIPO := 'DB'");
    EXPECT_EQ(ws.area(fac).rows[2][0].str(), "DB");
}

// In these tests the fake workspace numbers areas from 1 in the order they are opened: FAC 1, CLI
// 2, C3 3, C4 4 and TABLA 5, which the letters A to E address.
TEST_F(CompilerTest, AliasesAndAreaLetters) {
    openFac();
    int a2 = ws.open("CLI", {"CLI_CODIGO"});
    ws.append(a2, {Value::text("00000001")});
    ws.open("C3", {"X"});
    ws.open("C4", {"X"});
    int e5 = ws.open("TABLA", {"CODIGO", "GRUPO"});
    ws.append(e5, {Value::text("P001"), Value::text("G1")});
    EXPECT_EQ(evaluate("E->CODIGO").str(), "P001");  // E is work area 5
    // Alias letters and field names are matched in either case.
    EXPECT_EQ(evaluate("e->grupo").str(), "G1");
    EXPECT_EQ(evaluate("CLI->(CLI_CODIGO)").str(), "00000001");
    ws.select(1);
    // CLI->( ) evaluates its inner expression in area 2; the bare FAC_TIPO after it must again
    // come from the selected area 1, where the pointer still stands on row 0, giving "FC".
    EXPECT_EQ(evaluate("CLI->(CLI_CODIGO) + FAC_TIPO").str(), "00000001FC");
    EXPECT_EQ(ws.selectedArea(), 1);  // the selection is restored
    // Both comparisons hold for "P001" against "P0": a text comparison here only goes as far as
    // the right operand's length, so the range is met on the prefix.
    EXPECT_EQ(evaluate("TABLA->CODIGO >= 'P0' .and. TABLA->CODIGO <= 'P0'").log(), true);
    // NADA names no open area, so evaluation fails instead of yielding an empty value.
    EXPECT_THROW(evaluate("NADA->CODIGO"), Error);
    try {
        evaluate("CLI->NOEXISTE");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NoField);
        // The error's operation is the whole alias->field text as written, not only the field
        // name.
        EXPECT_EQ(e.operation(), "CLI->NOEXISTE");
    }
}

// Field positions are 1-based and refer to the selected area's current record.
TEST_F(CompilerTest, FieldsByPosition) {
    int fac = openFac();
    ws.select(fac);
    ws.go(fac, 1);
    // Position 2 is FAC_NUMERO, and row 1 is document 2.
    EXPECT_EQ(evaluate("FIELDGET(2)").str(), "00000002");
    // A position past the last field gives NIL rather than an error.
    EXPECT_TRUE(evaluate("FIELDGET(99)").isNil());
    // FIELDPOS ignores case: FAC_NETO is the fifth field; an unknown name gives 0.
    EXPECT_EQ(evaluate("FIELDPOS('fac_neto')").num(), 5);
    EXPECT_EQ(evaluate("FIELDPOS('NADA')").num(), 0);
    // FIELDPUT writes position 1, FAC_TIPO, of the current row 1.
    evaluate("FIELDPUT(1, 'DB')");
    EXPECT_EQ(ws.area(fac).rows[1][0].str(), "DB");
}

// The alias switch inside the expression must not undo its bindings, or every evaluation would pay
// the lookups again.
TEST_F(CompilerTest, AliasExpressionDoesNotForceRebindPerEvaluation) {
    int fac = openFac();
    ws.open("CLI", {"CLI_CODIGO"});
    // Area 2 is CLI, opened just before.
    ws.append(2, {Value::text("X")});
    ws.select(fac);
    Expression e = Expression::compile("CLI->(CLI_CODIGO) + FAC_TIPO");
    // The first evaluation binds the names; the snapshot that follows only covers the 100 repeats.
    e.eval();
    int lookups = ws.fieldIndexCalls;
    for (int i = 0; i < 100; ++i) e.eval();
    EXPECT_EQ(ws.fieldIndexCalls, lookups);
}

// reader is compiled while no NTOTAL exists and outside any frame; it must find the private made
// inside T_ENTRADA only while that frame lives. Both lambdas capture reader by reference, and it
// outlives every call made here.
TEST_F(CompilerTest, PrivateVariablesLiveWhileTheirFrameLives) {
    Expression reader = Expression::compile("nTotal + 1");
    functions().add("T_PASO_INTERNO", [&](std::span<const Value>) { return reader.eval(); });
    functions().add("T_ENTRADA", [](std::span<const Value>) {
        // The frame lives for the body of this entry; the assignment below, finding no variable of
        // that name, creates it in this frame.
        PrivateFrame frame;
        evaluate("nTotal := 41");                   // created by assignment inside the entry
        return evaluate("T_PASO_INTERNO()");         // visible to what it calls
    });
    // nTotal is 41 when the nested call evaluates reader, giving 41 + 1 = 42.
    EXPECT_EQ(evaluate("T_ENTRADA()").num(), 42);
    // The frame's destructor has removed the private.
    EXPECT_FALSE(rt().exists("NTOTAL"));
    try {
        reader.eval();
        FAIL();
    } catch (const Error& e) {
        // The error names the variable in upper case, whatever case the text used.
        EXPECT_EQ(e.code(), ErrorCode::UndefinedVariable);
        EXPECT_EQ(e.operation(), "NTOTAL");
    }
}

// An assignment changes whichever variable is visible and creates nothing when one exists; only an
// explicit declaration in a frame hides a global.
TEST_F(CompilerTest, AssignmentChangesTheVisibleVariable) {
    rt().declareGlobal("K", Value::number(7));
    {
        PrivateFrame f;
        evaluate("K := 9");          // the global exists: it is changed, not hidden
        f.declare("K", Value::number(1));  // an explicit private hides it
        EXPECT_EQ(evaluate("K").num(), 1);
        // K++ works on the private, 1 to 2; the global stays 9 and shows again once the frame
        // ends.
        evaluate("K++");
        EXPECT_EQ(evaluate("K").num(), 2);
    }
    EXPECT_EQ(evaluate("K").num(), 9);
    rt().declareGlobal("CRGO_I7");
    EXPECT_FALSE(rt().get("CRGO_I7").log());  // a declared global starts as false
    EXPECT_TRUE(rt().get("CRGO_I7").isLogical());
}

// A function registered with addByRef gets the arguments as mutable Values; with @ in the text its
// writes reach the caller's variables.
TEST_F(CompilerTest, ByReferenceArguments) {
    functions().addByRef("T_RMOVER", [](std::span<Value> a) {
        if (empty(a[0]) || empty(a[1])) a[1] = a[0];
        return Value::logical(true);
    });
    rt().declareGlobal("CRGO_I1", Value::date(d(2024, 5, 1)));
    rt().declareGlobal("CRGO_F1", Value::emptyDate());
    // Trace: the from-date is 2024-05-01 and the to-date empty, so the function copies the
    // from-date into CRGO_F1.
    EXPECT_TRUE(evaluate("T_RMOVER(@cRgo_I1, @cRgo_F1)").log());
    EXPECT_EQ(rt().get("CRGO_F1").day(), d(2024, 5, 1));
    rt().set("CRGO_F1", Value::date(d(2024, 6, 1)));
    // Neither date is empty now, so CRGO_F1 keeps 2024-06-01.
    evaluate("T_RMOVER(@cRgo_I1, @cRgo_F1)");
    EXPECT_EQ(rt().get("CRGO_F1").day(), d(2024, 6, 1));
    rt().set("CRGO_I1", Value::emptyDate());
    // An empty from-date is copied over too, leaving CRGO_F1 at the empty date.
    evaluate("T_RMOVER(@cRgo_I1, @cRgo_F1)");
    EXPECT_EQ(rt().get("CRGO_F1").day(), kEmptyDate);
}

// A block's value is its last expression, missing parameters are NIL, and an inner block keeps the
// outer block's parameter.
TEST_F(CompilerTest, CodeBlocks) {
    EXPECT_EQ(evaluate("EVAL({|a, b| a + b}, 2, 3)").num(), 5);
    // a becomes 10, and the last expression, a + 1, gives 11.
    EXPECT_EQ(evaluate("EVAL({|a| a := a * 2, a + 1}, 5)").num(), 11);
    EXPECT_TRUE(evaluate("EVAL({|a| a}) == NIL").log());  // a missing argument is nil
    // The outer block returns an inner block that keeps n = 3; evaluated with 4 it gives 7.
    EXPECT_EQ(evaluate("EVAL(EVAL({|n| {|m| n + m}}, 3), 4)").num(), 7);
    BlockPtr b = compileBlock("{|x| x * 10}");
    Value args[] = {Value::number(4)};
    EXPECT_EQ(b->eval(args).num(), 40);
    // An empty, blank or NIL filter text makes a block whose test passes every record.
    EXPECT_TRUE(BLOQ("")->test());
    EXPECT_TRUE(BLOQ("   ")->test());
    EXPECT_TRUE(BLOQ(Value())->test());
    EXPECT_FALSE(BLOQ(".t. .and. 1 > 2")->test());
    // eval() accepts a block of any type; only test() requires a logical, as the next line shows.
    EXPECT_EQ(BLOQ("1 + 1")->eval({}).num(), 2);
    EXPECT_THROW(BLOQ("'text'")->test(), Error);  // not a logical
    // BLOQ compiles 'x' without evaluating it, so the undefined x raises nothing here.
    EXPECT_EQ(evaluate("VALTYPE(BLOQ('x'))").str(), "B");
    EXPECT_EQ(evaluate("EVAL(BLOQ('2*3'))").num(), 6);
}

// Each case pins a rule of precedence or associativity by a value that another reading would
// change.
TEST_F(CompilerTest, OperatorsAndPrecedence) {
    struct Case { const char* expr; double want; };
    // 2 ** 3 ** 2 is 64, so ** groups from the left ((2**3)**2; from the right it would be 512);
    // -2 ** 2 is 4, so unary minus binds tighter than **; (1, 2, 3) yields its last item.
    const Case cases[] = {
        {"1 + 2 * 3", 7}, {"(1 + 2) * 3", 9}, {"2 ** 3 ** 2", 64}, {"-2 ** 2", 4}, {"10 - 4 - 3", 3},
        {"7 % 3", 1},     {"IIF(1 > 2, 1, 2)", 2}, {".5 + .5", 1},  {"0x10", 16},   {"(1, 2, 3)", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.expr).num(), c.want) << c.expr;
    struct LCase { const char* expr; bool want; };
    // .T. .OR. .F. .AND. .F. is true only if .AND. binds tighter than .OR.; !1 == 2 is true
    // because ! applies to the comparison (!1 would not be logical); the cases with NOEXISTE pass
    // only if the unneeded operand or IIF branch is never evaluated.
    const LCase lcases[] = {
        {".T. .OR. .F. .AND. .F.", true}, {".NOT. .T. .OR. .T.", true}, {"!.T.", false},
        {"!1 == 2", true},                {".t. .and. .f.", false},     {"1 < 2 .and. 'a' $ 'abc'", true},
        {".F. .AND. NOEXISTE", false},    {".T. .OR. NOEXISTE", true},  {"IIF(.T., .T., NOEXISTE)", true},
    };
    for (const LCase& c : lcases) EXPECT_EQ(evaluate(c.expr).log(), c.want) << c.expr;
    // Trace: nA++ gives 5 and leaves 6, ++nA gives 7, nA-- gives 7 and leaves 6, += 4 gives 10, /=
    // 4 gives 2.5.
    evaluate("nA := 5");
    EXPECT_EQ(evaluate("nA++").num(), 5);
    EXPECT_EQ(evaluate("++nA").num(), 7);
    EXPECT_EQ(evaluate("nA--").num(), 7);
    EXPECT_EQ(evaluate("nA += 4").num(), 10);
    EXPECT_EQ(evaluate("nA /= 4").num(), 2.5);
}

TEST_F(CompilerTest, RunTimeErrorsCarryOperationArgumentsAndDescription) {
    try {
        evaluate("'A' + 1");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.operation(), "+");
        ASSERT_EQ(e.args().size(), 2u);
        EXPECT_EQ(e.args()[0].str(), "A");
        EXPECT_EQ(e.args()[1].num(), 1);
        EXPECT_EQ(e.code(), ErrorCode::ArgumentError);
        EXPECT_FALSE(e.description().empty());
        // The report lists each argument with its type letter and its value quoted.
        EXPECT_NE(e.report().find("Argumento 1 [C]: \"A\""), std::string::npos);
    }
    try {
        evaluate("NOSUCHFN(1)");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.operation(), "NOSUCHFN");
        EXPECT_EQ(e.code(), ErrorCode::UndefinedFunction);
    }
    try {
        evaluate("cNoCreada");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.operation(), "CNOCREADA");
        EXPECT_EQ(e.code(), ErrorCode::UndefinedVariable);
    }
    // Each of these mixes a type the operator or function refuses, and must raise rather than
    // coerce.
    EXPECT_THROW(evaluate("SUBSTR(1, 2)"), Error);
    EXPECT_THROW(evaluate("DTOS('x')"), Error);
    EXPECT_THROW(evaluate("ALLTRIM(3)"), Error);
    EXPECT_THROW(evaluate("0d20240101 < 'x'"), Error);
    EXPECT_THROW(evaluate(".T. .AND. 1"), Error);
}

// Every function's arguments are counted: told before the text runs (the
// checks of hand-written texts, in Spanish, with the way on) and by the bind
// step (the run-time error), never run with one too many or too few. The one
// mistake named per text; "" for a sound one.
TEST_F(CompilerTest, FunctionsAreGivenTheArgumentsTheyTake) {
    // Each case pairs a text with the message of the check made before running and the words the
    // run-time error must contain; position is 1-based.
    struct Case {
        const char* text;
        const char* check;  // the check's words (UTF-8); "" when the text is sound
        const char* bind;   // the bind step's
        unsigned position;  // 1-based, of the mistake
    } cases[] = {
        {"ROUND(1.5 * 1,16, 2)",
         "ROUND() lleva 2 argumentos, y aquí recibe 3; escriba el punto decimal: \"1.16\", no \"1,16\"",
         "ROUND() lleva 2 argumentos, y aquí recibe 3", 14},
        {"ROUND(1.5)", "ROUND() lleva 2 argumentos, y aquí recibe 1", "ROUND() lleva 2 argumentos, y aquí recibe 1", 1},
        {"'x' + SUBSTR('abc')", "SUBSTR() lleva 2 o 3 argumentos, y aquí recibe 1",
         "SUBSTR() lleva 2 o 3 argumentos, y aquí recibe 1", 7},
        {"DATE(1)", "DATE() no lleva argumentos, y aquí recibe 1", "DATE() no lleva argumentos, y aquí recibe 1", 1},
        {"STUFF('abc', 1, 2)", "STUFF() lleva 4 argumentos, y aquí recibe 3", "STUFF() lleva 4 argumentos, y aquí recibe 3", 1},
        {"UPPER(LOWER('A', 'B'))", "LOWER() lleva 1 argumento, y aquí recibe 2",
         "LOWER() lleva 1 argumento, y aquí recibe 2", 7},
        {"STR(1, 10, 2, 3)", "STR() lleva de 1 a 3 argumentos, y aquí recibe 4",
         "STR() lleva de 1 a 3 argumentos, y aquí recibe 4", 1},
        {"EVAL()", "EVAL() lleva al menos 1 argumento, y aquí recibe 0", "EVAL() lleva al menos 1 argumento, y aquí recibe 0", 1},
        {"ROUND(1.5 * 1.16, 2)", "", "", 0},
        {"SUBSTR('abc', 2) + SUBSTR('abc', 1, 1) + PADR('a', 3, ) + DTOS(DATE())", "", "", 0},
        {"IIF(.T., ROUND(2.345, 2), 0) + MAX(1, 2) + NOR(1, 2, 4)", "", "", 0},
    };
    // Sound texts must pass the check and also run without error, so the check refuses nothing the
    // functions accept.
    for (const auto& c : cases) {
        const std::optional<TextMistake> m = wrongArgumentCount(Expression::compile(c.text));
        if (!*c.check) {
            EXPECT_FALSE(m) << c.text << ": " << m->what;
            EXPECT_NO_THROW(evaluate(c.text)) << c.text;
            continue;
        }
        ASSERT_TRUE(m) << c.text;
        // The messages are compared in the 1252 code page, so the UTF-8 literals are converted
        // first.
        EXPECT_EQ(m->what, cp::utf8To1252(c.check)) << c.text;
        // The mistake's pos is 0-based. Trace for the ROUND case: the 14th character of "ROUND(1.5
        // * 1,16, 2)" is the comma written as a decimal point; for nested calls such as
        // UPPER(LOWER(...)) it is the start of the inner name, 7.
        EXPECT_EQ(m->pos + 1, c.position) << c.text;
        // The same text must then fail at bind time with an ArgumentError placed in the text; only
        // the count words are required there, not the check's hint.
        try {
            evaluate(c.text);
            ADD_FAILURE() << "ran: " << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::ArgumentError) << c.text;
            EXPECT_NE(e.description().find(cp::utf8To1252(c.bind)), std::string::npos) << c.text << ": " << e.description();
            EXPECT_TRUE(e.placed()) << c.text;
        }
    }
    // A function registered without its count is not counted.
    functions().add("SINCUENTA", [](std::span<const Value> a) { return Value::number(a.size()); });
    // SINCUENTA has no registered count, so neither the check nor the bind step refuses three
    // arguments.
    EXPECT_FALSE(wrongArgumentCount(Expression::compile("SINCUENTA(1, 2, 3)")));
    EXPECT_EQ(evaluate("SINCUENTA(1, 2, 3)").num(), 3);
}

// The types a function's arguments take are registered with their count,
// and checked in the same way before the text runs: an argument whose type
// shows (a literal, a field of a known type, what a known function gives)
// and that the function refuses when it runs is the mistake, named with the
// argument and the way on; what the function takes, or what cannot be told,
// passes. Every refused text is refused by the function when it runs too.
TEST_F(CompilerTest, ArgumentTypesAreCheckedAsTheirCount) {
    // PRECIO1 a number field, NOMBRE a text, FECHA a date, ACTIVO a logical.
    const NameType fields = [](const std::string&, const std::string& name) -> char {
        // Maps a field name to its type letter, with 'U' for any name not listed; the first
        // parameter is not used.
        if (name == "PRECIO1") return 'N';
        if (name == "NOMBRE") return 'C';
        if (name == "FECHA") return 'D';
        if (name == "ACTIVO") return 'L';
        return 'U';
    };
    // position is 1-based, at the start of the offending argument: in "'Bs. ' + ALLTRIM(PRECIO1 *
    // 1.16)" it is 18, where PRECIO1 begins.
    struct Case {
        const char* text;
        const char* mistake;  // UTF-8; "" when sound
        unsigned position;
        const char* run;      // the same call with values, as it runs ("" when sound)
    } cases[] = {
        {"UPPER(PRECIO1)",
         "UPPER() recibe un texto como argumento 1, y se le da un número; pase el número a texto con STR() "
         "(ALLTRIM(STR(...)) sin blancos)", 7, "UPPER(1.5)"},
        {"'Bs. ' + ALLTRIM(PRECIO1 * 1.16)",
         "ALLTRIM() recibe un texto como argumento 1, y se le da un número; pase el número a texto con STR() "
         "(ALLTRIM(STR(...)) sin blancos)", 18, "ALLTRIM(1.5 * 1.16)"},
        {"ROUND(NOMBRE, 2)",
         "ROUND() recibe un número como argumento 1, y se le da un texto; pase el texto a número con VAL()", 7,
         "ROUND('1.5', 2)"},
        {"DTOC(NOMBRE)", "DTOC() recibe una fecha como argumento 1, y se le da un texto; pase el texto a fecha con CTOD()",
         6, "DTOC('01/02/2024')"},
        {"YEAR(DTOS(FECHA))", "YEAR() recibe una fecha como argumento 1, y se le da un texto; pase el texto a fecha "
                              "con CTOD()", 6, "YEAR(DTOS(DATE()))"},
        {"LEFT(NOMBRE, '3')", "LEFT() recibe un número como argumento 2, y se le da un texto; pase el texto a número "
                              "con VAL()", 14, "LEFT('ABC', '3')"},
        {"MAX(PRECIO1, ACTIVO)", "MAX() recibe un número o una fecha como argumento 2, y se le da un valor lógico", 14,
         "MAX(1, .T.)"},
        {"PADR(ACTIVO, 5, FECHA)", "PADR() recibe un texto como argumento 3, y se le da una fecha; pase la fecha a "
                                   "texto con DTOC() o DTOS()", 17, "PADR(.T., 5, DATE())"},
        // sound, or not to be told before it runs
        {"UPPER(NOMBRE) + STR(PRECIO1, 10, 2) + DTOC(FECHA) + PADR(PRECIO1, 8) + TRANSFORM(FECHA, '@D')", "", 0, ""},
        {"MAX(FECHA, DATE()) > MIN(FECHA, CTOD('01/01/2024')) .AND. EMPTY(PRECIO1)", "", 0, ""},
        {"UPPER(OTRO) + STR(nVariable) + SUBSTR(NOMBRE, 2, ) + SINTIPO(PRECIO1, NOMBRE)", "", 0, ""},
    };
    // SINTIPO has a count but no argument types, so any argument passes the type check.
    functions().add("SINTIPO", {2, 2}, [](std::span<const Value>) { return Value::text("x"); });
    for (const auto& c : cases) {
        // Sound texts include unknown names (OTRO, nVariable) whose type cannot be told; those
        // must pass.
        const TypeCheck t = typeOf(Expression::compile(c.text), fields);
        if (!*c.mistake) {
            EXPECT_FALSE(t.mistake) << c.text << ": " << t.mistake->what;
            continue;
        }
        ASSERT_TRUE(t.mistake) << c.text;
        EXPECT_EQ(t.mistake->what, cp::utf8To1252(c.mistake)) << c.text;
        EXPECT_EQ(t.mistake->pos + 1, c.position) << c.text;
        try {
            // Each refused text is matched by the same call with literal values, proving that the
            // function itself refuses it when it runs.
            evaluate(c.run);
            ADD_FAILURE() << "ran: " << c.run;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::ArgumentError) << c.run;
        }
    }
}

// A text that does not compile names where the compiler stopped; the
// checks of hand-written texts tell the same mistake in a person's words (in
// Spanish: the parenthesis left open, the value missing after an operator),
// where it shows.
TEST_F(CompilerTest, CompileErrorsNameTextAndPosition) {
    // pos is where the compiler stopped; wordsPos is where the plain-words message points, which
    // can differ: for "12abc" the compiler stops at 2, the words point at the start of the number,
    // 0.
    struct Case {
        const char* text;
        std::size_t pos;
        const char* words;  // compileMistake's, UTF-8
        std::size_t wordsPos;
    };
    const Case cases[] = {
        {"1 +", 3, "la expresión termina antes de tiempo: falta un valor después de «+»", 3},
        {"FAC->", 5, "falta el nombre del campo después de «->»", 5},
        {"(a", 2, "falta el paréntesis de cierre ) del paréntesis abierto en la posición 1", 2},
        {"'abc", 0, "falta la comilla ' que cierra el texto que empieza en la posición 1", 0},
        {"a b", 2, "falta un operador o una coma entre «a» y «b»", 2},
        {"F(1,,", 5, "falta el paréntesis de cierre ) del paréntesis abierto en la posición 2", 5},
        {"1 := 2", 2, "a la izquierda de «:=» va el nombre de una variable o de un campo", 2},
        {"{|a| a", 6, "falta la llave de cierre } del bloque abierto en la posición 1", 6},
        {".xyz.", 0, "«.xyz.» no es .AND., .OR., .NOT., .T. ni .F. (las palabras lógicas van entre puntos)", 0},
        {"a & b", 2, "el operador de macro & no se puede usar en una expresión", 2},
        {"", 0, "la expresión está vacía", 0},
        {"12abc", 2, "«12abc» no es un número bien escrito (un número es de cifras y un punto decimal: 1.16)", 0},
        {"a)", 1, "sobra este paréntesis de cierre: no hay ningún paréntesis abierto que cerrar", 1},
        {"F(a}", 3, "este «}» cierra antes de tiempo: falta el paréntesis ) que cierra el abierto en la posición 2", 3},
        {"a ? b", 2, "el carácter «?» no se usa en las expresiones", 2},
        {"a * / b", 4, "falta un valor antes de «/», después de «*»", 4},
    };
    for (const Case& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "compiled: " << c.text;
        } catch (const CompileError& e) {
            // The error keeps the whole text it failed on.
            EXPECT_EQ(e.text(), c.text);
            EXPECT_EQ(e.position(), c.pos) << c.text << ": " << e.what();
            EXPECT_EQ(e.code(), ErrorCode::Syntax);
            const TextMistake m = compileMistake(e);
            EXPECT_EQ(m.what, cp::utf8To1252(c.words)) << c.text;
            EXPECT_EQ(m.pos, c.wordsPos) << c.text;
        }
    }
    // BLOQ compiles at once, so the error comes from BLOQ itself, at position 10, the end of the
    // text.
    try {
        BLOQ(".t. .and. ");
        FAIL();
    } catch (const CompileError& e) {
        EXPECT_EQ(e.text(), ".t. .and. ");
        EXPECT_EQ(e.position(), 10u);
    }
    // TYPE gives "UE" for a text that does not compile, "U" for one that names an undefined
    // variable, and the value's type letter otherwise.
    EXPECT_EQ(TYPE("1 +"), "UE");
    EXPECT_EQ(TYPE("cNoCreada"), "U");
    EXPECT_EQ(TYPE("'x'"), "C");
}

// A run-time error of the language is placed in the text that names what
// failed (the innermost one), and its report shows that text with a caret
// under the place; its description is Spanish, its code stays.
TEST_F(CompilerTest, RunTimeErrorsArePlacedInTheirText) {
    // position is 0-based in the text that names what failed; the report prints it 1-based.
    struct Case {
        const char* text;
        bool block;             // evaluated as a block made of the text (BLOQ), else as an expression
        ErrorCode code;
        const char* says;       // in the description, UTF-8
        std::size_t position;   // 0-based, in the text
    } cases[] = {
        {"1 + nNoExiste", false, ErrorCode::UndefinedVariable,
         "no existe la variable, ni un campo de la tabla seleccionada con ese nombre", 4},
        {"'a' + UPPER(1)", true, ErrorCode::ArgumentError, "error de argumento (un valor que no admite)", 6},
        {"LEFT('abc', 1, 2, 3) + 'x'", true, ErrorCode::ArgumentError, "LEFT() lleva 2 argumentos, y aquí recibe 4", 0},
        {"1 + 'a'", false, ErrorCode::ArgumentError, "error de argumento", 2},
        {"EVAL({|| nTampoco }) + 1", true, ErrorCode::UndefinedVariable, "no existe la variable", 9},
    };
    // Trace of the EVAL case: nTampoco begins at index 9 of the outer text, and the error is
    // placed there, in the innermost failing name.
    for (const Case& c : cases) {
        try {
            if (c.block)
                EVAL(BLOQ(c.text));
            else
                Expression::compile(c.text).eval();
            ADD_FAILURE() << "ran: " << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.text;
            EXPECT_NE(e.description().find(cp::utf8To1252(c.says)), std::string::npos) << c.text << ": " << e.what();
            ASSERT_TRUE(e.placed()) << c.text;
            EXPECT_EQ(e.placedText(), c.text);
            EXPECT_EQ(e.placedPosition(), c.position) << c.text;
            // The expected lines: the text indented four spaces, then a line with position spaces
            // after the same indent and a caret.
            const std::string shown = "    " + std::string(c.text) + "\n    " + std::string(c.position, ' ') + "^\n";
            EXPECT_NE(e.report().find("En el texto (posici\xF3n " + std::to_string(c.position + 1) + "):\n" + shown),
                      std::string::npos)
                << e.report();
        }
    }
    // A text that does not compile is placed where the compiler stopped.
    try {
        // Compile errors are placed too: position 4, the end of "1 + ", which what() words as
        // position 5.
        BLOQ("1 + ");
        FAIL();
    } catch (const CompileError& e) {
        EXPECT_TRUE(e.placed());
        EXPECT_EQ(e.placedPosition(), 4u);
        EXPECT_NE(e.report().find("    1 + \n        ^\n"), std::string::npos) << e.report();
        EXPECT_NE(std::string(e.what()).find("error de sintaxis en la posici\xF3n 5"), std::string::npos) << e.what();
    }
    // A long line is cut around the place, the caret kept under it.
    const std::string longText = std::string(100, 'a') + "X" + std::string(100, 'b');
    // The place is index 100, the X between 100 a's and 100 b's; the line is cut with "..." at
    // both ends, and the caret's index in its line must fall on X in the cut text line.
    const std::string lines = caretLines(longText, 100, "");
    const std::size_t cut = lines.find('\n');
    ASSERT_NE(cut, std::string::npos);
    const std::string first = lines.substr(0, cut), caret = lines.substr(cut + 1);
    EXPECT_EQ(first.substr(0, 3), "...");
    EXPECT_EQ(first.substr(first.size() - 3), "...");
    EXPECT_EQ(first[caret.find('^')], 'X') << lines;
    // The line of a text of several lines that holds the place.
    EXPECT_EQ(caretLines("uno\ndos + \ntres", 6, "  "), "  dos + \n    ^\n");
}

// Deep or long input must end in a CompileError or a TooDeep run-time error, never in a crash.
TEST_F(CompilerTest, HostileTextsDoNotOverflowTheStack) {
    std::string deep(100000, '(');
    // 100000 nested parentheses exceed the compiler's depth limit and are refused.
    EXPECT_THROW(parse(deep + "1" + std::string(100000, ')')), CompileError);
    std::string chain = "1";
    for (int i = 0; i < 5000; ++i) chain += "+1";
    // A chain of 5000 additions is refused as well, while the same length of .and. terms compiles.
    EXPECT_THROW(parse(chain), CompileError);
    std::string ands = ".t.";
    for (int i = 0; i < 5000; ++i) ands += " .and. .t.";
    EXPECT_TRUE(BLOQ(ands)->test());  // long filters stay flat
    // The block calls itself through the variable bRec, looked up each time it runs, so EVAL
    // recurses until the depth limit stops it.
    evaluate("bRec := {|| EVAL(bRec)}");
    try {
        evaluate("EVAL(bRec)");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::TooDeep);
    }
    // The depth counter is back at 0 after the error unwound every level.
    EXPECT_EQ(rt().evalDepth(), 0);
}

TEST_F(CompilerTest, CommandLineEntryIsAnExpression) {
    int calls = 0;
    functions().add("T_INFPRUEBA", [&](std::span<const Value>) {
        ++calls;
        return Value();
    });
    // A command-line entry is compiled as a block and run with no arguments; a function returning
    // nothing gives NIL.
    BlockPtr b = BLOQ("T_INFPRUEBA()");
    b->eval({});
    EXPECT_EQ(calls, 1);
    // Function names are matched regardless of case.
    EXPECT_EQ(evaluate("t_infprueba()").type(), Type::Nil);
    EXPECT_EQ(calls, 2);
    // A function registered after the text was compiled is found.
    BlockPtr later = BLOQ("T_TARDE(2)");
    functions().add("T_TARDE", [](std::span<const Value> a) { return Value::number(a[0].num() * 2); });
    EXPECT_EQ(later->eval({}).num(), 4);
}

// Some functions have an inline form in compiled texts; each case, including negative, zero and
// past-the-end positions and lengths, must give the same type, text and logical value as the
// registered function called directly.
TEST_F(CompilerTest, InlineFunctionsMatchTheRegistry) {
    int a = ws.open("T", {"C", "F"});
    ws.append(a, {Value::text("  abc def  "), Value::date(d(2024, 7, 9))});
    ws.select(a);
    const Value text = Value::text("  abc def  ");
    struct Case { const char* expr; const char* fn; std::vector<Value> args; };
    const Case cases[] = {
        {"ALLTRIM(C)", "ALLTRIM", {text}},
        {"TRIM(C)", "TRIM", {text}},
        {"RTRIM(C)", "RTRIM", {text}},
        {"LTRIM(C)", "LTRIM", {text}},
        {"LEFT(C, 4)", "LEFT", {text, Value::number(4)}},
        {"LEFT(C, -1)", "LEFT", {text, Value::number(-1)}},
        {"LEFT(C, 99)", "LEFT", {text, Value::number(99)}},
        {"SUBSTR(C, 3, 3)", "SUBSTR", {text, Value::number(3), Value::number(3)}},
        {"SUBSTR(C, -4)", "SUBSTR", {text, Value::number(-4)}},
        {"SUBSTR(C, -40)", "SUBSTR", {text, Value::number(-40)}},
        {"SUBSTR(C, 0)", "SUBSTR", {text, Value::number(0)}},
        {"SUBSTR(C, 3, -1)", "SUBSTR", {text, Value::number(3), Value::number(-1)}},
        {"SUBSTR(C, 30, 2)", "SUBSTR", {text, Value::number(30), Value::number(2)}},
        {"DTOS(F)", "DTOS", {Value::date(d(2024, 7, 9))}},
        {"EMPTY(C)", "EMPTY", {text}},
    };
    for (const Case& c : cases) {
        Value viaInline = evaluate(c.expr);
        // The registry call gets the same argument values as the expression, with the field's text
        // and date given as literals.
        Value viaRegistry = functions().call(c.fn, std::span<const Value>(c.args));
        EXPECT_EQ(viaInline.type(), viaRegistry.type()) << c.expr;
        EXPECT_EQ(viaInline.str(), viaRegistry.str()) << c.expr;
        EXPECT_EQ(viaInline.log(), viaRegistry.log()) << c.expr;
    }
}
