/*
 * Builds the run-time errors of the data language and renders them for a log. The constructor
 * composes the std::runtime_error message from subsystem, code number, description and operation.
 * placeAt records a text and a position in it, and report joins the headline, a caret picture of
 * that place, and one line per field and argument, each argument shown through describe.
 * CompileError places itself where the compiler stopped. A single process-wide retry handler, set
 * by setRetryHandler, is consulted by askRetry, and only for errors that allow a retry.
 */
#include "platform/xbase/error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/xbase/date.h"

namespace xb {

namespace {

// Example: subsystem "BASE", code ArgumentError, description "x" and operation "SUBSTR" give
// "Error BASE/1001  x: SUBSTR". An empty operation drops the ": " part.
std::string headline(const std::string& subsystem, ErrorCode code, const std::string& description,
                     const std::string& operation) {
    std::string s = "Error ";
    s.append(subsystem).append("/").append(std::to_string(static_cast<int>(code))).append("  ").append(description);
    if (!operation.empty()) s.append(": ").append(operation);
    return s;
}

}  // namespace

// The base is initialised first, so headline reads the parameters before the members below move
// from them.
Error::Error(std::string operation, std::vector<Value> args, std::string description, ErrorCode code,
             std::string subsystem)
    : std::runtime_error(headline(subsystem, code, description, operation)),
      operation_(std::move(operation)),
      args_(std::move(args)),
      description_(std::move(description)),
      subsystem_(std::move(subsystem)),
      code_(code) {}

Error& Error::placeAt(std::string text, std::size_t position) {
    placedText_ = std::move(text);
    // The position is clamped to the text's size so the caret and the 1-based position in report
    // stay inside the text. A second call replaces the first place.
    placedPosition_ = std::min(position, placedText_.size());
    placed_ = true;
    return *this;
}

std::string caretLines(std::string_view text, std::size_t position, std::string_view indent) {
    // Longest stretch of the line shown (a window around the position).
    constexpr std::size_t kWidth = 76;
    position = std::min(position, text.size());
    // Position 0 has no character before it. Otherwise the search starts at position-1, so a line
    // break exactly at the position ends the shown line rather than starting a new one.
    std::size_t begin = position == 0 ? std::string_view::npos : text.find_last_of("\r\n", position - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    std::size_t end = text.find_first_of("\r\n", position);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(begin, end - begin));
    // Each tab becomes one blank so the caret column counts one per byte.
    for (char& c : line)
        if (c == '\t') c = ' ';
    std::size_t col = position - begin;
    if (line.size() > kWidth) {
        // The window starts half its width left of the caret. Example: a 100-byte line with the
        // caret at column 80 gives from = 42; 42+76 passes 100, so from becomes 24. The line is
        // cut on the left only, and the caret lands at 80-24+3 = 59.
        std::size_t from = col > kWidth / 2 ? col - kWidth / 2 : 0;
        if (from + kWidth > line.size()) from = line.size() > kWidth ? line.size() - kWidth : 0;
        const bool cutLeft = from > 0, cutRight = from + kWidth < line.size();
        std::string shown = line.substr(from, kWidth);
        col -= from;
        if (cutLeft) {
            shown = "..." + shown;
            col += 3;
        }
        if (cutRight) shown += "...";
        line = std::move(shown);
    }
    std::string out(indent);
    out += line;
    out += "\n";
    out += indent;
    out += std::string(col, ' ');
    out += "^\n";
    return out;
}

std::string Error::report() const {
    std::string r = what();
    r += "\n";
    if (placed_) {
        // The stored position is 0-based; the report shows it 1-based.
        r += "En el texto (posici\xF3n " + std::to_string(placedPosition_ + 1) + "):\n";
        r += caretLines(placedText_, placedPosition_);
    }
    r += "Subsistema: " + subsystem_ + "\n";
    r += "C\xF3" "digo: " + std::to_string(codeNumber()) + "\n";
    r += "Descripci\xF3n: " + description_ + "\n";
    r += "Operaci\xF3n: " + operation_ + "\n";
    for (std::size_t i = 0; i < args_.size(); ++i) {
        r += "Argumento " + std::to_string(i + 1) + " [" + args_[i].typeLetter() + "]: " + describe(args_[i]) + "\n";
    }
    return r;
}

CompileError::CompileError(std::string text, std::size_t position, std::string message)
    : Error("COMPILAR", {Value::text(text)},
            "error de sintaxis en la posici\xF3n " + std::to_string(position + 1) + " de \"" + text + "\": " + message,
            ErrorCode::Syntax),
      text_(std::move(text)),
      position_(position),
      message_(std::move(message)) {
    placeAt(text_, position_);
}

std::string describe(const Value& v) {
    switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Text: return "\"" + v.str() + "\"";
    case Type::Number: {
        char buf[64];
        double n = v.num();
        // Whole numbers below 1e15 print without decimals (3.0 gives "3"). Others, infinities and
        // NaN use up to ten significant digits (2.5 gives "2.5").
        if (std::isfinite(n) && std::trunc(n) == n && std::fabs(n) < 1e15)
            std::snprintf(buf, sizeof buf, "%.0f", n);
        else
            std::snprintf(buf, sizeof buf, "%.10g", n);
        return buf;
    }
    case Type::Date: return date::dtoc(v.day());
    case Type::Logical: return v.log() ? ".T." : ".F.";
    case Type::Block: {
        // A block value holding no block shows as the empty block. A source that already starts
        // with '{' is shown as it is; otherwise it is wrapped.
        if (!v.blk()) return "{||}";
        const std::string& src = v.blk()->source();
        return !src.empty() && src[0] == '{' ? src : "{|| " + src + " }";
    }
    }
    return "?";
}

namespace {
RetryHandler g_retryHandler = nullptr;
}  // namespace

void setRetryHandler(RetryHandler h) { g_retryHandler = h; }

// The handler is called only when the error allows a retry and a handler is set; otherwise the
// result is false without calling anything.
bool askRetry(const Error& e) { return e.canRetry() && g_retryHandler && g_retryHandler(e); }

}  // namespace xb
