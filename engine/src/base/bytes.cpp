/*
 * Bytes owns a buffer from malloc and realloc, and it can only be moved. A move hands the pointer
 * over and leaves the source empty with zero capacity. append grows the buffer through reserve,
 * which keeps the old buffer when realloc fails, so a failed append leaves the contents as they
 * were.
 */
#include "base/bytes.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kindra {

Bytes::Bytes(Bytes&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)) {}

// Without the self-move check, free would release the buffer about to be taken back.
Bytes& Bytes::operator=(Bytes&& o) noexcept {
  if (this != &o) {
    std::free(data_);
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
  }
  return *this;
}

Bytes::~Bytes() { std::free(data_); }

bool Bytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) return false;
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = capacity;
  return true;
}

bool Bytes::append(const void* bytes, std::size_t count) {
  if (count == 0) return true;
  // Since size never exceeds capacity, the subtraction cannot wrap.
  if (count > capacity_ - size_) {
    if (count > SIZE_MAX - size_) return false;
    const std::size_t need = size_ + count;
    // Grow by half again, so appends cost amortised constant time.
    const std::size_t grown = capacity_ + capacity_ / 2;
    // With capacity 100, size 90 and count 20, need is 110 and the target is 150. From capacity 0
    // the half-again value is 0, so need is reserved. If the larger request fails, the exact need
    // is tried before giving up.
    if (!reserve(grown > need && grown > capacity_ ? grown : need) && !reserve(need)) return false;
  }
  std::memcpy(data_ + size_, bytes, count);
  size_ += count;
  return true;
}

}  // namespace kindra
