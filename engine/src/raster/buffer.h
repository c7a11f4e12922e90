#pragma once
// Scratch memory whose size comes from a picture, a file or a user's number. Every allocation is
// checked and never throws: the WebAssembly build compiles `catch` away, so a throwing `new` or a
// growing std::vector that runs out of memory aborts the whole module there. These return null or
// false instead, and the caller hands back its refusal text.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace kindra {

// Elements of T, uninitialised, from a nothrow allocation; null when memory runs out or the byte
// count would overflow.
template <class T>
std::unique_ptr<T[]> tryAlloc(std::size_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T) / 2) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// A growable array of plain values with checked growth: the std::vector subset the kernels use,
// where every call that may allocate reports failure instead of throwing. Capacity is kept across
// clear() and shrinking resizes, so a buffer reused frame after frame allocates once.
template <class T>
class Buffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&&) noexcept = default;
  Buffer& operator=(Buffer&&) noexcept = default;

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  void clear() { size_ = 0; }
  // Empties the buffer and gives its memory back.
  void release() {
    data_.reset();
    size_ = capacity_ = 0;
  }
  // Drops elements past `count` (no-op when there are fewer); never allocates.
  void truncate(std::size_t count) {
    if (count < size_) size_ = count;
  }

  // Room for `count` elements, keeping the current ones. False (and unchanged) when memory runs out.
  [[nodiscard]] bool reserve(std::size_t count) {
    if (count <= capacity_) return true;
    auto grown = tryAlloc<T>(count);
    if (!grown) return false;
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(grown);
    capacity_ = count;
    return true;
  }
  // `count` elements; those past the old size are value-initialised (zero for numbers).
  [[nodiscard]] bool resize(std::size_t count) {
    if (!reserve(count)) return false;
    for (std::size_t i = size_; i < count; ++i) data_[i] = T{};
    size_ = count;
    return true;
  }
  // `count` copies of `value`, the old contents dropped.
  [[nodiscard]] bool assign(std::size_t count, const T& value) {
    size_ = 0;
    if (!reserve(count)) return false;
    for (std::size_t i = 0; i < count; ++i) data_[i] = value;
    size_ = count;
    return true;
  }
  // Appends, doubling the capacity when full.
  [[nodiscard]] bool push_back(const T& value) {
    if (size_ == capacity_ && !reserve(capacity_ < 8 ? 16 : capacity_ * 2)) return false;
    data_[size_++] = value;
    return true;
  }
  // Appends `count` elements from `values` (which must not point into this buffer).
  [[nodiscard]] bool append(const T* values, std::size_t count) {
    if (count > capacity_ - size_) {
      if (count > std::numeric_limits<std::size_t>::max() / 2 - size_) return false;
      if (!reserve(std::max(size_ + count, capacity_ * 2))) return false;
    }
    if (count > 0) std::memcpy(data_.get() + size_, values, count * sizeof(T));
    size_ += count;
    return true;
  }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kindra
