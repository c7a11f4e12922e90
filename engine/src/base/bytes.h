#pragma once
// A growable run of bytes whose growth is checked: when memory runs out, append() says so
// instead of throwing or aborting (file encoders produce these, and a failure must become an
// error message).
#include <cstddef>
#include <cstdint>
#include <span>

namespace kindra {

class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  Bytes(Bytes&& other) noexcept;
  Bytes& operator=(Bytes&& other) noexcept;
  ~Bytes();

  const std::uint8_t* data() const { return data_; }
  std::uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }
  operator std::span<const std::uint8_t>() const { return span(); }  // NOLINT: a view, on purpose

  // False (and unchanged) when memory runs out.
  bool reserve(std::size_t capacity);
  bool append(const void* bytes, std::size_t count);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kindra
