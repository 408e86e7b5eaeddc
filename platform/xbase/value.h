// The values of the data language: nil, text, number, date, logical and code
// block. Every field read, variable, function argument and result is a Value.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace xb {

class Value;

enum class Type : std::uint8_t { Nil, Text, Number, Date, Logical, Block };

// A compiled code block ({|a,b| e1, e2}); evaluated against the run's
// variables and work areas (see runtime.h).
class CodeBlock {
public:
    virtual ~CodeBlock() = default;
    virtual Value eval(std::span<const Value> args) const = 0;
    // Evaluates a condition: the logical result; throws xb::Error when the
    // block does not give a logical. Compiled blocks answer without building
    // a Value (the filter path).
    virtual bool test(std::span<const Value> args = {}) const;
    // The source text, for error reports.
    virtual const std::string& source() const = 0;
};
using BlockPtr = std::shared_ptr<const CodeBlock>;

// Display width of a number that carries none (a whole number computed at run
// time is shown in 10 places).
inline constexpr int kDefaultNumWidth = 10;
// Decimals of a quotient computed at run time (the run's decimals setting).
inline constexpr int kDefaultDecimals = 2;

class Value {
public:
    Value() = default;  // nil

    static Value text(std::string s) {
        Value v;
        v.type_ = Type::Text;
        v.text_ = std::move(s);
        return v;
    }
    static Value text(std::string_view s) { return text(std::string(s)); }
    static Value text(const char* s) { return text(std::string(s)); }
    // width/decimals < 0: computed at run time, shown with the default width
    // and the decimals that the value itself needs.
    static Value number(double d, int width = -1, int decimals = -1) {
        Value v;
        v.type_ = Type::Number;
        v.num_ = d;
        v.width_ = static_cast<std::int16_t>(width);
        v.dec_ = static_cast<std::int16_t>(decimals);
        return v;
    }
    // Day number (Julian day number as in date.h); 0 is the empty date.
    static Value date(std::int32_t day) {
        Value v;
        v.type_ = Type::Date;
        v.day_ = day;
        return v;
    }
    static Value emptyDate() { return date(0); }
    static Value logical(bool b) {
        Value v;
        v.type_ = Type::Logical;
        v.log_ = b;
        return v;
    }
    static Value block(BlockPtr b) {
        Value v;
        v.type_ = Type::Block;
        v.block_ = std::move(b);
        return v;
    }

    Type type() const { return type_; }
    bool isNil() const { return type_ == Type::Nil; }
    bool isText() const { return type_ == Type::Text; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isDate() const { return type_ == Type::Date; }
    bool isLogical() const { return type_ == Type::Logical; }
    bool isBlock() const { return type_ == Type::Block; }

    // Accessors read the payload of the matching type; on another type they
    // return the neutral value ("" / 0 / empty date / false / null).
    const std::string& str() const { return type_ == Type::Text ? text_ : emptyText(); }
    std::string& strRef() { return text_; }
    double num() const { return type_ == Type::Number ? num_ : 0.0; }
    int width() const { return width_; }       // < 0 when computed
    int decimals() const { return dec_; }      // < 0 when computed
    std::int32_t day() const { return type_ == Type::Date ? day_ : 0; }
    bool log() const { return type_ == Type::Logical && log_; }
    const BlockPtr& blk() const { return block_; }

    // In-place setters: reuse the text's storage, so a Value kept as scratch
    // space by a caller is rewritten without allocating once it is warm.
    void setNil() { type_ = Type::Nil; block_.reset(); }
    void setText(std::string_view s) {
        type_ = Type::Text;
        text_.assign(s.data(), s.size());
        block_.reset();
    }
    void setNumber(double d, int width = -1, int decimals = -1) {
        type_ = Type::Number;
        num_ = d;
        width_ = static_cast<std::int16_t>(width);
        dec_ = static_cast<std::int16_t>(decimals);
        block_.reset();
    }
    void setDate(std::int32_t day) { type_ = Type::Date; day_ = day; block_.reset(); }
    void setLogical(bool b) { type_ = Type::Logical; log_ = b; block_.reset(); }

    // Display decimals of a number: its own when it carries them, else 0 for
    // a whole value and the default decimals otherwise.
    int displayDecimals() const;

    // The type letter of VALTYPE: U C N D L B.
    char typeLetter() const {
        switch (type_) {
        case Type::Nil: return 'U';
        case Type::Text: return 'C';
        case Type::Number: return 'N';
        case Type::Date: return 'D';
        case Type::Logical: return 'L';
        case Type::Block: return 'B';
        }
        return 'U';
    }

private:
    static const std::string& emptyText() {
        static const std::string e;
        return e;
    }

    Type type_ = Type::Nil;
    bool log_ = false;
    std::int16_t width_ = -1;
    std::int16_t dec_ = -1;
    std::int32_t day_ = 0;
    double num_ = 0.0;
    std::string text_;
    BlockPtr block_;
};

inline int Value::displayDecimals() const {
    if (dec_ >= 0) return dec_;
    double n = num();
    return (!std::isfinite(n) || std::trunc(n) == n) ? 0 : kDefaultDecimals;
}

}  // namespace xb
