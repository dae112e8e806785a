#pragma once
// The checkpoint's byte encoding: fixed-width integers and bit-exact doubles.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace migrastat {

// The checkpoint's encoding: integers little-endian in fixed widths, doubles
// as the bit patterns of their IEEE 754 representation (never as text), so
// that a restored value is the very value that was saved.
class ByteWriter {
 public:
  void u8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void u32(std::uint32_t v);
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void u64(std::uint64_t v);
  void f64(double v);
  // A length (u32) and the bytes.
  void text(std::string_view s);
  void raw(std::string_view s) { bytes_.append(s); }

  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads what ByteWriter wrote. Reading past the end throws CheckpointError
// with "what" and the problem.
class ByteReader {
 public:
  ByteReader(std::string_view bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

  std::uint8_t u8();
  std::uint32_t u32();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64();
  double f64();
  std::string text();
  std::string_view raw(std::size_t n);

  std::size_t remaining() const { return bytes_.size() - at_; }
  // The next byte, left unread (remaining() > 0).
  std::uint8_t peekU8() const { return static_cast<std::uint8_t>(bytes_[at_]); }
  std::size_t position() const { return at_; }
  // Throws unless every byte was read.
  void expectEnd() const;
  // Throws CheckpointError: what, then the problem.
  [[noreturn]] void fail(const std::string& problem) const;

 private:
  std::string_view take(std::size_t n);

  std::string_view bytes_;
  std::size_t at_ = 0;
  std::string what_;
};

// The two directions of one list of fields. A record's fields are listed
// once, in a function template over the direction (see run_checkpoint.cpp):
// FieldWriter writes each field, FieldReader reads it into place, and a
// check the list names (require, flag) refuses a damaged file at the point
// where it reads, and costs the writer nothing.
class FieldWriter {
 public:
  explicit FieldWriter(ByteWriter& w) : w_(w) {}
  void u8(std::uint8_t v) { w_.u8(v); }
  void u32(std::uint32_t v) { w_.u32(v); }
  void i32(std::int32_t v) { w_.i32(v); }
  void u64(std::uint64_t v) { w_.u64(v); }
  // A signed count, in the 64 bits of a u64.
  void i64(std::int64_t v) { w_.u64(static_cast<std::uint64_t>(v)); }
  void f64(double v) { w_.f64(v); }
  void text(const std::string& s) { w_.text(s); }
  // A 0/1 value in one byte.
  void flag(int v, const char*) { w_.u8(static_cast<std::uint8_t>(v)); }
  // An enumeration's value in one byte.
  template <class Enum, class Known>
  void code(Enum v, Known, const char*) {
    w_.u8(static_cast<std::uint8_t>(v));
  }
  template <class Holds, class Problem>
  void require(Holds&&, Problem&&) {}
  void count(std::int32_t v, std::int64_t, const char*) { w_.i32(v); }
  // A list the record gives n entries: already of that size here.
  template <class List>
  void size(List&, std::size_t) {}

 private:
  ByteWriter& w_;
};

class FieldReader {
 public:
  explicit FieldReader(ByteReader& r) : r_(r) {}
  void u8(std::uint8_t& v) { v = r_.u8(); }
  void u32(std::uint32_t& v) { v = r_.u32(); }
  void i32(std::int32_t& v) { v = r_.i32(); }
  void u64(std::uint64_t& v) { v = r_.u64(); }
  void i64(std::int64_t& v) { v = static_cast<std::int64_t>(r_.u64()); }
  void f64(double& v) { v = r_.f64(); }
  void text(std::string& s) { s = r_.text(); }
  // A byte other than 0 or 1 is refused with damaged.
  void flag(int& v, const char* damaged) {
    const std::uint8_t b = r_.u8();
    if (b > 1) r_.fail(damaged);
    v = b;
  }
  // known(byte): the value of that byte, or none, which is refused with damaged.
  template <class Enum, class Known>
  void code(Enum& v, Known known, const char* damaged) {
    const auto value = known(r_.u8());
    if (!value) r_.fail(damaged);
    v = *value;
  }
  // Refuses the file with problem (a text, or a function that makes it)
  // unless holds(): the fields read so far are in place.
  template <class Holds, class Problem>
  void require(Holds&& holds, Problem&& problem) {
    if (holds()) return;
    if constexpr (std::is_invocable_v<Problem>)
      r_.fail(problem());
    else
      r_.fail(problem);
  }
  // A list the record gives n entries: made of that size, to be read into.
  template <class List>
  void size(List& list, std::size_t n) {
    list.resize(n);
  }
  // A count of at most most events (0 .. most), refused with problem otherwise.
  void count(std::int32_t& v, std::int64_t most, const char* problem) {
    v = r_.i32();
    if (v < 0 || v > most) r_.fail(problem);
  }

 private:
  ByteReader& r_;
};

}  // namespace migrastat
