#include "tools/stand_in_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <utility>

#include "host/protocol.h"

namespace lumarix::tools {
namespace {

// Operations the plug-in never calls; present so the table has its full shape.
void UnusedOperation() {}

std::string BytesOf(const void* record, std::size_t size) {
    return size ? std::string(static_cast<const char*>(record), size) : std::string();
}

// The bytes of a page item the plug-in passed: its size field tells the form.
std::size_t SizeOf(const PageItem& item) {
    return item.size == kPageItemExtendedSize ? kPageItemExtendedSize : kPageItemSize;
}

// A text answer, quoted; "null" for none, which is shown, not read.
std::string QuoteText(std::intptr_t answer) {
    if (!answer) return "null";
    std::string quoted(1, '"');
    return quoted.append(reinterpret_cast<const char*>(answer)).append(1, '"');
}

}  // namespace

std::string Hex(std::uint64_t value) {
    char text[24];
    return std::string(
        text, std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value)));
}

std::string DescribeAnswer(std::uint32_t id, std::intptr_t answer) {
    const bool text = id == kCallVersionText || id == kCallNameInCapitals ||
                      id == kCallPlatformText || id == kCallNameText;
    return text && answer ? QuoteText(answer) : std::to_string(answer);
}

ChatMessage NewChatMessage(const char* body, std::uint32_t flags) {
    // -2 in the third unknown word, as in a message the messenger makes new.
    return {sizeof(ChatMessage), {}, "", "lumarix-host", body, "", flags, {0, 0, -2}};
}

bool IsPluginItem(const StoredItem& item) {
    return item.record.id == kItemNumberTag && item.record.parent == kSettingsPageId;
}

StandInHost::StandInHost(EntryPoint entry) : entry_(entry) {
    static const HostControlOps ops = {UnusedOperation, UnusedOperation, UnusedOperation,
                                       UnusedOperation, UnusedOperation, OnReportUnhandled,
                                       UnusedOperation, OnSendCall};
    control_ = {{&ops}, this};
}

StandInHost& StandInHost::Of(HostControl* self) {
    static_assert(std::is_standard_layout_v<ControlBlock>);
    return *reinterpret_cast<ControlBlock*>(self)->host;
}

std::intptr_t StandInHost::Call(std::uint32_t id, HostWord param1, HostWord param2) {
    HostCall call{{sizeof(HostCall), id}, param1, param2};
    if (trace_)
        Trace("host -> plug-in " + std::to_string(id) + " (" + Hex(param1) + ", " + Hex(param2) +
              ")");
    const std::intptr_t answer = entry_(&call);
    if (trace_) Trace("host <- plug-in " + std::to_string(id) + " = " + DescribeAnswer(id, answer));
    return answer;
}

void StandInHost::Start() {
    Call(kCallHoldControl, reinterpret_cast<HostWord>(Control()), 0);
    for (std::uint32_t id = kCallPluginNumber; id <= kCallReserved17; ++id) Call(id);
    Call(kCallRegisterColumns);
    Call(kCallSettingsLoaded);
    Call(kCallBuildPage);
}

std::intptr_t StandInHost::SendMessage(const char* body, bool copy, std::string_view& result) {
    ChatMessage message = NewChatMessage(body, copy ? kFlagRewriteIntoCopy : 0);
    const std::size_t forwardedBefore = forwarded_.size();
    const std::intptr_t answer = Call(kCallMessage, reinterpret_cast<HostWord>(&message), 0);
    const bool forwarded = copy && forwarded_.size() > forwardedBefore;
    result = forwarded ? forwarded_.back().message.body : message.body;
    return answer;
}

std::intptr_t StandInHost::NotifyPageAction(std::uint32_t itemNumber) {
    PageItem notice{};
    notice.size = kPageItemSize, notice.id = itemNumber, notice.parent = kSettingsPageId;
    notice.leadWord = kLeadWord;
    return Call(kCallPageAction, reinterpret_cast<HostWord>(&notice), 0);
}

bool StandInHost::SetValue(const std::string& key, const std::string& value) {
    const auto column = std::find_if(columns_.begin(), columns_.end(),
                                     [&](const StoredColumn& c) { return c.key == key; });
    if (column == columns_.end()) return false;
    column->value = value;
    return true;
}

const StoredColumn* StandInHost::FindColumn(std::uint32_t number) const {
    for (const StoredColumn& c : columns_)
        if (c.number == number) return &c;
    return nullptr;
}

const StoredItem* StandInHost::FindItem(std::uint32_t itemNumber) const {
    if (!IsPluginItemNumber(itemNumber)) return nullptr;
    for (const StoredItem& item : items_)
        if (IsPluginItem(item) && item.record.number == itemNumber - kItemNumberTag) return &item;
    return nullptr;
}

StoredItem* StandInHost::FindItem(std::uint32_t itemNumber) {
    return const_cast<StoredItem*>(std::as_const(*this).FindItem(itemNumber));
}

std::intptr_t LX_STDCALL StandInHost::OnReportUnhandled(HostControl* self, std::int32_t code) {
    StandInHost& host = Of(self);
    host.unhandled_.push_back(code);
    host.Trace("plug-in -> host ReportUnhandled(" + std::to_string(code) + ")");
    return 0;
}

std::intptr_t LX_STDCALL StandInHost::OnSendCall(HostControl* self, void* record) {
    return Of(self).Answer(record);
}

std::intptr_t StandInHost::Answer(void* record) {
    CallHead head;
    std::memcpy(&head, record, sizeof head);
    if (head.id == kSendDeclareColumn) {  // the ColumnRecord itself, in no HostCall
        received_.push_back({head.id, 0, 0, BytesOf(record, sizeof(ColumnRecord)), {}});
        const auto answer = override_ ? override_(head.id, record) : std::nullopt;
        return answer ? *answer : RegisterColumn(*static_cast<const ColumnRecord*>(record));
    }
    auto& call = *static_cast<HostCall*>(record);
    void* target = reinterpret_cast<void*>(call.param1);
    const bool pageItem = head.id == kSendCreateItem || head.id == kSendQueryValue ||
                          head.id == kSendQueryStatus || head.id == kSendChangeStatus;
    const std::size_t size = pageItem                 ? SizeOf(*static_cast<PageItem*>(target))
                             : head.id == kSendRecord ? sizeof(ForwardRecord)
                                                      : 0;
    received_.push_back(
        {head.id, call.param1, call.param2, BytesOf(target, size), BytesOf(record, sizeof call)});
    const auto overridden = override_ ? override_(head.id, target) : std::nullopt;
    const std::intptr_t answer = overridden ? *overridden : AnswerHostCall(head.id, call, target);
    if (trace_) Trace("plug-in -> host " + DescribeCall(head.id, call, target, answer));
    return answer;
}

std::string StandInHost::DescribeCall(std::uint32_t id, const HostCall& call, const void* target,
                                      std::intptr_t answer) const {
    std::string line = std::to_string(id) + " (" + Hex(call.param1) + ", " + Hex(call.param2) + ")";
    const auto* item = static_cast<const PageItem*>(target);
    switch (id) {
        case kSendCreateItem:
            line += " create id " + Hex(item->id) + " kind " + Hex(item->kindOrStatus) +
                    " number " + std::to_string(item->number) + " size " +
                    std::to_string(item->size);
            break;
        case kSendQueryValue:
            line += " value of " + std::to_string(item->id - kItemNumberTag) + " = " +
                    QuoteText(answer);
            break;
        case kSendQueryStatus:
        case kSendChangeStatus:
            line += " status of " + std::to_string(item->id - kItemNumberTag) + " = " +
                    Hex(item->kindOrStatus) + " mask " + Hex(item->mask);
            break;
    }
    return line + " = " + std::to_string(answer);
}

std::intptr_t StandInHost::AnswerHostCall(std::uint32_t id, HostCall& call, void* target) {
    auto* item = static_cast<PageItem*>(target);
    switch (id) {
        case kSendNewMessageId:
            return nextForwardId_++;
        case kSendCreateItem: {
            StoredItem& stored = items_.emplace_back();
            std::memcpy(&stored.record, item, SizeOf(*item));
            if (item->text) stored.text = item->text;
            stored.line = nextLine_;
            if (!(item->kindOrStatus & kItemSameLine)) ++nextLine_;  // the line ends here
            return 1;
        }
        case kSendRecord: {
            const auto& forward = *static_cast<const ForwardRecord*>(target);
            const char* body = forward.message->body;
            forwarded_.push_back({forward, *forward.message, body ? body : ""});
            return 1;
        }
        case kSendQueryValue: {
            static const char kEmpty[] = "";
            const StoredColumn* column =
                item->parent == kSettingsPageId && IsPluginItemNumber(item->id)
                    ? FindColumn(item->id - kItemNumberTag)
                    : nullptr;
            return reinterpret_cast<std::intptr_t>(column ? column->value.c_str() : kEmpty);
        }
        case kSendQueryStatus: {  // of the plug-in's item under the settings page
            const StoredItem* stored =
                item->parent == kSettingsPageId ? FindItem(item->id) : nullptr;
            item->kindOrStatus = stored ? stored->status : 0;
            return 1;
        }
        case kSendChangeStatus: {
            StoredItem* stored = item->parent == kSettingsPageId ? FindItem(item->id) : nullptr;
            if (!stored) return 0;
            stored->status = (stored->status & ~item->mask) | (item->kindOrStatus & item->mask);
            return 1;
        }
        case kSendPageIcon:
            iconItem_ = static_cast<std::uint32_t>(call.param1);
            iconResource_ = static_cast<std::uint32_t>(call.param2);
            return 0;
        default:
            return 0;
    }
}

std::intptr_t StandInHost::RegisterColumn(const ColumnRecord& record) {
    StoredColumn column{record.column, record.key ? record.key : "", {}, {}};
    column.defaultValue = record.type == kColumnText
                              ? std::string(reinterpret_cast<const char*>(record.defaultValue))
                              : std::to_string(record.defaultValue);
    Trace("plug-in -> host 1102 column " + std::to_string(column.number) + " " + column.key +
          " = " + column.defaultValue);
    for (StoredColumn& c : columns_) {
        if (c.number != column.number) continue;
        c.key = column.key, c.defaultValue = column.defaultValue;
        return 1;  // registered again: the stored value stays
    }
    column.value = column.defaultValue;
    columns_.push_back(std::move(column));
    return 1;
}

void StandInHost::Trace(const std::string& line) const {
    if (trace_) trace_(line);
}

}  // namespace lumarix::tools
