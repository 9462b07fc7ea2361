// Storage for one rewritten body: taken once, of the size the formatter has
// counted, and written without being zero-filled first, with room kept for a
// terminating NUL so its text can be handed out as C text. It never grows:
// the Windows heap under the shipped DLL commits all the room it hands out
// and grows a block by copying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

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

class TextBuffer {
  public:
    TextBuffer() = default;
    // Room for `capacity` bytes; throws std::bad_alloc when there is none.
    explicit TextBuffer(std::size_t capacity)
        : data_(std::make_unique_for_overwrite<char[]>(CheckedAdd(capacity, 1))),
          capacity_(capacity) {}
    // A buffer moved from is empty, with no capacity it does not have.
    TextBuffer(TextBuffer&& other) noexcept { *this = std::move(other); }
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    std::size_t Size() const noexcept { return size_; }
    std::size_t Capacity() const noexcept { return capacity_; }
    char* Data() noexcept { return data_.get(); }
    // The text is the first `size` bytes written at Data(); at most Capacity().
    void SetSize(std::size_t size) noexcept { size_ = size; }

    const char* CStr() noexcept {
        if (!data_) return "";
        data_[size_] = '\0';
        return data_.get();
    }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // not counting the byte kept for the NUL
};

}  // namespace lumarix
