// The built-in codecs against a plain reference: bytes decode up to the first
// bad sequence and no further, decoded text encodes back to the same bytes, and
// an encoder stops in front of the first character it cannot represent.
//
// Shared by the fuzz harness and the unit test that replays its findings.
#pragma once

#include "stream/Codec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fuzz {

enum class Family { Utf8, Ascii, Latin1, Utf16, Utf32 };
enum class Endian { Big, Little, Marked };

struct CodecChoice {
  std::string_view name;
  Family family;
  Endian endian;
};

inline constexpr std::array<CodecChoice, 9> kCodecChoices = {{
    {"UTF-8", Family::Utf8, Endian::Big},
    {"ASCII", Family::Ascii, Endian::Big},
    {"ISO-8859-1", Family::Latin1, Endian::Big},
    {"UTF-16", Family::Utf16, Endian::Marked},
    {"UTF-16LE", Family::Utf16, Endian::Little},
    {"UTF-16BE", Family::Utf16, Endian::Big},
    {"UTF-32", Family::Utf32, Endian::Marked},
    {"UTF-32LE", Family::Utf32, Endian::Little},
    {"UTF-32BE", Family::Utf32, Endian::Big},
}};

/// What the reference makes of a byte string: the code points in front of the
/// first bad or cut-off sequence, and the bytes they took.
struct Reference {
  std::vector<char32_t> codePoints;
  std::size_t consumed = 0;
};

inline bool isScalarValue(std::uint32_t cp) {
  return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

inline std::uint32_t unitOf(std::string_view bytes, std::size_t at, std::size_t width, bool big) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < width; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[big ? at + k : at + width - 1 - k]);
    value = (value << 8) | byte;
  }
  return value;
}

/// Decodes by the book, one character at a time.
inline Reference referenceDecode(const CodecChoice &codec, std::string_view bytes) {
  Reference ref;
  std::size_t &i = ref.consumed;
  switch (codec.family) {
  case Family::Ascii:
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
      ref.codePoints.push_back(static_cast<unsigned char>(bytes[i++]));
    break;
  case Family::Latin1:
    while (i < bytes.size())
      ref.codePoints.push_back(static_cast<unsigned char>(bytes[i++]));
    break;
  case Family::Utf8:
    while (i < bytes.size()) {
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const std::size_t length = lead < 0x80   ? 1
                                 : lead < 0xC0 ? 0
                                 : lead < 0xE0 ? 2
                                 : lead < 0xF0 ? 3
                                 : lead < 0xF8 ? 4
                                               : 0;
      if (length == 0 || i + length > bytes.size())
        return ref;
      std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
          return ref;
        cp = (cp << 6) | (next & 0x3F);
      }
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < least[length] || !isScalarValue(cp))
        return ref;
      ref.codePoints.push_back(cp);
      i += length;
    }
    break;
  case Family::Utf16:
  case Family::Utf32: {
    const std::size_t width = codec.family == Family::Utf16 ? 2 : 4;
    bool big = codec.endian != Endian::Little;
    if (codec.endian == Endian::Marked && bytes.size() >= width) {
      if (unitOf(bytes, 0, width, true) == 0xFEFF) {
        i = width;
      } else if (unitOf(bytes, 0, width, false) == 0xFEFF) {
        i = width;
        big = false;
      }
    }
    while (i + width <= bytes.size()) {
      std::uint32_t cp = unitOf(bytes, i, width, big);
      std::size_t length = width;
      if (width == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
        if (i + 4 > bytes.size())
          return ref;
        const std::uint32_t low = unitOf(bytes, i + 2, 2, big);
        if (low < 0xDC00 || low > 0xDFFF)
          return ref;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        length = 4;
      }
      if (!isScalarValue(cp))
        return ref;
      ref.codePoints.push_back(cp);
      i += length;
    }
    break;
  }
  }
  return ref;
}

inline std::string toUtf8(const std::vector<char32_t> &codePoints) {
  std::string out;
  for (const char32_t cp : codePoints) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

/// The largest code point a codec of this family represents.
inline char32_t largestEncodable(Family family) {
  return family == Family::Ascii ? 0x7F : family == Family::Latin1 ? 0xFF : 0x10FFFF;
}

/// The violated property, or nothing. The first byte chooses the codec; the
/// rest is decoded with it, and also taken as UTF-8 text to encode with it.
inline std::optional<std::string> checkCodec(std::string_view input) {
  if (input.empty())
    return std::nullopt;
  const CodecChoice &choice =
      kCodecChoices[static_cast<unsigned char>(input[0]) % kCodecChoices.size()];
  const std::string_view bytes = input.substr(1);
  const auto codec = Codec::forCodesetName(choice.name);
  const std::string where = std::string(choice.name) + ": ";

  const Decoded decoded = codec->decode(bytes);
  const Reference ref = referenceDecode(choice, bytes);
  if (decoded.consumed != ref.consumed)
    return where + "decoding consumed " + std::to_string(decoded.consumed) + " bytes, not " +
           std::to_string(ref.consumed);
  if (decoded.complete != (ref.consumed == bytes.size()))
    return where + "decoding completeness is wrong";
  const std::string expectedText = toUtf8(ref.codePoints);
  if (decoded.text != expectedText)
    return where + "decoded text differs";

  // Back to bytes. The unsuffixed wide codecs read either byte order but write
  // a big-endian mark, so only their big-endian form with a mark comes back as is.
  std::string encoded;
  if (codec->newEncoder()->encode(decoded.text, encoded) != decoded.text.size())
    return where + "decoded text does not encode";
  const std::string valid(bytes.substr(0, decoded.consumed));
  if (choice.endian == Endian::Marked) {
    const std::size_t width = choice.family == Family::Utf16 ? 2 : 4;
    const std::string bigMark =
        width == 2 ? std::string("\xFE\xFF", 2) : std::string("\0\0\xFE\xFF", 4);
    const bool marked =
        ref.consumed >= width && ref.consumed > 0 &&
        (unitOf(bytes, 0, width, true) == 0xFEFF || unitOf(bytes, 0, width, false) == 0xFEFF);
    std::string expected;
    if (!ref.codePoints.empty())
      expected = marked ? valid : bigMark + valid;
    const bool littleMarked = marked && unitOf(bytes, 0, width, true) != 0xFEFF;
    if (!littleMarked && encoded != expected)
      return where + "encoding does not give the decoded bytes back";
    if (codec->decode(encoded).text != decoded.text)
      return where + "encoded text does not decode to itself";
  } else if (encoded != valid) {
    return where + "encoding does not give the decoded bytes back";
  }

  // Text to bytes: the encoder stops in front of the first character it cannot write.
  const Reference asText = referenceDecode(kCodecChoices[0], bytes);
  const std::string text = toUtf8(asText.codePoints);
  std::size_t offset = 0;
  for (const char32_t cp : asText.codePoints) {
    if (cp > largestEncodable(choice.family))
      break;
    offset += toUtf8({cp}).size();
  }
  std::string written;
  if (codec->newEncoder()->encode(text, written) != offset)
    return where + "encoding stopped in the wrong place";
  const Decoded back = codec->decode(written);
  if (!back.complete || back.text != std::string_view(text).substr(0, offset))
    return where + "encoded text does not decode back";
  return std::nullopt;
}

} // namespace quib::fuzz
