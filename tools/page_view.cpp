#include "tools/page_view.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <stdexcept>
#include <vector>

#include "host/cp1250.h"
#include "host/protocol.h"

namespace lumarix::tools {
namespace {

// Status bit 0x2 of a colour field is this host's "hidden" bit, which the
// plug-in flips when the user operates the category's name. A hidden field
// keeps its value and is printed, marked hidden; other bits are not drawn.

// A caption-less field's text: this byte, then the hint after "tip=".
constexpr char kNoCaption = '\x1A';
constexpr std::string_view kTipKey = "tip=";

using Line = std::span<const StoredItem>;

struct Cell {
    std::string text;  // UTF-8
    std::string tip;   // shown under the cell; empty for none
};

// Columns a UTF-8 text takes on a terminal: one per code point.
std::size_t WidthOf(std::string_view utf8) {
    return std::count_if(utf8.begin(), utf8.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

std::string Quoted(std::string_view text) {
    return std::string(1, '\'').append(text).append(1, '\'');
}

std::uint32_t KindOf(const StoredItem& item) {
    return item.record.kindOrStatus & ~kItemSameLine;
}

// Calls `visit` with each line of the page: its items, in the order created.
template <typename Visit>
void ForEachLine(const std::vector<StoredItem>& items, Visit visit) {
    for (auto first = items.begin(); first != items.end();) {
        const auto last = std::find_if(
            first, items.end(), [&](const StoredItem& item) { return item.line != first->line; });
        visit(Line(first, last));
        first = last;
    }
}

// The hint of a caption-less field: the text after "tip=".
std::string TipOf(std::string_view text) {
    if (text.empty() || text.front() != kNoCaption) return {};
    const std::size_t at = text.find(kTipKey);
    return at == std::string_view::npos ? std::string()
                                        : Cp1250ToUtf8(text.substr(at + kTipKey.size()));
}

std::string CaptionOf(const StoredItem& item) {
    if (!item.text.empty() && item.text.front() == kNoCaption) return {};
    return Cp1250ToUtf8(item.text);
}

class PageDrawer {
  public:
    explicit PageDrawer(const StandInHost& host) : host_(host) {}

    std::string Draw() {
        ForEachLine(host_.Items(), [this](Line line) { DrawLine(line); });
        FlushRows();
        while (out_.size() >= 2 && out_.ends_with("\n\n")) out_.pop_back();
        return out_;
    }

  private:
    using Row = std::vector<Cell>;

    void DrawLine(Line line) {
        const StoredItem& first = line.front();
        const std::uint32_t kind = line.size() == 1 ? KindOf(first) : 0;
        if (kind == kItemPage) return DrawTitle(first);
        if (kind == kItemGroupStart) return OpenGroup(first);
        if (kind == kItemGroupEnd) return CloseGroup();
        if (kind == kItemPlainText) return DrawText(first);
        Row row;
        for (const StoredItem& item : line) row.push_back(DrawCell(item));
        rows_.push_back(std::move(row));
    }

    void DrawTitle(const StoredItem& page) {
        FlushRows();
        out_ += "== " + CaptionOf(page) + " ==";
        if (host_.IconItem() == page.record.number)
            out_ += "  (icon " + std::to_string(host_.IconResource()) + ")";
        out_ += "\n\n";
    }

    void OpenGroup(const StoredItem& group) {
        FlushRows();
        out_ += Margin() + "-- " + CaptionOf(group) + " --\n";
        ++depth_;
    }

    void CloseGroup() {
        FlushRows();
        if (depth_ > 0) --depth_;
        out_ += "\n";
    }

    // A plain text keeps its own line breaks.
    void DrawText(const StoredItem& item) {
        FlushRows();
        const std::string text = CaptionOf(item);
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out_ += Margin() + text.substr(start, end - start) + "\n";
        out_ += Margin() + text.substr(start) + "\n";
    }

    Cell DrawCell(const StoredItem& item) const {
        const StoredColumn* column = host_.FindColumn(item.record.number);
        switch (KindOf(item)) {
            case kItemSwitch:
                // A switch without a settings column (a category's name) has
                // no state of its own: operating it is an action.
                if (!column) return {CaptionOf(item), {}};
                return {(column->value == "1" ? "[x] " : "[ ] ") + CaptionOf(item), {}};
            case kItemColorEntry: {
                std::string text = CaptionOf(item);
                if (!text.empty()) text += ' ';
                text += "[" + (column ? column->value : "?") + "] " +
                        (item.status & kStatusHidden ? "hidden" : "shown");
                return {text, TipOf(item.text)};
            }
            case kItemPlainText:
                return {CaptionOf(item), {}};
            default:
                return {Hex(KindOf(item)) + "? " + CaptionOf(item), {}};
        }
    }

    // The messenger lines the colour fields up with the extended form's
    // `indent` (pixels behind names of different widths); a terminal gets
    // the same by padding each column of a block of lines to its widest cell.
    void FlushRows() {
        std::vector<std::size_t> widths;
        for (const Row& row : rows_) {
            if (row.size() < 2) continue;  // a lone cell does not set the columns
            widths.resize(std::max(widths.size(), row.size()));
            for (std::size_t k = 0; k < row.size(); ++k)
                widths[k] = std::max(widths[k], WidthOf(row[k].text));
        }
        for (const Row& row : rows_) DrawRow(row, widths);
        rows_.clear();
    }

    void DrawRow(const Row& row, const std::vector<std::size_t>& widths) {
        std::string line = Margin();
        std::vector<std::pair<std::size_t, std::string>> tips;  // column, hint
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0) line += "  ";
            if (!row[k].tip.empty()) tips.emplace_back(WidthOf(line), row[k].tip);
            line += row[k].text;
            if (k + 1 < row.size() && k < widths.size())
                line.append(widths[k] - WidthOf(row[k].text), ' ');
        }
        out_ += line + "\n";
        for (const auto& [at, tip] : tips) out_ += std::string(at, ' ') + "hint: " + tip + "\n";
    }

    std::string Margin() const { return std::string(2 * depth_, ' '); }

    const StandInHost& host_;
    std::vector<Row> rows_;  // lines waiting to be lined up
    std::string out_;
    int depth_ = 0;
};

// A number, decimal or 0x-hex, that fits 32 bits.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    if (hex) text.remove_prefix(2);
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, hex ? 16 : 10);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::string DrawSettingsPage(const StandInHost& host) {
    return PageDrawer(host).Draw();
}

std::uint32_t FindItemNumber(const StandInHost& host, std::string_view target) {
    if (!target.empty() && target.front() >= '0' && target.front() <= '9') {
        const auto number = ParseNumber(target);
        if (!number) throw std::runtime_error(Quoted(target) + " is not a 32-bit item number");
        // A number outside the plug-in's range is sent as it is, to see how the
        // plug-in takes a notice that is not its own; one inside must name an item.
        const std::uint32_t id = (*number & kItemTagMask) ? *number : kItemNumberTag + *number;
        if (!IsPluginItemNumber(id) || host.FindItem(id)) return id;
        throw std::runtime_error("no item on the settings page has number " + Quoted(target));
    }
    std::uint32_t found = 0;
    int matches = 0;
    for (const StoredItem& item : host.Items()) {
        if (!IsPluginItem(item) || CaptionOf(item) != target) continue;
        found = kItemNumberTag + item.record.number;
        ++matches;
    }
    if (matches == 1) return found;
    throw std::runtime_error(matches == 0
                                 ? "no item on the settings page is named " + Quoted(target)
                                 : Quoted(target) + " names " + std::to_string(matches) +
                                       " items on the settings page; give an item number");
}

std::vector<ColorFieldLine> FindColorFieldLines(const StandInHost& host) {
    std::vector<ColorFieldLine> found;
    ForEachLine(host.Items(), [&](Line line) {
        const auto field = std::find_if(line.begin(), line.end(), [](const StoredItem& item) {
            return KindOf(item) == kItemColorEntry;
        });
        if (field == line.end()) return;
        const std::string& opening = line.front().text;
        const bool captioned = !opening.empty() && opening.front() != kNoCaption;
        ColorFieldLine& entry = found.emplace_back(ColorFieldLine{
            captioned ? opening : std::string(), host.FindColumn(field->record.number)});
        std::size_t k = 0;
        for (auto item = field + 1; item != line.end() && k < entry.switches.size(); ++item)
            if (KindOf(*item) == kItemSwitch)
                entry.switches[k++] = host.FindColumn(item->record.number);
    });
    return found;
}

std::string OperateItem(StandInHost& host, std::uint32_t itemNumber) {
    const std::intptr_t answer = host.NotifyPageAction(itemNumber);
    std::string line = "operated " + Hex(itemNumber);
    const StoredItem* item = host.FindItem(itemNumber);
    if (item && !CaptionOf(*item).empty()) line += " (" + CaptionOf(*item) + ")";
    line += ", answer " + std::to_string(answer) + ": ";
    if (!item) return line + "no such item on the page\n";
    const auto& items = host.Items();
    const auto field = std::find_if(items.begin(), items.end(), [&](const StoredItem& other) {
        return other.line == item->line && KindOf(other) == kItemColorEntry;
    });
    if (field == items.end()) return line + "no colour field on its line\n";
    return line + "colour field " + std::to_string(field->record.number) +
           (field->status & kStatusHidden ? " hidden" : " shown") + " (status " +
           Hex(field->status) + ")\n";
}

}  // namespace lumarix::tools
