// The plug-in's settings page as the stand-in host shows it: drawn from the
// items the plug-in created, as UTF-8 text for a terminal, and the user's
// action on one of its items (call 22200).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/stand_in_host.h"

namespace lumarix::tools {

// The whole page, group by group and line by line, ending in a line feed.
std::string DrawSettingsPage(const StandInHost& host);

// The number the host's call 22200 names an item by. `target` is a caption in
// UTF-8 (unique on the page, such as "Cyfry") or a number, decimal or 0x-hex:
// a bare item number n gives kItemNumberTag + n, a number with a top byte is taken
// as it is. Throws std::runtime_error when nothing or several items match.
std::uint32_t FindItemNumber(const StandInHost& host, std::string_view target);

// A line of the settings page that holds a colour field: the caption that opens
// the line (code page 1250; empty when it has none), the field's settings
// column and those of the first three switches after it (bold, italic,
// underline); null where the host has no such column.
struct ColorFieldLine {
    std::string caption;
    const StoredColumn* color;
    std::array<const StoredColumn*, 3> switches{};
};

// The lines with a colour field, in the order the page shows them.
std::vector<ColorFieldLine> FindColorFieldLines(const StandInHost& host);

// Tells the plug-in that the user operated item `itemNumber` (call 22200) and
// describes the status of the colour field on that item's line afterwards.
std::string OperateItem(StandInHost& host, std::uint32_t itemNumber);

}  // namespace lumarix::tools
