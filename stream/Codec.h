// The character set of the user's locale: decoding bytes to text and encoding text to bytes.
//
// Text inside the system is UTF-8. A file name's bytes that do not decode are
// kept as the code points U+DC80..U+DCFF (one per byte); no codec encodes those.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quib {

/// Stateful encoder for one stream, used for the stream's whole life (a
/// byte-order mark, where the codec writes one, comes before the first
/// character of the stream). A converter may hold a character back until it
/// sees the next, which may combine with it (under BIG5-HKSCS, U+00CA and
/// U+0304 are one code); `finish` releases it at the end of the text.
class Encoder {
public:
  virtual ~Encoder() = default;
  /// Encodes the UTF-8 `text` and appends the bytes to `out`. Stops in front of
  /// the first character that the character set cannot represent (a character
  /// held back before it is written) and returns the count of bytes of `text`
  /// consumed; text.size() when all were encoded.
  virtual std::size_t encode(std::string_view text, std::string &out) = 0;
  /// The end of the text: appends what the converter holds back and what
  /// returns it to its initial state. Encoding may go on afterwards.
  virtual void finish(std::string &out) { (void)out; }
  /// The count of leading bytes of the UTF-8 `text` that `encode` would write
  /// unchanged (0 when it cannot tell), so that they can be written without a
  /// copy. Changes no state.
  virtual std::size_t verbatimPrefix(std::string_view text) const {
    (void)text;
    return 0;
  }
  /// encode and verbatimPrefix of a text that holds no surrogate (see
  /// TextSink::writeDecoded): an encoder that refuses only surrogates of the
  /// characters it copies can tell without reading the text.
  virtual std::size_t encodeDecoded(std::string_view text, std::string &out) {
    return encode(text, out);
  }
  virtual std::size_t verbatimPrefixOfDecoded(std::string_view text) const {
    return verbatimPrefix(text);
  }
};

/// What a decoding step met.
enum class DecodeStep {
  Ok,
  /// A byte sequence that the character set does not allow, or, at the end,
  /// one cut off; every character in front of it has been delivered.
  InvalidSequence,
};

/// What Decoder::checkInPlace found in a run of bytes.
struct InPlaceCheck {
  /// The count of leading bytes that are whole, well-formed characters.
  std::size_t whole = 0;
  /// True when an invalid sequence follows them; else they are followed by
  /// nothing or by the start of a sequence that the end of the bytes cut off.
  bool invalid = false;
};

/// Stateful decoder for bytes that arrive piece by piece, used for the whole
/// text. Pieces may end anywhere: a sequence cut off at the end of one piece
/// is completed by the next, and a character that the converter holds back
/// (under CP1258 a letter that a combining mark may follow) comes with a later
/// piece or with `finish`. After InvalidSequence nothing more is delivered.
class Decoder {
public:
  virtual ~Decoder();
  /// Appends the characters of `piece` (UTF-8) to `out`.
  virtual DecodeStep decode(std::string_view piece, std::string &out) = 0;
  /// The end of the bytes: appends what the converter held back.
  virtual DecodeStep finish(std::string &out) = 0;

  /// True for a character set whose text is its own bytes (UTF-8, ASCII): a
  /// reader may then keep the bytes where they are and check them with
  /// checkInPlace instead of copying them through decode.
  [[nodiscard]] virtual bool decodesInPlace() const { return false; }
  /// Only where decodesInPlace(): checks `bytes`, which start at a character
  /// boundary. Holds no state: the reader keeps the bytes of a cut-off
  /// sequence and passes them again in front of the next piece.
  [[nodiscard]] virtual InPlaceCheck checkInPlace(std::string_view bytes) const {
    (void)bytes;
    return {0, true};
  }
};

/// Result of decoding a whole byte string.
struct Decoded {
  /// The decoded text (UTF-8): a view into the input when the codec decodes
  /// in place (UTF-8, ASCII), else into `owned`.
  std::string_view text;
  std::string owned;
  /// False when an invalid (or, at the end, incomplete) byte sequence stopped
  /// decoding; `text` then holds the characters in front of it.
  bool complete = true;
  /// Count of input bytes that decoded into `text`.
  std::size_t consumed = 0;
};

class Codec {
public:
  virtual ~Codec() = default;

  /// The codec for a codeset name as the C library reports it: Unicode names
  /// ("-" removed, case ignored), the ASCII and ISO 8859-1 aliases exactly, iconv
  /// for any other name. Raises IoFailure when iconv does not know the name.
  static std::unique_ptr<Codec> forCodesetName(std::string_view name);
  /// The codec of the current locale's character-type category.
  static std::unique_ptr<Codec> forCurrentLocale();

  /// Strict decoding of a whole byte string (see Decoded), finished at its end
  /// as a Decoder is. Decoding owned bytes in place lets `text` point into
  /// `bytes`; the caller keeps `bytes` alive.
  [[nodiscard]] virtual Decoded decode(std::string_view bytes) const = 0;
  [[nodiscard]] virtual std::unique_ptr<Decoder> newDecoder() const = 0;
  [[nodiscard]] virtual std::unique_ptr<Encoder> newEncoder() const = 0;

  /// Decodes a file name or argument for display, never failing (see above).
  [[nodiscard]] std::string decodeFileName(std::string_view bytes) const;
  /// Encodes a whole text, leaving out every character that cannot be represented.
  [[nodiscard]] std::string encodeDroppingUnencodable(std::string_view text) const;
  /// Encodes a whole text that must pass through unchanged (a file name or
  /// argument that was read as text); returns false if a character cannot be
  /// represented.
  [[nodiscard]] bool encodeStrict(std::string_view text, std::string &out) const;
};

/// Drops the stand-ins for undecodable bytes (U+DC80..U+DCFF) that
/// `decodeFileName` leaves, so that a name can always be shown.
[[nodiscard]] std::string withoutUndecodableBytes(std::string_view text);

} // namespace quib
