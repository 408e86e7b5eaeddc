/*
 * Turns text framed by '*' into Code 39 elements, each marked as bar or space and wide or narrow,
 * using one nine-element pattern per character from a fixed table with a narrow space between
 * characters. It also maps a nine-element wide/narrow pattern back to its character. code39Framed
 * adds the frame that code39Encode requires, and code39Modules gives the width, in narrow units,
 * that a number of characters takes at a given wide-to-narrow ratio.
 */
#include "platform/printengine/code39.h"

#include <array>
#include <cctype>

namespace pe {
namespace {

// The nine elements of each character, b s b s b s b s b, 1 = wide.
struct Pattern {
    char ch;
    const char* wide;
};
// Holds upper-case letters only; code39Encode upper-cases each character before the lookup.
constexpr std::array<Pattern, 44> kTable{{
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"},
    {'4', "000110001"}, {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"},
    {'8', "100100100"}, {'9', "001100100"}, {'A', "100001001"}, {'B', "001001001"},
    {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"}, {'F', "001011000"},
    {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"},
    {'O', "100010010"}, {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"},
    {'S', "001000110"}, {'T', "000010110"}, {'U', "110000001"}, {'V', "011000001"},
    {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"}, {'Z', "011010000"},
    {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'*', "010010100"},
    {'$', "010101000"}, {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"},
}};

// A linear search over the table, returning nullptr for any character not in it.
const Pattern* find(char c) {
    for (const auto& p : kTable)
        if (p.ch == c) return &p;
    return nullptr;
}

}  // namespace

std::optional<std::vector<Code39Element>> code39Encode(std::string_view text) {
    // The two '*' frame characters are the least accepted: "**" gives two patterns and one gap, 19
    // elements. A '*' inside the frame is refused in the loop.
    if (text.size() < 2 || text.front() != '*' || text.back() != '*') return std::nullopt;
    std::vector<Code39Element> out;
    // Each character takes nine elements plus at most one gap before it.
    out.reserve(text.size() * 10);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (c == '*' && i != 0 && i + 1 != text.size()) return std::nullopt;
        const Pattern* p = find(c);
        if (!p) return std::nullopt;
        if (i != 0) out.push_back({false, false});  // gap between characters
        for (int e = 0; e < 9; ++e) out.push_back({e % 2 == 0, p->wide[e] == '1'});
    }
    return out;
}

std::string code39Framed(std::string_view text) {
    std::string s(text);
    if (s.empty() || s.front() != '*') s.insert(s.begin(), '*');
    if (s.size() < 2 || s.back() != '*') s.push_back('*');
    return s;
}

// wide must hold nine values; '\0' comes back when no table entry has that pattern.
char code39Decode(const bool wide[9]) {
    for (const auto& p : kTable) {
        bool same = true;
        for (int e = 0; e < 9 && same; ++e) same = (p.wide[e] == '1') == wide[e];
        if (same) return p.ch;
    }
    return '\0';
}

// For "*A*", three characters at ratio 3 give 3 × (3·3 + 6) + 2 = 47 narrow units.
double code39Modules(std::size_t chars, double ratio) {
    if (chars == 0) return 0;
    // Per character 3 wide and 6 narrow elements; one narrow gap between characters.
    return static_cast<double>(chars) * (3 * ratio + 6) + static_cast<double>(chars - 1);
}

}  // namespace pe
