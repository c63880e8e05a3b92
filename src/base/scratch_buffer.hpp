#pragma once

#include <cstddef>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <utility>

namespace valdor {

// How every search obtains its per-call scratch: a realloc-shaped function
// (a null block asks for a new one), std::realloc but in tests, which make
// chosen requests fail. What it returns is released with std::free.
using Reallocate = void* (*)(void* block, std::size_t bytes);

// A growable array of plain values on the heap, for per-call scratch. The
// library is built without exceptions, so a failed allocation is reported,
// never thrown: reserve and push return false and leave the contents as they
// were, and the caller then takes a path that needs no scratch. The storage
// is released when the buffer goes out of scope.
template <class T>
class ScratchBuffer {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ScratchBuffer() = default;
    explicit ScratchBuffer(Reallocate reallocate) noexcept : reallocate_(reallocate) {}
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    ~ScratchBuffer() { std::free(data_); }

    bool reserve(std::size_t capacity) noexcept {
        if (capacity <= capacity_) return true;
        if (capacity > static_cast<std::size_t>(-1) / sizeof(T)) return false;
        void* grown = reallocate_(data_, capacity * sizeof(T));
        if (grown == nullptr) return false;
        data_ = static_cast<T*>(grown);
        capacity_ = capacity;
        return true;
    }

    bool push(const T& value) noexcept {
        if (size_ == capacity_ && !reserve(capacity_ < 16 ? 16 : capacity_ * 2)) return false;
        data_[size_++] = value;
        return true;
    }

    void clear() noexcept { size_ = 0; }
    std::size_t size() const noexcept { return size_; }
    T* data() noexcept { return data_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    std::span<T> span() noexcept { return {data_, size_}; }
    std::span<const T> span() const noexcept { return {data_, size_}; }

    // Exchanges the storage of two buffers (the levels of a search reuse
    // two buffers in turn).
    void swap(ScratchBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(reallocate_, other.reallocate_);
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    Reallocate reallocate_ = std::realloc;
};

}  // namespace valdor
