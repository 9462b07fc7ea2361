// Memory running out in the middle of an operation. The global operator new
// of this program fails (throws std::bad_alloc) on the Nth allocation that
// the plug-in makes, for every N the operation reaches; the stand-in host's
// own allocations are never failed. After each failure the module must answer
// as usual, leave no half-done work behind, and do the next operation exactly
// as if nothing had happened. The same operator new counts what the plug-in
// holds, for the memory test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "highlight/formatter.h"
#include "highlight/token_queue.h"
#include "host/platform.h"
#include "host/records.h"
#include "host/settings_columns.h"
#include "tests/test_support.h"
#include "tools/stand_in_host.h"

extern "C" std::intptr_t LX_STDCALL IMessageProc(lumarix::HostCall* call);

namespace {

// What the plug-in holds, in the bytes it asked for, counted as a heap that
// commits all it hands out and grows a block by copying it (the Windows heap
// under the shipped DLL): the bytes held now, the most held at once since
// Restart, and the largest single request since then. Every allocation of
// the plug-in goes through operator new.
struct Ledger {
    std::ptrdiff_t held = 0, peak = 0;
    std::size_t largest = 0;

    // A block that grows is a new one taken before the old one is given back.
    void Take(std::size_t size) {
        largest = std::max(largest, size);
        held += std::ptrdiff_t(size);
        peak = std::max(peak, held);
    }
    void Give(std::size_t size) { held -= std::ptrdiff_t(size); }
    void Restart() { peak = held, largest = 0; }
};

// The instrument: which allocation fails, and whether it keeps failing.
struct FaultPlan {
    bool armed = false;
    long failAt = 0;          // 1-based number of the allocation that fails
    bool persistent = false;  // every allocation from failAt on fails too
    long seen = 0;            // allocations counted since arming
    bool failed = false;      // an allocation was failed since arming
    int pluginDepth = 0;      // > 0 while the plug-in's entry point runs
    int hostDepth = 0;        // > 0 while the host runs within it: not counted
};
FaultPlan plan;
Ledger ledger;  // counts all the plug-in's work, armed or not

bool InPlugin() {
    return plan.pluginDepth > 0 && plan.hostDepth == 0;
}

// Counts one allocation of the plug-in and fails it when the plan says so.
void CountAllocation() {
    if (!plan.armed || !InPlugin()) return;
    ++plan.seen;
    if (plan.seen == plan.failAt || (plan.persistent && plan.seen > plan.failAt)) {
        plan.failed = true;
        throw std::bad_alloc();
    }
}

// Every block carries the size asked for in front of it, so that the ledger
// counts requests, not what the C heap rounds them up to.
constexpr std::size_t kSizeHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
    CountAllocation();
    if (size > SIZE_MAX - kSizeHeader) throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(std::malloc(kSizeHeader + size));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    if (InPlugin()) ledger.Take(size);
    return block + kSizeHeader;
}

void* AllocateNoThrow(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Free(void* p) noexcept {
    if (!p) return;
    unsigned char* const block = static_cast<unsigned char*>(p) - kSizeHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    if (InPlugin()) ledger.Give(size);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size);
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Free(p);
}

namespace lumarix {

namespace {

// Arms the plan for one operation and disarms it when the operation returns.
class ArmedScope {
  public:
    ArmedScope(long failAt, bool persistent) {
        plan.armed = true, plan.failAt = failAt, plan.persistent = persistent;
        plan.seen = 0, plan.failed = false;
    }
    ~ArmedScope() { plan.armed = false; }
    ArmedScope(const ArmedScope&) = delete;
    ArmedScope& operator=(const ArmedScope&) = delete;
};

struct HostScope {
    HostScope() { ++plan.hostDepth; }
    ~HostScope() { --plan.hostDepth; }
};

// How many allocations of the plug-in one run of `operation` makes.
long CountAllocations(const std::function<void()>& operation) {
    ArmedScope armed(0, false);
    operation();
    return plan.seen;
}

// The control the plug-in is given: it passes each call on to the stand-in
// host's own control, marked as the host's work so that nothing the host
// allocates is counted or failed.
struct GuardedControl {
    HostControl control;
    HostControl* host;

    static HostControl* HostOf(HostControl* self) {
        return reinterpret_cast<GuardedControl*>(self)->host;
    }
    static std::intptr_t LX_STDCALL SendCall(HostControl* self, void* record) {
        HostScope inHost;
        HostControl* host = HostOf(self);
        return host->ops->sendCall(host, record);
    }
    static std::intptr_t LX_STDCALL ReportUnhandled(HostControl* self, std::int32_t code) {
        HostScope inHost;
        HostControl* host = HostOf(self);
        return host->ops->reportUnhandled(host, code);
    }
};
static_assert(std::is_standard_layout_v<GuardedControl>);

const HostControlOps kGuardedOps = {nullptr, nullptr,
                                    nullptr, nullptr,
                                    nullptr, GuardedControl::ReportUnhandled,
                                    nullptr, GuardedControl::SendCall};

// One call the plug-in made: its id and the bytes of the record it passed.
struct SentRecord {
    std::uint32_t id;
    std::string record;
    bool operator==(const SentRecord&) const = default;
};

std::vector<SentRecord> SentRecords(const tools::StandInHost& host) {
    std::vector<SentRecord> sent;
    for (const tools::ReceivedCall& call : host.Received()) sent.push_back({call.id, call.record});
    return sent;
}

// Runs `operation` once for every N it reaches, failing the Nth allocation
// alone and then the Nth and all after it; `prepare` runs unarmed before each
// run, `check` after it, told whether an allocation was failed. Returns how
// many runs failed an allocation.
int ForEveryFailure(const std::function<void()>& prepare, const std::function<void()>& operation,
                    const std::function<void(bool failed)>& check) {
    int failures = 0;
    for (const bool persistent : {false, true}) {
        for (long n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message()
                         << "allocation " << n << (persistent ? " and all after" : " alone"));
            prepare();
            {
                ArmedScope armed(n, persistent);
                operation();
            }
            const bool failed = plan.failed;
            check(failed);
            if (::testing::Test::HasFatalFailure() || !failed) break;
            ++failures;
        }
    }
    return failures;
}

// The plug-in's entry point as the host calls it, marked so that only the
// plug-in's own allocations are counted.
std::intptr_t LX_STDCALL CountedEntry(HostCall* call) {
    ++plan.pluginDepth;
    const std::intptr_t answer = IMessageProc(call);
    --plan.pluginDepth;
    return answer;
}

// Every test starts with the stand-in host driving the plug-in linked into
// this program, its control held, the columns registered and the style tags
// built, as the messenger does at start.
class AllocFailureTest : public lumarix::testing::PluginTest {
  protected:
    void SetUp() override {
        host_ = std::make_unique<tools::StandInHost>(&CountedEntry);
        guarded_ = {{&kGuardedOps}, host_->Control()};
        host_->Call(20001, reinterpret_cast<HostWord>(&guarded_.control));
        host_->Call(21001);
        host_->Call(21020);
        host_->ClearReceived();
    }

    // Sets column n in the host's store.
    void Set(std::uint32_t column, const std::string& value) {
        ASSERT_TRUE(host_->SetValue(host_->FindColumn(column)->key, value));
    }

    GuardedControl guarded_{};
};

// A body with two blocks holding every token kind, the three escaped bytes,
// tokens too long for a queue entry and more tokens than the queue keeps
// room for between messages, so that every rewrite grows the queue anew.
const std::string kBodyText =
    "before [delphi]begin x := 'a<b' + 12; { c & d " + std::string(9000, 'c') +
    " } y := x > 1.5e3; end[/delphi] mid [delphi](* open */ z // line\n" +
    [] {
        std::string many;
        while (many.size() * sizeof(std::uint16_t) <= TokenQueue::kKeptBytes) many += "a;";
        return many;
    }() +
    "[/delphi] after";
const char* const kBody = kBodyText.c_str();

// The answer and the message's body and flags afterwards, copied out of the
// packed record so that the checks bind no reference to a misaligned field.
struct RewriteOutcome {
    std::intptr_t answer;
    const char* body;
    std::uint32_t flags;
};

RewriteOutcome SendBody(tools::StandInHost& host, const char* body, std::uint32_t flags) {
    ChatMessage message = tools::NewChatMessage(body, flags);
    const std::intptr_t answer = host.Call(20100, reinterpret_cast<HostWord>(&message));
    return {answer, message.body, message.flags};
}

// A small body rewritten in place; returns its result.
const char* SendSmall(tools::StandInHost& host) {
    return SendBody(host, "[delphi]t[/delphi]", 0).body;
}

// After this many small results the ring holds no storage that kBody's result
// fits in, whatever an earlier test left in it: every slot holds a small
// result, and the spare, if any, is a small result's storage. So rewriting
// kBody must allocate.
constexpr int kSmallResultsThatFlush = ResultRing::kSlots + 1;

// Results handed out earlier, with their text at the time: each must stay
// readable and unchanged while the next nineteen are stored.
class RecentResults {
  public:
    void Add(const char* text) {
        results_.emplace_back(text, text);
        if (results_.size() > ResultRing::kSlots - 1) results_.pop_front();
    }
    void ExpectUnchanged() const {
        for (const auto& [text, expected] : results_) ASSERT_EQ(expected, text);
    }

  private:
    std::deque<std::pair<const char*, std::string>> results_;
};

TEST_F(AllocFailureTest, RewriteInPlaceFailsWholeAndTheNextMessageWorks) {
    const RewriteOutcome normal = SendBody(*host_, kBody, 0x10);
    ASSERT_EQ(2, normal.answer);
    const std::string expected = normal.body;
    RecentResults recent;
    recent.Add(normal.body);
    std::ptrdiff_t heldBefore = 0;
    const auto fillRing = [&] {
        for (int k = 0; k < kSmallResultsThatFlush; ++k) recent.Add(SendSmall(*host_));
        heldBefore = ledger.held;
    };
    fillRing();
    const long allocations = CountAllocations([&] { SendBody(*host_, kBody, 0x10); });
    ASSERT_GT(allocations, 0) << "a rewrite that allocates nothing cannot be tested here";

    RewriteOutcome attempt{};
    const int failures = ForEveryFailure(
        fillRing, [&] { attempt = SendBody(*host_, kBody, 0x10); },
        [&](bool failed) {
            if (failed) {
                EXPECT_EQ(1, attempt.answer);
                EXPECT_EQ(kBody, attempt.body) << "the body pointer is untouched";
                EXPECT_EQ(0x10u, attempt.flags);
                EXPECT_TRUE(tokenQueue.Empty());
                EXPECT_LE(ledger.held, heldBefore) << "a rewrite cut short keeps what it took";
            } else {
                EXPECT_EQ(2, attempt.answer);
                EXPECT_EQ(expected, attempt.body);
                recent.Add(attempt.body);
            }
            recent.ExpectUnchanged();
            const RewriteOutcome next = SendBody(*host_, kBody, 0x10);
            EXPECT_EQ(2, next.answer);
            EXPECT_EQ(0x210u, next.flags);
            ASSERT_EQ(expected, next.body);
            recent.Add(next.body);
        });
    EXPECT_GE(failures, allocations);
}

TEST_F(AllocFailureTest, RewriteFailureTakesNoSlotInTheRing) {
    // The kept result outlives nineteen stored successors, not twenty: it
    // stays unchanged only if the failed rewrite stored nothing. The small
    // results leave no storage that holds kBody's result.
    for (int k = 0; k < kSmallResultsThatFlush; ++k) SendSmall(*host_);
    const RewriteOutcome kept = SendBody(*host_, "[delphi]kept[/delphi]", 0x10);
    const std::string keptText = kept.body;
    for (int k = 0; k < 18; ++k) SendSmall(*host_);
    std::intptr_t failedAnswer = 0;
    {
        ArmedScope armed(1, true);
        failedAnswer = SendBody(*host_, kBody, 0).answer;
    }
    EXPECT_EQ(1, failedAnswer);
    ASSERT_EQ(2, SendBody(*host_, kBody, 0x10).answer);
    EXPECT_EQ(keptText, kept.body);
}

// What a rewrite asks of the heap against its result (NUL included): the
// largest single request, and the most held at once beyond what was held
// before, the token queue included. The result is counted before it is
// written, so every shape asks for its result and a fixed slack, and holds
// little more. Then, after small messages, the plug-in keeps little beyond
// their results. The rows printed are the table of docs/performance.md.
TEST_F(AllocFailureTest, RewriteAsksForItsResultAndKeepsLittle) {
    constexpr std::size_t kKiB = 1024, kMiB = kKiB * kKiB;
    constexpr std::ptrdiff_t kSlack = 256;
    const auto repeat = [](std::string_view text, std::size_t size) {
        std::string out;
        out.reserve(size + text.size());
        while (out.size() < size) out += text;
        return out;
    };
    const auto block = [](std::string_view inner) {
        return "[delphi]" + std::string(inner) + "[/delphi]";
    };
    const auto blocks = [&](std::size_t count, std::string_view inner) {
        return repeat(block(inner) + " ", count * (inner.size() + 18));
    };
    const auto comment = [](std::size_t size) { return "{" + std::string(size - 2, 'c') + "}"; };
    const auto word = [](std::size_t size) { return std::string(size, 'w'); };
    const std::string_view line = "if x > 0 then begin s := 'text'; { note } n := n + 1 end;\n";
    std::string pascal, alternating;
    for (const std::string& file : lumarix::testing::PascalSourceFiles(400)) {
        if (pascal.size() > kMiB) break;
        pascal += lumarix::testing::ReadFile(file);
    }
    std::erase(pascal, '[');  // no marker may end the block early
    while (alternating.size() < 8 * kMiB)
        alternating += repeat("a:=b+1;x[i]:=(y*2)-z;\n", 256 * kKiB) + comment(256 * kKiB);
    struct Case {
        const char* name;
        std::string body;
        double peak;  // at most this many times the result
    };
    const Case cases[] = {
        {"typical source, 8 MB", block(repeat(line, 8 * kMiB)), 1.15},
        {"typical source, two blocks of 4 MB", blocks(2, repeat(line, 4 * kMiB)), 1.15},
        {"typical source, 10,000 blocks of 400 B", blocks(10000, repeat(line, 400)), 1.15},
        {"Free Pascal's sources, 1 MB", block(pascal), 1.25},
        {"`& `, 8 MB", block(repeat("& ", 8 * kMiB)), 1.25},
        {"`a;`, 8 MB", block(repeat("a;", 8 * kMiB)), 1.25},
        {"`a{}`, 8 MB", block(repeat("a{}", 8 * kMiB)), 1.25},
        {"100,000 blocks of `a;a;`", blocks(100000, "a;a;"), 1.25},
        {"590 KB of typical source, then a 7.4 MB comment",
         block(repeat(line, 590 * kKiB) + comment(7400 * kKiB)), 1.25},
        {"590 KB of ` 1<`, then a 7.4 MB comment",
         block(repeat(" 1<", 590 * kKiB) + comment(7400 * kKiB)), 1.25},
        {"4 KB of `;a`, then a 4 MB comment", block(repeat(";a", 4 * kKiB) + comment(4 * kMiB)),
         1.25},
        {"4 KB of `& `, then a 1 MB word", block(repeat("& ", 4 * kKiB) + word(kMiB)), 1.25},
        {"64 KB of `& `, then an 8 MB word", block(repeat("& ", 64 * kKiB) + word(8 * kMiB)), 1.25},
        {"a 1 MB word, then 1 MB of `& `", block(word(kMiB) + repeat("& ", kMiB)), 1.25},
        {"dense code and comment by turns, 256 KB each, 8 MB", block(alternating), 1.25},
        {"a small block, then an 8 MB block", block("x") + block(repeat(line, 8 * kMiB)), 1.25},
    };
    std::printf(
        "| message | result, bytes | largest request - result | peak / result | bound |\n"
        "|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        for (int k = 0; k < kSmallResultsThatFlush; ++k) SendSmall(*host_);
        ledger.Restart();
        const std::ptrdiff_t before = ledger.held;
        const char* result = SendBody(*host_, c.body.c_str(), 0).body;
        ASSERT_NE(result, c.body.c_str()) << c.name;
        const auto stored = std::ptrdiff_t(std::strlen(result) + 1);
        const double peak = double(ledger.peak - before) / double(stored);
        std::printf("| %s | %td | %+td | %.3f | %.2f |\n", c.name, stored,
                    std::ptrdiff_t(ledger.largest) - stored, peak, c.peak);
        EXPECT_GE(std::ptrdiff_t(ledger.largest), stored)
            << c.name << ": the result is not counted";
        EXPECT_LE(std::ptrdiff_t(ledger.largest), stored + kSlack) << c.name;
        EXPECT_LE(peak, c.peak) << c.name;
    }
    std::ptrdiff_t results = 0;
    for (int k = 0; k < 25; ++k) results += std::ptrdiff_t(std::strlen(SendSmall(*host_)) + 1);
    std::printf("after 25 small messages: %td bytes held, %td of them the last twenty results\n",
                ledger.held, results * 20 / 25);
    EXPECT_LE(ledger.held, results * 20 / 25 + std::ptrdiff_t(2 * kMiB));
}

TEST_F(AllocFailureTest, CopyPathForwardsAllOrNothing) {
    ASSERT_EQ(1, SendBody(*host_, kBody, 0x2).answer);
    ASSERT_EQ(1u, host_->Forwarded().size());
    const std::string expected = host_->Forwarded().front().body;
    const std::vector<std::uint32_t> kForward = {200, 10103};

    RewriteOutcome attempt{};
    std::size_t forwarded = 0;  // copies forwarded before the attempt
    const int failures = ForEveryFailure(
        [&] {
            // The copy lives on the stack: only a rewrite without room allocates.
            for (int k = 0; k < kSmallResultsThatFlush; ++k) SendSmall(*host_);
            host_->ClearReceived();
            forwarded = host_->Forwarded().size();
        },
        [&] { attempt = SendBody(*host_, kBody, 0x2); },
        [&](bool failed) {
            EXPECT_EQ(1, attempt.answer);
            EXPECT_EQ(kBody, attempt.body) << "the incoming body is never replaced";
            std::vector<std::uint32_t> ids;
            for (const tools::ReceivedCall& call : host_->Received()) ids.push_back(call.id);
            if (ids.empty()) {
                EXPECT_TRUE(failed);
                EXPECT_EQ(0x2u, attempt.flags);
                EXPECT_EQ(forwarded, host_->Forwarded().size());
            } else {
                EXPECT_EQ(kForward, ids);
                ASSERT_EQ(forwarded + 1, host_->Forwarded().size());
                EXPECT_EQ(expected, host_->Forwarded().back().body);
                EXPECT_EQ(0x3002u, attempt.flags);
            }
            const std::size_t before = host_->Forwarded().size();
            EXPECT_EQ(1, SendBody(*host_, kBody, 0x2).answer);
            ASSERT_EQ(before + 1, host_->Forwarded().size());
            EXPECT_EQ(expected, host_->Forwarded().back().body);
        });
    EXPECT_GT(failures, 0);
}

// For operations that only send calls: under any failure they answer as
// usual and send a prefix of the normal calls; the next run sends them all.
void ExpectPrefixOfNormalCalls(tools::StandInHost& host, std::uint32_t id,
                               std::intptr_t normalAnswer) {
    host.ClearReceived();
    ASSERT_EQ(normalAnswer, host.Call(id));
    const std::vector<SentRecord> normal = SentRecords(host);
    ASSERT_FALSE(normal.empty());
    std::intptr_t answer = -1;
    ForEveryFailure([&] { host.ClearReceived(); }, [&] { answer = host.Call(id); },
                    [&](bool failed) {
                        EXPECT_EQ(normalAnswer, answer);
                        const std::vector<SentRecord> sent = SentRecords(host);
                        ASSERT_LE(sent.size(), normal.size());
                        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), normal.begin()));
                        if (!failed) {
                            EXPECT_EQ(normal, sent);
                        }
                        host.ClearReceived();
                        EXPECT_EQ(normalAnswer, host.Call(id));
                        EXPECT_EQ(normal, SentRecords(host));
                    });
}

TEST_F(AllocFailureTest, RegistrationSendsAPrefixAndThenEverything) {
    ExpectPrefixOfNormalCalls(*host_, 21001, 1);
}

TEST_F(AllocFailureTest, SettingsPageSendsAPrefixAndThenEverything) {
    ExpectPrefixOfNormalCalls(*host_, 22000, 1);
}

// New settings differ from the defaults in every column, so that any mixture
// of old and new tags shows in the output.
const std::map<std::uint32_t, std::string> kNewSettings = [] {
    reference::Styles styles = reference::kDefaultStyles;
    const char* colors[] = {"red", "green", "blue", "teal", "navy"};
    for (std::size_t k = 0; k < styles.size(); ++k)
        styles[k] = {colors[k], !styles[k].bold, !styles[k].italic, !styles[k].underline};
    return reference::SettingsOf(styles);
}();

const std::map<std::uint32_t, std::string> kDefaultSettings =
    reference::SettingsOf(reference::kDefaultStyles);

TEST_F(AllocFailureTest, RebuildLeavesTheTagsWhollyOldOrWhollyNew) {
    const auto SetAll = [&](bool newSettings) {
        for (const auto& [column, value] : newSettings ? kNewSettings : kDefaultSettings)
            Set(column, value);
    };
    const auto RewrittenBody = [&] { return std::string(SendBody(*host_, kBody, 0).body); };
    const std::string oldOutput = RewrittenBody();
    SetAll(true);
    ASSERT_EQ(1, host_->Call(22100));
    const std::string newOutput = RewrittenBody();
    ASSERT_NE(oldOutput, newOutput);

    struct RebuildCall {
        std::uint32_t id;
        std::intptr_t answer;
    };
    for (const RebuildCall rebuild : {RebuildCall{22100, 1}, RebuildCall{21020, 0}}) {
        const std::uint32_t id = rebuild.id;
        const std::intptr_t normalAnswer = rebuild.answer;
        SCOPED_TRACE(::testing::Message() << "call " << id);
        std::intptr_t answer = -1;
        const int failures = ForEveryFailure(
            [&] {
                SetAll(false);
                ASSERT_EQ(1, host_->Call(22100));
                ASSERT_EQ(oldOutput, RewrittenBody());
                SetAll(true);
            },
            [&] { answer = host_->Call(id); },
            [&](bool failed) {
                EXPECT_EQ(normalAnswer, answer);
                const std::string output = RewrittenBody();
                EXPECT_TRUE(output == oldOutput || output == newOutput) << output;
                if (!failed) {
                    EXPECT_EQ(newOutput, output);
                }
                EXPECT_EQ(normalAnswer, host_->Call(id));
                EXPECT_EQ(newOutput, RewrittenBody());
            });
        EXPECT_GT(failures, 0);
    }
}

}  // namespace
}  // namespace lumarix
