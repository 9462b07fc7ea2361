// Code page 1250, the host's, as one table used both ways: the module's
// Polish captions are written here in UTF-8 and stored in the code page,
// converted at compile time so that the sources stay readable; the stand-in
// host shows the page's text as UTF-8 and converts chat text typed in UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumarix {

namespace cp1250 {
// The characters of bytes 0x80 to 0xFF, 16 a line; U+FFFD marks the five
// bytes the code page leaves undefined. The no-break space and the soft
// hyphen are escaped to be seen.
inline constexpr std::u16string_view kHighHalf =
    u"€\uFFFD‚\uFFFD„…†‡\uFFFD‰Š‹ŚŤŽŹ"
    u"\uFFFD‘’“”•–—\uFFFD™š›śťžź"
    u"\u00A0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00AD®Ż"
    u"°±˛ł´µ¶·¸ąş»Ľ˝ľż"
    u"ŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎ"
    u"ĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢß"
    u"ŕáâăäĺćçčéęëěíîď"
    u"đńňóôőö÷řůúűüýţ˙";
static_assert(kHighHalf.size() == 128);
inline constexpr char16_t kUndefined = u'\uFFFD';

constexpr char32_t CharacterOf(unsigned char byte) {
    return byte < 0x80 ? byte : kHighHalf[byte - 0x80];
}

// The byte that holds `c`; none when the code page lacks it.
constexpr std::optional<unsigned char> ByteOf(char32_t c) {
    if (c < 0x80) return static_cast<unsigned char>(c);
    const std::size_t at = c == kUndefined || c > 0xFFFF ? std::u16string_view::npos
                                                         : kHighHalf.find(static_cast<char16_t>(c));
    if (at == std::u16string_view::npos) return std::nullopt;
    return static_cast<unsigned char>(0x80 + at);
}

// Decodes the UTF-8 character at `text[at]` and moves `at` past it; none when
// the bytes there are not the shortest UTF-8 of a character of at most 16 bits,
// the only ones the code page can hold.
template <typename Char>
constexpr std::optional<char32_t> TakeUtf8(std::basic_string_view<Char> text, std::size_t& at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                                                             : 0;
    if (length == 0 || text.size() - at < length) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (length == 2 ? 0x1Fu : 0x0Fu);
    for (std::size_t k = at + 1; k < at + length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(k) & 0x3Fu);
    }
    if (length == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) return std::nullopt;
    at += length;
    return c;
}

// The code page's byte for the UTF-8 character at `text[at]`, moving `at`
// past it; none when TakeUtf8 finds none or the code page lacks it.
template <typename Char>
constexpr std::optional<unsigned char> TakeByte(std::basic_string_view<Char> text,
                                                std::size_t& at) {
    const auto c = TakeUtf8(text, at);
    return c ? ByteOf(*c) : std::nullopt;
}

inline void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
}  // namespace cp1250

// Code page 1250 text as UTF-8; an undefined byte becomes U+FFFD.
inline std::string Cp1250ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        cp1250::AppendUtf8(cp1250::CharacterOf(static_cast<unsigned char>(c)), out);
    return out;
}

// UTF-8 text in code page 1250; none when it is not UTF-8 or holds a
// character the code page lacks.
inline std::optional<std::string> Utf8ToCp1250(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = cp1250::TakeByte(text, at);
        if (!byte) return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

// A NUL-terminated code page 1250 text, converted from UTF-8 at compile time;
// a character the code page lacks fails the compilation.
template <std::size_t N>
struct Cp1250Text {
    std::array<char, N> bytes{};

    consteval explicit Cp1250Text(const char8_t (&utf8)[N]) {
        const std::u8string_view text(utf8, N - 1);
        std::size_t out = 0;
        for (std::size_t at = 0; at < text.size();) {
            const auto byte = cp1250::TakeByte(text, at);
            if (!byte) throw "not a character of code page 1250";
            bytes[out++] = static_cast<char>(*byte);
        }
    }

    constexpr const char* c_str() const noexcept { return bytes.data(); }
};

}  // namespace lumarix
