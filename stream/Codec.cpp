// Codecs for the locale's character set: built-in Unicode, ASCII and ISO 8859-1,
// and iconv for everything else.
#include "stream/Codec.h"

#include "stream/IoFailure.h"
#include "stream/Utf8.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <utility>

namespace quib {
namespace {

using Bytes = const unsigned char *;

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// ---- Decoding: whole texts and pieces ----

/// Where a codec's decoding of some bytes stopped.
enum class Stop {
  End,     ///< at the end of the bytes
  CutOff,  ///< in front of a sequence that the end of the bytes cut off
  Invalid, ///< in front of a sequence that the character set does not allow
};

struct Run {
  std::size_t consumed; ///< bytes decoded into characters
  Stop stop;
};

// Each codec's decoding is a core: `Run run(bytes, out)` appends the characters
// of the whole sequences at the start of `bytes`, keeping any state (a byte
// order read from a mark, a character held back by iconv) for the next bytes,
// and `release(out)` appends what the state holds back. A whole text is one
// run and one release; a piece-by-piece decoder carries a cut-off sequence
// over to the next piece.

template <class Core, class Setting>
Decoded decodeWhole(const Setting &setting, std::string_view bytes) {
  Core core(setting);
  Decoded result;
  result.owned.reserve(bytes.size());
  const Run run = core.run(bytes, result.owned);
  // What the converter holds back belongs to the text in front of a bad
  // sequence as much as at the end.
  core.release(result.owned);
  result.text = result.owned;
  result.consumed = run.consumed;
  result.complete = run.stop == Stop::End;
  return result;
}

template <class Core> class PieceDecoder final : public Decoder {
public:
  template <class Setting> explicit PieceDecoder(const Setting &setting) : core_(setting) {}

  DecodeStep decode(std::string_view piece, std::string &out) override {
    if (failed_)
      return DecodeStep::InvalidSequence;
    // A sequence that the last piece cut off is completed a byte at a time:
    // it lacks only a few.
    while (!pending_.empty() && !piece.empty()) {
      pending_ += piece.front();
      piece.remove_prefix(1);
      const Run run = core_.run(pending_, out);
      if (run.stop == Stop::Invalid)
        return fail(out);
      pending_.erase(0, run.consumed);
    }
    const Run run = core_.run(piece, out);
    if (run.stop == Stop::Invalid)
      return fail(out);
    pending_.append(piece.substr(run.consumed));
    return DecodeStep::Ok;
  }

  DecodeStep finish(std::string &out) override {
    if (failed_ || !pending_.empty())
      return fail(out);
    core_.release(out);
    return DecodeStep::Ok;
  }

  bool decodesInPlace() const override {
    return requires { Core::check(std::string_view()); };
  }
  InPlaceCheck checkInPlace(std::string_view bytes) const override {
    if constexpr (requires { Core::check(bytes); })
      return Core::check(bytes);
    else
      return Decoder::checkInPlace(bytes);
  }

private:
  DecodeStep fail(std::string &out) {
    if (!failed_)
      core_.release(out);
    failed_ = true;
    return DecodeStep::InvalidSequence;
  }

  Core core_;
  std::string pending_; ///< the start of a sequence cut off at the end of a piece
  bool failed_ = false;
};

/// Codecs without a setting of their own.
struct NoSetting {};

// ---- UTF-8 and ASCII: the internal text's own bytes ----

// An encoder whose character set writes the internal text's own bytes: it
// copies what it can represent and stops at the first character it cannot.
class VerbatimEncoder : public Encoder {
public:
  std::size_t encode(std::string_view text, std::string &out) final {
    const std::size_t end = verbatimPrefix(text);
    out.append(text.data(), end);
    return end;
  }
  std::size_t encodeDecoded(std::string_view text, std::string &out) final {
    const std::size_t end = verbatimPrefixOfDecoded(text);
    out.append(text.data(), end);
    return end;
  }
};

class Utf8Encoder final : public VerbatimEncoder {
public:
  explicit Utf8Encoder(NoSetting) {}
  std::size_t verbatimPrefixOfDecoded(std::string_view text) const override {
    assert(verbatimPrefix(text) == text.size() && "decoded text holds no surrogate");
    return text.size();
  }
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

class AsciiEncoder final : public VerbatimEncoder {
public:
  explicit AsciiEncoder(NoSetting) {}
  std::size_t verbatimPrefix(std::string_view text) const override {
    return utf8::asciiPrefix(text);
  }
};

struct Utf8Set {
  static std::size_t valid(std::string_view bytes) { return utf8::validPrefix(bytes); }
  static bool cutOff(std::string_view tail) { return utf8::isCutOff(tail); }
  using Encoder = Utf8Encoder;
};

struct AsciiSet {
  static std::size_t valid(std::string_view bytes) { return utf8::asciiPrefix(bytes); }
  static bool cutOff(std::string_view) { return false; }
  using Encoder = AsciiEncoder;
};

/// Decoding copies the bytes that are valid.
template <class Set> class VerbatimCore {
public:
  explicit VerbatimCore(NoSetting) {}
  Run run(std::string_view bytes, std::string &out) {
    const std::size_t valid = Set::valid(bytes);
    out.append(bytes.data(), valid);
    if (valid == bytes.size())
      return {valid, Stop::End};
    return {valid, Set::cutOff(bytes.substr(valid)) ? Stop::CutOff : Stop::Invalid};
  }
  void release(std::string &) {}
  /// The same check without a copy, for bytes that stay where they are.
  static InPlaceCheck check(std::string_view bytes) {
    const std::size_t valid = Set::valid(bytes);
    return {valid, valid != bytes.size() && !Set::cutOff(bytes.substr(valid))};
  }
};

template <class Set> class VerbatimCodec final : public Codec {
public:
  // A whole text needs no copy: it is its own decoding, up to the first bad byte.
  Decoded decode(std::string_view bytes) const override {
    Decoded result;
    result.consumed = Set::valid(bytes);
    result.text = bytes.substr(0, result.consumed);
    result.complete = result.consumed == bytes.size();
    return result;
  }
  std::unique_ptr<Decoder> newDecoder() const override {
    return std::make_unique<PieceDecoder<VerbatimCore<Set>>>(NoSetting{});
  }
  std::unique_ptr<Encoder> newEncoder() const override {
    return std::make_unique<typename Set::Encoder>(NoSetting{});
  }
};

// ---- Codecs that decode into a text of their own ----

/// `Core` decodes and `Enc` encodes, each made from the codec's `Setting`.
template <class Core, class Enc, class Setting> class ConvertingCodec final : public Codec {
public:
  explicit ConvertingCodec(Setting setting) : setting_(std::move(setting)) {}
  Decoded decode(std::string_view bytes) const override {
    return decodeWhole<Core>(setting_, bytes);
  }
  std::unique_ptr<Decoder> newDecoder() const override {
    return std::make_unique<PieceDecoder<Core>>(setting_);
  }
  std::unique_ptr<Encoder> newEncoder() const override { return std::make_unique<Enc>(setting_); }

private:
  Setting setting_;
};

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
  explicit Latin1Encoder(NoSetting) {}
  std::size_t encode(std::string_view text, std::string &out) override {
    return encodeEach(text, [&out](char32_t cp) {
      if (cp > 0xFF)
        return false;
      out += static_cast<char>(cp);
      return true;
    });
  }
};

class Latin1Core {
public:
  explicit Latin1Core(NoSetting) {}
  Run run(std::string_view bytes, std::string &out) {
    for (const char c : bytes)
      utf8::append(out, static_cast<unsigned char>(c));
    return {bytes.size(), Stop::End};
  }
  void release(std::string &) {}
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

template <std::size_t Width> class WideCore {
public:
  explicit WideCore(Order order)
      : big_(order != Order::Little), markRead_(order != Order::Marked) {}

  Run run(std::string_view bytes, std::string &out) {
    const auto s = reinterpret_cast<Bytes>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    if (!markRead_) {
      if (n < Width)
        return {0, n == 0 ? Stop::End : Stop::CutOff};
      markRead_ = true;
      if (unitAt<Width>(s, true) == 0xFEFF) {
        i = Width;
      } else if (unitAt<Width>(s, false) == 0xFEFF) {
        big_ = false;
        i = Width;
      }
    }
    while (i + Width <= n) {
      char32_t cp = unitAt<Width>(s + i, big_);
      std::size_t length = Width;
      if (Width == 2 && cp >= 0xD800 && cp < 0xDC00) {
        if (i + 2 * Width > n)
          return {i, Stop::CutOff};
        const char32_t low = unitAt<Width>(s + i + Width, big_);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          length = 2 * Width;
        }
      }
      if (isSurrogate(cp) || cp > 0x10FFFF)
        return {i, Stop::Invalid};
      utf8::append(out, cp);
      i += length;
    }
    return {i, i == n ? Stop::End : Stop::CutOff};
  }
  void release(std::string &) {}

private:
  bool big_;
  bool markRead_; ///< the mark, if any, has been read (or none is looked for)
};

// ---- iconv ----

/// One conversion descriptor, closed with its owner. Its state lasts from one
/// call to the next: a converter may hold a character back until it sees
/// whether the next one combines with it.
class Conversion {
public:
  Conversion(const char *to, const char *from)
      : cd_(iconv_open(to, from)), openError_(valid() ? 0 : errno) {}
  ~Conversion() {
    if (valid())
      iconv_close(cd_);
  }
  Conversion(const Conversion &) = delete;
  Conversion &operator=(const Conversion &) = delete;
  [[nodiscard]] bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  [[nodiscard]] int openError() const { return openError_; }

  /// Converts as much of `in` as possible into `out`: the bytes consumed, and
  /// 0, or EILSEQ or EINVAL for the bad or cut-off sequence that stopped it.
  std::pair<std::size_t, int> run(std::string_view in, std::string &out) {
    char *source = const_cast<char *>(in.data());
    std::size_t sourceLeft = in.size();
    while (sourceLeft > 0) {
      std::size_t slice = std::min(sourceLeft, kSlice);
      const std::size_t behind = sourceLeft - slice;
      const int error = convert(&source, &slice, out);
      sourceLeft = behind + slice;
      // A sequence that goes on behind the slice is not cut off.
      if (error != 0 && error != E2BIG && !(error == EINVAL && behind > 0))
        return {in.size() - sourceLeft, error};
    }
    return {in.size(), 0};
  }

  /// Appends what the state holds back and returns it to the initial state.
  void finish(std::string &out) {
    while (convert(nullptr, nullptr, out) == E2BIG) {
    }
  }

private:
  // iconv gets a slice of the input at a time, with room for far more than
  // any character set writes for it: some converters (TSCII, whose one byte
  // may stand for four characters) garble a character that the room cuts.
  static constexpr std::size_t kSlice = 4096;
  static constexpr std::size_t kRoom = 16 * kSlice + 256;

  /// One call of iconv: 0 or its error.
  int convert(char **source, std::size_t *sourceLeft, std::string &out) {
    char *target = room_.get();
    std::size_t targetLeft = kRoom;
    const std::size_t rc = iconv(cd_, source, sourceLeft, &target, &targetLeft);
    const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(room_.get(), kRoom - targetLeft);
    return error;
  }

  iconv_t cd_;
  int openError_;
  std::unique_ptr<char[]> room_ = std::make_unique_for_overwrite<char[]>(kRoom);
};

class IconvEncoder final : public Encoder {
public:
  explicit IconvEncoder(const std::string &name) : conversion_(name.c_str(), "UTF-8") {}
  std::size_t encode(std::string_view text, std::string &out) override {
    // iconv's UTF-8 reader refuses surrogates, so file-name bytes stop here too.
    const auto [consumed, error] = conversion_.run(text, out);
    // A stop ends the text: what the converter holds back comes out in front
    // of the character that stopped it. (iconv lets it out by itself in front
    // of a character it cannot write, not in front of one its UTF-8 reader refuses.)
    if (error != 0)
      conversion_.finish(out);
    return consumed;
  }
  void finish(std::string &out) override { conversion_.finish(out); }

private:
  Conversion conversion_;
};

class IconvCore {
public:
  explicit IconvCore(const std::string &name) : conversion_("UTF-8", name.c_str()) {}
  Run run(std::string_view bytes, std::string &out) {
    const auto [consumed, error] = conversion_.run(bytes, out);
    return {consumed, error == 0 ? Stop::End : error == EINVAL ? Stop::CutOff : Stop::Invalid};
  }
  void release(std::string &out) { conversion_.finish(out); }

private:
  Conversion conversion_;
};

using Utf8Codec = VerbatimCodec<Utf8Set>;
using AsciiCodec = VerbatimCodec<AsciiSet>;
using Latin1Codec = ConvertingCodec<Latin1Core, Latin1Encoder, NoSetting>;
template <std::size_t Width>
using WideCodec = ConvertingCodec<WideCore<Width>, WideEncoder<Width>, Order>;
using IconvCodec = ConvertingCodec<IconvCore, IconvEncoder, std::string>;

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

Decoder::~Decoder() = default;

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
    return std::make_unique<Latin1Codec>(NoSetting{});
  const std::string owned(name);
  // Both directions must be available before the codec is worth having.
  const Conversion decoding("UTF-8", owned.c_str());
  const Conversion encoding(owned.c_str(), "UTF-8");
  if (!decoding.valid() || !encoding.valid())
    throw IoFailure::fromErrorNumber(decoding.valid() ? encoding.openError() : decoding.openError(),
                                     "iconv_open", owned, FailedStream::None);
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
  encoder->finish(out);
  return out;
}

bool Codec::encodeStrict(std::string_view text, std::string &out) const {
  const auto encoder = newEncoder();
  if (encoder->encode(text, out) != text.size())
    return false;
  encoder->finish(out);
  return true;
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
