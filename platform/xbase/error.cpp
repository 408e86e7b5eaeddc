#include "platform/xbase/error.h"

#include <cmath>
#include <cstdio>

#include "platform/xbase/date.h"

namespace xb {

namespace {

std::string headline(const std::string& subsystem, ErrorCode code, const std::string& description,
                     const std::string& operation) {
    std::string s = "Error ";
    s.append(subsystem).append("/").append(std::to_string(static_cast<int>(code))).append("  ").append(description);
    if (!operation.empty()) s.append(": ").append(operation);
    return s;
}

}  // namespace

Error::Error(std::string operation, std::vector<Value> args, std::string description, ErrorCode code,
             std::string subsystem)
    : std::runtime_error(headline(subsystem, code, description, operation)),
      operation_(std::move(operation)),
      args_(std::move(args)),
      description_(std::move(description)),
      subsystem_(std::move(subsystem)),
      code_(code) {}

std::string Error::report() const {
    std::string r = what();
    r += "\n";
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
    : Error("compile", {Value::text(text)},
            "syntax error at position " + std::to_string(position + 1) + ": " + message + " in \"" + text + "\"",
            ErrorCode::Syntax),
      text_(std::move(text)),
      position_(position),
      message_(std::move(message)) {}

std::string describe(const Value& v) {
    switch (v.type()) {
    case Type::Nil: return "NIL";
    case Type::Text: return "\"" + v.str() + "\"";
    case Type::Number: {
        char buf[64];
        double n = v.num();
        if (std::isfinite(n) && std::trunc(n) == n && std::fabs(n) < 1e15)
            std::snprintf(buf, sizeof buf, "%.0f", n);
        else
            std::snprintf(buf, sizeof buf, "%.10g", n);
        return buf;
    }
    case Type::Date: return date::dtoc(v.day());
    case Type::Logical: return v.log() ? ".T." : ".F.";
    case Type::Block: {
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

bool askRetry(const Error& e) { return e.canRetry() && g_retryHandler && g_retryHandler(e); }

}  // namespace xb
