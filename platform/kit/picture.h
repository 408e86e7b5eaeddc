// Edit pictures of the kit's edit fields: what may be typed into a field and
// how its value is shown, shared by both back ends so that a script and a
// person meet the same rules.
//
// A picture is a text such as:
//   "99/99/9999"   a date, shown and typed "dd/mm/yyyy"; only a real date or
//                  a blank field ("  /  /    ") converts back;
//   "@!"           a text in upper case (typed letters are raised);
//   "99999.9999"   a number: each 9 a digit place, the point the decimals;
//                  a leading "-" may be typed in place of a digit; the
//                  decimals may be typed after a point or a comma ("36.5",
//                  "36,5"); a field without decimals takes whole numbers
//                  only (a typed decimal is refused, never rounded away);
//   "!!XX99"       a text template: 9 digit, A letter, X anything, ! anything
//                  raised to upper case, other characters stay as they are;
//   ""             none: the value's type decides (a date as "dd/mm/yyyy",
//                  a number in its own width and decimals, a text as is).
// The field's type is the type of the variable's value when the field is
// built (a date, a text of a fixed width, a number, a logical); a text keeps
// its width (typed text is padded with blanks or refused when longer).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/xbase/value.h"

namespace kit {

class Picture {
public:
    enum class Kind { Text, Date, Number, Logical };

    Picture() = default;
    // `sample` is the variable's value when the field is built.
    Picture(std::string picture, const xb::Value& sample);

    Kind kind() const { return kind_; }
    const std::string& source() const { return src_; }
    // Characters of the edit buffer.
    int width() const { return width_; }
    int decimals() const { return decimals_; }
    bool upper() const { return upper_; }
    // Template characters for text fields ("" when none).
    const std::string& mask() const { return mask_; }

    // The buffer that shows a value.
    std::string format(const xb::Value& v) const;
    // The value of a buffer, or nothing when the buffer does not convert
    // (an incomplete or impossible date, a number that does not fit).
    std::optional<xb::Value> parse(std::string_view buffer) const;
    // Typing `typed` into an empty field: the resulting buffer, or nothing
    // when a character is refused at its place or the text is too long.
    // Dates may be typed with or without the slashes ("01/02/2024",
    // "01022024"); numbers are typed plainly ("1234.5", "1234,5", "-3"),
    // with no more decimals than the picture has.
    std::optional<std::string> type(std::string_view typed) const;
    // Whether `typed` is a number with a decimal mark typed into a field
    // whose picture has no decimals (refused, and the field says why).
    bool refusesDecimal(std::string_view typed) const;
    // Whether a partly typed text could still become acceptable (the Qt
    // back end's validator).
    bool partialOk(std::string_view typed) const;

    // Editing in place, key by key, as a person types into a field on the
    // screen. A date and a text of a fixed width keep their positions: each
    // character has its place in the buffer, a key types over the place at
    // the cursor (or, in insert mode, pushes the rest of a plain text to the
    // right while its last place is free), the literal places of a template
    // (the slashes of a date) are stepped over and never typed, and nothing
    // already typed is shifted into another place or dropped. Each step
    // returns false, leaving the buffer and the cursor as they were, when
    // the key cannot go in (the back end beeps).
    bool fixedPositions() const;
    // Whether the template has places that are not typed (a date's slashes).
    bool hasLiterals() const;
    // Whether place `i` takes typed characters.
    bool inputPlace(int i) const;
    // The first place at or after `i` that takes characters (width() when
    // none), and the last one before `i` (-1 when none).
    int nextPlace(int i) const;
    int prevPlace(int i) const;
    // Whether no place holds anything but a blank.
    bool blank(std::string_view buffer) const;
    bool typeAt(std::string& buffer, int& cursor, char c, bool insert) const;
    bool backspaceAt(std::string& buffer, int& cursor) const;
    bool deleteAt(std::string& buffer, int cursor) const;
    // Empties the places in [from, to): blanked where the places are fixed
    // by literals, removed (the rest moving left) in a plain text; false
    // when what would move left does not fit its new places.
    bool clear(std::string& buffer, int from, int to) const;
    // A pasted text as the field's whole new buffer: it must be a whole
    // value of the field (a date, a code, an amount) once the blanks and
    // line ends around it are left out; nothing when it does not fit.
    std::optional<std::string> pasted(std::string_view clip) const;

private:
    // The character stored at place `i` for a typed `c`, or 0 when refused.
    char takes(int i, char c) const;

    std::string src_;
    std::string mask_;
    Kind kind_ = Kind::Text;
    int width_ = 0;
    int decimals_ = 0;
    int intDigits_ = 0;
    bool upper_ = false;
};

}  // namespace kit
