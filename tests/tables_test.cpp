// Key word and operator answers against a plain linear search of the tables.
#include "highlight/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace lumarix {
namespace {

// Folds only ASCII capitals, so 'B' (66) becomes 'b' (98), while bytes from 0x80 up, such as
// '\xC1', stay as they are and never match a letter.
char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Lengths are compared first, so a word with a trailing space or '\r' can never equal a table
// entry.
bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (Fold(a[k]) != Fold(b[k])) return false;
    return true;
}

// The reference: a linear search over the tables.
bool LinearIsKeyWord(std::string_view word) {
    for (std::string_view entry : KeyWordTable)
        if (EqualFolded(word, entry)) return true;
    return false;
}

// The pos <= size guard keeps substr from throwing; substr clamps the length at the text's end, so
// an entry longer than what remains yields a shorter string that fails the size check.
bool LinearIsOperatorAt(std::string_view text, std::size_t pos) {
    for (std::string_view entry : OperatorTable)
        if (pos <= text.size() && EqualFolded(text.substr(pos, entry.size()), entry)) return true;
    return false;
}

// Only ASCII letters change, which matches what Fold undoes.
std::string Upper(std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    return s;
}

// Only the first byte is raised: "begin" becomes "Begin", and an empty string stays empty.
std::string Capitalised(std::string s) {
    if (!s.empty()) s[0] = Upper(s.substr(0, 1))[0];
    return s;
}

// Each entry is tried as the table spells it, all capitals, and with a capital first letter.
TEST(KeyWords, EveryEntryInThreeLetterCases) {
    for (std::string_view entry : KeyWordTable) {
        const std::string word(entry);
        EXPECT_TRUE(IsKeyWord(word)) << word;
        EXPECT_TRUE(IsKeyWord(Upper(word))) << word;
        EXPECT_TRUE(IsKeyWord(Capitalised(word))) << word;
    }
}

TEST(KeyWords, Answers) {
    struct Case {
        const char* word;
        bool keyWord;
    };
    const Case cases[] = {
        // The reserved words the historical table missed, and its own spellings.
        {"implementation", true},
        {"IMPLEMENTATION", true},
        {"dispinterface", true},
        {"repeat", true},
        {"Repeat", true},
        {"implemetation", true},
        {"disinterface", true},
        {"stringresource", true},
        {"resourcestring", true},
        {"private", true},
        {"protected", true},
        // Near misses: prefixes, suffixes, surrounding bytes.
        {"beginx", false},
        {"begin1", false},
        {"begi", false},
        {"xbegin", false},
        {"begin ", false},
        {"begin\r", false},
        {" begin", false},
        {"", false},
        {"e", false},
        {"implementations", false},
        {"repeats", false},
        {"b\xE9gin", false},
        {"begin\xA0", false},
        {"\xC2"
         "end",
         false},
        {"_end", false},
        {"end_", false},
        {"wh1le", false},
        {"initializationx", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsKeyWord(c.word), c.keyWord) << '"' << c.word << '"';
        // The second check ties each fixed expectation to the table itself, so a word expected
        // true must really be an entry and not only something IsKeyWord accepts.
        EXPECT_EQ(IsKeyWord(c.word), LinearIsKeyWord(c.word)) << '"' << c.word << '"';
    }
}

// The README lists the key words for users, sorted: the list must be the
// table's words, each once, and each must be answered as a key word.
TEST(KeyWords, ReadmeListsEveryOne) {
    std::ifstream readme(LUMARIX_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "cannot read README.md";
    std::vector<std::string> listed;
    // The list opens at the first text fence after the marker comment and ends at the next bare
    // fence; fences before the marker are ignored.
    bool marked = false, inList = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("<!-- the key words")) {
            marked = true;
        } else if (marked && !inList && line == "```text") {
            inList = true;
        } else if (inList && line == "```") {
            break;
        } else if (inList) {
            std::istringstream words(line);
            for (std::string word; words >> word;) listed.push_back(word);
        }
    }
    // The set drops duplicates, so a word listed twice passes the set comparison and is caught
    // only by the size comparison below.
    const std::set<std::string> table(KeyWordTable.begin(), KeyWordTable.end());
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), table);
    EXPECT_EQ(listed.size(), table.size()) << "a word is listed twice";
    // The order checked is std::string's byte order, in which capitals sort before lower case.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    for (const std::string& word : listed) EXPECT_TRUE(IsKeyWord(word)) << word;
}

// Every word of up to three bytes over a small alphabet, and every table entry
// with one byte changed, agree with the linear search.
TEST(KeyWords, AgreeWithLinearSearch) {
    // Eighteen bytes, including an underscore, a digit and two bytes above 0x7F, give 18 + 324 +
    // 5832 = 6174 words of one to three bytes.
    const std::string alphabet = "aAbdeEfinorstO_9\xC1\x80";
    std::vector<std::string> words = {""};
    for (int length = 1; length <= 3; ++length) {
        std::vector<std::string> longer;
        for (const std::string& w : words)
            for (char c : alphabet) longer.push_back(w + c);
        for (const std::string& w : longer) EXPECT_EQ(IsKeyWord(w), LinearIsKeyWord(w)) << w;
        // Each round extends only the words of the previous length, so no length is tested twice.
        words = std::move(longer);
    }
    for (std::string_view entry : KeyWordTable) {
        for (std::size_t k = 0; k < entry.size(); ++k) {
            // Every position of every entry takes each of five bytes, one of them non-ASCII, to
            // probe near misses.
            for (char c : {'a', 'z', 'Q', '1', '\xE0'}) {
                std::string w(entry);
                w[k] = c;
                EXPECT_EQ(IsKeyWord(w), LinearIsKeyWord(w)) << w;
            }
        }
    }
}

// HasClass sees only the first byte, so this agrees only if the linear answer for byte b is the
// same whatever follows it; -1 stands for no following byte.
TEST(Operators, EveryByteAgreesWithLinearSearch) {
    for (int b = 0; b < 256; ++b) {
        for (int next : {-1, int('='), int('*'), int('/'), int('>'), int('a')}) {
            std::string text(1, static_cast<char>(b));
            if (next >= 0) text += static_cast<char>(next);
            EXPECT_EQ(HasClass(text[0], kOperatorStart), LinearIsOperatorAt(text, 0))
                << "byte " << b;
        }
    }
}

TEST(Operators, Answers) {
    struct Case {
        char byte;
        bool isOperator;
    };
    // Tab and '\r' are expected false while space and '\n' are expected true, so whitespace is not
    // one class here.
    const Case cases[] = {
        {' ', true},  {'\n', true}, {'"', true},   {'\'', true},  {'{', true},  {'(', true},
        {'/', true},  {':', true},  {'\t', false}, {'\r', false}, {'}', false}, {'#', false},
        {'!', false}, {'&', false}, {'~', false},  {'_', false},  {'a', false}, {'\xFF', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasClass(c.byte, kOperatorStart), c.isOperator) << "byte " << int(c.byte);
}

}  // namespace
}  // namespace lumarix
