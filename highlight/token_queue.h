// The module-wide queue in which the lexer leaves a message's tokens for the
// formatter: an index of the message, a few bytes per token, from which the
// formatter learns the exact size of the HTML before it writes any of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumarix {

// Numbered 0 to 5 in this order, which is fixed: kinds 0 to 4 take the
// highlight category of the same number.
enum class TokenKind : std::uint8_t { Operator, KeyWord, String, Comment, Number, Plain };
inline constexpr std::size_t kTokenKindCount = 6;

// What a queue entry stands for: a token (the value of its TokenKind), or the
// start of a block, whose length is that of the text before its opening marker.
inline constexpr std::uint8_t kBlockStart = kTokenKindCount;
inline constexpr std::size_t kEntryKindCount = kTokenKindCount + 1;

// Entries in source order, each a kind and a length. Tokens tile their block,
// so a token's length is all it takes to find its text again. An entry takes
// two bytes; a length that does not fit in one is kept in a side list.
class TokenQueue {
  public:
    // Where the queue stands, to visit what was appended after it.
    struct Mark {
        std::size_t entries, longLengths;
    };
    // Storage beyond this is given back when the queue is cleared.
    static constexpr std::size_t kKeptBytes = std::size_t{256} << 10;

    void Append(std::uint8_t kind, std::size_t length) {
        if (length >= kLongLength) [[unlikely]] {
            AppendLong(kind, length);
            return;
        }
        entries_.push_back(static_cast<std::uint16_t>(kind << kLengthBits | length));
        ++counts_[kind];
    }

    // Calls visit(kind, length) for every entry appended since `from`, in order.
    template <class Visit>
    void ForEach(Visit&& visit, Mark from = {0, 0}) const {
        const std::size_t* longLength = longLengths_.data() + from.longLengths;
        for (auto e = entries_.begin() + static_cast<std::ptrdiff_t>(from.entries);
             e != entries_.end(); ++e) {
            std::size_t length = *e & kLongLength;
            if (length == kLongLength) [[unlikely]]
                length = *longLength++;
            visit(static_cast<std::uint8_t>(*e >> kLengthBits), length);
        }
    }

    Mark Position() const noexcept { return {entries_.size(), longLengths_.size()}; }
    // How many entries of `kind` are queued.
    std::size_t Count(std::uint8_t kind) const noexcept { return counts_[kind]; }
    bool Empty() const noexcept { return entries_.empty(); }
    // Drops the entries and gives back storage past kKeptBytes, so that one
    // huge paste is not held for the life of the messenger.
    void Clear() noexcept;

  private:
    static constexpr unsigned kLengthBits = 13;
    static constexpr std::size_t kLongLength = (std::size_t{1} << kLengthBits) - 1;

    void AppendLong(std::uint8_t kind, std::size_t length);

    std::vector<std::uint16_t> entries_;
    std::vector<std::size_t> longLengths_;
    std::array<std::size_t, kEntryKindCount> counts_{};
};

inline TokenQueue tokenQueue;

}  // namespace lumarix
