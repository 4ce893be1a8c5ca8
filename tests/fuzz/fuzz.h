// Shared by the fuzz targets: a property check that stops the run with a
// message libFuzzer reports as a finding, and a reader that takes typed
// values off the front of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the run when a property does not hold; libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                    \
  do {                                                                                      \
    if (!(cond)) {                                                                          \
      std::fprintf(stderr, "property failed: %s\n  at %s:%d\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace fuzz {

// Takes values off the front of the input; once it is used up every value is
// zero and every text empty, so a short input still makes a whole case.
class reader {
 public:
  reader(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}

  bool empty() const { return n_ == 0; }
  std::size_t left() const { return n_; }

  std::uint8_t byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  // Little-endian; each part taken in its own statement, so the order of
  // the bytes does not depend on the compiler.
  std::uint16_t u16() {
    std::uint16_t lo = byte();
    return static_cast<std::uint16_t>(lo | byte() << 8);
  }
  std::uint32_t u32() {
    std::uint32_t lo = u16();
    return lo | std::uint32_t{u16()} << 16;
  }
  std::uint64_t u64() {
    std::uint64_t lo = u32();
    return lo | std::uint64_t{u32()} << 32;
  }

  // Up to max bytes, as many as the next byte says.
  std::string text(std::size_t max) {
    std::size_t k = max == 0 ? 0 : byte() % (max + 1);
    return take(k);
  }
  std::string take(std::size_t k) {
    if (k > n_) k = n_;
    std::string s(reinterpret_cast<const char*>(p_), k);
    p_ += k;
    n_ -= k;
    return s;
  }
  std::string rest() { return take(n_); }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
};

}  // namespace fuzz
