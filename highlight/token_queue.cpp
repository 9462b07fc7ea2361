#include "highlight/token_queue.h"

#include <utility>

namespace lumarix {

// Out of line, so that appending a token of ordinary length stays a few
// instructions inlined in the lexer's loop.
void TokenQueue::AppendLong(std::uint8_t kind, std::size_t length) {
    longLengths_.push_back(length);
    entries_.push_back(static_cast<std::uint16_t>(kind << kLengthBits | kLongLength));
    ++counts_[kind];
}

void TokenQueue::Clear() noexcept {
    entries_.clear();
    longLengths_.clear();
    counts_ = {};
    // Assigning an empty vector would keep the capacity: swap it away instead.
    const std::size_t held =
        entries_.capacity() * sizeof entries_[0] + longLengths_.capacity() * sizeof longLengths_[0];
    if (held > kKeptBytes) {
        std::vector<std::uint16_t>().swap(entries_);
        std::vector<std::size_t>().swap(longLengths_);
    }
}

}  // namespace lumarix
