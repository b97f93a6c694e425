// Codec selection and strict decoding and encoding.
#include "stream/Codec.h"
#include "stream/IoFailure.h"
#include "stream/Utf8.h"

#include <gtest/gtest.h>

namespace quib {
namespace {

using namespace std::string_literals;

/// What encoding "é" gives: its bytes, or "refused".
std::string encodedEAcute(const Codec &codec) {
  std::string out;
  return codec.encodeStrict("\xC3\xA9", out) ? out : "refused";
}

TEST(Codec, SelectionFollowsTheCodesetName) {
  const struct {
    std::string_view name;
    std::string eAcute;
  } table[] = {
      {"UTF-8", "\xC3\xA9"},
      {"utf8", "\xC3\xA9"},
      {"U-T-F-8", "\xC3\xA9"},
      {"UTF-16", "\xFE\xFF\x00\xE9"s},
      {"utf-16le", "\xE9\x00"s},
      {"UTF16BE", "\x00\xE9"s},
      {"UTF-32", "\x00\x00\xFE\xFF\x00\x00\x00\xE9"s},
      {"UTF-32LE", "\xE9\x00\x00\x00"s},
      {"utf32be", "\x00\x00\x00\xE9"s},
      {"ANSI_X3.4-1968", "refused"},
      {"us", "refused"},
      {"ISO646-US", "refused"},
      {"ISO-8859-1", "\xE9"},
      {"l1", "\xE9"},
      {"csISOLatin1", "\xE9"},
      {"CP1252", "\xE9"},        // through iconv
      {"ISO-8859-7", "refused"}, // through iconv: Greek has no é
  };
  for (const auto &row : table)
    EXPECT_EQ(encodedEAcute(*Codec::forCodesetName(row.name)), row.eAcute) << row.name;
}

TEST(Codec, UnknownCodesetIsAFailure) {
  EXPECT_THROW((void)Codec::forCodesetName("NO-SUCH-CHARSET"), IoFailure);
}

struct DecodingRow {
  std::string_view codeset;
  std::string bytes;
  std::string text; // UTF-8
  bool complete;
};

/// Bytes in every character set, with the text in front of the first bad
/// sequence and whether there was none.
const DecodingRow decodingRows[] = {
    {"UTF-8", "abc \xE2\x82\xAC \xF0\x9F\x98\x80", "abc \xE2\x82\xAC \xF0\x9F\x98\x80", true},
    {"UTF-8", "\xEF\xBB\xBF(", "\xEF\xBB\xBF(", true}, // a byte-order mark is a character
    {"UTF-8", "a\xC0\x80", "a", false},                // overlong two-byte form
    {"UTF-8", "a\xC1\xBF", "a", false},
    {"UTF-8", "a\xE0\x80\xAF", "a", false},     // overlong three-byte form
    {"UTF-8", "a\xF0\x8F\xBF\xBF", "a", false}, // overlong four-byte form
    {"UTF-8", "a\xED\xA0\x80", "a", false},     // encoded surrogate
    {"UTF-8", "a\xED\xBF\xBF", "a", false},
    {"UTF-8", "a\xED\x9F\xBFz", "a\xED\x9F\xBFz", true}, // U+D7FF, just below
    {"UTF-8", "a\xF4\x90\x80\x80", "a", false},          // above U+10FFFF
    {"UTF-8", "a\xF4\x8F\xBF\xBF", "a\xF4\x8F\xBF\xBF", true},
    {"UTF-8", "a\xF5\x80\x80\x80", "a", false},
    {"UTF-8", "a\x80", "a", false},       // lone continuation
    {"UTF-8", "ab\xE2\x82", "ab", false}, // cut off at the end
    {"UTF-8", "ab\xE2(\xAC", "ab", false},
    {"ANSI_X3.4-1968", "plain", "plain", true},
    {"ANSI_X3.4-1968", "caf\xC3\xA9", "caf", false},
    {"ISO-8859-1", "caf\xE9\xFF", "caf\xC3\xA9\xC3\xBF", true},
    {"UTF-16",
     "\xFF\xFE"
     "A\x00"s,
     "A", true},
    {"UTF-16",
     "\xFE\xFF\x00"
     "A"s,
     "A", true},
    {"UTF-16",
     "\x00"
     "A\x00"
     "B"s,
     "AB", true}, // no mark: big-endian
    {"UTF-16LE",
     "\xFF\xFE"
     "A\x00"s,
     "\xEF\xBB\xBF"
     "A",
     true}, // a mark is a character here
    {"UTF-16BE", "\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80", true},
    {"UTF-16BE",
     "\x00"
     "a\xDC\x00"s,
     "a", false}, // lone low surrogate
    {"UTF-16BE",
     "\x00"
     "a\xD8\x3D\x00"
     "b"s,
     "a", false}, // high without low
    {"UTF-16BE",
     "\x00"
     "a\x00"s,
     "a", false}, // odd byte at the end
    {"UTF-32",
     "\xFF\xFE\x00\x00"
     "A\x00\x00\x00"s,
     "A", true},
    {"UTF-32",
     "\x00\x00\x00"
     "A"s,
     "A", true},
    {"UTF-32LE", "A\x00\x00\x00\x00\x00\x11\x00"s, "A", false}, // U+110000
    {"UTF-32BE", "\x00\x00\xD8\x00"s, "", false},               // surrogate
    {"CP1252", "a\x80", "a\xE2\x82\xAC", true},
    {"CP1252", "a\x81", "a", false},
    {"EUC-JP", "a\xA4\xA2", "a\xE3\x81\x82", true}, // through iconv, two bytes a character
    {"EUC-JP", "a\xA4", "a", false},
};

TEST(Codec, StrictDecodingDeliversTheTextBeforeABadSequence) {
  for (const auto &row : decodingRows) {
    const Decoded decoded = Codec::forCodesetName(row.codeset)->decode(row.bytes);
    EXPECT_EQ(decoded.text, row.text) << row.codeset << " " << testing::PrintToString(row.bytes);
    EXPECT_EQ(decoded.complete, row.complete)
        << row.codeset << " " << testing::PrintToString(row.bytes);
  }
}

TEST(Codec, Utf8AndAsciiFindABadByteAtEveryOffsetOfLongRuns) {
  // The ASCII runs are checked several bytes at a time: a bad byte must be
  // found wherever it falls in such a block.
  for (const std::string_view codeset : {"UTF-8", "ANSI_X3.4-1968"}) {
    const auto codec = Codec::forCodesetName(codeset);
    for (std::size_t at = 0; at < 40; ++at) {
      std::string bytes(48, 'a');
      bytes[at] = '\xFF';
      const Decoded decoded = codec->decode(bytes);
      EXPECT_EQ(decoded.text.size(), at) << codeset;
      EXPECT_FALSE(decoded.complete);
      EXPECT_EQ(decoded.text.data(), bytes.data()) << "decoded in place";
    }
  }
}

TEST(Codec, Utf8FindsABadSequenceWhereverItFallsInLongMixedText) {
  // Long texts are checked in blocks: a sequence must be judged the same at
  // every position relative to a block boundary, and after multi-byte text.
  const struct {
    std::string bytes;
    std::size_t valid; // leading bytes of `bytes` that decode
  } table[] = {
      {"\xF0\x9F\x98\x80", 4},
      {"\xE2\x82\xAC", 3},
      {"\xC3\xA9", 2},
      {"\xF4\x8F\xBF\xBF", 4},
      {"\xED\x9F\xBF", 3},
      {"\xC0\x80", 0},
      {"\xE0\x80\xAF", 0},
      {"\xF0\x8F\xBF\xBF", 0},
      {"\xED\xA0\x80", 0},
      {"\xF4\x90\x80\x80", 0},
      {"\xF5\x80\x80\x80", 0},
      {"\x80", 0},
      {"\xE2\x82(", 0},
      {"\xC3\xA9\xA9", 2},
      {"\xF0\x9F\x98\x80\x80", 4},
      {"\xFF", 0},
  };
  const std::string_view characters[] = {"a", "\xC3\xA9", "\xE2\x86\x92", "\xF0\x9F\x98\x80"};
  const auto codec = Codec::forCodesetName("UTF-8");
  for (const auto &row : table) {
    std::string prefix;
    for (std::size_t i = 0; prefix.size() < 80; ++i) {
      for (const bool atEnd : {false, true}) {
        const std::string bytes = prefix + row.bytes + (atEnd ? "" : std::string(70, 'z'));
        const bool whole = row.valid == row.bytes.size();
        const Decoded decoded = codec->decode(bytes);
        EXPECT_EQ(decoded.text.size(), whole ? bytes.size() : prefix.size() + row.valid)
            << testing::PrintToString(row.bytes) << " after " << prefix.size() << " bytes";
        EXPECT_EQ(decoded.complete, whole);
      }
      prefix += characters[i % 4];
    }
    // A sequence cut off by the end of a long text.
    for (std::size_t cut = 1; row.valid > 1 && cut < row.valid; ++cut) {
      const Decoded decoded = codec->decode(prefix + row.bytes.substr(0, cut));
      EXPECT_EQ(decoded.text.size(), prefix.size());
      EXPECT_FALSE(decoded.complete);
    }
  }
}

TEST(Codec, StrictEncodingStopsInFrontOfAnUnencodableCharacter) {
  const std::string lowSurrogate = "\xED\xB2\x80"; // stands for the file-name byte 0x80
  const struct {
    std::string_view codeset;
    std::string text;
    std::string bytes;
    bool complete;
  } table[] = {
      {"UTF-8", "a\xE2\x82\xAC", "a\xE2\x82\xAC", true},
      {"UTF-8", "a\xED\x9F\xBF" + lowSurrogate + "b", "a\xED\x9F\xBF", false},
      {"ANSI_X3.4-1968", "ab\xC3\xA9", "ab", false},
      {"ISO-8859-1", "\xC3\xBF\xE2\x82\xAC", "\xFF", false},
      {"ISO-8859-1", "a" + lowSurrogate, "a", false},
      {"UTF-16", "A\xF0\x9F\x98\x80",
       "\xFE\xFF\x00"
       "A\xD8\x3D\xDE\x00"s,
       true},
      {"UTF-16LE", "A", "A\x00"s, true},
      {"UTF-16BE", "A" + lowSurrogate,
       "\x00"
       "A"s,
       false},
      {"UTF-32", "A",
       "\x00\x00\xFE\xFF\x00\x00\x00"
       "A"s,
       true},
      {"UTF-32LE", "\xF0\x9F\x98\x80", "\x00\xF6\x01\x00"s, true},
      {"CP1252", "\xE2\x82\xAC" + lowSurrogate, "\x80", false},
  };
  for (const auto &row : table) {
    const auto encoder = Codec::forCodesetName(row.codeset)->newEncoder();
    std::string out;
    const std::size_t done = encoder->encode(row.text, out);
    EXPECT_EQ(out, row.bytes) << row.codeset << " " << testing::PrintToString(row.text);
    EXPECT_EQ(done == row.text.size(), row.complete) << row.codeset;
  }
}

TEST(Codec, ByteOrderMarkComesOnceAtTheStartOfAStream) {
  const auto encoder = Codec::forCodesetName("UTF-16")->newEncoder();
  std::string out;
  (void)encoder->encode("", out);
  (void)encoder->encode("A", out);
  (void)encoder->encode("B", out);
  EXPECT_EQ(out, "\xFE\xFF\x00"
                 "A\x00"
                 "B"s);
}

TEST(Codec, FileNamesKeepUndecodableBytesThatNoEncoderWrites) {
  const struct {
    std::string_view codeset;
    std::string name;
    std::string shown;
  } table[] = {
      {"ANSI_X3.4-1968", "in\xE9.trs", "in.trs"},
      {"UTF-8",
       "a\xC3\xA9\xC3"
       "b\xFF",
       "a\xC3\xA9"
       "b"},
      {"UTF-8", "\xED\xA0\x80x", "x"},
      {"ISO-8859-1", "\xE9", "\xE9"},
  };
  for (const auto &row : table) {
    const auto codec = Codec::forCodesetName(row.codeset);
    const std::string decoded = codec->decodeFileName(row.name);
    std::string out;
    EXPECT_EQ(codec->encodeStrict(decoded, out), row.name == row.shown) << row.codeset;
    EXPECT_EQ(codec->encodeDroppingUnencodable(decoded), row.shown) << row.codeset;
  }
  // The byte 0xE9 becomes U+DCE9.
  EXPECT_EQ(Codec::forCodesetName("UTF-8")->decodeFileName("\xE9"), "\xED\xB3\xA9");
}

/// Decodes `bytes` in pieces that end at the offsets `cuts` (ascending).
std::string decodeInPieces(const Codec &codec, std::string_view bytes,
                           const std::vector<std::size_t> &cuts, DecodeStep &last) {
  const auto decoder = codec.newDecoder();
  std::string text;
  std::size_t start = 0;
  last = DecodeStep::Ok;
  for (const std::size_t cut : cuts) {
    if (last == DecodeStep::Ok)
      last = decoder->decode(bytes.substr(start, cut - start), text);
    start = cut;
  }
  if (last == DecodeStep::Ok)
    last = decoder->decode(bytes.substr(start), text);
  if (last == DecodeStep::Ok)
    last = decoder->finish(text);
  return text;
}

// Texts whose conversions hold a character back or turn two characters into
// one code: under BIG5-HKSCS U+00CA U+0304 is 88 62 and U+00CA alone (88 66)
// waits for what follows; under CP1258, TCVN and TSCII the decoder keeps a
// letter that a combining mark may follow.
struct Conversion {
  std::string_view codeset;
  std::string bytes;
  std::string text; // UTF-8
};

const Conversion kConversions[] = {
    {"BIG5-HKSCS", "\x88\x62\x88\x66", "\xC3\x8A\xCC\x84\xC3\x8A"},
    {"BIG5-HKSCS", "a\x88\x66z\x88\x62", "a\xC3\x8Az\xC3\x8A\xCC\x84"},
    {"CP1258", "(A a)A", "(A a)A"},
    {"CP1258", "Q\xEC\xC3", "Q\xCC\x81\xC4\x82"},
    {"TCVN5712-1", "aA", "aA"},
    {"TSCII", "\xA6\xA7", "\xE0\xAF\x86\xE0\xAF\x87"},
    {"UTF-8", "a\xC3\xA9\xF0\x9F\x98\x80", "a\xC3\xA9\xF0\x9F\x98\x80"},
    {"UTF-16", "\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
    {"UTF-32BE", "\x00\x00\x00\xE9"s, "\xC3\xA9"},
};

TEST(Codec, DecodingInPiecesGivesTheWholeTextWhereverThePiecesEnd) {
  // Every sequence, byte-order mark, surrogate pair and held-back character of
  // the rows cut at every place: one byte a piece, and every cut into two
  // pieces (empty ones at either end included).
  std::vector<DecodingRow> rows(std::begin(decodingRows), std::end(decodingRows));
  for (const Conversion &row : kConversions) {
    const Decoded whole = Codec::forCodesetName(row.codeset)->decode(row.bytes);
    EXPECT_EQ(whole.text, row.text) << row.codeset << ": the end of the text finishes it";
    EXPECT_TRUE(whole.complete) << row.codeset;
    rows.push_back({row.codeset, row.bytes, row.text, true});
  }
  for (const DecodingRow &row : rows) {
    const auto codec = Codec::forCodesetName(row.codeset);
    std::vector<std::vector<std::size_t>> cuts(1);
    for (std::size_t at = 1; at < row.bytes.size(); ++at)
      cuts[0].push_back(at);
    for (std::size_t at = 0; at <= row.bytes.size(); ++at)
      cuts.push_back({at});
    for (const std::vector<std::size_t> &at : cuts) {
      DecodeStep last;
      EXPECT_EQ(decodeInPieces(*codec, row.bytes, at, last), row.text)
          << row.codeset << " " << testing::PrintToString(row.bytes) << " cut at "
          << testing::PrintToString(at);
      EXPECT_EQ(last == DecodeStep::Ok, row.complete)
          << row.codeset << " " << testing::PrintToString(row.bytes) << " cut at "
          << testing::PrintToString(at);
    }
  }
}

TEST(Codec, EncodingInPiecesGivesTheWholeBytesAndFinishingReleasesTheLast) {
  for (const Conversion &row : kConversions) {
    const auto codec = Codec::forCodesetName(row.codeset);
    // One character at a time, as standard error writes.
    const auto encoder = codec->newEncoder();
    std::string bytes;
    for (std::size_t at = 0; at < row.text.size();) {
      const std::size_t length = utf8::decode(row.text, at).length;
      EXPECT_EQ(encoder->encode(row.text.substr(at, length), bytes), length) << row.codeset;
      at += length;
    }
    encoder->finish(bytes);
    EXPECT_EQ(bytes, row.bytes) << row.codeset;
    std::string strict;
    EXPECT_TRUE(codec->encodeStrict(row.text, strict));
    EXPECT_EQ(strict, row.bytes) << row.codeset;
  }
}

TEST(Codec, StatefulConversionsDeliverWhatTheyHeldBeforeAFailure) {
  // Decoding: the letter kept for a combining mark comes out in front of a bad byte.
  const auto cp1258 = Codec::forCodesetName("CP1258");
  const Decoded decoded = cp1258->decode("aA\x81z");
  EXPECT_EQ(decoded.text, "aA");
  EXPECT_FALSE(decoded.complete);
  EXPECT_EQ(decoded.consumed, 2u);
  DecodeStep last;
  EXPECT_EQ(decodeInPieces(*cp1258, "aA\x81z", {2}, last), "aA");
  EXPECT_EQ(last, DecodeStep::InvalidSequence);
  // A cut-off sequence at the end of the bytes fails only at the finish.
  const auto big5 = Codec::forCodesetName("BIG5-HKSCS");
  EXPECT_EQ(decodeInPieces(*big5, "a\x88", {}, last), "a");
  EXPECT_EQ(last, DecodeStep::InvalidSequence);
  // Encoding: a held-back character comes out in front of one that cannot be encoded.
  const auto encoder = big5->newEncoder();
  std::string bytes;
  EXPECT_EQ(encoder->encode("a\xC3\x8A\xED\xB3\xA9", bytes), 3u);
  EXPECT_EQ(bytes, "a\x88\x66");
  EXPECT_EQ(big5->encodeDroppingUnencodable("\xC3\x8A\xED\xB3\xA9\xC3\x8A"), "\x88\x66\x88\x66");
  // A file name's last character is not lost where the name is shown.
  EXPECT_EQ(cp1258->decodeFileName("nothere.trs"), "nothere.trs");
}

} // namespace
} // namespace quib
