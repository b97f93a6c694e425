// Reading the help format words.
#include "cli/HelpFormat.h"

#include "stream/Utf8.h"

#include <limits>
#include <string>

namespace quib {
namespace {

// Reads a help format as words separated by colons, commas or white space, ignoring the case of
// ASCII letters. parseHelpFormat collects the words, and applyWord changes only the settings a
// word stands for, so later words override earlier ones and the rest keep their defaults. One
// unknown word rejects the whole value, while an empty value gives the default format.
bool applyWord(std::string_view word, HelpFormat &format) {
  using Content = HelpFormat::Content;
  using Form = HelpFormat::Form;
  if (word == "all") {
    format.content = Content::All;
  } else if (word == "one") {
    format.content = Content::One;
  } else if (word == "def") {
    format.content = Content::Default;
  } else if (word == "html") {
    format.form = Form::Html;
  } else if (word == "text") {
    format.form = Form::Text;
    format.width = HelpFormat::kDefaultWidth;
  } else if (word == "bash" || word == "zsh") {
    format.content = word == "bash" ? Content::Bash : Content::Zsh;
    format.form = Form::Text;
    format.width = HelpFormat::kScriptWidth;
  } else {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t width = 0;
    for (const char c : word) {
      if (c < '0' || c > '9')
        return false;
      const int digit = c - '0';
      // Too large a width stays at kMax instead of overflowing. After 922337203685477580, the
      // digit 7 still fits and gives exactly kMax; for 8 the bound is 922337203685477579, so the
      // width becomes kMax.
      width = width > (kMax - digit) / 10 ? kMax : width * 10 + digit;
    }
    format.form = Form::Text;
    format.width = width;
  }
  return true;
}

} // namespace

std::optional<HelpFormat> parseHelpFormat(std::string_view value) {
  HelpFormat format;
  std::string word;
  // The "<=" allows one extra round at the end, where the made-up blank of length 1 completes the
  // last word and moves `at` past the size.
  for (std::size_t at = 0; at <= value.size();) {
    // The end of the value ends the last word as a blank would.
    const utf8::NextCharacter next = at < value.size()
                                         ? utf8::decodeLenient(value, at, utf8::Surrogates::Allowed)
                                         : utf8::NextCharacter{U' ', 1};
    const char32_t c = next.character;
    const std::size_t start = at;
    at += next.length;
    if (c == U':' || c == U',' || utf8::isWhiteSpace(c)) {
      if (!word.empty() && !applyWord(word, format))
        return std::nullopt;
      word.clear();
    } else if (c >= U'A' && c <= U'Z') {
      word += static_cast<char>(c - U'A' + U'a');
    } else {
      // The character's original bytes are copied, however many it takes.
      word.append(value.substr(start, at - start));
    }
  }
  return format;
}

} // namespace quib
