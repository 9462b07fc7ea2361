// The host's facts as the tests and fuzzers expect them, typed from the
// host's own tables and never taken from the product: the settings columns,
// the order a rebuild reads them in, the settings page's items, the category
// names that fold a colour field, and the identity answers. Builds without
// gtest, for the fuzzers.
#pragma once

#include <iconv.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lumarix::facts {

// One settings column; a switch's default is its text, "0" or "1".
struct Column {
    std::uint32_t number;
    std::string_view key;
    bool isText;
    std::string_view defaultText;
};

// The twenty columns in the order call 21001 registers them.
inline constexpr std::array<Column, 20> kColumns = {{
    {1000021, "LX/Colors/Comments", true, "#000080"},
    {1000022, "LX/Colors/Key_words", true, "#000000"},
    {1000025, "LX/Colors/Strings", true, "#0000FF"},
    {1000023, "LX/Colors/Numbers", true, "#FF0000"},
    {1000024, "LX/Colors/Operators", true, "#840000"},
    {1000031, "LX/Style/Bold/Strings", false, "0"},
    {1000043, "LX/Style/Bold/Key_words", false, "1"},
    {1000037, "LX/Style/Bold/Numbers", false, "0"},
    {1000040, "LX/Style/Bold/Comments", false, "0"},
    {1000034, "LX/Style/Bold/Operators", false, "1"},
    {1000032, "LX/Style/Italic/Strings", false, "0"},
    {1000044, "LX/Style/Italic/Key_words", false, "0"},
    {1000038, "LX/Style/Italic/Numbers", false, "0"},
    {1000041, "LX/Style/Italic/Comments", false, "1"},
    {1000035, "LX/Style/Italic/Operators", false, "0"},
    {1000033, "LX/Style/Underline/Strings", false, "0"},
    {1000045, "LX/Style/Underline/Key_words", false, "0"},
    {1000039, "LX/Style/Underline/Numbers", false, "0"},
    {1000042, "LX/Style/Underline/Comments", false, "0"},
    {1000036, "LX/Style/Underline/Operators", false, "0"},
}};

// A rebuild (calls 21020 and 22100) reads the switches by column number, then
// the colours of strings, numbers, comments, key words and operators.
inline constexpr std::array<std::uint32_t, 20> kReadOrder = {
    1000031, 1000032, 1000033, 1000034, 1000035, 1000036, 1000037, 1000038, 1000039, 1000040,
    1000041, 1000042, 1000043, 1000044, 1000045, 1000025, 1000023, 1000021, 1000022, 1000024};

// The number of the column with `key`; 0 when none has it.
constexpr std::uint32_t ColumnOf(std::string_view key) {
    for (const Column& c : kColumns)
        if (c.key == key) return c.number;
    return 0;
}

// Column number to text, as the host stores the settings.
using Settings = std::map<std::uint32_t, std::string>;

inline Settings DefaultSettings() {
    Settings settings;
    for (const Column& c : kColumns) settings[c.number] = c.defaultText;
    return settings;
}

// A category's name on the settings page (item n) and the colour field that
// operating it folds.
struct CategoryName {
    std::uint32_t item;
    std::uint32_t colorField;
};

inline constexpr std::array<CategoryName, 5> kCategoryNames = {{
    {1000026, 1000022},  // "Słowa kluczowe": Key_words
    {1000027, 1000024},  // "Operatory": Operators
    {1000028, 1000025},  // "Stringi": Strings
    {1000029, 1000023},  // "Cyfry": Numbers
    {1000030, 1000021},  // "Komentarze": Comments
}};

// The identity calls and their answers: a number, or a text.
struct IdentityAnswer {
    std::uint32_t id;
    std::intptr_t number;
    const char* text;  // null for a number answer
};

inline constexpr std::array<IdentityAnswer, 8> kIdentityAnswers = {{
    {30010, 1000, nullptr},
    {30011, 536, nullptr},
    {30012, 0, "0.1a"},
    {30013, 0, "LUMARIX"},
    {30014, 0, "W98"},
    {30015, 0, nullptr},
    {30016, 0, "Lumarix"},
    {30017, 0, nullptr},
}};

// The settings page's items in the order call 22000 creates them, captions
// in UTF-8. The plug-in's own items carry id kTag and their number n.
inline constexpr std::uint32_t kTag = 0x11000000;
inline constexpr std::uint32_t kPage = 1000010;

struct Item {
    std::uint32_t id;
    std::uint32_t parent;
    std::uint32_t kind;
    const char* caption;  // null: no text
    std::uint32_t number;
    std::uint16_t indent = 0;  // 0: the 74-byte form
    std::uint32_t descriptionWord1 = 0;
    std::uint32_t descriptionWord2 = 0;
};

inline constexpr const char* kDescription =
    "Wtyczka służy do formatowania składni\nNarazie obsługuje tylko język Delphi";
inline constexpr const char* kColorField =
    "\x1Atip=Kolor wpisujemy w postaci szesnastkowej z # na początku";

inline constexpr std::array<Item, 31> kPageItems = {{
    {kPage, 46, 0x10, "Lumarix", 1000060},
    {0, kPage, 0xF0000, "Informacje", 0},
    {0, kPage, 0x80000, kDescription, 0, 0, 40, 100},
    {0, kPage, 0x100000, nullptr, 0},
    {0, kPage, 0xF0000, "Kolory", 0},
    {kTag, kPage, 0x60040, "Słowa kluczowe", 1000026},
    {kTag, kPage, 0x80B0040, kColorField, 1000022},
    {kTag, kPage, 0x60040, "Pogrubiony", 1000043},
    {kTag, kPage, 0x60040, "Pochylony", 1000044},
    {kTag, kPage, 0x60000, "Podkreślony", 1000045},
    {kTag, kPage, 0x60040, "Stringi", 1000028},
    {kTag, kPage, 0x80B0040, kColorField, 1000025, 45},
    {kTag, kPage, 0x60040, "Pogrubiony", 1000031},
    {kTag, kPage, 0x60040, "Pochylony", 1000032},
    {kTag, kPage, 0x60000, "Podkreślony", 1000033},
    {kTag, kPage, 0x60040, "Cyfry", 1000029},
    {kTag, kPage, 0x80B0040, kColorField, 1000023, 48},
    {kTag, kPage, 0x60040, "Pogrubiony", 1000037},
    {kTag, kPage, 0x60040, "Pochylony", 1000038},
    {kTag, kPage, 0x60000, "Podkreślony", 1000039},
    {kTag, kPage, 0x60040, "Komentarze", 1000030},
    {kTag, kPage, 0x80B0040, kColorField, 1000021, 18},
    {kTag, kPage, 0x60040, "Pogrubiony", 1000040},
    {kTag, kPage, 0x60040, "Pochylony", 1000041},
    {kTag, kPage, 0x60000, "Podkreślony", 1000042},
    {kTag, kPage, 0x60040, "Operatory", 1000027},
    {kTag, kPage, 0x80B0040, kColorField, 1000024, 25},
    {kTag, kPage, 0x60040, "Pogrubiony", 1000034},
    {kTag, kPage, 0x60040, "Pochylony", 1000035},
    {kTag, kPage, 0x60000, "Podkreślony", 1000036},
    {0, kPage, 0x100000, nullptr, 0},
}};

// Text converted by the system's converter, iconv, the tests' independent
// reference for code page 1250; none when it refuses.
inline std::optional<std::string> Convert(const char* from, const char* to, std::string_view text) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(text), out(4 * text.size() + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace lumarix::facts
