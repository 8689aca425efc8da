// The ASCII letters and digits of text in any encoding (Windows-1250 and UTF-8 bytes, UTF-16
// units): classes, hexadecimal digit values and case folding that leave every other character as
// it is. For the names of protocols, markup and files and for numbers written in hexadecimal,
// whose characters are ASCII; text of people takes the code page's rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvix {

template <typename Char>
constexpr bool IsAsciiDigit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

// 0..15 for a hexadecimal digit of either case, -1 for any other character.
template <typename Char>
constexpr int HexDigitValue(Char c) {
    if (IsAsciiDigit(c)) return static_cast<int>(c - Char('0'));
    if (c >= Char('A') && c <= Char('F')) return static_cast<int>(c - Char('A')) + 10;
    if (c >= Char('a') && c <= Char('f')) return static_cast<int>(c - Char('a')) + 10;
    return -1;
}

template <typename Char>
constexpr bool IsAsciiUpper(Char c) {
    return c >= Char('A') && c <= Char('Z');
}

template <typename Char>
constexpr bool IsAsciiLower(Char c) {
    return c >= Char('a') && c <= Char('z');
}

template <typename Char>
constexpr bool IsAsciiLetter(Char c) {
    return IsAsciiUpper(c) || IsAsciiLower(c);
}

template <typename Char>
constexpr bool IsAsciiAlphanumeric(Char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

template <typename Char>
constexpr Char AsciiLower(Char c) {
    return IsAsciiUpper(c) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char>
constexpr Char AsciiUpper(Char c) {
    return IsAsciiLower(c) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

namespace detail {
template <typename Char>
std::basic_string<Char> AsciiCaseMapped(std::basic_string_view<Char> text, Char (*map)(Char)) {
    std::basic_string<Char> out(text);
    for (Char& c : out) c = map(c);
    return out;
}
}  // namespace detail

// The text with A-Z as a-z, or a-z as A-Z.
template <typename Char>
std::basic_string<Char> AsciiLowerCase(std::basic_string_view<Char> text) {
    return detail::AsciiCaseMapped<Char>(text, AsciiLower<Char>);
}
template <typename Char>
std::basic_string<Char> AsciiUpperCase(std::basic_string_view<Char> text) {
    return detail::AsciiCaseMapped<Char>(text, AsciiUpper<Char>);
}
inline std::string AsciiLowerCase(std::string_view text) { return AsciiLowerCase<char>(text); }
inline std::string AsciiUpperCase(std::string_view text) { return AsciiUpperCase<char>(text); }

// Equal when A-Z and a-z are taken as the same.
template <typename Char>
constexpr bool AsciiSameText(std::basic_string_view<Char> a, std::type_identity_t<std::basic_string_view<Char>> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}
constexpr bool AsciiSameText(std::string_view a, std::string_view b) { return AsciiSameText<char>(a, b); }

// `prefix` stands at `at` of `text`, A-Z and a-z taken as the same.
template <typename Char>
constexpr bool AsciiStartsWithAt(std::basic_string_view<Char> text, std::size_t at,
                                 std::type_identity_t<std::basic_string_view<Char>> prefix) {
    return at <= text.size() && text.size() - at >= prefix.size() &&
           AsciiSameText<Char>(text.substr(at, prefix.size()), prefix);
}

}  // namespace orvix
