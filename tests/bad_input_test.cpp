// Hostile and extreme input through the stand-in host: huge bodies, floods of
// markers, every byte value, huge and marker-laden colours, every switch text.
// Expected outputs are written out by hand from the lexing rules and the
// default settings, not taken from the module.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reference_model.h"
#include "tests/test_support.h"

namespace lumarix {
namespace {

using lumarix::testing::RunHost;

const std::string kWrapOpen(reference::kBlockOpen);
const std::string kWrapClose = "</font>";

using reference::EscapeHtml;
using reference::Style;
using reference::Tagged;

// The default settings, by token kind.
const Style& kOperators = reference::kDefaultStyles[0];
const Style& kKeyWords = reference::kDefaultStyles[1];
const Style& kStrings = reference::kDefaultStyles[2];
const Style& kComments = reference::kDefaultStyles[3];
const Style& kNumbers = reference::kDefaultStyles[4];

std::string Op(const std::string& text) {
    return Tagged(kOperators, text);
}

using lumarix::testing::Repeat;

// Compares without printing megabytes: sizes and the first differing offset.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure()
           << "sizes " << expected.size() << " and " << actual.size() << ", first difference at "
           << at << "\n expected ..." << expected.substr(from, 80) << "\n actual   ..."
           << actual.substr(from, 80);
}

struct TimedRun {
    int exitStatus;
    std::string out;
    double seconds;  // the host process alone, files already written
};

// Runs the host with `body` on standard input from a file and its output to
// another, timing only the host.
TimedRun RunHostTimed(const std::string& body) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string tag = "lumarix-bad-input-" + std::to_string(getpid());
    const auto in = dir / (tag + ".in"), out = dir / (tag + ".out");
    std::ofstream(in, std::ios::binary)
        .write(body.data(), static_cast<std::streamsize>(body.size()));
    const std::string command =
        std::string("'") + LUMARIX_HOST_PATH + "' <'" + in.string() + "' >'" + out.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto stop = std::chrono::steady_clock::now();
    TimedRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                 lumarix::testing::ReadFile(out.string()),
                 std::chrono::duration<double>(stop - start).count()};
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return run;
}

// Passes `body` through the host, in place and through the copy path, and
// expects `expected` both times.
void ExpectRewrite(const std::string& body, const std::string& expected,
                   std::vector<std::string> args = {}) {
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy path" : "in place");
        std::vector<std::string> all = args;
        if (copy) all.push_back("--copy");
        const auto run = RunHost(all, body);
        ASSERT_EQ(0, run.exitStatus) << run.err;
        EXPECT_TRUE(SameBytes(expected, run.out));
    }
}

// One Pascal line holding every token kind, with the three escaped bytes in
// its comment. Repeated, it lexes to the same tokens each time: it starts
// with a word and ends with an operator run.
const std::string kLine = "x := 1; { a < b & c > d " + std::string(1000, 'c') + " } 'str' + y;\n";
const std::string kLineHtml =
    "x" + Op(" := ") + Tagged(kNumbers, "1") + Op("; ") +
    Tagged(kComments, "{ a < b & c > d " + std::string(1000, 'c') + " }") + Op(" ") +
    Tagged(kStrings, "'str'") + Op(" + ") + "y" + Op(";\n");

TEST(BadInput, QuarterGigabyteBodyWithOneBlock) {
    const std::size_t lines = ((256u << 20) + kLine.size() - 1) / kLine.size();
    std::vector<double> secondsPerMiB;
    for (const std::size_t count : {lines / 16, lines}) {
        const std::string body = "head [delphi]" + Repeat(kLine, count) + "[/delphi] tail";
        const TimedRun run = RunHostTimed(body);
        ASSERT_EQ(0, run.exitStatus);
        EXPECT_TRUE(SameBytes("head " + kWrapOpen + Repeat(kLineHtml, count) + kWrapClose + " tail",
                              run.out));
        const double mib = double(body.size()) / (1 << 20);
        secondsPerMiB.push_back(run.seconds / mib);
        std::printf("[ timing   ] %.1f MiB body: %.2f s, %.1f ms per MiB\n", mib, run.seconds,
                    1000 * run.seconds / mib);
    }
    // Recorded, not asserted: the machine is shared and timing flakes.
    RecordProperty("ms_per_mib_small", std::to_string(1000 * secondsPerMiB[0]));
    RecordProperty("ms_per_mib_large", std::to_string(1000 * secondsPerMiB[1]));
}

TEST(BadInput, HundredThousandEmptyBlocks) {
    const std::string body = "a" + Repeat("[delphi][/delphi]", 100000) + "z";
    ExpectRewrite(body, "a" + Repeat(kWrapOpen + kWrapClose, 100000) + "z");
}

TEST(BadInput, HundredThousandUnmatchedOpeningMarkers) {
    const std::string markers = Repeat("[delphi]", 100000);
    // No closing marker after any of them: all stays as it is.
    ExpectRewrite("[/delphi] " + markers, "[/delphi] " + markers);
    ExpectRewrite(Repeat("[/delphi]", 100000) + "[delphi]",
                  Repeat("[/delphi]", 100000) + "[delphi]");
    // One closing marker at the end: a single block holding the other 99,999
    // opening markers, which lex as words joined by "][" operator runs.
    ExpectRewrite(
        markers + "[/delphi]",
        kWrapOpen + "[delphi" + Repeat(Op("][") + "delphi", 99998) + Op("]") + kWrapClose);
}

std::string EveryByte() {
    std::string bytes;
    for (int b = 1; b <= 255; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(BadInput, EveryByteOutsideBlocksStaysAsItIs) {
    const std::string all = EveryByte();
    ExpectRewrite(all + "[delphi][/delphi]" + all, all + kWrapOpen + kWrapClose + all);
}

TEST(BadInput, EveryByteAloneInABlock) {
    // A one-byte block is one token: a string or comment for their openers,
    // otherwise a plain word (an operator at the very start is not split off).
    std::string body, expected;
    for (int b = 1; b <= 255; ++b) {
        const std::string byte(1, static_cast<char>(b));
        body += "[delphi]" + byte + "[/delphi]";
        const std::string token = byte == "'"   ? Tagged(kStrings, byte)
                                  : byte == "{" ? Tagged(kComments, byte)
                                                : EscapeHtml(byte);
        expected += kWrapOpen + token + kWrapClose;
    }
    ExpectRewrite(body, expected);
}

TEST(BadInput, EveryByteInOneBlock) {
    // Bytes 1..9 are a word; line feed an operator; 11..31 a word; space an
    // operator; "!" a word; the double quote an operator; "#" a word; "$" an
    // operator; "%&" a word; then an empty operator and the opening quote of
    // a string that runs to the end of the block.
    std::string words1to9, words11to31;
    for (int b = 1; b <= 9; ++b) words1to9 += static_cast<char>(b);
    for (int b = 11; b <= 31; ++b) words11to31 += static_cast<char>(b);
    const std::string all = EveryByte();
    const std::string expected = kWrapOpen + words1to9 + Op("\n") + words11to31 + Op(" ") + "!" +
                                 Op("\"") + "#" + Op("$") + "%&amp;" + Op("") +
                                 Tagged(kStrings, all.substr(0x27 - 1)) + kWrapClose;
    ExpectRewrite("[delphi]" + all + "[/delphi]", expected);
    EXPECT_EQ(all, lumarix::testing::StripTagsAndUnescape(expected.substr(kWrapOpen.size())));
}

// One block with a token of every category.
const std::string kSample = "[delphi]begin x := 'a' + 1; { c }[/delphi]";

std::string SampleHtml(const Style& kw, const Style& op, const Style& str, const Style& num,
                       const Style& com) {
    return kWrapOpen + Tagged(kw, "begin") + Tagged(op, " ") + "x" + Tagged(op, " := ") +
           Tagged(str, "'a'") + Tagged(op, " + ") + Tagged(num, "1") + Tagged(op, "; ") +
           Tagged(com, "{ c }") + kWrapClose;
}

TEST(BadInput, SampleWithDefaultSettings) {
    ExpectRewrite(kSample, SampleHtml(kKeyWords, kOperators, kStrings, kNumbers, kComments));
}

// A colour of `size` bytes, different per seed, with bytes that would matter
// if they were interpreted: quotes, angle brackets, ampersands, markers.
std::string LongColor(std::size_t size, char seed) {
    const std::string pattern = std::string(1, seed) + "0123456789ABCDEF#\"'<>&[delphi][/delphi] ";
    std::string color;
    while (color.size() < size) color += pattern;
    color.resize(size);
    return color;
}

TEST(BadInput, TenThousandByteColoursAreWrittenEscaped) {
    Style kw = kKeyWords, op = kOperators, str = kStrings, num = kNumbers, com = kComments;
    kw.color = LongColor(10000, 'k'), op.color = LongColor(10000, 'o');
    str.color = LongColor(10000, 's'), num.color = LongColor(10000, 'n');
    com.color = LongColor(10000, 'c');
    // Tagged() escapes the colours as attribute values: their quotes, angle
    // brackets, ampersands and markers become entities.
    ExpectRewrite(
        kSample, SampleHtml(kw, op, str, num, com),
        {"--set", "LX/Colors/Key_words=" + kw.color, "--set", "LX/Colors/Operators=" + op.color,
         "--set", "LX/Colors/Strings=" + str.color, "--set", "LX/Colors/Numbers=" + num.color,
         "--set", "LX/Colors/Comments=" + com.color});
}

TEST(BadInput, MarkersInColoursAreNotReadAgain) {
    Style kw = kKeyWords, op = kOperators, com = kComments;
    kw.color = "[delphi]", op.color = "[delphi][/delphi]", com.color = "[/delphi]";
    const std::string body = "a [delphi]begin {c}[/delphi] b [delphi]end[/delphi] c";
    const std::string expected = "a " + kWrapOpen + Tagged(kw, "begin") + Tagged(op, " ") +
                                 Tagged(com, "{c}") + kWrapClose + " b " + kWrapOpen +
                                 Tagged(kw, "end") + kWrapClose + " c";
    ExpectRewrite(body, expected,
                  {"--set", "LX/Colors/Key_words=" + kw.color, "--set",
                   "LX/Colors/Operators=" + op.color, "--set", "LX/Colors/Comments=" + com.color});
}

TEST(BadInput, EverySwitchTextVariant) {
    struct Variant {
        std::string text;
        bool on;
    };
    const Variant variants[] = {{"1", true},   {"0", false},  {"", false},    {"01", false},
                                {" 1", false}, {"1 ", false}, {"true", false}};
    for (const Variant& v : variants) {
        SCOPED_TRACE("switch text '" + v.text + "'");
        std::vector<std::string> args;
        for (const facts::Column& c : facts::kColumns)
            if (!c.isText) args.insert(args.end(), {"--set", std::string(c.key) + "=" + v.text});
        auto styled = [&](Style s) {
            s.bold = s.italic = s.underline = v.on;
            return s;
        };
        ExpectRewrite(kSample,
                      SampleHtml(styled(kKeyWords), styled(kOperators), styled(kStrings),
                                 styled(kNumbers), styled(kComments)),
                      args);
    }
}

}  // namespace
}  // namespace lumarix
