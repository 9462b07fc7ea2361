// Sizes checked before they size storage, and the storage of one rewritten body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace lumarix {

// Sizes of text that would wrap in size_t cannot be had, like memory that has
// run out: both throw std::bad_alloc, and the message then passes unchanged.
inline std::size_t CheckedAdd(std::size_t a, std::size_t b) {
    if (b > SIZE_MAX - a) throw std::bad_alloc();
    return a + b;
}

inline std::size_t CheckedMul(std::size_t a, std::size_t b) {
    if (a != 0 && b > SIZE_MAX / a) throw std::bad_alloc();
    return a * b;
}

// Storage for one rewritten body: taken once, of the size the formatter has
// counted, and written without being zero-filled first. It never grows: the
// Windows heap under the shipped DLL commits all the room it hands out and
// grows a block by copying it.
struct TextBuffer {
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;  // bytes of text it has room for, a NUL after them
    std::size_t size = 0;      // bytes of text written

    // Throws std::bad_alloc when there is no room.
    static TextBuffer WithRoom(std::size_t capacity) {
        return {std::make_unique_for_overwrite<char[]>(CheckedAdd(capacity, 1)), capacity};
    }
};

}  // namespace lumarix
