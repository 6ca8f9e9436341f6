#pragma once

// A growable output buffer that hands out room to write into directly, so records can be
// put together without a size check for every piece.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tavo::cli {

class ByteBuffer {
  public:
    // Room for at least `size` more bytes at the end; write there, then Commit.
    char* Reserve(std::size_t size) {
        if (size_ + size > capacity_)
            Grow(size_ + size);
        return data_.get() + size_;
    }

    // Takes the bytes written since Reserve, up to `end`.
    void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

    void Append(std::string_view text) {
        if (text.empty())
            return;  // an empty view may have no data at all, which memcpy must not get
        char* at = Reserve(text.size());
        std::memcpy(at, text.data(), text.size());
        Commit(at + text.size());
    }

    std::string_view View() const { return {data_.get(), size_}; }
    std::size_t Size() const { return size_; }
    void Clear() { size_ = 0; }

  private:
    void Grow(std::size_t needed) {
        std::size_t capacity = capacity_ == 0 ? 64 * 1024 : capacity_ * 2;
        while (capacity < needed)
            capacity *= 2;
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tavo::cli
