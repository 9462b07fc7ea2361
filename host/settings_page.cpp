/*
 * Builds the settings page's rows at compile time, sends them to the host as item creations, and
 * toggles a category's colour field when its name is operated. MakePageItems lays out five header
 * rows, five rows per category and a closing group end. BuildSettingsPage sends the page icon,
 * then one creation per row in table order. OnPageAction maps an operated item number back to its
 * category, queries that category's colour field and sends a change flipping its hidden bit.
 */
#include "host/settings_page.h"

#include <algorithm>

#include "host/categories.h"
#include "host/cp1250.h"
#include "host/host_link.h"
#include "host/protocol.h"
#include "host/records.h"

namespace lumarix {
namespace {

constexpr Cp1250Text kPageName(u8"Lumarix");
constexpr Cp1250Text kInfoGroup(u8"Informacje");
constexpr Cp1250Text kDescription(
    u8"Wtyczka służy do formatowania składni\nNarazie obsługuje tylko język Delphi");
constexpr Cp1250Text kColorsGroup(u8"Kolory");
constexpr Cp1250Text kBold(u8"Pogrubiony");
constexpr Cp1250Text kItalic(u8"Pochylony");
constexpr Cp1250Text kUnderline(u8"Podkreślony");
// No caption: byte 0x1A, then the hint the host shows for the field.
constexpr Cp1250Text kColorField(
    u8"\x1Atip=Kolor wpisujemy w postaci szesnastkowej z # na początku");
// The order is bold, italic, underline, matching switchColumns[s].
constexpr std::array<const char*, 3> kSwitchCaptions = {kBold.c_str(), kItalic.c_str(),
                                                        kUnderline.c_str()};

// The page row's number and the icon call's first parameter share this value.
constexpr std::uint32_t kPageItemNumber = 1000060;
constexpr std::uint32_t kIconResource = 100;

// The table has six rows plus five per category, so kCategoryRows must hold exactly five rows to
// fill kPageItemCount; more would run past the array.
constexpr std::array<PageItemRow, kPageItemCount> MakePageItems() {
    std::array<PageItemRow, kPageItemCount> items = {{
        {kSettingsPageId, kItemPage, kPageName.c_str(), kPageItemNumber, 0},
        {0, kItemGroupStart, kInfoGroup.c_str(), 0, 0},
        {0, kItemPlainText, kDescription.c_str(), 0, 0},
        {0, kItemGroupEnd, nullptr, 0, 0},
        {0, kItemGroupStart, kColorsGroup.c_str(), 0, 0},
    }};
    // The brace list filled indices 0 to 4; the loop overwrites the rest.
    PageItemRow* at = items.data() + 5;  // past the rows above
    // A category's line: its name, its colour field, then its three switches.
    for (const CategoryRow& row : kCategoryRows) {
        *at++ = {kItemNumberTag, kItemSwitch | kItemSameLine, row.caption, row.nameItem, 0};
        *at++ = {kItemNumberTag, kItemColorEntry | kItemSameLine, kColorField.c_str(),
                 row.colorColumn, row.indent};
        // The third switch drops kItemSameLine, so the next category starts a new line.
        for (std::size_t s = 0; s < 3; ++s)
            *at++ = {kItemNumberTag, kItemSwitch | (s < 2 ? kItemSameLine : 0), kSwitchCaptions[s],
                     row.switchColumns[s], 0};
    }
    *at = {0, kItemGroupEnd, nullptr, 0, 0};
    return items;
}

// A status query (mask all bits) or change (mask 2) of item kItemNumberTag + n.
PageItem MakeStatusRecord(std::uint32_t n, std::uint32_t status, std::uint32_t mask) {
    // A query passes kAllStatusBits as the mask, and a change passes only kStatusHidden.
    PageItem item = MakeItemQuery(n, kRequestStatus);
    item.kindOrStatus = status;
    item.mask = mask;
    return item;
}

}  // namespace

const std::array<PageItemRow, kPageItemCount> kPageItems = MakePageItems();

std::intptr_t BuildSettingsPage() {
    if (!IsHostHeld()) return 1;
    SendHostCall(kSendPageIcon, kPageItemNumber, kIconResource);
    for (const PageItemRow& row : kPageItems) {
        const bool description = row.itemKind == kItemPlainText;
        PageItem item{};
        // Only rows with a nonzero indent, the colour fields, use the extended record size.
        item.size = row.indent ? kPageItemExtendedSize : kPageItemSize;
        item.id = row.id;
        // The page's own row hangs under kPageItemParent, and every other row hangs under the
        // page.
        item.parent = row.itemKind == kItemPage ? kPageItemParent : kSettingsPageId;
        item.leadWord = kLeadWord;
        item.creationLeadWord = kCreationLeadWord;
        item.request = kRequestCreate;
        item.kindOrStatus = row.itemKind;
        item.mask = kAllStatusBits;
        item.text = row.text;
        item.descriptionWord1 = description ? kDescriptionWord1 : 0;
        item.number = row.number;
        item.descriptionWord2 = description ? kDescriptionWord2 : 0;
        item.indent = row.indent;
        // The record lives on the stack, so the host must read it during this call.
        SendHostCall(kSendCreateItem, reinterpret_cast<HostWord>(&item), 0);
    }
    return 1;
}

void OnPageAction(std::uint32_t itemNumber) {
    if (!IsPluginItemNumber(itemNumber)) return;
    // For example, 0x11000007 gives n = 7.
    const std::uint32_t n = itemNumber - kItemNumberTag;
    const auto row = std::find_if(kCategoryRows.begin(), kCategoryRows.end(),
                                  [n](const CategoryRow& r) { return r.nameItem == n; });
    // Switch or colour numbers match no nameItem and change nothing.
    if (row == kCategoryRows.end() || !IsHostHeld()) return;
    PageItem query = MakeStatusRecord(row->colorColumn, 0, kAllStatusBits);
    SendHostCall(kSendQueryStatus, reinterpret_cast<HostWord>(&query), 0);
    // The status is read back from the query record. A status of 0x3 gives 0, and 0x1 gives 0x2.
    const std::uint32_t flipped = (query.kindOrStatus & kStatusHidden) ? 0 : kStatusHidden;
    PageItem change = MakeStatusRecord(row->colorColumn, flipped, kStatusHidden);
    SendHostCall(kSendChangeStatus, reinterpret_cast<HostWord>(&change), 0);
}

}  // namespace lumarix
