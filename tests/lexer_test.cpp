// The lexer: token texts and kinds for hand-picked blocks, and agreement with
// the reference lexer over generated blocks and real Pascal files.
#include "highlight/lexer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "highlight/token_queue.h"
#include "tests/reference_model.h"
#include "tests/test_support.h"

namespace lumarix {
namespace {

using K = TokenKind;

using Expected = reference::LexedToken;
using reference::Lex;

// One hand-picked case, a block and the tokens Lex must give for it in order, each with its exact
// text and kind.
struct LexCase {
    std::string block;
    std::vector<Expected> tokens;
};

// Cases are grouped by the rule they show. An empty operator token appears where two non-operator
// tokens touch with no operator bytes between them, as in "x{c}" or "'it''s'".
const LexCase kLexCases[] = {
    {"", {}},
    {"x := 1;", {{"x", K::Plain}, {" := ", K::Operator}, {"1", K::Number}, {";", K::Operator}}},
    {"begin", {{"begin", K::KeyWord}}},
    {"BEGIN", {{"BEGIN", K::KeyWord}}},
    {"Begin", {{"Begin", K::KeyWord}}},
    {"beginner", {{"beginner", K::Plain}}},
    {"x := y", {{"x", K::Plain}, {" := ", K::Operator}, {"y", K::Plain}}},
    // Carriage return and tab join words; line feed and space are operators.
    {"end;\r\n", {{"end", K::KeyWord}, {";", K::Operator}, {"\r", K::Plain}, {"\n", K::Operator}}},
    {"\tbegin x", {{"\tbegin", K::KeyWord}, {" ", K::Operator}, {"x", K::Plain}}},
    {"a\r\nb", {{"a\r", K::Plain}, {"\n", K::Operator}, {"b", K::Plain}}},
    // Comments of all three forms, closed and open.
    {"{ comment } x", {{"{ comment }", K::Comment}, {" ", K::Operator}, {"x", K::Plain}}},
    {"{abc", {{"{abc", K::Comment}}},
    {"(*abc", {{"(*abc", K::Comment}}},
    {"(*)", {{"(*)", K::Comment}}},
    {"(**)", {{"(**)", K::Comment}}},
    {"(*a*)b", {{"(*a*)", K::Comment}, {"b", K::Plain}}},
    {"{a{b}c}", {{"{a{b}", K::Comment}, {"c}", K::Plain}}},
    {"a//x\nb", {{"a", K::Plain}, {"", K::Operator}, {"//x\n", K::Comment}, {"b", K::Plain}}},
    {"// a\r\n// b\n", {{"// a\r\n", K::Comment}, {"", K::Operator}, {"// b\n", K::Comment}}},
    {"// open", {{"// open", K::Comment}}},
    // Strings: no escapes; touching strings are split by an empty operator.
    {"x{c}", {{"x", K::Plain}, {"", K::Operator}, {"{c}", K::Comment}}},
    {"'it''s'", {{"'it'", K::String}, {"", K::Operator}, {"'s'", K::String}}},
    {"x:='a'", {{"x", K::Plain}, {":=", K::Operator}, {"'a'", K::String}}},
    {"x := 'a", {{"x", K::Plain}, {" := ", K::Operator}, {"'a", K::String}}},
    {"'a\nb'", {{"'a\nb'", K::String}}},
    {"\"abc\"", {{"\"abc", K::Plain}, {"\"", K::Operator}}},
    // An operator at the very start is not split off.
    {"(a)", {{"(a", K::Plain}, {")", K::Operator}}},
    {" begin", {{" begin", K::KeyWord}}},
    {"{a}", {{"{a}", K::Comment}}},
    // Numbers only behind an operator run (or at the first byte when an
    // operator stands there).
    {"a[10]", {{"a", K::Plain}, {"[", K::Operator}, {"10", K::Number}, {"]", K::Operator}}},
    {"x1", {{"x1", K::Plain}}},
    {"5;", {{"5", K::Plain}, {";", K::Operator}}},
    {"1+2", {{"1", K::Plain}, {"+", K::Operator}, {"2", K::Number}}},
    {"x := 1.5e3", {{"x", K::Plain}, {" := ", K::Operator}, {"1.5e3", K::Number}}},
    {"x := 1e-5",
     {{"x", K::Plain},
      {" := ", K::Operator},
      {"1e", K::Number},
      {"-", K::Operator},
      {"5", K::Number}}},
    {"a [1..10]", {{"a", K::Plain}, {" [", K::Operator}, {"1..10", K::Number}, {"]", K::Operator}}},
    {"x := $FF;", {{"x", K::Plain}, {" := $", K::Operator}, {"FF", K::Plain}, {";", K::Operator}}},
    {"x := $0F;", {{"x", K::Plain}, {" := $", K::Operator}, {"0F", K::Number}, {";", K::Operator}}},
    {".5;", {{".5", K::Number}, {";", K::Operator}}},
    {"x := .5", {{"x", K::Plain}, {" := .", K::Operator}, {"5", K::Number}}},
    // Bytes 128 to 255 are neither letters nor operators.
    {"\xE9t\xE9 := 1", {{"\xE9t\xE9", K::Plain}, {" := ", K::Operator}, {"1", K::Number}}},
    {"begin\xE9", {{"begin\xE9", K::KeyWord}}},  // the core drops the trailing byte
    {"be\xE9gin", {{"be\xE9gin", K::Plain}}},
    {"\xA0"
     "begin;",
     {{"\xA0"
       "begin",
       K::KeyWord},
      {";", K::Operator}}},
    {"x := 1\xB2;",
     {{"x", K::Plain}, {" := ", K::Operator}, {"1\xB2", K::Number}, {";", K::Operator}}},
    // The added reserved words.
    {"repeat until", {{"repeat", K::KeyWord}, {" ", K::Operator}, {"until", K::KeyWord}}},
    {"implementation\n", {{"implementation", K::KeyWord}, {"\n", K::Operator}}},
};

// Whole vectors are compared, so a missing, extra, merged or split token fails a case as surely as
// a wrong kind does; the block is printed to name the case.
TEST(LexBlock, TokensOfHandPickedBlocks) {
    for (const LexCase& c : kLexCases) EXPECT_EQ(Lex(c.block), c.tokens) << "block: " << c.block;
}

// A queue entry holds a length up to 8,190 itself; longer ones are kept aside.
TEST(LexBlock, TokensTooLongForAQueueEntry) {
    // 8190 is the longest length an entry holds itself and 8191 the first that must be kept aside;
    // 8192 and 100000 reach further past that edge.
    for (const std::size_t n : {8190, 8191, 8192, 100000}) {
        const std::string word(n, 'w'), spaces(n, ' '), comment = "{" + std::string(n, 'c') + "}";
        // Each long run must stay one token of its own kind: the word Plain, the spaces one
        // Operator run, the brace comment one Comment. The short "x" and "'s'" after long runs
        // check that the lexer keeps its place past them.
        EXPECT_EQ(Lex(word + spaces + comment + "x" + spaces + "'s'"),
                  (std::vector<Expected>{{word, K::Plain},
                                         {spaces, K::Operator},
                                         {comment, K::Comment},
                                         {"x", K::Plain},
                                         {spaces, K::Operator},
                                         {"'s'", K::String}}))
            << n;
    }
}

// Two checks on any block. Joined in order, the token texts must rebuild the block byte for byte.
// The tokens must also equal those of the reference lexer, which does each step by linear table
// search.
void ExpectSoundTokens(const std::string& block, const std::string& where) {
    const std::vector<Expected> tokens = Lex(block);
    std::string joined;
    for (const Expected& t : tokens) {
        joined += t.text;
        // Only operator tokens may be empty, since they stand between tokens that touch; an empty
        // token of any other kind fails.
        if (t.kind != K::Operator) {
            EXPECT_FALSE(t.text.empty()) << where;
        }
    }
    // On a failed rebuild, ASSERT returns from this helper, so the comparison with the reference
    // is skipped for that block.
    ASSERT_EQ(joined, block) << where;
    ASSERT_EQ(tokens, reference::ReferenceLexer(block).Run()) << where;
}

TEST(LexBlock, GeneratedBlocksRebuildAndAgreeWithLiteralSteps) {
    // The pieces sit on the lexer's edges: keywords in two cases, number parts such as "2.5e" and
    // "..", every comment opener and closer and their halves, both quotes, CR, LF and tab, the
    // bytes 0x80 and 0xE9, and operator runs.
    const std::vector<std::string> pieces = {
        "begin", "End", "x",  "1",    "2.5e", ".",      "..", "5",  " ",  "\n", "\r", "\t", ":=",
        "(",     ")",   "(*", "*)",   "*",    "{",      "}",  "//", "/",  "'",  "\"", "$",  "#",
        ";",     "<>",  "&",  "\xE9", "\x80", "repeat", "a1", "_",  "0F", "[",  "]",  "@",  "^"};
    // A fixed seed gives every round the same block on every run, so a failure named by its round
    // number can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string block;
        // Up to 11 pieces per block, none included, so the empty block is generated too.
        const int count = static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k) block += pieces[random() % pieces.size()];
        // Each block is named by its round, since the generated text alone may be unreadable in
        // the failure output.
        ExpectSoundTokens(block, "generated block #" + std::to_string(round));
    }
}

// Up to 150 Pascal source files are taken. The test is skipped, not failed, when none are found.
TEST(LexBlock, RealPascalFilesRebuildAndAgreeWithLiteralSteps) {
    const auto files = testing::PascalSourceFiles(150);
    if (files.empty()) GTEST_SKIP() << "fpc-source is not installed";
    // Each file is lexed whole as a single block, and its path names any failure.
    for (const std::string& path : files) ExpectSoundTokens(testing::ReadFile(path), path);
}

}  // namespace
}  // namespace lumarix
