// The exported entry point, loaded at run time as the messenger loads it:
// every row of the dispatch table, and what reaches the host.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/protocol.h"
#include "tests/host_facts.h"
#include "tests/test_support.h"

namespace lumarix {
namespace {

using tools::StandInHost;

class DispatchTest : public testing::PluginTest {
  protected:
    void Hold() { HoldControl(); }
};

// The tests below use the protocol's names where a number is a means, not the
// subject; this pins the names to the host's numbers.
TEST(Protocol, NamesCarryTheHostsNumbers) {
    // Each pair sets a protocol name beside the host's raw number. If a constant drifts, this test
    // fails, so the later tests that use only the names cannot quietly drift with it.
    const std::pair<std::uint32_t, std::uint32_t> pins[] = {
        {kItemNumberTag, 0x11000000}, {kItemTagMask, 0xFF000000},   {kSettingsPageId, 1000010},
        {kFlagRewriteIntoCopy, 0x2},  {kFlagBodyReplaced, 0x200},   {kFlagForwarded, 0x3000},
        {kStatusHidden, 0x2},         {kItemSwitch, 0x60000},       {kItemColorEntry, 0x80B0000},
        {kItemSameLine, 0x40},        {kItemPlainText, 0x80000},    {kItemPage, 0x10},
        {kItemGroupStart, 0xF0000},   {kItemGroupEnd, 0x100000},    {kSendQueryValue, 10106},
        {kSendQueryStatus, 10107},    {kSendChangeStatus, 10108},   {kSendCreateItem, 10101},
        {kSendPageIcon, 10109},       {kSendRecord, 10103},         {kSendNewMessageId, 200},
        {kSendForwardMessage, 250},   {kSendDeclareColumn, 1102},   {kRequestCreate, 863},
        {kRequestStatus, 1},          {kRequestValue, 0x10040},     {kPageItemParent, 46},
        {kDescriptionWord1, 40},      {kDescriptionWord2, 100},     {kNewIdRequest, 10},
        {kForwardHead1, 3},           {kForwardHead3, 310},         {kColumnText, 1},
        {kColumnInteger, 0},          {kAllStatusBits, 0xFFFFFFFF}, {kUnhandledCode, 1},
    };
    for (const auto& [name, number] : pins) EXPECT_EQ(name, number);
    // The two lead words are signed, so they are checked here rather than in the unsigned pair
    // table.
    EXPECT_EQ(kLeadWord, -2);
    EXPECT_EQ(kCreationLeadWord, -1);
}

TEST_F(DispatchTest, IdentityAnswers) {
    Hold();
    // Entries with text are compared as C strings read at the answered address; the others are
    // compared as plain numbers.
    for (const facts::IdentityAnswer& expected : facts::kIdentityAnswers) {
        const std::intptr_t answer = host_->Call(expected.id);
        if (expected.text)
            EXPECT_STREQ(reinterpret_cast<const char*>(answer), expected.text) << expected.id;
        else
            EXPECT_EQ(answer, expected.number) << expected.id;
    }
    // Identity queries must neither report an unhandled id nor send anything to the host.
    EXPECT_TRUE(host_->UnhandledReports().empty());
    EXPECT_TRUE(host_->Received().empty());
}

TEST_F(DispatchTest, TextAnswersKeepTheirAddress) {
    // No control is held here. Two calls give the same address, so each text answer lives in
    // storage that outlasts the call.
    for (std::uint32_t id : {30012u, 30013u, 30014u, 30016u})
        EXPECT_EQ(host_->Call(id), host_->Call(id)) << id;
}

TEST_F(DispatchTest, ControlCallsAndWorkCallsAnswerAsTheTableSays) {
    Hold();
    EXPECT_EQ(host_->Call(20020), 2);
    EXPECT_EQ(host_->Call(20021), 64);
    EXPECT_EQ(host_->Call(21001), 1);
    EXPECT_EQ(host_->Call(21020), 0);
    EXPECT_EQ(host_->Call(22100), 1);
    EXPECT_EQ(host_->Call(22000), 1);
    // The second argument is the record; 0 stands for none, and the call still answers 1.
    EXPECT_EQ(host_->Call(20100, 0), 1);  // no record: nothing read
    EXPECT_EQ(host_->Call(22200, 0), 0);
    EXPECT_EQ(host_->Call(20002), 1);
    EXPECT_TRUE(host_->UnhandledReports().empty());
}

// Ids just around each named one (20019 and 20022 bracket 20020 and 20021), plus 0, the bare item
// tag and the all-ones word.
const std::uint32_t kUnnamedIds[] = {
    0,     1,     200,   20000, 20003, 20019, 20022, 20099, 20101, 21000,      21002,      21019,
    21021, 21999, 22001, 22099, 22101, 22199, 22201, 30009, 30018, 0x11000000, 0xFFFFFFFFu};

TEST_F(DispatchTest, UnnamedIdsReportOnceWithAControlHeld) {
    Hold();
    for (std::uint32_t id : kUnnamedIds) {
        const std::size_t before = host_->UnhandledReports().size();
        // Each unnamed id answers 0 and adds exactly one unhandled report.
        EXPECT_EQ(host_->Call(id, 1, 2), 0) << id;
        EXPECT_EQ(host_->UnhandledReports().size(), before + 1) << id;
    }
    // Every report carries the unhandled code, 1.
    for (const std::int32_t code : host_->UnhandledReports()) EXPECT_EQ(code, 1);
    EXPECT_TRUE(host_->Received().empty());
}

TEST_F(DispatchTest, UnnamedIdsCallNothingWithoutAControl) {
    // With no control there is nowhere to send a report, so unnamed ids only answer 0.
    for (std::uint32_t id : kUnnamedIds) EXPECT_EQ(host_->Call(id), 0) << id;
    Hold();
    // After call 20002, unnamed id 20003 again reports nothing, just as when no control was held.
    host_->Call(20002);
    EXPECT_EQ(host_->Call(20003), 0);
    EXPECT_TRUE(host_->UnhandledReports().empty());
}

TEST_F(DispatchTest, SecondControlReplacesTheFirst) {
    StandInHost other(module_->Entry());
    Hold();
    // Call 20001 hands over another host's control. The report from 20003 then reaches only that
    // other host, which proves the first control was dropped.
    host_->Call(20001, reinterpret_cast<HostWord>(other.Control()));
    host_->Call(20003);
    EXPECT_TRUE(host_->UnhandledReports().empty());
    EXPECT_EQ(other.UnhandledReports().size(), 1u);
}

TEST_F(DispatchTest, PageNoticesOutsideTheCategoryNamesSendNothing) {
    Hold();
    host_->Call(22000);
    host_->ClearReceived();
    // Numbers tried: a wrong tag byte, the right tag on numbers outside the category names, and
    // the tag byte alone. Each answers 0.
    for (std::uint32_t number : {0x12000000u + 1000026, kItemNumberTag + 1000031,
                                 kItemNumberTag + 1000043, kItemNumberTag + 1000022, 0x01000000u})
        EXPECT_EQ(host_->NotifyPageAction(number), 0) << number;
    EXPECT_TRUE(host_->Received().empty());
    EXPECT_TRUE(host_->UnhandledReports().empty());
}

TEST_F(DispatchTest, CallsThatNeedTheHostSendNothingWithoutAControl) {
    // No control: each answers as usual and nothing may be dereferenced.
    EXPECT_EQ(host_->Call(21001), 1);
    EXPECT_EQ(host_->Call(22000), 1);
    EXPECT_EQ(host_->Call(21020), 0);
    EXPECT_EQ(host_->Call(22100), 1);
    EXPECT_EQ(host_->NotifyPageAction(kItemNumberTag + 1000026), 0);
    EXPECT_TRUE(host_->Received().empty());
}

// Call 21001 registers the twenty columns in order, each in a ColumnRecord
// of its own: the head, then number, type, default and key.
TEST_F(DispatchTest, RegistrationSendsTwentyColumnRecordsInOrder) {
    Hold();
    host_->ClearReceived();
    ASSERT_EQ(host_->Call(21001), 1);
    const auto& calls = host_->Received();
    ASSERT_EQ(calls.size(), facts::kColumns.size());
    // On a 32-bit target the key sits at offset 35, and at 39 where HostWord is eight bytes.
    constexpr std::size_t kKeyAt = 31 + sizeof(HostWord);  // behind the default
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const facts::Column& c = facts::kColumns[k];
        SCOPED_TRACE(c.key);
        const std::string& bytes = calls[k].record;
        ASSERT_EQ(calls[k].id, 1102u);
        ASSERT_EQ(bytes.size(), sizeof(ColumnRecord));
        // Record layout: size at 0, call id at 2, four zero words at 6 to 18, a zero byte at 22,
        // then the column number at 23 and its type at 27 (1 for text, 0 for integer).
        EXPECT_EQ(testing::FieldAt<std::uint16_t>(bytes, 0), sizeof(ColumnRecord));
        EXPECT_EQ(testing::FieldAt<std::uint32_t>(bytes, 2), 1102u);
        for (std::size_t at : {6u, 10u, 14u, 18u})
            EXPECT_EQ(testing::FieldAt<std::uint32_t>(bytes, at), 0u);
        EXPECT_EQ(bytes[22], 0);
        EXPECT_EQ(testing::FieldAt<std::uint32_t>(bytes, 23), c.number);
        EXPECT_EQ(testing::FieldAt<std::uint32_t>(bytes, 27), c.isText ? 1u : 0u);
        const HostWord def = testing::FieldAt<HostWord>(bytes, 31);
        // A text default is a pointer to its characters. An integer default is the value itself,
        // printed in decimal to compare with the registered text.
        EXPECT_EQ(c.isText ? std::string(reinterpret_cast<const char*>(def)) : std::to_string(def),
                  c.defaultText);
        EXPECT_EQ(reinterpret_cast<const char*>(testing::FieldAt<HostWord>(bytes, kKeyAt)), c.key);
    }
}

TEST_F(DispatchTest, RebuildReadsTwentyColumnsThroughValueQueries) {
    Hold();
    host_->Call(21001);
    host_->ClearReceived();
    // Registration through 21001 comes first, so call 22100 finds the twenty columns to read.
    host_->Call(22100);
    const auto& calls = host_->Received();
    ASSERT_EQ(calls.size(), 20u);
    std::vector<std::uint32_t> columns;
    for (const auto& call : calls) {
        ASSERT_EQ(call.id, 10106u);
        ASSERT_EQ(call.param2, 0u);
        const std::string& q = call.record;
        ASSERT_EQ(q.size(), kPageItemSize);
        // Each query is a page item for page 1000010 with lead word -2, zero words at 14 and 22,
        // and request 0x10040 at offset 30.
        EXPECT_EQ(testing::FieldAt<std::uint16_t>(q, 0), kPageItemSize);  // 74 on the 32-bit target
        EXPECT_EQ(testing::FieldAt<std::uint32_t>(q, 6), 1000010u);
        EXPECT_EQ(testing::FieldAt<std::int32_t>(q, 10), -2);
        EXPECT_EQ(testing::FieldAt<std::int32_t>(q, 14), 0);
        EXPECT_EQ(testing::FieldAt<std::int32_t>(q, 22), 0);
        EXPECT_EQ(testing::FieldAt<std::uint32_t>(q, 30), 0x10040u);
        // The column is recovered by taking the item tag off the number at offset 2.
        columns.push_back(testing::FieldAt<std::uint32_t>(q, 2) - kItemNumberTag);
    }
    // Queries must follow kReadOrder exactly, not merely cover the same columns.
    EXPECT_EQ(columns,
              std::vector<std::uint32_t>(facts::kReadOrder.begin(), facts::kReadOrder.end()));
}

}  // namespace
}  // namespace lumarix
