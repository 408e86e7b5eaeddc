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
#include "platform/xbase/codepage.h"

namespace {

// The engine's texts are code page 1252; the expected ones are written here
// in UTF-8.
std::string es(const std::string& utf8) { return xb::cp::utf8To1252(utf8); }

// The sizes and offsets are written as fixed numbers, so adding, removing, reordering or widening
// a member of these structures fails here. Sizes of 22 and 258 are not multiples of four, so no
// member may bring four-byte alignment. In TableLocation, location starts at byte 2 and the
// structure ends 256 bytes later; in JobInfo, printEnded takes the last two bytes.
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
    // Each character takes ten elements, nine plus a gap, but the last character has no gap after
    // it. The bound i + 9 <= size still reads that last character: with 449 elements, i = 440
    // passes because 449 >= 449.
    std::string out;
    for (std::size_t i = 0; i + 9 <= els.size(); i += 10) {
        bool wide[9];
        for (int e = 0; e < 9; ++e) {
            // Elements alternate bar and space, starting with a bar, so the even positions 0, 2,
            // 4, 6 and 8 must be bars and the odd ones spaces.
            EXPECT_EQ(els[i + static_cast<std::size_t>(e)].bar, e % 2 == 0);
            wide[e] = els[i + static_cast<std::size_t>(e)].wide;
        }
        // Only the nine wide flags go to the decoder; the bar or space pattern has already been
        // checked above.
        out.push_back(pe::code39Decode(wide));
    }
    return out;
}

// Runs the start and stop asterisks and every one of the 43 data characters through encode and
// decode in one symbol.
TEST(Code39, EveryCharacterHasThreeWideElementsAndReadsBack) {
    // 45 characters: the digits, the letters, the seven signs "-. $/+%" and an asterisk at each
    // end.
    const std::string all = "*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
    auto els = pe::code39Encode(all);
    ASSERT_TRUE(els);
    // One gap between neighbouring characters and none after the last: 45 × 10 − 1 = 449 elements.
    ASSERT_EQ(els->size(), all.size() * 10 - 1);
    // i steps over whole characters; the gap element at i + 9 is not counted among the nine.
    for (std::size_t i = 0; i < els->size(); i += 10) {
        int wide = 0;
        for (int e = 0; e < 9; ++e) wide += (*els)[i + static_cast<std::size_t>(e)].wide;
        EXPECT_EQ(wide, 3) << "character " << i / 10;
    }
    EXPECT_EQ(decode(*els), all);
}

// The cases show the rules encode keeps. The text must start and end with an asterisk. No asterisk
// may stand inside. Lower case is accepted. A lone asterisk is refused, but "**", which frames
// nothing, is accepted. An underscore or a byte outside ASCII makes encode return no value.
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
    // code39Framed adds the asterisks only when the text does not already carry them, so framing
    // twice gives the same text.
    EXPECT_EQ(pe::code39Framed("AB"), "*AB*");
    EXPECT_EQ(pe::code39Framed("*AB*"), "*AB*");
}

// A label template of two columns. REPEAT count=2 step=100 makes two copies of the three elements
// between it and END. In each copy, {n} is replaced by the copy's number, and each copy moves
// right by the step.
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

// Checks what REPEAT expands to. There are 3 elements × 2 copies = 6, and element 3 is the first
// of the second copy.
TEST(Template, ParsesLabelsWithRepeat) {
    pe::Template t = pe::parseTemplate(kLabels, "T.RPT");
    ASSERT_EQ(t.tables.size(), 1u);
    EXPECT_EQ(t.tables[0], "\\VURUZORE\\PRODETQ.DBF");
    // band() gives a pointer that is checked against null before use, so a template without that
    // band fails the test here instead of crashing it.
    const pe::Band* d = t.band(pe::BandKind::Detail);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->elements.size(), 6u);
    EXPECT_EQ(d->elements[3].value, "INV_CODIG2");
    // The second copy's barcode lies at 3 + 100 × 1 = 103: the template's x plus one step.
    EXPECT_DOUBLE_EQ(d->elements[3].x, 103);
    // The if= name gets the copy's number as well, so each column's description prints only when
    // its own code is filled.
    EXPECT_EQ(d->elements[4].ifName, "INV_CODIG2");
    EXPECT_EQ(d->elements[5].picture, "999,999.99");
    // The bare word "text" on the BARCODE line becomes humanText on the element.
    EXPECT_TRUE(d->elements[0].humanText);
}

// Each case is checked only by a piece of the message, and the file name must appear somewhere in
// it. The next test checks whole messages.
TEST(Template, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"", "la primera línea debe ser"},
        {"RPT 2\n", "la primera línea debe ser"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nTEXT x=0 y=0 w=5 h=5\n", "línea 4"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nFIELD x=a y=0 w=5 h=5 name=A\n", "no es un número"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nFROB\n", "palabra clave desconocida"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nTEXT x=0 y=0 w=5 h=5 value=\"abc\n", "falta la comilla"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nREPEAT count=2 step=5\n", "REPEAT sin END"},
        {"RPT 1\nTABLE \"X.DBF\"\n", "no hay banda detail"},
        {"RPT 1\nBAND detail height=5\n", "no hay línea TABLE"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=500\n", "no cabe"},
        {"RPT 1\nTABLE \"X.DBF\"\nTEXT x=0 y=0 w=5 h=5 value=a\n", "fuera de una banda"},
        {"RPT 1\nTABLE \"X.DBF\"\nBAND detail height=5\nREPEAT count=1000 step=1\n", "fuera de su rango"},
    };
    // Every case must throw TemplateError; a parse that returns is reported together with the text
    // it accepted.
    for (const auto& c : cases) {
        try {
            pe::parseTemplate(c.text, "T.RPT");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const pe::TemplateError& e) {
            // The expected pieces are written in UTF-8 and turned into code page 1252 before the
            // search, because the engine's messages are in 1252, as "línea" shows.
            EXPECT_NE(std::string(e.what()).find(es(c.expect)), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("T.RPT"), std::string::npos);
        }
    }
}

// Every mistake of a template is refused when it is read, in Spanish, with
// the file, the line, the word at fault, the problem in a person's words and
// the way on; none is passed over.
TEST(Template, EveryMistakeIsRefusedWithTheLineAndTheWord) {
    const std::string head = "RPT 1\nTABLE \"X.DBF\"\n";
    const std::string band = "BAND detail height=5\n";
    // A complete FIELD line without its line end, so a case can append a wrong key or word to an
    // otherwise valid line.
    const std::string field = "FIELD x=0 y=0 w=5 h=5 name=A";
    // The list of keys a FIELD takes, which the message repeats after an unknown key or word. It
    // is written once here because several cases expect it word for word.
    const std::string fieldTakes = "(lleva x=, y=, w=, h=, name=, formula=, special=, var=, picture=, align=, "
                                   "lines=, if=, size=, family=, bold, italic)";
    const std::string pageTakes = "(lleva paper=, orientation=, width=, height=, margins=)";
    // Both members are std::string, so a case can be built from the pieces above with +.
    struct Case {
        std::string text, message;
    } cases[] = {
        // misspelt keywords, with the one meant
        {head + "BANDA detail height=5\n", "línea 3: palabra clave desconocida \"BANDA\"; ¿quiso decir BAND?"},
        {head + band + "LINEA x=0 y=0 x2=5 y2=0\n", "línea 4: palabra clave desconocida \"LINEA\"; ¿quiso decir LINE?"},
        {"Rpt 1\nTABLE \"X.DBF\"\n" + band + "Field x=0 y=0 w=5 h=5 name=A\nfiled x=0\n",
         "línea 5: palabra clave desconocida \"filed\"; ¿quiso decir FIELD?"},
        {head + band + "ETIQUETA x=0\n", "línea 4: palabra clave desconocida \"ETIQUETA\""},
        // the format tag
        {"RPT 2\nTABLE \"X.DBF\"\n" + band,
         "línea 1: la versión \"2\" de RPT no es conocida (la primera línea debe ser \"RPT 1\")"},
        {"RPT 1 bis\nTABLE \"X.DBF\"\n" + band, "línea 1: RPT no lleva la palabra \"bis\""},
        {"REPORT 1\n",
         "línea 1: no es una plantilla de informe (la primera línea debe ser \"RPT 1\"): empieza por \"REPORT\""},
        // REPEAT ... END
        {head + band + "REPEAT count=2 step=5\n" + field + "\n", "línea 4: REPEAT sin END (escriba END tras sus elementos)"},
        {head + band + "REPEAT count=2 step=5\n" + field + "\nBAND pagefooter height=5\n",
         "línea 6: BAND dentro de REPEAT (al REPEAT de la línea 4 le falta su END)"},
        {head + band + "REPEAT count=2\n" + field + "\nEND\n", "línea 4: REPEAT necesita step="},
        {head + band + "REPEAT count=2 step=5 across\n", "línea 4: REPEAT no lleva la palabra \"across\" (lleva count=, step=)"},
        {head + band + "END\n", "línea 4: END sin REPEAT"},
        {head + band + "FIELD x=0 y=0 w=5 h=5 name=INV_CODIG{n}\n",
         "línea 4: {n} fuera de REPEAT: solo las copias de un REPEAT ... END numeran sus nombres (escriba el número "
         "de la columna, como INV_CODIG1)"},
        {head + band + "REPEAT count=2 step=5\nEND now\n", "línea 5: END no lleva la palabra \"now\""},
        // numbers
        {head + band + "FIELD x=abc y=0 w=5 h=5 name=A\n", "línea 4: x no es un número: \"abc\""},
        {head + band + "FIELD x=1,5 y=0 w=5 h=5 name=A\n",
         "línea 4: x no es un número: \"1,5\" (los decimales se escriben con punto: 1.5)"},
        {head + band + "REPEAT count=1000 step=1\n", "línea 4: count fuera de su rango: 1000 (va de 1 a 100)"},
        {head + band + "FIELD x=1 y=0 w=5 h=5 name=A x=2\n", "línea 4: la clave \"x\" está dos veces"},
        // unknown keys and words on PAGE, BAND and element lines, with what the line takes
        {head + "PAGE paper=letter colour=red\n" + band, "línea 3: PAGE no lleva la clave \"colour\" " + pageTakes},
        {head + "BAND detail height=5 colour=red\n", "línea 3: BAND no lleva la clave \"colour\" (lleva height=)"},
        {head + band + field + " colour=red\n", "línea 4: FIELD no lleva la clave \"colour\" " + fieldTakes},
        {head + "PAGE paper=letter bolt\n" + band, "línea 3: PAGE no lleva la palabra \"bolt\" " + pageTakes},
        {head + "BAND detail height=5 bolt\n", "línea 3: BAND no lleva la palabra \"bolt\" (lleva height=)"},
        {head + band + field + " bolt\n", "línea 4: FIELD no lleva la palabra \"bolt\" " + fieldTakes},
        {head + band + "TEXT x=0 y=0 w=5 h=5 value=\"a\" \"b\"\n", "línea 4: TEXT no lleva el texto \"b\""},
        {head + band + "TEXT x=0 y=0 w=5 h=5 value=a picture=\"999\"\n",
         "línea 4: TEXT no lleva la clave \"picture\" (lleva x=, y=, w=, h=, value=, align=, lines=, if=, size=, "
         "family=, bold, italic)"},
        {head + band + "LINE x=0 y=0 w=5 h=0\n", "línea 4: LINE no lleva la clave \"w\" (lleva x=, y=, x2=, y2=, width=, if=)"},
        {head + band + "BOX x=0 y=0 w=5 h=5 size=8\n", "línea 4: BOX no lleva tipo de letra (\"size\")"},
        {head + band + "FIELD y=0 w=5 h=5 name=A\n", "línea 4: FIELD necesita x= e y="},
        {head + band + "LINE x=0 y=0 x2=5\n", "línea 4: LINE necesita x2= e y2="},
        {head + band + "FIELD x=0 y=0 w=5 h=5 name=A formula=B\n",
         "línea 4: FIELD con más de un valor (\"formula\"): un elemento imprime uno solo de value=, name=, formula=, "
         "special= o var="},
        {head + "FONT size=8 heavy\n" + band, "línea 3: FONT no lleva la palabra \"heavy\" (lleva family=, size=, bold, italic)"},
        {head + "TITLE \"A\" \"B\"\n" + band, "línea 3: TITLE no lleva el texto \"B\""},
        // what a template has once
        {head + "TABLE \"Y.DBF\"\n" + band,
         "línea 3: más de una línea TABLE (la primera es la línea 2): una plantilla lee una sola tabla"},
        {head + "SORT INV_CODIG1 INV_DESCR1\n" + band,
         "línea 3: \"INV_DESCR1\" no es un sentido de orden (ascending o descending): una plantilla ordena por un "
         "solo campo"},
        {head + "SORT INV_CODIG1\nSORT INV_DESCR1\n" + band,
         "línea 4: más de una línea SORT (la primera es la línea 3): una plantilla ordena por un solo campo"},
        {head + "SORT INV_CODIG1 descending INV_DESCR1\n" + band, "línea 3: SORT no lleva la palabra \"INV_DESCR1\""},
        {head + "TITLE \"A\"\nTITLE \"B\"\n" + band, "línea 4: más de una línea TITLE (la primera es la línea 3)"},
        {head + "PAGE paper=a4\nPAGE paper=letter\n" + band, "línea 4: más de una línea PAGE (la primera es la línea 3)"},
        {head + "FORMULA A \"1\"\nFORMULA a \"2\"\n" + band,
         "línea 4: la fórmula A está definida dos veces (la primera en la línea 3)"},
        {head + band + field + "\nBAND detail height=5\n", "línea 5: la banda DETAIL está definida dos veces (la primera en la línea 3)"},
        {head + band + "FONT size=8\n",
         "línea 4: FONT después de una línea BAND (el tipo de letra de todos va antes de las bandas)"},
        {head + "PAGE paper=a4 width=100 height=100\n" + band, "línea 3: PAGE lleva paper= o bien width= y height=, no ambos"},
        // expressions that do not compile, told as a person sees the mistake
        {head + "FORMULA DOBLE \"PRECIO1 *\"\n" + band,
         "línea 3: FORMULA DOBLE \"PRECIO1 *\", posición 10: la expresión termina antes de tiempo: falta un valor "
         "después de «*»"},
        {head + "FORMULA DOBLE \"(PRECIO1 * 2\"\n" + band,
         "línea 3: FORMULA DOBLE \"(PRECIO1 * 2\", posición 13: falta el paréntesis de cierre ) del paréntesis "
         "abierto en la posición 1"},
        {head + "FORMULA PVP \"ROUND(PRECIO1 * 1.16, 2\"\n" + band,
         "línea 3: FORMULA PVP \"ROUND(PRECIO1 * 1.16, 2\", posición 24: falta el paréntesis de cierre ) del "
         "paréntesis abierto en la posición 6"},
        {head + "FORMULA PVP \"PRECIO1 * 1.16)\"\n" + band,
         "línea 3: FORMULA PVP \"PRECIO1 * 1.16)\", posición 15: sobra este paréntesis de cierre: no hay ningún "
         "paréntesis abierto que cerrar"},
        {head + "FORMULA PVP \"ROUND(PRECIO1 2)\"\n" + band,
         "línea 3: FORMULA PVP \"ROUND(PRECIO1 2)\", posición 15: falta un operador o una coma entre «PRECIO1» y «2»"},
        {head + "FORMULA PVP \"PRECIO1 * * 2\"\n" + band,
         "línea 3: FORMULA PVP \"PRECIO1 * * 2\", posición 11: falta un valor antes de «*», después de «*»"},
        {head + "FORMULA PVP \"PRECIO1 * 1.16a\"\n" + band,
         "línea 3: FORMULA PVP \"PRECIO1 * 1.16a\", posición 11: «1.16a» no es un número bien escrito (un número es "
         "de cifras y un punto decimal: 1.16)"},
        {head + "SELECT \"INV_DESCR1 = 'CAJA\"\n" + band,
         "línea 3: SELECT \"INV_DESCR1 = 'CAJA\", posición 14: falta la comilla ' que cierra el texto que empieza en "
         "la posición 14"},
        {head + "SELECT \"PRECIO1 > 0 .Y. PRECIO1 < 9\"\n" + band,
         "línea 3: SELECT \"PRECIO1 > 0 .Y. PRECIO1 < 9\", posición 13: falta un operador o una coma entre «0» y "
         "«.Y.» (.Y. es el valor lógico verdadero; «y» se escribe .AND.)"},
        {head + "SELECT \"PRECIO1 > 0 .Y PRECIO1 < 9\"\n" + band,
         "línea 3: SELECT \"PRECIO1 > 0 .Y PRECIO1 < 9\", posición 13: «.Y» no es .AND., .OR., .NOT., .T. ni .F. "
         "(las palabras lógicas van entre puntos)"},
        {head + "FORMULA PVP \"PRECIO1 ; 2\"\n" + band,
         "línea 3: FORMULA PVP \"PRECIO1 ; 2\", posición 9: el carácter «;» no se usa en las expresiones"},
        {head + "FORMULA SINO \"IIF(PRECIO1 > 0)\"\n" + band,
         "línea 3: FORMULA SINO \"IIF(PRECIO1 > 0)\", posición 1: IIF() lleva 2 o 3 argumentos: la condición, el "
         "valor si se cumple y el valor si no (IIF(PRECIO1 > 0, 'SI', 'NO'))"},
        {head + "FORMULA VACIA \" \"\n" + band, "línea 3: FORMULA VACIA sin expresión"},
        {head + "SELECT \"PRECIO1 >\"\n" + band,
         "línea 3: SELECT \"PRECIO1 >\", posición 10: la expresión termina antes de tiempo: falta un valor después de «>»"},
        {head + "SELECT \"A->\"\n" + band, "línea 3: SELECT \"A->\", posición 4: falta el nombre del campo después de «->»"},
        // expressions that compile but cannot be meant
        {head + "FORMULA PVP1 \"PRECIO1 * 1,16\"\n" + band,
         "línea 3: FORMULA PVP1 \"PRECIO1 * 1,16\", posición 12: una coma fuera de paréntesis hace una lista de "
         "valores, de la que solo cuenta el último; escriba el punto decimal: \"1.16\", no \"1,16\""},
        {head + "SELECT \"PRECIO1 > 0,5\"\n" + band,
         "línea 3: SELECT \"PRECIO1 > 0,5\", posición 12: una coma fuera de paréntesis hace una lista de valores, de "
         "la que solo cuenta el último; escriba el punto decimal: \"0.5\", no \"0,5\""},
        {head + "FORMULA DOS \"PRECIO1, PRECIO2\"\n" + band,
         "línea 3: FORMULA DOS \"PRECIO1, PRECIO2\", posición 8: una coma fuera de paréntesis hace una lista de "
         "valores, de la que solo cuenta el último; los decimales se escriben con punto (1.16)"},
        {head + "FORMULA NADA \"REDONDEAR(PRECIO1)\"\n" + band,
         "línea 3: FORMULA NADA \"REDONDEAR(PRECIO1)\", posición 1: llama a REDONDEAR(), una función que este "
         "programa no tiene; las funciones que una fórmula puede llamar están en TEMPLATES.md"},
        {head + "SELECT \"EMPTY(ALLTRM(A))\"\n" + band,
         "línea 3: SELECT \"EMPTY(ALLTRM(A))\", posición 7: llama a ALLTRM(), una función que este programa no "
         "tiene; ¿quiso decir ALLTRIM()?"},
        // a function given more or fewer arguments than it takes: a decimal
        // comma inside a call is an argument too many
        {head + "FORMULA PVP1 \"ROUND(PRECIO1 * 1,16, 2)\"\n" + band,
         "línea 3: FORMULA PVP1 \"ROUND(PRECIO1 * 1,16, 2)\", posición 18: ROUND() lleva 2 argumentos, y aquí "
         "recibe 3; escriba el punto decimal: \"1.16\", no \"1,16\""},
        {head + "SELECT \"SUBSTR(A) = 'X'\"\n" + band,
         "línea 3: SELECT \"SUBSTR(A) = 'X'\", posición 1: SUBSTR() lleva 2 o 3 argumentos, y aquí recibe 1"},
        {head + "FORMULA HOY \"DTOC(DATE(A))\"\n" + band,
         "línea 3: FORMULA HOY \"DTOC(DATE(A))\", posición 6: DATE() no lleva argumentos, y aquí recibe 1"},
        // a function given an argument of a type it does not take
        {head + "FORMULA PVP \"UPPER(1.16 * PRECIO1)\"\n" + band,
         "línea 3: FORMULA PVP \"UPPER(1.16 * PRECIO1)\", posición 7: UPPER() recibe un texto como argumento 1, y "
         "se le da un número; pase el número a texto con STR() (ALLTRIM(STR(...)) sin blancos)"},
        {head + "FORMULA F \"DTOC('01/02/2024')\"\n" + band,
         "línea 3: FORMULA F \"DTOC('01/02/2024')\", posición 6: DTOC() recibe una fecha como argumento 1, y se le "
         "da un texto; pase el texto a fecha con CTOD()"},
        {head + "FORMULA F \"SUBSTR(A, '2')\"\n" + band,
         "línea 3: FORMULA F \"SUBSTR(A, '2')\", posición 11: SUBSTR() recibe un número como argumento 2, y se le "
         "da un texto; pase el texto a número con VAL()"},
        {head + "FORMULA F \"MAX(1, 'A')\"\n" + band,
         "línea 3: FORMULA F \"MAX(1, 'A')\", posición 8: MAX() recibe un número o una fecha como argumento 2, y se "
         "le da un texto"},
        // a quote inside a quoted text
        {head + band + "TEXT x=0 y=0 w=5 h=5 value=\"5\"tubo\"\n",
         "línea 4: tras un texto entre comillas va un blanco (una comilla dentro de un texto se escribe dos veces: "
         "value=\"5\"\" tubo\" para 5\" tubo)"},
        {head + "FORMULA MEZCLA \"'Bs. ' + 16\"\n" + band,
         "línea 3: FORMULA MEZCLA \"'Bs. ' + 16\", posición 8: el operador + recibe un texto y un número; pase el "
         "número a texto con STR() (ALLTRIM(STR(...)) sin blancos) o el texto a número con VAL()"},
        {head + "SELECT \"LEN(A) = '3'\"\n" + band,
         "línea 3: SELECT \"LEN(A) = '3'\", posición 8: el operador = recibe un número y un texto; compare números "
         "(VAL() del texto) o textos (STR() del número)"},
        {head + "SELECT \"PRECIO1 * 2\"\n" + band,
         "línea 3: SELECT \"PRECIO1 * 2\" da un número, no un valor lógico (.T. o .F.): SELECT imprime los registros "
         "que cumplen una condición, como PRECIO1 > 0"},
        {head + "SELECT \"UPPER(A)\"\n" + band,
         "línea 3: SELECT \"UPPER(A)\" da un texto, no un valor lógico (.T. o .F.): SELECT imprime los registros que "
         "cumplen una condición, como PRECIO1 > 0"},
        {head + "SELECT \"A = 'X' .AND. 1\"\n" + band,
         "línea 3: SELECT \"A = 'X' .AND. 1\", posición 15: la condición de .AND. es un número, no un valor lógico "
         "(.T. o .F.); compárelo con algo: ... > 0"},
    };
    // Unlike the previous test, the whole message must match. It is the file name, one space, then
    // the message converted to code page 1252.
    for (const auto& c : cases) {
        try {
            pe::parseTemplate(c.text, "T.RPT");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const pe::TemplateError& e) {
            EXPECT_EQ(std::string(e.what()), "T.RPT " + es(c.message)) << c.text;
        }
    }
}

// A file that is not a template in code page 1252 or UTF-8 is told for what
// it is; a file of old Mac line ends (CR alone) is read line by line.
TEST(Template, FilesOfOtherEditors) {
    const std::string lines[] = {"RPT 1", "TABLE \"X.DBF\"", "BAND detail height=5", "FIELD x=0 y=0 w=5 h=5 name=A"};
    // Each of CR, LF and CR LF is tried. A CR alone must count as a line end, and a CR LF must
    // count as one line end, not two.
    for (const char* end : {"\r", "\n", "\r\n"}) {
        std::string text;
        for (const auto& l : lines) text += l + end;
        // end[1] is the second character of CR LF, or the terminating zero of a lone CR, and so
        // tells the two apart.
        SCOPED_TRACE(end[0] == '\r' ? (end[1] ? "CR LF" : "CR") : "LF");
        const pe::Template t = pe::parseTemplate(text, "T.RPT");
        EXPECT_EQ(t.bands.at(0).elements.at(0).value, "A");
        EXPECT_EQ(t.bands.at(0).line, 3);
        // The line of a mistake is counted the same with every end.
        try {
            pe::parseTemplate(text + "FROB" + end, "T.RPT");
            ADD_FAILURE() << "accepted";
        } catch (const pe::TemplateError& e) {
            EXPECT_EQ(e.line(), 5);
        }
    }
    // UTF-16 little endian: the byte-order mark FF FE, then each ASCII byte followed by a zero
    // byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("RPT 1\r\nTABLE \"X.DBF\"\r\n")) utf16 += std::string(1, c) + '\0';
    // Expected messages here are checked whole, and they have the file name followed by a colon,
    // not a space as at 764.
    const struct {
        std::string bytes, message;
    } cases[] = {
        {utf16, "T.RPT: está guardada en UTF-16 (Unicode): ábrala en el editor y guárdela como UTF-8 o ANSI "
                "(Windows-1252)"},
        {utf16.substr(2), "T.RPT: está guardada en UTF-16 (Unicode): ábrala en el editor y guárdela como UTF-8 o "
                          "ANSI (Windows-1252)"},
        {std::string("RPT 1\nTABLE \"X.DBF\"\n\0\0\0\x01\x02", 26),
         "T.RPT: no es un archivo de texto (tiene bytes NUL): una plantilla es un texto escrito con un editor, que "
         "empieza por la línea RPT 1"},
    };
    // Every case must be refused by parseTemplate itself. Nothing is converted before it is
    // parsed.
    for (const auto& c : cases) {
        try {
            pe::parseTemplate(c.bytes, "T.RPT");
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const pe::TemplateError& e) {
            // Also recognised without its byte-order mark: case 2 drops the first two bytes. The
            // third case gives its length outright, so the bytes after the first zero byte stay in
            // the string.
            EXPECT_EQ(std::string(e.what()), es(c.message));
        }
    }
}

// Expressions that only their table can tell wrong, and commas inside
// parentheses, are taken by the parse.
TEST(Template, SoundExpressionsAreTaken) {
    // A complete band follows each expression line, so the template is valid apart from the line
    // under test.
    const std::string band = "BAND detail height=5\nFIELD x=0 y=0 w=5 h=5 name=A\n";
    // These expressions must all be accepted. They include commas inside parentheses (as in ROUND
    // and IIF), a comma inside a bare parenthesis, the $ operator, date arithmetic, and a quote
    // written twice inside the template's quoted text. The last line uses a bracketed text holding
    // an apostrophe.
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
    // body stops inside an open value=", so each case closes it with its own encoding of the text
    // and the closing quote.
    const std::string body = "TABLE \"X.DBF\"\nBAND detail height=5\nTEXT x=0 y=0 w=5 h=5 value=\"";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"code page 1252", "RPT 1\nTITLE \"Compa\xF1\xED" "a\"\n" + body + "\xD1" "and\xFA\"\n"},
        {"UTF-8", "RPT 1\nTITLE \"Compa\xC3\xB1\xC3\xAD" "a\"\n" + body + "\xC3\x91" "and\xC3\xBA\"\n"},
        {"UTF-8 with a mark", "\xEF\xBB\xBFRPT 1\nTITLE \"Compa\xC3\xB1\xC3\xAD" "a\"\n" + body + "\xC3\x91" "and\xC3\xBA\"\n"},
    };
    // The same template is fed as code page 1252, as UTF-8 without a mark and as UTF-8 with one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const pe::Template t = pe::parseTemplate(c.bytes, "T.RPT");
        // All three readings must give the same 1252 bytes: F1 and ED for the title, D1 and FA for
        // the value.
        EXPECT_EQ(t.title, "Compa\xF1\xED" "a");
        EXPECT_EQ(t.bands.at(0).elements.at(0).value, "\xD1" "and\xFA");
    }
    // A mark before an ASCII template: still a template.
    EXPECT_EQ(pe::parseTemplate("\xEF\xBB\xBFRPT 1\n" + body + "x\"\n", "T.RPT").tables.at(0), "X.DBF");
}

// Label rows: slot 1 of record 2 filled, slot 2 empty.
class Rows : public pe::RecordCursor {
public:
    // Each record holds code 1, description 1, code 2 and description 2. The second record leaves
    // its second slot empty.
    std::vector<std::vector<std::string>> rows{{"*A1*", "UNO", "*B2*", "DOS"}, {"*C3*", "TRES", "", ""}};
    // cur is the record that moveTo chose and that text and empty read.
    std::size_t cur = 0;
    std::size_t size() const override { return rows.size(); }
    void moveTo(std::size_t i) override { cur = i; }
    std::string text(const pe::Element& e) override {
        // Prices are answered before get, because get would read them from the description column
        // of their slot.
        if (e.value == "PRECIO1" || e.value == "PRECIO2") return "1.00";
        return get(e.value);
    }
    // empty() reports on the same column that text() reads, so the template's if= checks see the
    // empty slot of record 2.
    bool empty(const std::string& name) override { return get(name).empty(); }
    std::string get(const std::string& n) const {
        // The slot comes from the name's last character: '1' gives 0 and '2' gives 1. A name must
        // therefore end in 1 or 2, or the index leaves the row.
        int slot = n.back() - '1';
        // rfind with position 0 is a prefix test: only names starting with INV_CODIG read the code
        // column.
        bool code = n.rfind("INV_CODIG", 0) == 0;
        // For example, INV_DESCR2 on the first record gives slot 1, and column 1 × 2 + 1 = 3,
        // which is "DOS".
        return rows[cur][static_cast<std::size_t>(slot * 2 + (code ? 0 : 1))];
    }
};

// Two records of two slots fit one page. Three codes are filled, so three Bars items must be laid
// out, and the empty code of the second record makes no bars.
TEST(Layout, EmptySlotsPrintNothingAndDumpShowsCodes) {
    pe::Template t = pe::parseTemplate(kLabels, "T.RPT");
    Rows rows;
    // Date and time are passed as layout requires them, but no element of kLabels prints them.
    pe::Document doc = pe::layout(t, rows, {"01/02/2024", "10:00:00"});
    ASSERT_EQ(doc.pages.size(), 1u);
    int bars = 0;
    for (const auto& it : doc.pages[0].items) bars += it.kind == pe::PageItem::Kind::Bars;
    EXPECT_EQ(bars, 3);
    std::string dump = pe::dumpText(doc);
    // The dump shows a barcode's text between bars, so a symbol can be checked without reading its
    // bars.
    EXPECT_NE(dump.find("|*A1*|"), std::string::npos) << dump;
    EXPECT_NE(dump.find("|*C3*|"), std::string::npos);
    EXPECT_NE(dump.find("TRES"), std::string::npos);
    // "DOS" is in the first record, before "TRES". The search starts at "TRES", so it covers only
    // the second record, whose empty second slot must print no description.
    EXPECT_EQ(dump.find("DOS", dump.find("TRES")), std::string::npos);
}

TEST(Dump, EveryCharacterThePagePrintsIsInTheDump) {
    // Texts of one row (x and width in mm, the grid's columns 2.54 mm) and
    // the row of the dump: a caption of one line wider than its box's cells
    // (the face is narrower than the grid) whole; texts that would fall on
    // each other both there; aligned texts where they were; places that are
    // no numbers or far off the page left out.
    using A = pe::Align;
    // A text's place and width are in mm; align is left unless a case says otherwise.
    struct Text {
        double x, w;
        std::string text;
        A align = A::Left;
    };
    // NaN for x or width, like the values far off the page, must be left out, not turned into a
    // column.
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
    // Each case is laid out on its own one-page document, so texts from different cases never
    // meet.
    for (const auto& c : cases) {
        pe::Document doc;
        doc.pages.emplace_back();
        for (const auto& t : c.texts) {
            pe::PageItem it;
            it.x = t.x;
            // Every text lies at 25.4 mm down. The expected dump puts that row after the page
            // header and six empty lines.
            it.y = 25.4;
            it.w = t.w;
            it.h = 4.5;
            it.text = t.text;
            it.align = t.align;
            doc.pages[0].items.push_back(it);
        }
        // Right-aligned "12.50" fills the last 5 of its 10 columns, 25.4 ÷ 2.54, so 5 spaces come
        // first. "abc" centred in columns 10 to 19 gets 3 spaces before it. "1,234.50"
        // right-aligned in 3 columns would start over "Monto", so it follows it after a space.
        EXPECT_EQ(pe::dumpText(doc), "--- page 1 ---\n\n\n\n\n\n\n" + c.row + "\n");
    }
}

// bars is a list of pairs: the check takes first as the start and first plus second as the end. It
// must lie between 0 and the 30 of its box, within a tolerance of 1e-9.
TEST(Layout, BarsFitTheirBox) {
    auto bars = pe::barcodeBars("*ABCDEFGHIJKLMNOPQRST*", 30, 0.33, 2.5);
    ASSERT_FALSE(bars.empty());
    EXPECT_GE(bars.front().first, -1e-9);
    EXPECT_LE(bars.back().first + bars.back().second, 30 + 1e-9);
    // A text that code39Encode refuses, with the underscore of Refusals, gives no bars at all.
    EXPECT_TRUE(pe::barcodeBars("*A_B*", 30, 0.33, 2.5).empty());
}

// BARRA1 to BARRA6 must read the label table and hold n barcodes in their detail band.
TEST(Template, ShippedTemplatesParse) {
    for (int n = 1; n <= 6; ++n) {
        std::string name = "BARRA" + std::to_string(n) + ".RPT";
        pe::Template t = pe::loadTemplate(std::string(KVR_TEST_TEMPLATES) + "/" + name, name);
        EXPECT_EQ(t.tables.at(0), "\\VURUZORE\\PRODETQ.DBF");
        int barcodes = 0;
        for (const auto& e : t.band(pe::BandKind::Detail)->elements) {
            barcodes += e.kind == pe::ElementKind::Barcode;
            // The check compares an element's right edge with the page width minus both margins,
            // so it measures x from the left margin; 1e-6 allows for rounding.
            EXPECT_LE(e.x + e.w, t.pageWidth - t.marginLeft - t.marginRight + 1e-6) << name;
        }
        EXPECT_EQ(barcodes, n) << name;
    }
    for (const char* name : {"FACTURA1.rpt", "TOMIVA.rpt"})
        EXPECT_EQ(pe::loadTemplate(std::string(KVR_TEST_TEMPLATES) + "/" + name, name).tables.at(0),
                  "\\VURUZORE\\QZFAC.DBF");
}

}  // namespace
