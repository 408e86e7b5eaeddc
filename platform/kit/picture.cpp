/*
 * Turns an edit picture and a sample value into one of four field kinds, then uses that kind,
 * width, decimals and text template for every conversion. The constructor sets all state and every
 * other member is const. format() and parse() move between a value and its edit buffer, and type()
 * builds a whole buffer from typed text, checking it place by place. pasted() chains
 * refusesDecimal(), type() and parse(). The key-by-key editors work on a copy padded to the
 * field's width and store it back only when every step succeeds, judging each character through
 * takes() and inputPlace().
 */
#include "platform/kit/picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/xbase/date.h"

namespace kit {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalpha(u) || u >= 0xC0;  // CP1252 letters with accents
}
// Upper case for ASCII and the listed CP1252 letters; any other byte, digits and marks included,
// comes back unchanged, so whole buffers can be raised freely.
char raise(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
    // CP1252 à..þ (except ÷) -> À..Þ; ÿ -> Ÿ; š -> Š; œ -> Œ; ž -> Ž
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
    if (u == 0xFF) return static_cast<char>(0x9F);
    if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 16);
    return c;
}
// The mask letters that stand for a typed place; any other mask character is a literal that must
// appear as it is and is never typed.
bool isTemplateChar(char c) { return c == '9' || c == '#' || c == 'A' || c == 'X' || c == '!' || c == 'N'; }

// Cuts only spaces at both ends; tabs stay.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

// A number as a person types it: blanks are ignored, a "-" may lead, then
// digits with at most one decimal mark, the point or the comma (both are
// written here: "36.5" and "36,5" are the same number). No other mark is
// read, so a typed text never turns into a number ten or a thousand times
// another.
struct TypedNumber {
    // False when a character other than a blank, a leading '-', a digit or the first decimal mark
    // was met; the other fields then hold what was read up to it.
    bool ok = false;
    bool negative = false;
    bool mark = false;     // a decimal mark was typed
    std::string ints;      // digits before the mark
    std::string decimals;  // digits after it
};

// Blanks are skipped anywhere, so "1 234" reads as 1234. A second mark, or a '-' after anything,
// ends the read with ok false. An empty or all-blank text is ok with no digits.
TypedNumber readNumber(std::string_view s) {
    TypedNumber t;
    bool started = false;
    for (char c : s) {
        if (c == ' ') continue;
        if (c == '-' && !started) {
            t.negative = true;
            started = true;
        } else if (isDigit(c)) {
            (t.mark ? t.decimals : t.ints) += c;
            started = true;
        } else if ((c == '.' || c == ',') && !t.mark) {
            t.mark = true;
            started = true;
        } else {
            return t;
        }
    }
    t.ok = true;
    return t;
}

// Counts the characters that are not spaces, so blanks around a typed number do not count against
// the field's width.
size_t nonBlank(std::string_view s) { return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return c != ' '; })); }

}  // namespace

Picture::Picture(std::string picture, const xb::Value& sample) : src_(std::move(picture)) {
    std::string_view p = src_;
    // Function part: "@! ", "@!" (only the functions the reports use: !).
    if (!p.empty() && p[0] == '@') {
        // The function letters run from after '@' to the first blank, and the mask is whatever
        // follows that blank, so "@!" alone leaves no mask.
        size_t sp = p.find(' ');
        std::string_view fn = p.substr(1, sp == std::string_view::npos ? p.size() - 1 : sp - 1);
        for (char c : fn)
            if (c == '!') upper_ = true;
        p = sp == std::string_view::npos ? std::string_view() : p.substr(sp + 1);
    }
    mask_ = std::string(p);
    // The sample's type, not the picture, picks the kind; a date ignores any given mask.
    switch (sample.type()) {
    case xb::Type::Date:
        kind_ = Kind::Date;
        width_ = 10;
        mask_ = "99/99/9999";
        break;
    case xb::Type::Number: {
        kind_ = Kind::Number;
        // With a mask, each character is a place: "99999.9999" gives width 10, decimals 4 (places
        // after the point) and intDigits_ 5 (the 9s and #s before it).
        if (!mask_.empty()) {
            width_ = static_cast<int>(mask_.size());
            size_t dot = mask_.find('.');
            decimals_ = dot == std::string::npos ? 0 : static_cast<int>(mask_.size() - dot - 1);
            intDigits_ = 0;
            for (size_t i = 0; i < (dot == std::string::npos ? mask_.size() : dot); ++i)
                if (mask_[i] == '9' || mask_[i] == '#') ++intDigits_;
        } else {
            // Without a mask the sample's width and decimals rule: width 8 with 2 decimals leaves
            // 5 integer places. A sample with no width starts from the default width and widens by
            // its shown decimals plus one for the point.
            width_ = sample.width() > 0 ? sample.width() : xb::kDefaultNumWidth;
            decimals_ = sample.width() > 0 ? std::max(0, sample.decimals()) : sample.displayDecimals();
            if (sample.width() <= 0 && decimals_ > 0) width_ += decimals_ + 1;
            intDigits_ = width_ - (decimals_ > 0 ? decimals_ + 1 : 0);
        }
        break;
    }
    case xb::Type::Logical:
        kind_ = Kind::Logical;
        width_ = 1;
        break;
    default: {
        kind_ = Kind::Text;
        int len = static_cast<int>(sample.str().size());
        // A text picture with no template letter gives no mask, so the width falls back to the
        // sample's length.
        if (!mask_.empty()) {
            bool hasTemplate = false;
            for (char c : mask_) hasTemplate |= isTemplateChar(c);
            if (!hasTemplate) mask_.clear();
        }
        width_ = !mask_.empty() ? static_cast<int>(mask_.size()) : len;
        break;
    }
    }
}

std::string Picture::format(const xb::Value& v) const {
    switch (kind_) {
    case Kind::Date:
        // A value that is not a date shows as the empty date.
        return xb::date::dtoc(v.isDate() ? v.day() : xb::kEmptyDate);
    case Kind::Number: {
        double n = v.num();
        char buf[64];
        // Right-aligned in width_ with decimals_ places. A value that overflows, such as 1234.5 in
        // width 5 with 2 decimals ("1234.50", seven characters), shows as five asterisks instead
        // of being cut.
        std::snprintf(buf, sizeof buf, "%*.*f", width_, decimals_, n);
        std::string s = buf;
        if (static_cast<int>(s.size()) > width_) s.assign(static_cast<size_t>(width_), '*');
        return s;
    }
    case Kind::Logical:
        return v.log() ? "T" : "F";
    case Kind::Text: {
        std::string s = v.str();
        if (upper_)
            for (char& c : s) c = raise(c);
        if (width_ > 0) s.resize(static_cast<size_t>(width_), ' ');
        return s;
    }
    }
    return {};
}

std::optional<xb::Value> Picture::parse(std::string_view buffer) const {
    switch (kind_) {
    case Kind::Date: {
        std::string t = trim(buffer);
        // Blanks and slashes alone are the empty date. Otherwise the buffer must be exactly
        // dd/mm/yyyy with every digit place filled, so a partly typed date does not convert.
        if (t.empty() || t == "/  /" || t.find_first_not_of(" /") == std::string::npos)
            return xb::Value::emptyDate();
        if (buffer.size() != 10 || buffer[2] != '/' || buffer[5] != '/') return std::nullopt;
        for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
            if (!isDigit(buffer[static_cast<size_t>(i)])) return std::nullopt;
        int d = std::atoi(std::string(buffer.substr(0, 2)).c_str());
        int m = std::atoi(std::string(buffer.substr(3, 2)).c_str());
        int y = std::atoi(std::string(buffer.substr(6, 4)).c_str());
        if (!xb::date::valid(y, m, d)) return std::nullopt;
        return xb::Value::date(xb::date::fromYmd(y, m, d));
    }
    case Kind::Number: {
        const TypedNumber t = readNumber(buffer);
        // A decimal in a field that holds whole numbers is not rounded away.
        if (!t.ok || (t.mark && decimals_ == 0)) return std::nullopt;
        // A field left blank, or holding only a '-' or a mark, is zero.
        if (t.ints.empty() && t.decimals.empty()) return xb::Value::number(0, width_, decimals_);
        // Rebuilt with a point whatever mark was typed. The trailing "0" keeps "12." and "-.5"
        // readable: "-.5" becomes "-0.50".
        const std::string plain = (t.negative ? "-" : "") + (t.ints.empty() ? "0" : t.ints) + "." + t.decimals + "0";
        double n = std::strtod(plain.c_str(), nullptr);
        if (!std::isfinite(n)) return std::nullopt;
        double scale = std::pow(10.0, decimals_);
        // Rounds to the field's decimals: with 1 decimal, 2.26 becomes 2.3.
        n = std::round(n * scale) / scale;
        // Must fit the picture's digit places.
        double limit = std::pow(10.0, intDigits_ - (n < 0 ? 1 : 0));
        if (std::fabs(n) >= limit) return std::nullopt;
        return xb::Value::number(n, width_, decimals_);
    }
    case Kind::Logical: {
        std::string t = trim(buffer);
        // Only the first non-blank character counts: T, Y or S is true, F or N is false, and a
        // blank field is false.
        if (t.empty()) return xb::Value::logical(false);
        char c = raise(t[0]);
        if (c == 'T' || c == 'Y' || c == 'S') return xb::Value::logical(true);
        if (c == 'F' || c == 'N') return xb::Value::logical(false);
        return std::nullopt;
    }
    case Kind::Text: {
        std::string s(buffer);
        if (upper_)
            for (char& c : s) c = raise(c);
        if (width_ > 0) {
            if (static_cast<int>(trim(s).size()) > width_ && static_cast<int>(s.size()) > width_) {
                // Only trailing blanks may be cut.
                std::string rest = s.substr(static_cast<size_t>(width_));
                if (rest.find_first_not_of(' ') != std::string::npos) return std::nullopt;
            }
            s.resize(static_cast<size_t>(width_), ' ');
        }
        return xb::Value::text(std::move(s));
    }
    }
    return std::nullopt;
}

std::optional<std::string> Picture::type(std::string_view typed) const {
    switch (kind_) {
    case Kind::Date: {
        std::string digits;
        // A typed slash means the date came with its slashes: it must then be ten characters with
        // slashes at the third and sixth places. Blanks are allowed in digit places, and the text
        // is kept as it is.
        bool withSlashes = typed.find('/') != std::string_view::npos;
        if (withSlashes) {
            if (typed.size() != 10 || typed[2] != '/' || typed[5] != '/') {
                if (trim(typed).find_first_not_of(" /") == std::string::npos) return format(xb::Value::emptyDate());
                return std::nullopt;
            }
            for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) {
                char c = typed[static_cast<size_t>(i)];
                if (!isDigit(c) && c != ' ') return std::nullopt;
            }
            return std::string(typed);
        }
        // Without slashes, up to eight digits or blanks are padded with blanks and slashed: "0102"
        // gives "01/02/    " and "01022024" gives "01/02/2024".
        for (char c : typed) {
            if (!isDigit(c) && c != ' ') return std::nullopt;
            digits += c;
        }
        if (digits.size() > 8) return std::nullopt;
        digits.resize(8, ' ');
        return digits.substr(0, 2) + "/" + digits.substr(2, 2) + "/" + digits.substr(4, 4);
    }
    case Kind::Number: {
        // The result is the formatted value: in "9999.99" (width 7), "36,5" gives "  36.50". More
        // decimals than the field has are refused, not rounded.
        if (static_cast<int>(nonBlank(typed)) > width_) return std::nullopt;
        const TypedNumber t = readNumber(typed);
        if (!t.ok || (t.mark && decimals_ == 0)) return std::nullopt;
        if (static_cast<int>(t.decimals.size()) > decimals_) return std::nullopt;
        auto v = parse(typed);
        if (!v) return std::nullopt;
        return format(*v);
    }
    case Kind::Logical: {
        // One character at most. The raised letter is kept as typed, so "y" gives "Y", not "T".
        if (typed.size() > 1) return std::nullopt;
        if (typed.empty()) return std::string("F");
        char c = raise(typed[0]);
        if (c != 'T' && c != 'F' && c != 'Y' && c != 'N' && c != 'S') return std::nullopt;
        return std::string(1, c);
    }
    case Kind::Text: {
        if (width_ > 0 && static_cast<int>(typed.size()) > width_) return std::nullopt;
        std::string out;
        for (size_t i = 0; i < typed.size(); ++i) {
            char c = typed[i];
            if (upper_) c = raise(c);
            // Each character is checked against its mask place: 9 takes a digit or blank, # also a
            // sign or point, A a letter or blank, N a letter, digit or blank, ! raises, X takes
            // anything, and a literal only itself. Places past the mask take anything.
            if (!mask_.empty() && i < mask_.size()) {
                char m = mask_[i];
                if ((m == '9' || m == '#') && !isDigit(c) && c != ' ' && c != '-' && c != '+' && c != '.')
                    return std::nullopt;
                if ((m == '9') && (c == '-' || c == '+' || c == '.')) return std::nullopt;
                if (m == 'A' && !isAlpha(c) && c != ' ') return std::nullopt;
                if (m == 'N' && !isAlpha(c) && !isDigit(c) && c != ' ') return std::nullopt;
                if (m == '!') c = raise(c);
                if (!isTemplateChar(m) && c != m) return std::nullopt;  // a literal place
            }
            out += c;
        }
        // Places after the typed text get their literal or a blank: mask "99-99" with "12" typed
        // gives "12-  ".
        if (width_ > 0) {
            // Literal places of the template fill in by themselves.
            for (size_t i = out.size(); i < static_cast<size_t>(width_); ++i)
                out += (!mask_.empty() && i < mask_.size() && !isTemplateChar(mask_[i])) ? mask_[i] : ' ';
        }
        return out;
    }
    }
    return std::nullopt;
}

bool Picture::refusesDecimal(std::string_view typed) const {
    // Only a number field without decimals refuses a mark, and only when the rest reads as a
    // number.
    if (kind_ != Kind::Number || decimals_ > 0) return false;
    const TypedNumber t = readNumber(typed);
    return t.ok && t.mark;
}

bool Picture::partialOk(std::string_view typed) const {
    switch (kind_) {
    case Kind::Date: {
        // Unlike type(), a partial date must have its slashes typed at their places, with digits
        // or blanks elsewhere, up to ten characters.
        if (typed.size() > 10) return false;
        for (size_t i = 0; i < typed.size(); ++i) {
            char c = typed[i];
            if (i == 2 || i == 5) {
                if (c != '/') return false;
            } else if (!isDigit(c) && c != ' ') {
                return false;
            }
        }
        return true;
    }
    case Kind::Number: {
        // The leading '-' counts against the width but not among the integer digits.
        if (static_cast<int>(nonBlank(typed)) > width_) return false;
        const TypedNumber t = readNumber(typed);
        if (!t.ok || static_cast<int>(t.ints.size()) > intDigits_) return false;
        // A decimal typed into a whole-number field stays, so that leaving
        // the field can say why it is refused.
        return decimals_ == 0 || static_cast<int>(t.decimals.size()) <= decimals_;
    }
    default:
        return type(typed).has_value();
    }
}

// Only these kinds edit key by key; for numbers and logicals, typeAt, backspaceAt and deleteAt
// return false.
bool Picture::fixedPositions() const { return kind_ == Kind::Date || (kind_ == Kind::Text && width_ > 0); }

bool Picture::hasLiterals() const {
    if (kind_ == Kind::Date) return true;
    if (kind_ != Kind::Text) return false;
    return std::any_of(mask_.begin(), mask_.end(), [](char m) { return !isTemplateChar(m); });
}

bool Picture::inputPlace(int i) const {
    if (i < 0 || i >= width_) return false;
    if (kind_ == Kind::Date) return i != 2 && i != 5;
    // Places past the mask, or every place when there is no mask, take input; only the mask's
    // literals are skipped.
    return mask_.empty() || i >= static_cast<int>(mask_.size()) || isTemplateChar(mask_[static_cast<size_t>(i)]);
}

int Picture::nextPlace(int i) const {
    // A negative start is taken as 0. When no input place is left the result is width_, which
    // typeAt treats as a full field.
    for (i = std::max(i, 0); i < width_; ++i)
        if (inputPlace(i)) return i;
    return width_;
}

int Picture::prevPlace(int i) const {
    // Searches strictly before i, starting at the last place when i is past the end.
    for (i = std::min(i, width_) - 1; i >= 0; --i)
        if (inputPlace(i)) return i;
    return -1;
}

bool Picture::blank(std::string_view buffer) const {
    // Literal places are not looked at, so "  /  /    " is blank for a date.
    for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
        if (inputPlace(i) && buffer[static_cast<size_t>(i)] != ' ') return false;
    return true;
}

char Picture::takes(int i, char c) const {
    // Control characters (below 32, and DEL) are refused everywhere, and a literal place takes
    // nothing.
    if (!inputPlace(i) || static_cast<unsigned char>(c) < 32 || c == 127) return 0;
    if (kind_ == Kind::Date) return isDigit(c) || c == ' ' ? c : 0;
    if (upper_) c = raise(c);
    // A blank fits any typed place, and places past the mask take any character.
    if (c == ' ' || mask_.empty() || i >= static_cast<int>(mask_.size())) return c;
    switch (mask_[static_cast<size_t>(i)]) {
    case '9': return isDigit(c) ? c : 0;
    case '#': return isDigit(c) || c == '-' || c == '+' || c == '.' ? c : 0;
    case 'A': return isAlpha(c) ? c : 0;
    case 'N': return isAlpha(c) || isDigit(c) ? c : 0;
    // A '!' place raises even when the picture has no @! function.
    case '!': return raise(c);
    default: return c;
    }
}

namespace {
// A buffer of exactly the field's width.
std::string sized(std::string b, int width) {
    b.resize(static_cast<size_t>(std::max(width, 0)), ' ');
    return b;
}
}  // namespace

bool Picture::typeAt(std::string& buffer, int& cursor, char c, bool insert) const {
    if (!fixedPositions()) return false;
    std::string b = sized(buffer, width_);
    // The key goes to the first input place at or after the cursor, so a cursor on a date's slash
    // types into the next digit place.
    const int p = nextPlace(cursor);
    if (p >= width_) return false;
    const char t = takes(p, c);
    if (!t) return false;
    // Only a template without literals shifts in insert mode; otherwise the key types over.
    if (insert && !hasLiterals()) {
        // Nothing typed may fall off the end, nor land where it is refused.
        if (b.back() != ' ') return false;
        b.insert(static_cast<size_t>(p), 1, t);
        b.pop_back();
        // After the shift each moved character must be taken unchanged at its new place, so a
        // letter pushed onto a '9' place refuses the key.
        for (int i = p + 1; i < width_; ++i)
            if (b[static_cast<size_t>(i)] != ' ' && takes(i, b[static_cast<size_t>(i)]) != b[static_cast<size_t>(i)])
                return false;
    } else {
        b[static_cast<size_t>(p)] = t;
    }
    buffer = std::move(b);
    cursor = nextPlace(p + 1);
    return true;
}

bool Picture::backspaceAt(std::string& buffer, int& cursor) const {
    if (!fixedPositions()) return false;
    std::string b = sized(buffer, width_);
    // With literals, backspace blanks the previous input place, stepping over any literal before
    // it; nothing moves.
    if (hasLiterals()) {
        const int p = prevPlace(cursor);
        if (p < 0) return false;
        b[static_cast<size_t>(p)] = ' ';
        buffer = std::move(b);
        cursor = p;
        return true;
    }
    // In a plain text the character before the cursor is removed and the rest moves left, if it
    // still fits.
    if (cursor <= 0 || cursor > width_) return false;
    if (!clear(b, cursor - 1, cursor)) return false;
    buffer = std::move(b);
    --cursor;
    return true;
}

bool Picture::deleteAt(std::string& buffer, int cursor) const {
    if (!fixedPositions() || cursor < 0 || cursor >= width_) return false;
    std::string b = sized(buffer, width_);
    // Delete on a literal place does nothing.
    if (hasLiterals() && !inputPlace(cursor)) return false;
    if (!clear(b, cursor, cursor + 1)) return false;
    buffer = std::move(b);
    return true;
}

bool Picture::clear(std::string& buffer, int from, int to) const {
    std::string b = sized(buffer, width_);
    // Out-of-range bounds are clamped, and a `to` before `from` empties nothing.
    from = std::clamp(from, 0, width_);
    to = std::clamp(to, from, width_);
    if (hasLiterals()) {
        for (int i = from; i < to; ++i)
            if (inputPlace(i)) b[static_cast<size_t>(i)] = ' ';
    } else {
        // The gap closes and blanks refill the end.
        b.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
        b.resize(static_cast<size_t>(width_), ' ');
        // The text that moved left must still fit the places it lands in.
        for (int i = from; i < width_; ++i)
            if (b[static_cast<size_t>(i)] != ' ' && takes(i, b[static_cast<size_t>(i)]) != b[static_cast<size_t>(i)])
                return false;
    }
    buffer = std::move(b);
    return true;
}

std::optional<std::string> Picture::pasted(std::string_view clip) const {
    size_t b = 0, e = clip.size();
    auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (b < e && space(clip[b])) ++b;
    while (e > b && space(clip[e - 1])) --e;
    clip = clip.substr(b, e - b);
    // Blanks, tabs and line ends around the clip are dropped. One left inside means several lines
    // or cells, and the clip is refused.
    if (clip.empty() || clip.find_first_of("\t\r\n") != std::string_view::npos) return std::nullopt;
    if (refusesDecimal(clip)) return std::nullopt;
    auto typed = type(clip);
    // The buffer must also convert: "0102" types as "01/02/    " but is refused, since a pasted
    // date must be whole.
    if (!typed || !parse(*typed)) return std::nullopt;
    return typed;
}

}  // namespace kit
