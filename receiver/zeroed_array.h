#pragma once

// An array of plain numbers that starts as zeros, taken from calloc: a large one comes as
// fresh pages the system hands out zeroed, so a page costs time and memory only once it is
// touched. Filling a vector would touch every page at once, the cost of a table kept for
// hours paid in full by a recording of a few seconds.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace tavo::receiver {

template <class T>
class ZeroedArray {
    static_assert(std::is_trivial_v<T>, "all-zero bytes must be a valid zero");

  public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t size)
        : data_(static_cast<T*>(std::calloc(size, sizeof(T)))), size_(size) {
        if (size > 0 && !data_)
            throw std::bad_alloc();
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
