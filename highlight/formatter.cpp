// Measure, then write: the blocks of a message are lexed into the token queue
// first, which gives the exact size of its HTML; the message is then written
// into storage of that size, taken once.
#include "highlight/formatter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "highlight/html_text.h"
#include "highlight/lexer.h"
#include "highlight/style_tags.h"
#include "highlight/token_queue.h"

namespace lumarix {

ResultRing resultRing;

TextBuffer ResultRing::TakeBuffer(std::size_t capacity) {
    TextBuffer spare = std::exchange(spare_, {});
    if (spare.capacity >= capacity && spare.capacity - capacity <= kKeptRoom) return spare;
    spare = {};  // given back before new storage is taken
    return TextBuffer::WithRoom(capacity);
}

const char* ResultRing::Store(TextBuffer text) noexcept {
    text.data[text.size] = '\0';
    TextBuffer& slot = slots_[next_];
    next_ = (next_ + 1) % kSlots;
    std::swap(slot, text);
    if (text.capacity <= slot.capacity + kKeptRoom) spare_ = std::move(text);
    return slot.data.get();
}

namespace {

constexpr std::string_view kBlockOpen =
    "<font style=\"font-weight: normal;\" face=\"Courier New\">";
constexpr std::string_view kFontClose = "</font>";
constexpr std::size_t npos = std::string_view::npos;

// Bytes past the end of the HTML that the writer may scribble on: tags are
// moved as TagPiece::kRoom bytes and short texts as 16, so that writing a
// token takes no branch on its length.
constexpr std::size_t kWriteSlack = TagPiece::kRoom;

// The first marker in `text` at or after `from`; npos when there is none.
std::size_t FindMarker(std::string_view text, std::size_t from) noexcept {
    std::size_t at = text.find('[', from);
    while (at != npos && !StartsWithMarker(text.substr(at))) at = text.find('[', at + 1);
    return at;
}

// What writing "&", "<" and ">" as entities adds to a block's text: one
// memchr pass per byte value, since they are rare in source.
std::size_t EntityGrowth(std::string_view inner) {
    std::size_t growth = 0;
    for (const char special : {'&', '<', '>'}) {
        std::size_t count = 0;
        for (std::size_t at = inner.find(special); at != npos; at = inner.find(special, at + 1))
            ++count;
        const std::size_t added = EntityAt(std::string_view(&special, 1), 0, false).size() - 1;
        growth = CheckedAdd(growth, CheckedMul(count, added));
    }
    return growth;
}

// What the "[" of the markers inside the tokens queued since `tokens` adds;
// `inner` is the block text they tile.
std::size_t MarkerGrowth(std::string_view inner, TokenQueue::Mark tokens) {
    std::size_t growth = 0, offset = 0;
    tokenQueue.ForEach(
        [&](std::uint8_t, std::size_t length) {
            const std::string_view token = inner.substr(offset, length);
            for (std::size_t at = FindMarker(token, 0); at != npos; at = FindMarker(token, at + 1))
                growth += EntityAt(token, at, false).size() - 1;
            offset += length;
        },
        tokens);
    return growth;
}

// Lexes every block of `text` into the token queue, each after a block start
// that holds the length of the text before it, and returns the exact size of
// the message's HTML. `open` and `close` are the first markers. Each block is
// searched for after the previous one, so the HTML is never read again.
std::size_t MeasureMessage(std::string_view text, std::size_t open, std::size_t close,
                           const StyleTagSet& tags) {
    tokenQueue.Clear();
    std::size_t size = text.size(), pos = 0;  // pos: the first byte behind the last block
    while (close != npos) {
        const std::size_t innerStart = open + kOpenMarker.size();
        const std::string_view inner = text.substr(innerStart, close - innerStart);
        tokenQueue.Append(kBlockStart, open - pos);
        const TokenQueue::Mark tokens = tokenQueue.Position();
        LexBlock(inner);
        size = CheckedAdd(size, EntityGrowth(inner));
        // Markers are rarer still than "&", "<" and ">": they are looked for
        // in the tokens only of a block that holds one.
        if (FindMarker(inner, 0) != npos) size = CheckedAdd(size, MarkerGrowth(inner, tokens));
        pos = close + kCloseMarker.size();
        open = text.find(kOpenMarker, pos);
        if (open == npos) break;
        close = text.find(kCloseMarker, open + kOpenMarker.size());
    }
    // Each token adds its tags; each block puts its wrapper in its markers' place.
    std::array<std::size_t, kEntryKindCount> added{};
    for (std::size_t kind = 0; kind < kTokenKindCount; ++kind)
        added[kind] = tags.kinds[kind].open.Size() + tags.kinds[kind].close.Size();
    added[kBlockStart] =
        kBlockOpen.size() + kFontClose.size() - kOpenMarker.size() - kCloseMarker.size();
    for (std::uint8_t kind = 0; kind < kEntryKindCount; ++kind)
        size = CheckedAdd(size, CheckedMul(tokenQueue.Count(kind), added[kind]));
    return size;
}

// Where the body's bytes stop being written as they are (EntityAt), in order:
// one memchr cursor for each of "&", "<" and ">", and one for the "[" that
// opens a marker. Offsets are the body's.
class SpecialFinder {
  public:
    explicit SpecialFinder(std::string_view text) : text_(text) {}

    // The offset of the first special byte not yet passed.
    std::size_t Next() const noexcept { return first_; }

    void PassTo(std::size_t end) noexcept {
        for (std::size_t k = 0; k < kSpecials.size(); ++k)
            if (next_[k] < end) next_[k] = Find(k, end);
        first_ = *std::min_element(next_.begin(), next_.end());
    }

  private:
    static constexpr std::string_view kSpecials = "&<>[";
    static constexpr std::size_t kMarker = 3;

    // A "[" counts where a marker begins; should the marker run past its
    // token, that token is only written the slow way. Within a block the
    // cursor stops at its closing marker at the latest.
    std::size_t Find(std::size_t k, std::size_t from) const noexcept {
        const std::size_t at =
            k == kMarker ? FindMarker(text_, from) : text_.find(kSpecials[k], from);
        return at == npos ? text_.size() : at;
    }

    std::string_view text_;
    std::array<std::size_t, kSpecials.size()> next_{};
    std::size_t first_ = 0;
};

// Writes the message the token queue indexes at `to`, writing no byte past
// `end` but the scribble the slack allows: every piece is checked against the
// room left before it is written, so a miscounted size cannot overrun.
class MessageWriter {
  public:
    MessageWriter(char* to, char* end, std::string_view text, const StyleTagSet& tags)
        : to_(to), end_(end), text_(text), tags_(tags), specials_(text) {}

    void Write() {
        tokenQueue.ForEach([this](std::uint8_t kind, std::size_t length) {
            if (kind >= kBlockStart) [[unlikely]]
                StartBlock(length);
            else
                WriteToken(tags_.kinds[kind], length);
        });
        if (inBlock_) EndBlock();
        Put(text_.substr(pos_));
        if (to_ != end_) Miscounted();
    }

  private:
    [[noreturn]] static void Miscounted() {
        throw std::logic_error("the message's HTML was miscounted");
    }

    void Put(std::string_view piece) {
        if (piece.size() > static_cast<std::size_t>(end_ - to_)) Miscounted();
        std::memcpy(to_, piece.data(), piece.size());
        to_ += piece.size();
    }

    void EndBlock() {
        Put(kFontClose);
        pos_ += kCloseMarker.size();
    }

    // The text before a block, `before` bytes long, then the block's wrapper.
    void StartBlock(std::size_t before) {
        if (inBlock_) EndBlock();
        Put(text_.substr(pos_, before));
        pos_ += before + kOpenMarker.size();
        Put(kBlockOpen);
        specials_.PassTo(pos_);
        inBlock_ = true;
    }

    void WriteToken(const TokenTags& t, std::size_t length) {
        const std::string_view token(text_.data() + pos_, length);
        pos_ += length;
        if (specials_.Next() < pos_) [[unlikely]] {
            WriteEscaped(t, token);
            return;
        }
        if (t.open.Size() + length + t.close.Size() > static_cast<std::size_t>(end_ - to_))
            Miscounted();
        to_ = t.close.WriteTo(CopyShortText(t.open.WriteTo(to_), token));
    }

    // Code is shown as code: a token's text as EntityAt says. The cursors
    // lead from one special byte to the next; the bytes between are copied
    // as they are.
    void WriteEscaped(const TokenTags& t, std::string_view token) {
        const std::size_t start = pos_ - token.size();
        Put(t.open.View());
        std::size_t from = 0;  // in the token
        for (std::size_t at; (at = specials_.Next()) < pos_; specials_.PassTo(at + 1)) {
            Put(token.substr(from, at - start - from));
            const std::string_view entity = EntityAt(token, at - start, false);
            Put(entity.empty() ? token.substr(at - start, 1) : entity);
            from = at - start + 1;
        }
        Put(token.substr(from));
        Put(t.close.View());
    }

    // A token's text, which is mostly short: when the body stays readable 16
    // bytes on, one fixed 16-byte move copies it; the output has the slack.
    char* CopyShortText(char* to, std::string_view token) const noexcept {
        if (token.size() <= 16 && text_.data() + text_.size() - token.data() >= 16)
            std::memcpy(to, token.data(), 16);
        else
            std::memcpy(to, token.data(), token.size());
        return to + token.size();
    }

    char* to_;
    char* const end_;
    const std::string_view text_;
    const StyleTagSet& tags_;
    SpecialFinder specials_;
    std::size_t pos_ = 0;  // the body offset of the next byte to write
    bool inBlock_ = false;
};

}  // namespace

const char* FormatBody(const char* body) {
    const std::string_view text(body);
    const std::size_t open = text.find(kOpenMarker);
    if (open == npos) return body;
    const std::size_t close = text.find(kCloseMarker, open + kOpenMarker.size());
    // A closing marker cannot overlap the first opening one, so with none
    // after it the only place left to look is before it.
    if (close == npos && text.substr(0, open).find(kCloseMarker) == npos) return body;

    try {
        const std::size_t size = MeasureMessage(text, open, close, styleTags);
        TextBuffer out = resultRing.TakeBuffer(CheckedAdd(size, kWriteSlack));
        MessageWriter(out.data.get(), out.data.get() + size, text, styleTags).Write();
        out.size = size;
        tokenQueue.Clear();
        return resultRing.Store(std::move(out));
    } catch (...) {
        tokenQueue.Clear();
        throw;
    }
}

}  // namespace lumarix
