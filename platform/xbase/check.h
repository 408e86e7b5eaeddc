// Checks of a compiled text made before it runs, for texts written by hand
// (the formulas and the record selection of a report template): a mistake
// that the text would make on every record is told once, where the text is
// written, rather than at the first record that reaches it, or never.
//
// Nothing is bound or evaluated: the checks read the parse step's tree.
//
// What they find is told in Spanish, in the words of the person who wrote
// the text (a missing closing parenthesis, not the parser's state), with the
// way on: the decimal point, STR() or VAL() between a text and a number ...
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/compiler.h"
#include "platform/xbase/error.h"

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
// IF are the compiler's own, never looked up), with the registered name it
// is most likely a misspelling of, when one is close.
std::optional<TextMistake> unknownFunction(const Expression& e);

// Why a text does not compile, in a person's words: the quote, parenthesis
// or brace left open, the closing parenthesis too many, the value missing
// after an operator, the operator or comma missing between two values, the
// character no expression uses. `pos` is where the mistake shows.
TextMistake compileMistake(const CompileError& e);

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
// IIF) given something other than a logical value, or a function given an
// argument of a type it does not take (as registered with it, functions.h:
// a number to UPPER), is the mistake.
struct TypeCheck {
    char type = 'U';
    std::optional<TextMistake> mistake;
};
TypeCheck typeOf(const Expression& e, const NameType& names);

// The candidate a misspelt name most likely meant: the one fewest letters
// off (one for a short name, two for a longer one), "" when none is that
// close. Both upper case.
std::string closestName(std::string_view name, const std::vector<std::string>& candidates);

// The name of a type letter for messages: "un texto", "un número", "una
// fecha", "un valor lógico", "un bloque de código".
std::string typeName(char type);

}  // namespace xb
