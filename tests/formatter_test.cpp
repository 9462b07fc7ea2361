// The block formatter and the style tags, in-process: exact output bytes.
#include "highlight/formatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "highlight/style_tags.h"
#include "highlight/token_queue.h"
#include "host/settings_columns.h"
#include "tests/reference_model.h"
#include "tests/test_support.h"

namespace lumarix {
namespace {

using reference::kBlockOpen;
using reference::Settings;
using reference::Styles;

// Indexes into a Styles array by token kind, which the tests use to change one category's style
// before rebuilding.
constexpr auto kOperators = static_cast<std::size_t>(TokenKind::Operator);
constexpr auto kStrings = static_cast<std::size_t>(TokenKind::String);
constexpr auto kNumbers = static_cast<std::size_t>(TokenKind::Number);

// Feeds the style reader a lookup by column number over the given map, so that a column missing
// from the map reads as an empty view; the tags are then rebuilt from what the reader returns.
void Rebuild(const Settings& settings) {
    RebuildStyleTags(ReadCategoryStyles([&](std::uint32_t column) -> std::string_view {
        const auto it = settings.find(column);
        return it == settings.end() ? std::string_view() : std::string_view(it->second);
    }));
}

// Goes through reference::SettingsOf, so that a Styles value reaches the tags by the same settings
// path as a raw Settings map.
void Rebuild(const Styles& styles) {
    Rebuild(reference::SettingsOf(styles));
}

// Copies the C string at once, because FormatBody's results sit in ring slots that later calls
// reuse (see the ring tests at the end).
std::string Format(const std::string& body) {
    return FormatBody(body.c_str());
}

// Kept as a std::string so that expected outputs can be built with operator+.
const std::string kOpen(kBlockOpen);

class FormatterTest : public ::testing::Test {
  protected:
    // styleTags is shared state that several tests change, so the defaults are restored before
    // each test.
    void SetUp() override { Rebuild(reference::kDefaultStyles); }
};

TEST_F(FormatterTest, WorkedExample) {
    // FormatBody must clear what an earlier lex left in the queue; the final check shows that
    // nothing remains.
    LexBlock("a b c d e f");  // left in the queue, as by a message cut short
    EXPECT_EQ(Format(reference::kWorkedExample), reference::kWorkedExampleHtml);
    EXPECT_TRUE(tokenQueue.Empty());
}

TEST_F(FormatterTest, BodiesWithoutBothMarkersComeBackAsTheSamePointer) {
    // A result stored before the pass-throughs outlives eighteen stored
    // successors and all of them only if none of them took a slot.
    const char* kept = FormatBody("[delphi]kept[/delphi]");
    // The text is copied now so that it can be compared after the ring has moved on.
    const std::string keptText = kept;
    // kept, these eighteen and the "last" call below make twenty stored results. kept's text
    // therefore survives only if none of the pass-through calls in between took a slot.
    for (int k = 0; k < 18; ++k)
        FormatBody(("[delphi]next " + std::to_string(k) + "[/delphi]").c_str());
    // Each body lacks a complete lower-case opening marker followed by a closing one. Marker
    // matching is case-sensitive, so "[Delphi]" and "[DELPHI]" do not count.
    for (const char* body : {"", "plain text", "[delphi] only", "only [/delphi]",
                             "[Delphi]x[/delphi]", "[DELPHI]x[/DELPHI]", "[delphi x [/delphi"}) {
        // This compares const char* pointers, not text, so the very pointer that was passed in
        // must come back.
        EXPECT_EQ(FormatBody(body), body) << body;
    }
    FormatBody("[delphi]last[/delphi]");
    EXPECT_EQ(std::string(kept), keptText);
}

struct BodyCase {
    const char* name;
    std::string body;
    std::string expected;
};

// The block's opening tag closed at once, which is what a block with no tokens becomes.
const std::string kEmptyBlock = std::string(kOpen) + "</font>";
// The default Operators tags, bold in their colour. Most cases below use them.
const std::string kOpX = "<font color=\"#840000\"><b>";
const std::string kOpEnd = "</b></font>";

// In the nested case, the inner "[delphi]" lexes as the operator "[", plain "delphi" and the
// operator "]". The first "[/delphi]" ends the block, so "c[/delphi]" stays as plain text.
const BodyCase kBodyCases[] = {
    {"empty block", "a[delphi][/delphi]b", "a" + kEmptyBlock + "b"},
    {"two blocks keep the text between them", "1 [delphi]x[/delphi] mid\r\n [delphi][/delphi] 2",
     "1 " + std::string(kOpen) + "x</font> mid\r\n " + kEmptyBlock + " 2"},
    {"closing marker before the opening one is ordinary text", "[/delphi] a [delphi]x[/delphi]",
     "[/delphi] a " + std::string(kOpen) + "x</font>"},
    {"reversed markers only: nothing to rewrite", "[/delphi] a [delphi] b",
     "[/delphi] a [delphi] b"},
    {"an unclosed marker and all behind it stay", "[delphi]x[/delphi] [delphi] y",
     std::string(kOpen) + "x</font> [delphi] y"},
    {"nested opening marker is block text", "[delphi]a[delphi]b[/delphi]c[/delphi]",
     std::string(kOpen) + "a" + kOpX + "[" + kOpEnd + "delphi" + kOpX + "]" + kOpEnd +
         "b</font>c[/delphi]"},
    {"a marker inside a token is written with &#91;, so the result is final",
     "[delphi]x{[delphi]}[/delphi]",
     std::string(kOpen) + "x" + kOpX + kOpEnd +
         "<font color=\"#000080\"><i>{&#91;delphi]}</i></font></font>"},
    {"markers in a comment and a string; other brackets stay",
     "[delphi]{[delphi]}'[Delphi] a[1] [ [delphi]'[/delphi]x[/delphi]",
     std::string(kOpen) + "<font color=\"#000080\"><i>{&#91;delphi]}</i></font>" + kOpX + kOpEnd +
         "<font color=\"#0000FF\">'[Delphi] a[1] [ &#91;delphi]'</font></font>x[/delphi]"},
    {"a marker at the very end of a block", "[delphi]// [delphi][/delphi] [delphi]",
     std::string(kOpen) + "<font color=\"#000080\"><i>// &#91;delphi]</i></font></font> [delphi]"},
    {"markers overlapping: the closing marker must follow the opening one", "[delphi[/delphi]]",
     "[delphi[/delphi]]"},
    {"code is shown as code: &, < and > become entities", "<p>[delphi]a<>b&'<b>'[/delphi]</p>",
     "<p>" + std::string(kOpen) + "a" + kOpX + "&lt;&gt;" + kOpEnd + "b&amp;" + kOpX + kOpEnd +
         "<font color=\"#0000FF\">'&lt;b&gt;'</font></font></p>"},
    {"empty operator tokens still get their tags", "[delphi]x{c}[/delphi]",
     std::string(kOpen) + "x" + kOpX + kOpEnd + "<font color=\"#000080\"><i>{c}</i></font></font>"},
};

TEST_F(FormatterTest, Bodies) {
    for (const BodyCase& c : kBodyCases) {
        const std::string once = Format(c.body);
        EXPECT_EQ(once, c.expected) << c.name;
        // Every expected output either has no opening marker followed by a closing one, or writes
        // such a marker as "&#91;". Formatting it again must therefore return it unchanged.
        EXPECT_EQ(Format(once), once) << c.name << ": handed back, the result passes unchanged";
    }
}

// What one Number token "1" becomes for each combination of its switches.
TEST_F(FormatterTest, EverySwitchCombination) {
    struct Combination {
        bool bold, italic, underline;
        const char* written;
    };
    // Whatever the combination, the switches nest in the same order: italic outside bold, bold
    // outside underline.
    const Combination combinations[] = {
        {false, false, false, "<font color=\"C\">1</font>"},
        {true, false, false, "<font color=\"C\"><b>1</b></font>"},
        {false, true, false, "<font color=\"C\"><i>1</i></font>"},
        {false, false, true, "<font color=\"C\"><u>1</u></font>"},
        {true, true, false, "<font color=\"C\"><i><b>1</b></i></font>"},
        {true, false, true, "<font color=\"C\"><b><u>1</u></b></font>"},
        {false, true, true, "<font color=\"C\"><i><u>1</u></i></font>"},
        {true, true, true, "<font color=\"C\"><i><b><u>1</u></b></i></font>"},
    };
    for (const Combination& c : combinations) {
        Styles styles = reference::kDefaultStyles;
        styles[kNumbers] = {"C", c.bold, c.italic, c.underline};
        // Operators are given a colour with no switches, so ";" gets only a font tag and does not
        // interfere with the Number being checked.
        styles[kOperators] = {"O"};
        Rebuild(styles);
        // ";" separates "x" from "1", so "1" lexes as its own Number token.
        EXPECT_EQ(Format("[delphi]x;1[/delphi]"),
                  std::string(kOpen) + "x<font color=\"O\">;</font>" + c.written + "</font>")
            << c.written;
    }
}

// Pieces of every length from 0 to 40 bytes, as token texts and as colours,
// land whole and in order.
TEST_F(FormatterTest, PiecesOfEveryLength) {
    for (std::size_t length = 0; length <= 40; ++length) {
        Styles styles = reference::kDefaultStyles;
        const std::string colour(length, 'c');
        // With a length of 0 the word still has one byte, so the block begins with "w" and not
        // with ":=".
        const std::string word(length + 1, 'w');  // a block must not start with an operator
        styles[kStrings].color = colour;
        Rebuild(styles);
        // The quotes belong to the String token, so they appear inside its font tag.
        const std::string string = "'" + word + "'";
        EXPECT_EQ(Format("[delphi]" + word + ":=" + string + "[/delphi]"),
                  std::string(kOpen) + word + kOpX + ":=" + kOpEnd + "<font color=\"" + colour +
                      "\">" + string + "</font></font>")
            << length;
    }
}

TEST_F(FormatterTest, SwitchIsOnOnlyForTheTextOne) {
    // Only the exact text "1" turns the switch on. "0", empty, padded, "10" and "true" all leave
    // it off.
    for (const char* text : {"1", "0", "", "01", " 1", "1 ", "10", "true"}) {
        Settings settings = facts::DefaultSettings();
        settings[facts::ColumnOf("LX/Style/Bold/Key_words")] = text;
        Rebuild(settings);
        const bool on = std::string(text) == "1";
        // Key_words bold defaults to on, so each case really changes the bold setting from its
        // default.
        const TokenTags& tags = styleTags[Category::Key_words];
        EXPECT_EQ(tags.open.View(), on ? "<font color=\"#000000\"><b>" : "<font color=\"#000000\">")
            << '"' << text << '"';
        EXPECT_EQ(tags.close.View(), on ? "</b></font>" : "</font>") << '"' << text << '"';
    }
}

// A colour is written as typed, but no byte of it can end the attribute or
// the tag early, or open a block.
TEST_F(FormatterTest, ColoursAreEscapedAndOtherwiseWrittenAsTyped) {
    struct ColourCase {
        const char* colour;
        const char* written;
    };
    // From these cases, &, <, > and " are written as entities, and "[" becomes &#91; where it
    // starts a marker. A lone "[x]" and ' are written as typed.
    const ColourCase cases[] = {
        {"red", "red"},
        {"", ""},
        {"#abc", "#abc"},
        {"rgb(1,2,3)", "rgb(1,2,3)"},
        {"#00AA00\">", "#00AA00&quot;&gt;"},
        {"a<b&c'd", "a&lt;b&amp;c'd"},
        {"[delphi]1[/delphi] [x]", "&#91;delphi]1&#91;/delphi] [x]"},
    };
    for (const ColourCase& c : cases) {
        Styles styles = reference::kDefaultStyles;
        styles[kNumbers].color = c.colour;
        Rebuild(styles);
        EXPECT_EQ(styleTags[Category::Numbers].open.View(),
                  std::string("<font color=\"") + c.written + "\">")
            << c.colour;
        // The escaped colour must also appear inside the formatted block, not only in the stored
        // tag.
        EXPECT_EQ(Format("[delphi]x;2[/delphi]"), std::string(kOpen) + "x" + kOpX + ";" + kOpEnd +
                                                      "<font color=\"" + c.written +
                                                      "\">2</font></font>")
            << c.colour;
    }
}

TEST_F(FormatterTest, DefaultStyleTags) {
    struct Row {
        Category category;
        const char* open;
        const char* close;
    };
    const Row rows[] = {
        {Category::Comments, "<font color=\"#000080\"><i>", "</i></font>"},
        {Category::Key_words, "<font color=\"#000000\"><b>", "</b></font>"},
        {Category::Strings, "<font color=\"#0000FF\">", "</font>"},
        {Category::Numbers, "<font color=\"#FF0000\">", "</font>"},
        {Category::Operators, "<font color=\"#840000\"><b>", "</b></font>"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(styleTags[r.category].open.View(), r.open);
        EXPECT_EQ(styleTags[r.category].close.View(), r.close);
    }
    // Plain tokens have empty tags, which is why plain text such as "x" appears bare in the
    // expected outputs above.
    EXPECT_EQ(styleTags.kinds[static_cast<std::size_t>(TokenKind::Plain)].open.Size(), 0u);
    EXPECT_EQ(styleTags.kinds[static_cast<std::size_t>(TokenKind::Plain)].close.Size(), 0u);
}

// The formatting written out plainly from the whole block's tokens, for
// real source of several sizes.
TEST_F(FormatterTest, LargeBlocksMatchThePlainRendering) {
    Styles styles = reference::kDefaultStyles;
    styles[kNumbers].underline = true;
    styles[kStrings].italic = true;
    Rebuild(styles);
    const reference::KindTags tags = reference::TagsOf(styles);
    const auto files = testing::PascalSourceFiles(40);
    // The test depends on the Free Pascal sources being installed and is skipped without them.
    if (files.empty()) GTEST_SKIP() << "fpc-source is not installed";
    std::string block;
    for (const std::string& path : files) {
        std::string source = testing::ReadFile(path);
        // A closing marker inside a source would end the block early and break the comparison with
        // the reference rendering.
        if (source.find("[/delphi]") != std::string::npos) continue;
        block += source;
        // Reading stops once the block passes 1 MiB.
        if (block.size() > (1u << 20)) break;
    }
    // FormatBody receives c_str(), so a NUL byte would end the body at that point.
    block.erase(std::remove(block.begin(), block.end(), '\0'), block.end());
    ASSERT_GT(block.size(), 200000u);
    // substr can cut a token in the middle, and the formatter must still match the reference
    // rendering at each of these cut points.
    for (const std::size_t size : {block.size(), block.size() / 3, std::size_t(4099)}) {
        const std::string part = block.substr(0, size);
        // The "<" and ">" outside the block check that text around it is left unescaped.
        EXPECT_EQ(Format("<" + std::string("[delphi]") + part + "[/delphi]>"),
                  "<" + reference::RenderBlock(part, tags) + ">")
            << size;
    }
}

// The text around blocks and the tokens, at lengths around the most that a
// queue entry holds itself.
TEST_F(FormatterTest, LengthsTooLongForAQueueEntry) {
    // The lengths sit around the most that a queue entry holds itself, and 70000 lies far beyond
    // it.
    for (const std::size_t n : {8190, 8191, 8192, 70000}) {
        // The n-2 bytes plus the two braces make the comment exactly n bytes long.
        const std::string text(n, 't'), comment = "{" + std::string(n - 2, 'c') + "}";
        const std::string body =
            text + "[delphi]" + comment + "[/delphi]" + text + "[delphi]x[/delphi]" + text;
        EXPECT_EQ(Format(body), text + kOpen + "<font color=\"#000080\"><i>" + comment +
                                    "</i></font></font>" + text + kOpen + "x</font>" + text)
            << n;
    }
}

TEST_F(FormatterTest, ResultStaysValidForTheNextNineteen) {
    // With a ring of twenty slots, a result must outlive the nineteen calls after it.
    const char* first = FormatBody("[delphi]first[/delphi]");
    const std::string firstText = first;
    for (int k = 0; k < 19; ++k) {
        FormatBody(("[delphi]next " + std::to_string(k) + "[/delphi]").c_str());
        ASSERT_EQ(std::string(first), firstText) << "after " << k + 1 << " more";
    }
}

TEST_F(FormatterTest, RingStoresEveryRewrittenResultInItsOwnSlot) {
    // The body has both markers but in reverse order. It is not passed through, yet nothing in it
    // is rewritten, so a copy of the same text comes back in a new slot.
    const char* body = "[/delphi] no block [delphi]";
    std::vector<const char*> results;
    // Forty-five calls wrap the ring more than twice.
    for (int k = 0; k < 45; ++k) {
        results.push_back(FormatBody(body));
        ASSERT_NE(results.back(), body);
        ASSERT_STREQ(results.back(), body);
    }
    // Any twenty results in a row were stored in twenty different slots.
    for (std::size_t k = 0; k + ResultRing::kSlots <= results.size(); ++k) {
        // Sorting a window of kSlots consecutive results makes any reused pointer adjacent to its
        // duplicate, where adjacent_find finds it.
        std::vector<const char*> window(results.begin() + k,
                                        results.begin() + k + ResultRing::kSlots);
        std::sort(window.begin(), window.end());
        EXPECT_EQ(std::adjacent_find(window.begin(), window.end()), window.end()) << k;
    }
}

}  // namespace
}  // namespace lumarix
