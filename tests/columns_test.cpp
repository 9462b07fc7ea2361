// The host link in-process, against hosts that answer oddly or not at all:
// reading settings columns, and notices of page items that are not the
// plug-in's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/style_tags.h"
#include "host/host_link.h"
#include "host/records.h"
#include "host/settings_columns.h"
#include "host/settings_page.h"
#include "tests/host_facts.h"
#include "tools/stand_in_host.h"

namespace lumarix {
namespace {

extern "C" std::intptr_t LX_STDCALL IMessageProc(HostCall* call);

class ColumnsTest : public ::testing::Test {
  protected:
    void TearDown() override { heldControl = nullptr; }
};

TEST_F(ColumnsTest, NullAnswerReadsAsTheEmptyText) {
    tools::StandInHost host(&IMessageProc);
    host.OverrideAnswers([](std::uint32_t, void*) { return std::optional<std::intptr_t>(0); });
    std::vector<std::string> trace;  // --trace shows the null answer, and must not read it
    host.SetTrace([&](const std::string& line) { trace.push_back(line); });
    heldControl = host.Control();
    EXPECT_EQ(ReadColumnText(1000021), "");
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NE(trace[0].find("value of 1000021 = null"), std::string::npos) << trace[0];
    RebuildStyleTags(ReadCategoryStyles());
    EXPECT_EQ(styleTags[Category::Comments].open.View(), "<font color=\"\">");
    EXPECT_EQ(styleTags[Category::Key_words].close.View(), "</font>");
}

TEST_F(ColumnsTest, WithoutAControlTheRegisteredDefaultsApply) {
    heldControl = nullptr;
    for (const facts::Column& c : facts::kColumns)
        EXPECT_EQ(ReadColumnText(c.number), c.defaultText);
    EXPECT_EQ(ReadColumnText(1000030), "");  // no such column
    RebuildStyleTags(ReadCategoryStyles());
    EXPECT_EQ(styleTags[Category::Operators].open.View(), "<font color=\"#840000\"><b>");
    EXPECT_EQ(styleTags[Category::Comments].open.View(), "<font color=\"#000080\"><i>");
}

// A number whose top byte is not the tag's names no item of the plug-in, even
// where clearing the tag's bits would leave a category's name.
TEST_F(ColumnsTest, PageActionOnNumbersThatAreNotThePluginsSendsNothing) {
    tools::StandInHost host(&IMessageProc);
    heldControl = host.Control();
    for (const std::uint32_t number :
         {0x01000000u + 1000026, 0x10000000u + 1000026, 0x12000000u + 1000026,
          0xEE000000u + 1000027, 0x33000000u + 1000028, 1000029u, 0xFF000000u + 1000030}) {
        OnPageAction(number);
        EXPECT_TRUE(host.Received().empty()) << std::hex << number;
    }
    OnPageAction(facts::kTag + 1000026);  // the plug-in's own: a query and a change
    EXPECT_EQ(host.Received().size(), 2u);
}

}  // namespace
}  // namespace lumarix
