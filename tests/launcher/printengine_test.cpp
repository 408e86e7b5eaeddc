// The print engine's own parts: structure layouts, Code 39, the template
// format, the layout of label rows and the text dump.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "platform/printengine/code39.h"
#include "platform/printengine/dump.h"
#include "platform/printengine/layout.h"
#include "platform/printengine/pe_api.h"
#include "platform/printengine/template.h"

namespace {

TEST(PeStructures, SizesAndOffsets) {
    EXPECT_EQ(sizeof(pe::JobInfo), 22u);
    EXPECT_EQ(sizeof(pe::TableLocation), 258u);
    EXPECT_EQ(sizeof(pe::WindowOptions), 26u);
    EXPECT_EQ(offsetof(pe::JobInfo, printEnded), 20u);
    EXPECT_EQ(offsetof(pe::TableLocation, location), 2u);
    EXPECT_EQ(offsetof(pe::WindowOptions, hasNavigationControls), 6u);
}

// Reads a symbol back from its elements, nine per character and one gap.
std::string decode(const std::vector<pe::Code39Element>& els) {
    std::string out;
    for (std::size_t i = 0; i + 9 <= els.size(); i += 10) {
        bool wide[9];
        for (int e = 0; e < 9; ++e) {
            EXPECT_EQ(els[i + static_cast<std::size_t>(e)].bar, e % 2 == 0);
            wide[e] = els[i + static_cast<std::size_t>(e)].wide;
        }
        out.push_back(pe::code39Decode(wide));
    }
    return out;
}

TEST(Code39, EveryCharacterHasThreeWideElementsAndReadsBack) {
    const std::string all = "*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
    auto els = pe::code39Encode(all);
    ASSERT_TRUE(els);
    ASSERT_EQ(els->size(), all.size() * 10 - 1);
    for (std::size_t i = 0; i < els->size(); i += 10) {
        int wide = 0;
        for (int e = 0; e < 9; ++e) wide += (*els)[i + static_cast<std::size_t>(e)].wide;
        EXPECT_EQ(wide, 3) << "character " << i / 10;
    }
    EXPECT_EQ(decode(*els), all);
}

TEST(Code39, Refusals) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"*ABC*", true},   {"*abc-1*", true}, {"ABC", false},  {"*AB", false},
        {"*A*B*", false},  {"*A_B*", false},  {"*", false},    {"**", true},
        {"*\xD1*", false},
    };
    for (const auto& c : cases) EXPECT_EQ(pe::code39Encode(c.text).has_value(), c.ok) << c.text;
    EXPECT_EQ(pe::code39Framed("AB"), "*AB*");
    EXPECT_EQ(pe::code39Framed("*AB*"), "*AB*");
}

const char* kLabels = R"(RPT 1
TITLE "Labels"
TABLE "\VURUZORE\PRODETQ.DBF"
PAGE paper=letter margins=6,12,6,12
BAND detail height=36
REPEAT count=2 step=100
  BARCODE x=3 y=2 w=90 h=15 name=INV_CODIG{n} text
  FIELD   x=3 y=20 w=60 h=8 name=INV_DESCR{n} lines=2 if=INV_CODIG{n}
  FIELD   x=63 y=29 w=30 h=5 name=PRECIO{n} picture="999,999.99" align=right if=INV_CODIG{n}
END
)";

TEST(Template, ParsesLabelsWithRepeat) {
    pe::Template t = pe::parseTemplate(kLabels, "T.RPT");
    ASSERT_EQ(t.tables.size(), 1u);
    EXPECT_EQ(t.tables[0], "\\VURUZORE\\PRODETQ.DBF");
    const pe::Band* d = t.band(pe::BandKind::Detail);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->elements.size(), 6u);
    EXPECT_EQ(d->elements[3].value, "INV_CODIG2");
    EXPECT_DOUBLE_EQ(d->elements[3].x, 103);
    EXPECT_EQ(d->elements[4].ifName, "INV_CODIG2");
    EXPECT_EQ(d->elements[5].picture, "999,999.99");
    EXPECT_TRUE(d->elements[0].humanText);
}

TEST(Template, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"", "first line must be"},
        {"RPT 2\n", "first line must be"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nTEXT x=0 y=0 w=5 h=5\n", "line 4"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nFIELD x=a y=0 w=5 h=5 name=A\n", "not a number"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nFROB\n", "unknown keyword"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nTEXT x=0 y=0 w=5 h=5 value=\"abc\n", "unterminated"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nREPEAT count=2 step=5\n", "REPEAT without END"},
        {"RPT 1\nTABLE \"X.DBF\"\n", "no detail band"},
        {"RPT 1\nBAND detail height=5\n", "no TABLE"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=500\n", "does not fit"},
        {"RPT 1\nTABLE \"X.DBF\"\nTEXT x=0 y=0 w=5 h=5 value=a\n", "outside a band"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nREPEAT count=1000 step=1\n", "out of range"},
    };
    for (const auto& c : cases) {
        try {
            pe::parseTemplate(c.text, "T.RPT");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const pe::TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("T.RPT"), std::string::npos);
        }
    }
}

// Every mistake of a template is refused when it is read, with the file,
// the line, the word at fault and the problem; none is passed over.
TEST(Template, EveryMistakeIsRefusedWithTheLineAndTheWord) {
    const std::string head = "RPT 1\nTABLE \"X.DBF\"\n";
    const std::string band = "BAND detail height=5\n";
    const std::string field = "FIELD x=0 y=0 w=5 h=5 name=A";
    struct Case {
        std::string text, message;
    } cases[] = {
        // misspelt keywords
        {head + "BANDA detail height=5\n", "line 3: unknown keyword \"BANDA\""},
        {head + band + "LINEA x=0 y=0 x2=5 y2=0\n", "line 4: unknown keyword \"LINEA\""},
        {"Rpt 1\nTABLE \"X.DBF\"\n" + band + "Field x=0 y=0 w=5 h=5 name=A\nfiled x=0\n",
         "line 5: unknown keyword \"filed\""},
        // the format tag
        {"RPT 2\nTABLE \"X.DBF\"\n" + band, "line 1: version \"2\" of RPT is not known (the first line must be \"RPT 1\")"},
        {"RPT 1 bis\nTABLE \"X.DBF\"\n" + band, "line 1: unknown word \"bis\" of RPT"},
        {"REPORT 1\n", "line 1: not a report template (the first line must be \"RPT 1\"): it begins with \"REPORT\""},
        // REPEAT ... END
        {head + band + "REPEAT count=2 step=5\n" + field + "\n", "line 4: REPEAT without END"},
        {head + band + "REPEAT count=2 step=5\n" + field + "\nBAND pagefooter height=5\n",
         "line 6: BAND inside REPEAT (REPEAT of line 4 without END)"},
        {head + band + "REPEAT count=2\n" + field + "\nEND\n", "line 4: REPEAT needs step="},
        {head + band + "REPEAT count=2 step=5 across\n", "line 4: unknown word \"across\" of REPEAT"},
        {head + band + "END\n", "line 4: END without REPEAT"},
        {head + band + "FIELD x=0 y=0 w=5 h=5 name=INV_CODIG{n}\n",
         "line 4: {n} outside REPEAT: only the copies of a REPEAT ... END number their names (write the slot's "
         "number, as INV_CODIG1)"},
        {head + band + "REPEAT count=2 step=5\nEND now\n", "line 5: unknown word \"now\" of END"},
        // numbers
        {head + band + "FIELD x=abc y=0 w=5 h=5 name=A\n", "line 4: x is not a number: \"abc\""},
        {head + band + "FIELD x=1 y=0 w=5 h=5 name=A x=2\n", "line 4: key \"x\" given twice"},
        // unknown keys and words on PAGE, BAND and element lines
        {head + "PAGE paper=letter colour=red\n" + band, "line 3: unknown key \"colour\" of PAGE"},
        {head + "BAND detail height=5 colour=red\n", "line 3: unknown key \"colour\" of BAND"},
        {head + band + field + " colour=red\n", "line 4: unknown key \"colour\" of FIELD"},
        {head + "PAGE paper=letter bolt\n" + band, "line 3: unknown word \"bolt\" of PAGE"},
        {head + "BAND detail height=5 bolt\n", "line 3: unknown word \"bolt\" of BAND"},
        {head + band + field + " bolt\n", "line 4: unknown word \"bolt\" of FIELD"},
        {head + band + "TEXT x=0 y=0 w=5 h=5 value=\"a\" \"b\"\n", "line 4: unknown text \"b\" of TEXT"},
        {head + band + "TEXT x=0 y=0 w=5 h=5 value=a picture=\"999\"\n", "line 4: unknown key \"picture\" of TEXT"},
        {head + band + field + " text\n", "line 4: unknown word \"text\" of FIELD"},
        {head + band + "LINE x=0 y=0 w=5 h=0\n", "line 4: unknown key \"w\" of LINE"},
        {head + band + "BOX x=0 y=0 w=5 h=5 size=8\n", "line 4: a BOX takes no font (\"size\")"},
        {head + band + "FIELD y=0 w=5 h=5 name=A\n", "line 4: FIELD needs x= and y="},
        {head + band + "LINE x=0 y=0 x2=5\n", "line 4: LINE needs x2= and y2="},
        {head + "FONT size=8 heavy\n" + band, "line 3: unknown word \"heavy\" of FONT"},
        {head + "TITLE \"A\" \"B\"\n" + band, "line 3: unknown text \"B\" of TITLE"},
        // what a template has once
        {head + "TABLE \"Y.DBF\"\n" + band,
         "line 3: more than one TABLE line (the first is line 2): a template reads one table"},
        {head + "SORT INV_CODIG1 INV_DESCR1\n" + band,
         "line 3: \"INV_DESCR1\" is not a sort direction (ascending or descending): a template sorts by one field"},
        {head + "SORT INV_CODIG1\nSORT INV_DESCR1\n" + band,
         "line 4: more than one SORT line (the first is line 3): a template sorts by one field"},
        {head + "SORT INV_CODIG1 descending INV_DESCR1\n" + band, "line 3: unknown word \"INV_DESCR1\" of SORT"},
        {head + "TITLE \"A\"\nTITLE \"B\"\n" + band, "line 4: more than one TITLE line (the first is line 3)"},
        {head + "PAGE paper=a4\nPAGE paper=letter\n" + band, "line 4: more than one PAGE line (the first is line 3)"},
        {head + band + field + "\nBAND detail height=5\n", "line 5: band DETAIL defined twice (first on line 3)"},
        {head + band + "FONT size=8\n", "line 4: FONT after a BAND line (the default font comes before the bands)"},
        {head + "PAGE paper=a4 width=100 height=100\n" + band, "line 3: PAGE takes paper= or width= and height=, not both"},
        // expressions of the data language that do not compile
        {head + "FORMULA DOBLE \"PRECIO1 *\"\n" + band,
         "line 3: FORMULA DOBLE \"PRECIO1 *\" does not compile: unexpected end of text at position 10"},
        {head + "FORMULA DOBLE \"(PRECIO1 * 2\"\n" + band,
         "line 3: FORMULA DOBLE \"(PRECIO1 * 2\" does not compile: expected ')', found end of text at position 13"},
        {head + "FORMULA VACIA \" \"\n" + band, "line 3: FORMULA VACIA without an expression"},
        {head + "SELECT \"PRECIO1 >\"\n" + band,
         "line 3: SELECT \"PRECIO1 >\" does not compile: unexpected end of text at position 10"},
        {head + "SELECT \"A->\"\n" + band, "line 3: SELECT \"A->\" does not compile: expected a field name after -> at position 4"},
        // expressions that compile but cannot be meant
        {head + "FORMULA PVP1 \"PRECIO1 * 1,16\"\n" + band,
         "line 3: FORMULA PVP1 \"PRECIO1 * 1,16\" at position 12: a comma outside parentheses makes a list of "
         "values, of which only the last counts; write the decimal point: \"1.16\", not \"1,16\""},
        {head + "SELECT \"PRECIO1 > 0,5\"\n" + band,
         "line 3: SELECT \"PRECIO1 > 0,5\" at position 12: a comma outside parentheses makes a list of values, of "
         "which only the last counts; write the decimal point: \"0.5\", not \"0,5\""},
        {head + "FORMULA DOS \"PRECIO1, PRECIO2\"\n" + band,
         "line 3: FORMULA DOS \"PRECIO1, PRECIO2\" at position 8: a comma outside parentheses makes a list of "
         "values, of which only the last counts; decimals are written with a point (1.16)"},
        {head + "FORMULA NADA \"NOFUNC(PRECIO1)\"\n" + band,
         "line 3: FORMULA NADA \"NOFUNC(PRECIO1)\" at position 1: calls NOFUNC(), a function this program does "
         "not have"},
        {head + "SELECT \"EMPTY(NOFUNC(A))\"\n" + band,
         "line 3: SELECT \"EMPTY(NOFUNC(A))\" at position 7: calls NOFUNC(), a function this program does not "
         "have"},
        // a function given more or fewer arguments than it takes: a decimal
        // comma inside a call is an argument too many
        {head + "FORMULA PVP1 \"ROUND(PRECIO1 * 1,16, 2)\"\n" + band,
         "line 3: FORMULA PVP1 \"ROUND(PRECIO1 * 1,16, 2)\" at position 18: ROUND() takes 2 arguments, and is "
         "given 3; write the decimal point: \"1.16\", not \"1,16\""},
        {head + "SELECT \"SUBSTR(A) = 'X'\"\n" + band,
         "line 3: SELECT \"SUBSTR(A) = 'X'\" at position 1: SUBSTR() takes 2 or 3 arguments, and is given 1"},
        {head + "FORMULA HOY \"DTOC(DATE(A))\"\n" + band,
         "line 3: FORMULA HOY \"DTOC(DATE(A))\" at position 6: DATE() takes no argument, and is given 1"},
        // a quote inside a quoted text
        {head + band + "TEXT x=0 y=0 w=5 h=5 value=\"5\"tubo\"\n",
         "line 4: blank expected after a quoted text (a quote inside a text is written twice: "
         "value=\"5\"\" tubo\" for 5\" tubo)"},
        {head + "FORMULA MEZCLA \"'Bs. ' + 16\"\n" + band,
         "line 3: FORMULA MEZCLA \"'Bs. ' + 16\" at position 8: the operator + is given a text and a number"},
        {head + "SELECT \"LEN(A) = '3'\"\n" + band,
         "line 3: SELECT \"LEN(A) = '3'\" at position 8: the operator = is given a number and a text"},
        {head + "SELECT \"PRECIO1 * 2\"\n" + band,
         "line 3: SELECT \"PRECIO1 * 2\" gives a number, not a logical value (.T. or .F.)"},
        {head + "SELECT \"UPPER(A)\"\n" + band,
         "line 3: SELECT \"UPPER(A)\" gives a text, not a logical value (.T. or .F.)"},
        {head + "SELECT \"A = 'X' .AND. 1\"\n" + band,
         "line 3: SELECT \"A = 'X' .AND. 1\" at position 15: the condition of .AND. is a number, not a logical "
         "value (.T. or .F.)"},
    };
    for (const auto& c : cases) {
        try {
            pe::parseTemplate(c.text, "T.RPT");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const pe::TemplateError& e) {
            EXPECT_EQ(std::string(e.what()), "T.RPT " + c.message) << c.text;
        }
    }
}

// Expressions that only their table can tell wrong, and commas inside
// parentheses, are taken by the parse.
TEST(Template, SoundExpressionsAreTaken) {
    const std::string band = "BAND detail height=5\nFIELD x=0 y=0 w=5 h=5 name=A\n";
    for (const char* line : {"FORMULA PVP1 \"ROUND(PRECIO1 * 1.16, 2)\"", "FORMULA T \"IIF(A > 1, 'X', 'Y')\"",
                             "FORMULA L \"(PRECIO1, 2)\"", "FORMULA F \"DTOC(FECHA) + ' ' + NOMBRE\"",
                             "SELECT \"PRECIO1 > 100 .AND. !EMPTY(A) .AND. SUBSTR(B, 1, 2) == 'AB'\"",
                             "SELECT \"'DOS' $ A\"", "SELECT \"FECHA - 30 > CTOD('01/01/2024')\"",
                             "SELECT \"MEDIDA1 = \"\"UND\"\"\"", "FORMULA NOTA \"INV_DESCR1 + \"\"'\"\"\"",
                             "FORMULA NOTA \"INV_DESCR1 + [']\""}) {
        EXPECT_NO_THROW(pe::parseTemplate("RPT 1\nTABLE \"X.DBF\"\n" + std::string(line) + "\n" + band, "T.RPT"))
            << line;
    }
}

// A template is read as the settings file is: code page 1252, UTF-8 with a
// byte-order mark, or UTF-8 without one when well-formed throughout with a
// character beyond ASCII. Its texts are code page 1252 inside.
TEST(Template, ReadInCodePage1252OrUtf8) {
    const std::string body = "TABLE \"X.DBF\"\nBAND detail height=5\nTEXT x=0 y=0 w=5 h=5 value=\"";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"code page 1252", "RPT 1\nTITLE \"Compa\xF1\xED" "a\"\n" + body + "\xD1" "and\xFA\"\n"},
        {"UTF-8", "RPT 1\nTITLE \"Compa\xC3\xB1\xC3\xAD" "a\"\n" + body + "\xC3\x91" "and\xC3\xBA\"\n"},
        {"UTF-8 with a mark", "\xEF\xBB\xBFRPT 1\nTITLE \"Compa\xC3\xB1\xC3\xAD" "a\"\n" + body + "\xC3\x91" "and\xC3\xBA\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const pe::Template t = pe::parseTemplate(c.bytes, "T.RPT");
        EXPECT_EQ(t.title, "Compa\xF1\xED" "a");
        EXPECT_EQ(t.bands.at(0).elements.at(0).value, "\xD1" "and\xFA");
    }
    // A mark before an ASCII template: still a template.
    EXPECT_EQ(pe::parseTemplate("\xEF\xBB\xBFRPT 1\n" + body + "x\"\n", "T.RPT").tables.at(0), "X.DBF");
}

// Label rows: slot 1 of record 2 filled, slot 2 empty.
class Rows : public pe::RecordCursor {
public:
    std::vector<std::vector<std::string>> rows{{"*A1*", "UNO", "*B2*", "DOS"}, {"*C3*", "TRES", "", ""}};
    std::size_t cur = 0;
    std::size_t size() const override { return rows.size(); }
    void moveTo(std::size_t i) override { cur = i; }
    std::string text(const pe::Element& e) override {
        if (e.value == "PRECIO1" || e.value == "PRECIO2") return "1.00";
        return get(e.value);
    }
    bool empty(const std::string& name) override { return get(name).empty(); }
    std::string get(const std::string& n) const {
        int slot = n.back() - '1';
        bool code = n.rfind("INV_CODIG", 0) == 0;
        return rows[cur][static_cast<std::size_t>(slot * 2 + (code ? 0 : 1))];
    }
};

TEST(Layout, EmptySlotsPrintNothingAndDumpShowsCodes) {
    pe::Template t = pe::parseTemplate(kLabels, "T.RPT");
    Rows rows;
    pe::Document doc = pe::layout(t, rows, {"01/02/2024", "10:00:00"});
    ASSERT_EQ(doc.pages.size(), 1u);
    int bars = 0;
    for (const auto& it : doc.pages[0].items) bars += it.kind == pe::PageItem::Kind::Bars;
    EXPECT_EQ(bars, 3);
    std::string dump = pe::dumpText(doc);
    EXPECT_NE(dump.find("|*A1*|"), std::string::npos) << dump;
    EXPECT_NE(dump.find("|*C3*|"), std::string::npos);
    EXPECT_NE(dump.find("TRES"), std::string::npos);
    EXPECT_EQ(dump.find("DOS", dump.find("TRES")), std::string::npos);
}

TEST(Dump, EveryCharacterThePagePrintsIsInTheDump) {
    // Texts of one row (x and width in mm, the grid's columns 2.54 mm) and
    // the row of the dump: a caption of one line wider than its box's cells
    // (the face is narrower than the grid) whole; texts that would fall on
    // each other both there; aligned texts where they were; places that are
    // no numbers or far off the page left out.
    using A = pe::Align;
    struct Text {
        double x, w;
        std::string text;
        A align = A::Left;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<Text> texts;
        std::string row;
    } cases[] = {
        {{{12, 12, "Tel.:"}, {24, 45, "0241-5550101"}}, "    Tel.:0241-5550101"},
        {{{12, 12, "RIF:"}, {24, 60, "J-1"}}, "    RIF: J-1"},
        {{{0, 10, "Nombre del cliente"}, {10, 20, "Total"}}, "Nombre del cliente Total"},
        {{{0, 25.4, "12.50", A::Right}, {25.4, 25.4, "abc", A::Center}}, "     12.50   abc"},
        {{{0, 25.4, "Monto"}, {12.7, 7.62, "1,234.50", A::Right}}, "Monto 1,234.50"},
        {{{0, 12, "A"}, {nan, 12, "B"}, {1e300, 12, "C"}, {-1e300, 12, "D"}, {0, nan, "E"}}, "A"},
    };
    for (const auto& c : cases) {
        pe::Document doc;
        doc.pages.emplace_back();
        for (const auto& t : c.texts) {
            pe::PageItem it;
            it.x = t.x;
            it.y = 25.4;
            it.w = t.w;
            it.h = 4.5;
            it.text = t.text;
            it.align = t.align;
            doc.pages[0].items.push_back(it);
        }
        EXPECT_EQ(pe::dumpText(doc), "--- page 1 ---\n\n\n\n\n\n\n" + c.row + "\n");
    }
}

TEST(Layout, BarsFitTheirBox) {
    auto bars = pe::barcodeBars("*ABCDEFGHIJKLMNOPQRST*", 30, 0.33, 2.5);
    ASSERT_FALSE(bars.empty());
    EXPECT_GE(bars.front().first, -1e-9);
    EXPECT_LE(bars.back().first + bars.back().second, 30 + 1e-9);
    EXPECT_TRUE(pe::barcodeBars("*A_B*", 30, 0.33, 2.5).empty());
}

TEST(Template, ShippedTemplatesParse) {
    for (int n = 1; n <= 6; ++n) {
        std::string name = "BARRA" + std::to_string(n) + ".RPT";
        pe::Template t = pe::loadTemplate(std::string(KVR_TEST_TEMPLATES) + "/" + name, name);
        EXPECT_EQ(t.tables.at(0), "\\VURUZORE\\PRODETQ.DBF");
        int barcodes = 0;
        for (const auto& e : t.band(pe::BandKind::Detail)->elements) {
            barcodes += e.kind == pe::ElementKind::Barcode;
            EXPECT_LE(e.x + e.w, t.pageWidth - t.marginLeft - t.marginRight + 1e-6) << name;
        }
        EXPECT_EQ(barcodes, n) << name;
    }
    for (const char* name : {"FACTURA1.rpt", "TOMIVA.rpt"})
        EXPECT_EQ(pe::loadTemplate(std::string(KVR_TEST_TEMPLATES) + "/" + name, name).tables.at(0),
                  "\\VURUZORE\\QZFAC.DBF");
}

}  // namespace
