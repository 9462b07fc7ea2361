// What the module does with bodies too large for its address space: a size
// that would wrap must never size a buffer.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "highlight/text_buffer.h"
#include "tests/test_support.h"

namespace lumarix {
namespace {

using lumarix::testing::kWorkedExample;
using lumarix::testing::kWorkedExampleHtml;

constexpr std::size_t kMiB = std::size_t{1} << 20;

constexpr std::string_view kBefore = "paste: [delphi]", kAfter = "[/delphi] end";

// A message of one block of `size` bytes of `fill`.
std::string Block(std::size_t size, char fill) {
    std::string body;
    body.reserve(kBefore.size() + size + kAfter.size());
    body.append(kBefore).append(size, fill).append(kAfter);
    return body;
}

// Sizes that would wrap in size_t are refused before anything is allocated.
TEST(TextBufferTest, SizesThatWouldWrapAreRefused) {
    constexpr std::size_t kMax = SIZE_MAX;
    EXPECT_THROW(TextBuffer::WithRoom(kMax), std::bad_alloc);
    EXPECT_THROW(CheckedAdd(kMax, 1), std::bad_alloc);
    EXPECT_EQ(kMax, CheckedAdd(kMax - 1, 1));
    EXPECT_THROW(CheckedMul(kMax / 2 + 1, 2), std::bad_alloc);
    EXPECT_EQ(kMax - 1, CheckedMul(kMax / 2, 2));
    EXPECT_EQ(0u, CheckedMul(0, kMax));
}

class MemoryTest : public lumarix::testing::PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        host_->Start();
    }

    // Sends `body` in place and returns the answer; `result` is what the
    // message holds afterwards.
    std::intptr_t Send(const std::string& body, std::string_view& result) {
        return host_->SendMessage(body, false, result);
    }
};

// About 900 MB of "&" in one block: each byte becomes "&amp;", so the HTML
// passes 4 GiB, which a 32-bit size_t cannot count. The message must pass
// unchanged, as on any shortage of memory, and the next one must work.
TEST_F(MemoryTest, BodyWhoseHtmlPassesFourGibibytesPassesUnchanged) {
    if (sizeof(std::size_t) > 4)
        GTEST_SKIP() << "sizes wrap at 4 GiB only where size_t has 32 bits (preset linux-x86)";
    std::string body;
    try {
        body = Block(900 * kMiB, '&');
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "this process cannot hold the 900 MB body";
    }
    std::string_view result;
    EXPECT_EQ(1, Send(body, result));
    EXPECT_EQ(static_cast<const void*>(body.c_str()), static_cast<const void*>(result.data()));
    EXPECT_EQ(body.find_first_not_of('&', kBefore.size()), body.size() - kAfter.size())
        << "the body was written to";
    body = std::string();

    std::string_view next;
    EXPECT_EQ(2, Send(kWorkedExample, next));
    EXPECT_EQ(kWorkedExampleHtml, next);
}

}  // namespace
}  // namespace lumarix
