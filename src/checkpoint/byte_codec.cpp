/*
 * Turns integers, doubles and strings into bytes and back. The wider writes end in u8, and each
 * read that moves the position goes through take(), which checks the bounds. Fields carry no tag
 * or type, so reads must follow the order of the writes.
 */
#include "checkpoint/byte_codec.h"

#include <bit>

#include "checkpoint/checkpoint_error.h"

namespace migrastat {

void ByteWriter::u32(std::uint32_t v) {
  // Low byte first on any host: 0x01020304 is written as 04 03 02 01.
  for (int k = 0; k < 4; ++k) u8(static_cast<std::uint8_t>(v >> (8 * k)));
}

void ByteWriter::u64(std::uint64_t v) {
  for (int k = 0; k < 8; ++k) u8(static_cast<std::uint8_t>(v >> (8 * k)));
}

void ByteWriter::f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }

void ByteWriter::text(std::string_view s) {
  u32(static_cast<std::uint32_t>(s.size()));
  raw(s);
}

std::string_view ByteReader::take(std::size_t n) {
  // Compared with what is left, since at_ + n could wrap around for a huge n.
  if (n > remaining()) fail("it ends in the middle of its contents");
  const std::string_view part = bytes_.substr(at_, n);
  at_ += n;
  return part;
}

std::uint8_t ByteReader::u8() { return static_cast<std::uint8_t>(take(1)[0]); }

std::uint32_t ByteReader::u32() {
  const std::string_view b = take(4);
  std::uint32_t v = 0;
  // Without the inner cast a negative char would sign-extend and set the higher bytes too.
  for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[k])) << (8 * k);
  return v;
}

std::uint64_t ByteReader::u64() {
  const std::string_view b = take(8);
  std::uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(b[k])) << (8 * k);
  return v;
}

double ByteReader::f64() { return std::bit_cast<double>(u64()); }

std::string ByteReader::text() {
  const std::uint32_t n = u32();
  return std::string(take(n));
}

std::string_view ByteReader::raw(std::size_t n) { return take(n); }

void ByteReader::expectEnd() const {
  if (remaining() != 0) fail("it holds bytes after its contents");
}

void ByteReader::fail(const std::string& problem) const { throw CheckpointError(what_ + problem + "."); }

}  // namespace migrastat
