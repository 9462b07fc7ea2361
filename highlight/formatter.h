// Rewrites a message body: every "[delphi]" ... "[/delphi]" block becomes
// highlighted HTML; text outside the blocks stays as it is.
#pragma once

#include <array>
#include <cstddef>

#include "highlight/text_buffer.h"

namespace lumarix {

// The last twenty rewritten bodies. A text handed out stays valid and
// unchanged while the next nineteen are stored: the host may hand it back as a
// body, so no result is built in storage that still holds a valid one. A
// messenger runs for weeks in a 32-bit address space, so the ring keeps no
// more than the twenty texts need, plus one spare of about the last one's size.
class ResultRing {
  public:
    static constexpr std::size_t kSlots = 20;
    // The most room a result may hold past its text.
    static constexpr std::size_t kKeptRoom = 4096;

    // Storage with room for `capacity` bytes that holds no valid result: the
    // spare when it fits within kKeptRoom, else storage of exactly that size,
    // taken once the spare is given back.
    TextBuffer TakeBuffer(std::size_t capacity);
    // Moves `text` into the oldest slot and returns that slot's text. The
    // storage it replaces is kept as the spare when it could serve a result
    // of the same size (a run of large messages reuses it).
    const char* Store(TextBuffer text) noexcept;

  private:
    std::array<TextBuffer, kSlots> slots_;
    TextBuffer spare_;
    std::size_t next_ = 0;  // the slot of the oldest result, which the next one replaces
};

extern ResultRing resultRing;

// Returns `body` itself when it lacks either marker; otherwise the rewritten
// text, held by resultRing. On failure (memory) it throws and leaves the ring
// and the style tags as they were.
const char* FormatBody(const char* body);

}  // namespace lumarix
