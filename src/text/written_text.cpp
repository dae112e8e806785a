/*
 * Rewrites arbitrary bytes as valid UTF-8 in which control characters appear only as escapes. A
 * strict decoder reads one sequence at a time from the front of what remains. A first walk stops
 * at anything that needs changing; if nothing does, the text is copied whole, otherwise a second
 * walk copies, escapes or re-encodes it piece by piece. Both walks advance by at least one byte
 * per turn.
 */
#include "text/written_text.h"

#include <cstdint>

namespace migrastat::text {
namespace {

// The length of the valid UTF-8 sequence at the start of bytes (1 to 4),
// or 0 when its first byte starts none: no overlong forms, no surrogates,
// nothing beyond U+10FFFF.
std::size_t validSequence(std::string_view bytes, std::uint32_t& code) {
  const auto at = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // The view must not be empty; both loops below call this only while k is less than bytes.size().
  const unsigned char b0 = at(0);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  std::size_t n = 0;
  std::uint32_t lowest = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, code = b0 & 0x1Fu, lowest = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, code = b0 & 0x0Fu, lowest = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, code = b0 & 0x07u, lowest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid, and this keeps at(k) inside the view.
  if (bytes.size() < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(k) & 0x3Fu);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

bool isControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

void appendEscaped(std::string& out, std::uint32_t code) {
  const char* const digits = "0123456789abcdef";
  out += "\\x";
  out += digits[(code >> 4) & 0xF];
  out += digits[code & 0xF];
}

void appendUtf8(std::string& out, std::uint32_t code) {  // code below U+0800
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else {
    // For example 0xE9 gives 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool isWrittenAsIs(std::string_view bytes) {
  for (std::size_t k = 0; k < bytes.size();) {
    std::uint32_t code = 0;
    const std::size_t n = validSequence(bytes.substr(k), code);
    if (n == 0 || isControl(code)) return false;
    k += n;
  }
  return true;
}

std::string writtenText(std::string_view bytes) {
  if (isWrittenAsIs(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t k = 0; k < bytes.size();) {
    std::uint32_t code = 0;
    std::size_t n = validSequence(bytes.substr(k), code);
    if (n == 0) {  // a byte of no sequence: Latin-1
      code = static_cast<unsigned char>(bytes[k]);
      // Only this byte is consumed, so the next one is tried afresh as a possible sequence start.
      n = 1;
      if (isControl(code))
        appendEscaped(out, code);
      else
        appendUtf8(out, code);
    } else if (isControl(code)) {
      appendEscaped(out, code);
    } else {
      out.append(bytes.substr(k, n));
    }
    k += n;
  }
  return out;
}

}  // namespace migrastat::text
