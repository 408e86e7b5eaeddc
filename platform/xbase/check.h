// Checks of a compiled text made before it runs, for texts written by hand
// (the formulas and the record selection of a report template): a mistake
// that the text would make on every record is told once, where the text is
// written, rather than at the first record that reaches it, or never.
//
// Nothing is bound or evaluated: the checks read the parse step's tree.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/xbase/compiler.h"

namespace xb {

// A mistake in a text: where (the byte offset) and what is wrong.
struct TextMistake {
    std::uint32_t pos = 0;
    std::string what;
};

// The first comma outside every parenthesis: the text is then a list of
// values, whose value is its last one ("PRECIO1 * 1,16" is 16). The mistake
// says to write the decimal point, and how, when the comma stands between
// digits.
std::optional<TextMistake> topLevelComma(const Expression& e);

// The first function the text calls that the run's registry lacks (IIF and
// IF are the compiler's own, never looked up).
std::optional<TextMistake> unknownFunction(const Expression& e);

// The first call that gives a function fewer or more arguments than it
// takes (as registered with it, functions.h), named with what it takes and
// what it was given; a decimal comma inside a call ("ROUND(PRECIO1 * 1,16,
// 2)") is told as such. IIF and IF are counted by the parse step.
std::optional<TextMistake> wrongArgumentCount(const Expression& e);

// What a text is when it is one name alone: the name (upper case) and
// whether it is called ("INFVENC()", with any arguments) or bare
// ("INFVENC"). nullopt for any other text.
struct Head {
    std::string name;
    bool called = false;
};
std::optional<Head> headOf(const Expression& e);

// The type letter of a name the text reads from a work area ('C' text, 'N'
// number, 'D' date, 'L' logical; 'U' when it is not known), given the alias
// ("" for the selected area) and the name, both upper case.
using NameType = std::function<char(const std::string& alias, const std::string& name)>;

// The type of a text's value as far as it can be told without running it:
// 'C', 'N', 'D', 'L', 'B' (a code block) or 'U' (it depends on a function
// this check does not know, a variable or a name of unknown type). An
// operator given operands it does not take (a text and a number, a date and
// a logical ...), or a condition (.AND., .OR., .NOT., the first argument of
// IIF) given something other than a logical value, is the mistake.
struct TypeCheck {
    char type = 'U';
    std::optional<TextMistake> mistake;
};
TypeCheck typeOf(const Expression& e, const NameType& names);

// The name of a type letter for messages: "a text", "a number", "a date",
// "a logical value", "a code block".
std::string typeName(char type);

}  // namespace xb
