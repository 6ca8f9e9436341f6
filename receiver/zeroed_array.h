#pragma once

// An array of numbers that starts as zeros, taken from calloc. Where the allocator takes
// the block from memory the system has just handed it (a fresh map, or the heap grown
// anew), its pages come zeroed and cost time and memory only once touched; where it hands
// out memory freed before and still held, it clears it once, as a vector's fill would. A
// vector's fill touches every page at once: the cost of a table kept for hours, paid in
// full by a recording of a few seconds.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tavo::receiver {

template <class T>
class ZeroedArray {
    // Numbers only: their all-zero bytes are a zero (IEEE 754's +0.0 for floating point).
    static_assert(std::is_arithmetic_v<T>, "numbers only");

  public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t size)
        : data_(static_cast<T*>(std::calloc(size, sizeof(T)))), size_(size) {
        if (size > 0 && !data_)
            throw std::bad_alloc();
    }

    ZeroedArray(ZeroedArray&& other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> data_;
    std::size_t size_ = 0;
};

}  // namespace tavo::receiver
