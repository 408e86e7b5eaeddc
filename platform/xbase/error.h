// Errors of the data language.
//
// xb::Error is a run-time error: the operation that failed (an operator such
// as "+", a function name such as "SUBSTR", a variable or field name), the
// arguments it was given, a description, and the subsystem and code that
// identify the kind of failure. The GUI kit's error handler catches xb::Error
// (and anything else derived from std::exception), writes "error.log" and
// offers "&Quit" and, where the error allows, "&Retry" or "&Default".
//
// xb::CompileError is an Error raised when a text does not compile: it names
// the text and the (0-based) byte position where the compiler stopped.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/value.h"

namespace xb {

// Codes of the run time's own errors (subsystem "BASE").
enum class ErrorCode : int {
    ArgumentError = 1001,      // wrong type or value of an argument or operand
    UndefinedFunction = 1002,  // a call names no registered function
    UndefinedVariable = 1003,  // a name is neither a field nor a variable
    NoAlias = 1004,            // ALIAS->... names an alias that is not open
    NoField = 1005,            // ALIAS->FIELD names no field of that area
    NotAssignable = 1006,      // the left side of := is not a name or field
    TooDeep = 1007,            // nesting or recursion beyond the run time's bound
    Syntax = 1100,             // a text that does not compile
    External = 2000,           // raised by a registered function of another module
};

// The description of an argument error: a function or operator given a
// value of a type (or a value) it does not take; the arguments follow in
// the report, each with its type letter.
inline constexpr const char* kArgumentError = "error de argumento (un valor que no admite)";

class Error : public std::runtime_error {
public:
    Error(std::string operation, std::vector<Value> args, std::string description,
          ErrorCode code = ErrorCode::ArgumentError, std::string subsystem = "BASE");

    const std::string& operation() const { return operation_; }
    const std::vector<Value>& args() const { return args_; }
    const std::string& description() const { return description_; }
    const std::string& subsystem() const { return subsystem_; }
    ErrorCode code() const { return code_; }
    int codeNumber() const { return static_cast<int>(code_); }

    // Whether the handler may offer "&Retry" / "&Default" for this error.
    bool canRetry() const { return canRetry_; }
    bool canDefault() const { return canDefault_; }
    Error& allowRetry(bool b = true) { canRetry_ = b; return *this; }
    Error& allowDefault(bool b = true) { canDefault_ = b; return *this; }

    // Where in a text (an expression, the command line) the error arose:
    // the text and the 0-based byte position. A text that does not compile
    // is placed where the compiler stopped; a run-time error of the
    // language (BASE) is placed by the evaluation of the text that names
    // the variable, field or function that failed (the innermost one).
    Error& placeAt(std::string text, std::size_t position);
    bool placed() const { return placed_; }
    const std::string& placedText() const { return placedText_; }
    std::size_t placedPosition() const { return placedPosition_; }

    // Multi-line report for error.log: subsystem/code, description, the
    // text with a caret under the position when the error is placed
    // (caretLines), operation and each argument with its type letter.
    std::string report() const;

private:
    std::string placedText_;
    std::size_t placedPosition_ = 0;
    bool placed_ = false;
    std::string operation_;
    std::vector<Value> args_;
    std::string description_;
    std::string subsystem_;
    ErrorCode code_;
    bool canRetry_ = false;
    bool canDefault_ = false;
};

class CompileError : public Error {
public:
    CompileError(std::string text, std::size_t position, std::string message);

    const std::string& text() const { return text_; }      // the whole source text
    std::size_t position() const { return position_; }     // 0-based byte offset
    const std::string& message() const { return message_; }  // what was wrong

private:
    std::string text_;
    std::size_t position_;
    std::string message_;
};

// Errors that the person may mend while the program waits (a file missing or
// held by another program, a full disk) allow a retry. The run's error
// handler, when there is one, is asked at the place of the error: "&Retry"
// runs the operation again, as the handler of the data language did; "&Quit"
// ends the run there. Without a handler (a tool, a test) the error goes up
// as it is.
using RetryHandler = bool (*)(const Error& e);  // true: run it again
void setRetryHandler(RetryHandler h);
// Whether the handler asks for the operation that raised `e` to run again
// (false without a handler, or when `e` allows no retry).
bool askRetry(const Error& e);

// Runs `op`, asking the handler whenever it fails with an error that allows
// a retry, and running it again as long as the answer is "&Retry".
template <class F>
decltype(auto) retrying(F&& op) {
    for (;;) {
        try {
            return op();
        } catch (const Error& e) {
            if (!askRetry(e)) throw;
        }
    }
}

// A text and a position in it shown as a person reads them in a report of
// fixed-width lines: the text's line that holds the position (a long one cut
// around it, "..." where it is cut; tabs as blanks) after `indent`, then a
// caret under the position, each line ended by "\n".
std::string caretLines(std::string_view text, std::size_t position, std::string_view indent = "    ");

// Shows a value for error reports: texts quoted, dates dd/mm/yyyy, numbers
// plain, logicals .T./.F., NIL, and blocks as their source.
std::string describe(const Value& v);

}  // namespace xb
