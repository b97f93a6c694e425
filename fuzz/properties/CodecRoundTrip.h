// The codecs against plain references. Every codec, the ones served by iconv
// included, decodes bytes cut into random pieces as it decodes them whole and
// encodes text cut into random pieces as it encodes it whole. The built-in
// codecs also decode up to the first bad sequence and no further, encode
// decoded text back to the same bytes, and stop encoding in front of the first
// character they cannot represent.
//
// Shared by the fuzz harness and the unit test that replays its findings.
#pragma once

#include "stream/Codec.h"
#include "stream/Utf8.h"

#include <array>
#include <cstdint>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quib::fuzz {

enum class Family { Utf8, Ascii, Latin1, Utf16, Utf32, Iconv };
enum class Endian { Big, Little, Marked };

struct CodecChoice {
  std::string_view name;
  Family family;
  Endian endian;
};

inline constexpr std::array<CodecChoice, 15> kCodecChoices = {{
    {"UTF-8", Family::Utf8, Endian::Big},
    {"ASCII", Family::Ascii, Endian::Big},
    {"ISO-8859-1", Family::Latin1, Endian::Big},
    {"UTF-16", Family::Utf16, Endian::Marked},
    {"UTF-16LE", Family::Utf16, Endian::Little},
    {"UTF-16BE", Family::Utf16, Endian::Big},
    {"UTF-32", Family::Utf32, Endian::Marked},
    {"UTF-32LE", Family::Utf32, Endian::Little},
    {"UTF-32BE", Family::Utf32, Endian::Big},
    // Served by iconv; all but CP1252 keep state from one character to the next.
    {"BIG5-HKSCS", Family::Iconv, Endian::Big},
    {"CP1258", Family::Iconv, Endian::Big},
    {"TCVN5712-1", Family::Iconv, Endian::Big},
    {"TSCII", Family::Iconv, Endian::Big},
    {"ISO-2022-JP", Family::Iconv, Endian::Big},
    {"CP1252", Family::Iconv, Endian::Big},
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
  case Family::Iconv:
    break; // no reference of its own: compared with itself, whole and in pieces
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

/// UTF-8 as the C library's conversion writes it, independent of the codec
/// under test: reference code points are scalar values, which it always takes.
inline std::string toUtf8(const std::vector<char32_t> &codePoints) {
  std::string units;
  for (const char32_t cp : codePoints)
    for (int shift = 0; shift < 32; shift += 8)
      units += static_cast<char>((cp >> shift) & 0xFF);
  const iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
  std::string out(codePoints.size() * 4, '\0');
  char *source = units.data();
  std::size_t sourceLeft = units.size();
  char *target = out.data();
  std::size_t targetLeft = out.size();
  iconv(cd, &source, &sourceLeft, &target, &targetLeft);
  iconv_close(cd);
  out.resize(out.size() - targetLeft);
  return out;
}

/// Cut points for bytes or text: piece lengths from a generator seeded by the
/// input, so that every input is always cut the same way. Mostly short
/// pieces, some empty, some long.
class Cuts {
public:
  explicit Cuts(std::string_view seed) {
    for (const char c : seed)
      state_ = (state_ ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  std::size_t nextLength() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t r = state_ >> 33;
    switch (r % 8) {
    case 0:
      return 0;
    case 1:
      return 1 + (r >> 3) % 64;
    default:
      return 1 + (r >> 3) % 4;
    }
  }

private:
  std::uint64_t state_ = 14695981039346656037ULL;
};

/// The text of `bytes` decoded by one decoder in pieces, and whether it all decoded.
inline std::pair<std::string, bool> decodeInPieces(const Codec &codec, std::string_view bytes,
                                                   Cuts cuts) {
  const auto decoder = codec.newDecoder();
  std::string text;
  while (!bytes.empty()) {
    const std::size_t length = std::min(cuts.nextLength(), bytes.size());
    if (decoder->decode(bytes.substr(0, length), text) != DecodeStep::Ok)
      return {text, false};
    bytes.remove_prefix(length);
  }
  return {text, decoder->finish(text) == DecodeStep::Ok};
}

/// Bytes written for `text` and the count of its bytes consumed: by one
/// encoder and a finish, the text given whole or in pieces of whole characters.
inline std::pair<std::string, std::size_t> encode(const Codec &codec, std::string_view text,
                                                  std::optional<Cuts> cuts) {
  const auto encoder = codec.newEncoder();
  std::string bytes;
  std::size_t consumed = 0;
  while (consumed < text.size()) {
    std::size_t end = text.size();
    if (cuts) {
      end = consumed;
      for (std::size_t n = cuts->nextLength(); n > 0 && end < text.size(); --n)
        end += std::max<std::size_t>(1, utf8::decode(text, end, utf8::Surrogates::Allowed).length);
    }
    const std::size_t done = encoder->encode(text.substr(consumed, end - consumed), bytes);
    consumed += done;
    if (consumed < end)
      break;
  }
  encoder->finish(bytes);
  return {bytes, consumed};
}

/// Pieces give what the whole gives, for decoding and for encoding (of the
/// decoded text, and of the bytes taken as UTF-8 text).
inline std::optional<std::string> checkPieces(const Codec &codec, std::string_view bytes,
                                              const Decoded &whole, std::string_view asText) {
  const auto [text, complete] = decodeInPieces(codec, bytes, Cuts(bytes));
  if (text != whole.text || complete != whole.complete)
    return "decoding in pieces differs from decoding whole";
  for (const std::string_view source : {whole.text, asText}) {
    if (encode(codec, source, Cuts(source)) != encode(codec, source, std::nullopt))
      return "encoding in pieces differs from encoding whole";
  }
  return std::nullopt;
}

/// Whether the C library's conversion for this iconv-served set writes any
/// text it decodes back to bytes that decode to that text. Not so for
/// TCVN5712-1, whose decoder joins a letter and a combining mark into a
/// character its encoder cannot write (9F B3 gives U+1E78); for TSCII, whose
/// encoder refuses some sequences its decoder gives (8A F7); and for
/// ISO-2022-JP, where text that ends in an escape character reads back as a
/// cut-off shift sequence.
inline bool roundTrips(std::string_view name) {
  return name == "BIG5-HKSCS" || name == "CP1258" || name == "CP1252";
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
  const Reference asText = referenceDecode(kCodecChoices[0], bytes);
  const std::string text = toUtf8(asText.codePoints);
  if (const auto failure = checkPieces(*codec, bytes, decoded, text))
    return where + *failure;
  if (choice.family == Family::Iconv) {
    if (!roundTrips(choice.name))
      return std::nullopt;
    const auto [encoded, consumed] = encode(*codec, decoded.text, std::nullopt);
    if (consumed != decoded.text.size())
      return where + "decoded text does not encode";
    if (codec->decode(encoded).text != decoded.text)
      return where + "encoded text does not decode to itself";
    return std::nullopt;
  }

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
  // Decoded text holds no surrogate: taken as such, it encodes the same.
  const auto encoder = codec->newEncoder();
  std::string encodedAsDecoded;
  if (encoder->verbatimPrefixOfDecoded(decoded.text) != encoder->verbatimPrefix(decoded.text) ||
      encoder->encodeDecoded(decoded.text, encodedAsDecoded) != decoded.text.size() ||
      encodedAsDecoded != encoded)
    return where + "decoded text taken as such encodes otherwise";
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
  std::size_t offset = 0;
  for (const char32_t cp : asText.codePoints) {
    if (cp > largestEncodable(choice.family))
      break;
    offset += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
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
