// Report templates of the print engine: a small line-based text format.
//
// File layout (text, code page 1252 or UTF-8; at most 1 MB; lines end in
// CR LF, LF or CR alone):
//   - blank lines and lines whose first non-blank character is "#" are
//     ignored; every other line is a keyword followed by arguments;
//   - an argument is a bare word (a flag such as `bold`), a quoted text, or
//     key=value, the value bare or quoted; inside quotes "" stands for one ".
//   - keywords and keys ignore letter case; lengths are millimetres, font
//     sizes points.
//
//   RPT 1                          first line: format tag and version
//   TITLE "text"                   the report's title (special=title)
//   TABLE "\VURUZORE\X.DBF" [codepage=850|1252]
//                                  the table the template reads (table 0);
//                                  its texts are converted from the code
//                                  page given (850, the data store's, by
//                                  default) for printing
//   DATASET "name"                 in place of TABLE: the detail rows come
//                                  from a data set the calling program
//                                  hands over (the report engine's user data
//                                  set), walked through its callbacks; a
//                                  FIELD name= names one of its columns
//   PAGE [paper=letter|a4|legal] [orientation=portrait|landscape]
//        [width=mm height=mm] [margins=left,top,right,bottom]
//   FONT [family="Liberation Sans"] [size=9]     the default font
//   SELECT "expression"            record selection (data-language
//                                  expression; empty = every record)
//   SORT FIELD [ascending|descending]
//   FORMULA NAME "expression"      a named formula elements can print
//   BAND pageheader|detail|pagefooter|reportfooter height=mm
//                                  starts a band; the elements that follow
//                                  belong to it (positions relative to the
//                                  band's top left corner inside the margins)
//   TEXT    x= y= w= h= value="..."           a fixed text
//   FIELD   x= y= w= h= name=FIELD | formula=NAME | special=page|date|time|title
//           | var=NAME [picture="999,999.99"]  a value (TRANSFORM picture);
//           var= a variable the calling program gives (report engine)
//   BARCODE x= y= w= h= name=FIELD [ratio=2.5] [module=0.33] [text]
//           a Code 39 symbol of the value (framed by "*" when it is not),
//           narrow bar `module` mm at most, narrower when the symbol would
//           not fit in w; `text` prints the value under the bars
//   LINE    x= y= x2= y2= [width=0.2]
//   BOX     x= y= w= h= [width=0.2]
//   REPEAT count=n step=mm ... END
//           inside a band: the elements between are repeated n times, copy
//           k shifted right by (k-1) x step, "{n}" in a name, value or if=
//           replaced by k (labels side by side on one row)
//   Text, field and bar-code elements take [size=] [bold] [italic]
//   [family="..."]; text and field elements [align=left|center|right] and
//   [lines=n] (a field wraps over at most n lines of its box); every element
//   [if=NAME]: printed only when the field or formula NAME is not empty.
//   Every element gives x= and y=; a LINE x2= and y2=, the others w= and h=.
//
// Nothing is passed over: a keyword, key or word that a line does not take,
// a key given twice, a missing required key, a value out of its range, a
// second TITLE, TABLE, DATASET, PAGE, FONT, SELECT or SORT line, a second
// band of a kind, a FONT line after a band, REPEAT without END, a SELECT or
// FORMULA expression that does not compile, or that holds a comma outside
// parentheses (a decimal comma), calls a function this program lacks, gives
// an operator operands it does not take (a text and a number), or, for a
// SELECT, gives no logical value, or gives a function an argument of a type
// it does not take, each throw TemplateError with the file, the line and the
// word at fault, in Spanish, in the words of the person who wrote it and
// with the way on. (The names a SELECT or FORMULA reads, and their types,
// are checked against its table when the print engine opens a job.)
//
// The file is code page 1252, or UTF-8 as editors save it (with a
// byte-order mark, or without one when it is well-formed UTF-8 with a
// character beyond ASCII), told apart as the settings file is.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/check.h"

namespace pe {

// A template that does not parse: the file, the line and what is wrong, in
// Spanish and code page 1252 ("\\VURUZORE\\EXE\\MIO.RPT línea 3: ...").
class TemplateError : public std::runtime_error {
public:
    TemplateError(std::string file, int line, const std::string& what)
        : std::runtime_error(file + (line > 0 ? " l\xEDnea " + std::to_string(line) : std::string()) +  // línea
                             ": " + what),
          file_(std::move(file)), line_(line) {}
    const std::string& file() const { return file_; }
    int line() const { return line_; }

private:
    std::string file_;
    int line_;
};

enum class Align { Left, Center, Right };

struct FontSpec {
    std::string family = "Liberation Sans";
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
};

enum class ElementKind { Text, Field, Barcode, Line, Box };
// Where an element's value comes from.
enum class Source { Literal, Field, Formula, Special, Variable };

struct Element {
    ElementKind kind = ElementKind::Text;
    int line = 0;             // line of the template file
    double x = 0, y = 0;      // top left, mm from the band's corner
    double w = 0, h = 0;      // box size (LINE: x2, y2 in w, h)
    double penWidth = 0.2;    // LINE, BOX
    Source source = Source::Literal;
    std::string value;        // literal, field, formula, special or variable name
    std::string picture;      // TRANSFORM picture of a field
    FontSpec font;
    Align align = Align::Left;
    int lines = 1;            // most lines a field may wrap over
    std::string ifName;       // printed only when this field/formula is not empty
    double ratio = 2.5;       // bar code: wide-to-narrow ratio
    double module = 0.33;     // bar code: widest narrow element, mm
    bool humanText = false;   // bar code: print the value under the bars
};

enum class BandKind { PageHeader, Detail, PageFooter, ReportFooter };

struct Band {
    BandKind kind = BandKind::Detail;
    int line = 0;       // line of the template file
    double height = 0;  // mm
    std::vector<Element> elements;
};

struct Formula {
    std::string name;  // upper case
    std::string text;
    int line = 0;      // line of the template file
};

struct Template {
    std::string title;
    std::vector<std::string> tables;  // locations as written (one table is read)
    std::string dataset;              // DATASET: the data set's name (no table then)
    int codepage = 850;               // of the table's texts
    double pageWidth = 215.9, pageHeight = 279.4;  // mm, after orientation
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool landscape = false;
    FontSpec font;
    std::string selection;
    int selectionLine = 0;  // line of the SELECT (0: none)
    std::string sortField;  // "" = record order
    bool sortAscending = true;
    std::vector<Formula> formulas;
    std::vector<Band> bands;

    const Band* band(BandKind k) const {
        for (const auto& b : bands)
            if (b.kind == k) return &b;
        return nullptr;
    }
    Formula* formula(std::string_view name);
};

// The first mistake of a FORMULA or SELECT expression that shows without
// running it, as "<what> "<text>", posición N: <mistake>", or "" when
// there is none: a comma outside parentheses (a decimal comma makes a list
// whose value is its last number), a function this program lacks, a
// function given fewer or more arguments than it takes or an argument of a
// type it does not take, an operator given operands it does not take, and
// for a `condition` (a SELECT) a value that is not logical. `names` gives
// the type of a field (nullptr: every name's type is unknown).
std::string expressionMistake(const std::string& what, const xb::Expression& e, const xb::NameType& names,
                              bool condition);

// Parses a template; `file` names it in errors. Throws TemplateError.
Template parseTemplate(std::string_view text, const std::string& file);

// Reads and parses a template file (a host path). Throws TemplateError when
// the file is missing, unreadable, too large or not a template.
Template loadTemplate(const std::string& hostPath, const std::string& shownName);

}  // namespace pe
