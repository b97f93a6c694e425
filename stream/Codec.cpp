// Codecs for the locale's character set: built-in Unicode, ASCII and ISO 8859-1,
// and iconv for everything else.
#include "stream/Codec.h"

#include "stream/IoFailure.h"
#include "stream/Utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace quib {
namespace {

using Bytes = const unsigned char *;

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

Decoded inPlace(std::string_view bytes, std::size_t valid) {
  Decoded result;
  result.text = bytes.substr(0, valid);
  result.complete = valid == bytes.size();
  result.consumed = valid;
  return result;
}

// ---- UTF-8 ----

// An encoder whose character set writes the internal text's own bytes: it
// copies what it can represent and stops at the first character it cannot.
class VerbatimEncoder : public Encoder {
public:
  std::size_t encode(std::string_view text, std::string &out) final {
    const std::size_t end = verbatimPrefix(text);
    out.append(text.data(), end);
    return end;
  }
};

class Utf8Encoder final : public VerbatimEncoder {
public:
  // Internal text is UTF-8 already; only the surrogates that stand for
  // undecodable file-name bytes (ED A0..BF xx) cannot be written.
  std::size_t verbatimPrefix(std::string_view text) const override {
    std::size_t end = 0;
    while (true) {
      const void *found = std::memchr(text.data() + end, 0xED, text.size() - end);
      if (found == nullptr) {
        end = text.size();
        break;
      }
      end = static_cast<std::size_t>(static_cast<const char *>(found) - text.data());
      if (end + 1 < text.size() && static_cast<unsigned char>(text[end + 1]) >= 0xA0)
        break;
      ++end;
    }
    return end;
  }
};

class Utf8Codec final : public Codec {
public:
  Decoded decode(std::string_view bytes) const override {
    return inPlace(bytes, utf8::validPrefix(bytes));
  }
  std::unique_ptr<Encoder> newEncoder() const override { return std::make_unique<Utf8Encoder>(); }
};

// ---- ASCII ----

class AsciiEncoder final : public VerbatimEncoder {
public:
  std::size_t verbatimPrefix(std::string_view text) const override {
    return utf8::asciiPrefix(text);
  }
};

class AsciiCodec final : public Codec {
public:
  Decoded decode(std::string_view bytes) const override {
    return inPlace(bytes, utf8::asciiPrefix(bytes));
  }
  std::unique_ptr<Encoder> newEncoder() const override { return std::make_unique<AsciiEncoder>(); }
};

// ---- Encoders that work code point by code point ----

/// Encodes each code point with `put`, which returns false for one it cannot write.
template <class Put> std::size_t encodeEach(std::string_view text, Put put) {
  std::size_t i = 0;
  while (i < text.size()) {
    const utf8::NextCharacter next = utf8::decode(text, i, utf8::Surrogates::Allowed);
    if (next.length == 0 || !put(next.character))
      return i;
    i += next.length;
  }
  return i;
}

// ---- ISO 8859-1 ----

class Latin1Encoder final : public Encoder {
public:
  std::size_t encode(std::string_view text, std::string &out) override {
    return encodeEach(text, [&out](char32_t cp) {
      if (cp > 0xFF)
        return false;
      out += static_cast<char>(cp);
      return true;
    });
  }
};

class Latin1Codec final : public Codec {
public:
  Decoded decode(std::string_view bytes) const override {
    Decoded result;
    result.owned.reserve(bytes.size());
    for (const char c : bytes)
      utf8::append(result.owned, static_cast<unsigned char>(c));
    result.text = result.owned;
    result.consumed = bytes.size();
    return result;
  }
  std::unique_ptr<Encoder> newEncoder() const override { return std::make_unique<Latin1Encoder>(); }
};

// ---- UTF-16 and UTF-32 ----

/// Byte order of a UTF-16 or UTF-32 codec; Marked reads a leading byte-order
/// mark (big-endian without one) and writes one before the first character.
enum class Order { Big, Little, Marked };

template <std::size_t Width> char32_t unitAt(Bytes s, bool big) {
  char32_t value = 0;
  for (std::size_t k = 0; k < Width; ++k) {
    const std::size_t index = big ? k : Width - 1 - k;
    value = (value << 8) | s[index];
  }
  return value;
}

template <std::size_t Width> void putUnit(std::string &out, char32_t value, bool big) {
  std::array<char, Width> unit{};
  for (std::size_t k = 0; k < Width; ++k) {
    const std::size_t index = big ? Width - 1 - k : k;
    unit[index] = static_cast<char>((value >> (8 * k)) & 0xFF);
  }
  out.append(unit.data(), Width);
}

/// Width 2 is UTF-16, width 4 is UTF-32.
template <std::size_t Width> class WideEncoder final : public Encoder {
public:
  explicit WideEncoder(Order order) : order_(order) {}

  std::size_t encode(std::string_view text, std::string &out) override {
    const bool big = order_ != Order::Little;
    return encodeEach(text, [&](char32_t cp) {
      if (isSurrogate(cp) || cp > 0x10FFFF)
        return false;
      if (order_ == Order::Marked && !markWritten_) {
        putUnit<Width>(out, 0xFEFF, true);
        markWritten_ = true;
      }
      if (Width == 4 || cp < 0x10000) {
        putUnit<Width>(out, cp, big);
      } else {
        putUnit<Width>(out, 0xD800 + ((cp - 0x10000) >> 10), big);
        putUnit<Width>(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), big);
      }
      return true;
    });
  }

private:
  Order order_;
  bool markWritten_ = false;
};

template <std::size_t Width> class WideCodec final : public Codec {
public:
  explicit WideCodec(Order order) : order_(order) {}

  Decoded decode(std::string_view bytes) const override {
    const auto s = reinterpret_cast<Bytes>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    bool big = order_ != Order::Little;
    if (order_ == Order::Marked && n >= Width) {
      if (unitAt<Width>(s, true) == 0xFEFF) {
        i = Width;
      } else if (unitAt<Width>(s, false) == 0xFEFF) {
        big = false;
        i = Width;
      }
    }
    Decoded result;
    result.owned.reserve(n / Width);
    while (i + Width <= n) {
      char32_t cp = unitAt<Width>(s + i, big);
      std::size_t length = Width;
      if (Width == 2 && cp >= 0xD800 && cp < 0xDC00 && i + 2 * Width <= n) {
        const char32_t low = unitAt<Width>(s + i + Width, big);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          length = 2 * Width;
        }
      }
      if (isSurrogate(cp) || cp > 0x10FFFF)
        break;
      utf8::append(result.owned, cp);
      i += length;
    }
    result.text = result.owned;
    result.consumed = i;
    result.complete = i == n;
    return result;
  }

  std::unique_ptr<Encoder> newEncoder() const override {
    return std::make_unique<WideEncoder<Width>>(order_);
  }

private:
  Order order_;
};

// ---- iconv ----

/// One conversion descriptor, closed with its owner.
class Conversion {
public:
  Conversion(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
  ~Conversion() {
    if (valid())
      iconv_close(cd_);
  }
  Conversion(const Conversion &) = delete;
  Conversion &operator=(const Conversion &) = delete;
  [[nodiscard]] bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  /// Converts as much of `in` as possible into `out`; returns the bytes consumed.
  std::size_t run(std::string_view in, std::string &out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char *source = const_cast<char *>(in.data());
    std::size_t sourceLeft = in.size();
    while (sourceLeft > 0) {
      const std::size_t start = out.size();
      const std::size_t room = std::max<std::size_t>(sourceLeft * 4, 64);
      out.resize(start + room);
      char *target = out.data() + start;
      std::size_t targetLeft = room;
      const std::size_t rc = iconv(cd_, &source, &sourceLeft, &target, &targetLeft);
      out.resize(out.size() - targetLeft);
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
        break; // EILSEQ or EINVAL: stop in front of the bad or cut-off sequence
    }
    return in.size() - sourceLeft;
  }

private:
  iconv_t cd_;
};

class IconvEncoder final : public Encoder {
public:
  explicit IconvEncoder(const std::string &name) : conversion_(name.c_str(), "UTF-8") {}
  std::size_t encode(std::string_view text, std::string &out) override {
    // iconv's UTF-8 reader refuses surrogates, so file-name bytes stop here too.
    return conversion_.run(text, out);
  }

private:
  Conversion conversion_;
};

class IconvCodec final : public Codec {
public:
  explicit IconvCodec(std::string name) : name_(std::move(name)) {}
  Decoded decode(std::string_view bytes) const override {
    Conversion conversion("UTF-8", name_.c_str());
    Decoded result;
    result.consumed = conversion.run(bytes, result.owned);
    result.text = result.owned;
    result.complete = result.consumed == bytes.size();
    return result;
  }
  std::unique_ptr<Encoder> newEncoder() const override {
    return std::make_unique<IconvEncoder>(name_);
  }

private:
  std::string name_;
};

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::unique_ptr<Codec> Codec::forCodesetName(std::string_view name) {
  std::string unicode;
  for (const char c : name)
    if (c != '-')
      unicode += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (unicode == "UTF8")
    return std::make_unique<Utf8Codec>();
  if (unicode == "UTF16")
    return std::make_unique<WideCodec<2>>(Order::Marked);
  if (unicode == "UTF16LE")
    return std::make_unique<WideCodec<2>>(Order::Little);
  if (unicode == "UTF16BE")
    return std::make_unique<WideCodec<2>>(Order::Big);
  if (unicode == "UTF32")
    return std::make_unique<WideCodec<4>>(Order::Marked);
  if (unicode == "UTF32LE")
    return std::make_unique<WideCodec<4>>(Order::Little);
  if (unicode == "UTF32BE")
    return std::make_unique<WideCodec<4>>(Order::Big);
  if (isOneOf(name, {"ANSI_X3.4-1968", "iso-ir-6", "ANSI_X3.4-1986", "ISO_646.irv:1991", "US-ASCII",
                     "us", "IBM367", "cp367", "csASCII", "ASCII", "ISO646-US"}))
    return std::make_unique<AsciiCodec>();
  if (isOneOf(name, {"ISO_8859-1:1987", "iso-ir-100", "ISO_8859-1", "ISO-8859-1", "latin1", "l1",
                     "IBM819", "CP819", "csISOLatin1"}))
    return std::make_unique<Latin1Codec>();
  const std::string owned(name);
  // Both directions must be available before the codec is worth having.
  const Conversion decoding("UTF-8", owned.c_str());
  const int decodingError = errno;
  const Conversion encoding(owned.c_str(), "UTF-8");
  if (!decoding.valid() || !encoding.valid())
    throw IoFailure::fromErrorNumber(decoding.valid() ? errno : decodingError, "iconv_open", owned,
                                     FailedStream::None);
  return std::make_unique<IconvCodec>(owned);
}

std::unique_ptr<Codec> Codec::forCurrentLocale() { return forCodesetName(nl_langinfo(CODESET)); }

std::string Codec::decodeFileName(std::string_view bytes) const {
  std::string out;
  while (!bytes.empty()) {
    const Decoded part = decode(bytes);
    out += part.text;
    if (part.complete)
      break;
    // A byte that does not decode stays visible as a lone surrogate that no
    // encoder accepts, so it is dropped wherever the name is shown.
    utf8::append(out, 0xDC00 + static_cast<unsigned char>(bytes[part.consumed]));
    bytes.remove_prefix(part.consumed + 1);
  }
  return out;
}

std::string Codec::encodeDroppingUnencodable(std::string_view text) const {
  const auto encoder = newEncoder();
  std::string out;
  while (!text.empty()) {
    const std::size_t done = encoder->encode(text, out);
    if (done == text.size())
      break;
    text.remove_prefix(done + utf8::decodeLenient(text, done, utf8::Surrogates::Allowed).length);
  }
  return out;
}

bool Codec::encodeStrict(std::string_view text, std::string &out) const {
  return newEncoder()->encode(text, out) == text.size();
}

std::string withoutUndecodableBytes(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const utf8::NextCharacter next = utf8::decodeLenient(text, at, utf8::Surrogates::Allowed);
    if (next.character < 0xDC80 || next.character > 0xDCFF)
      kept.append(text.substr(at, next.length));
    at += next.length;
  }
  return kept;
}

} // namespace quib
