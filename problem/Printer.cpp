// Declarations as Documents: one block per declaration, one line per block.
#include "problem/Printer.h"

#include "stream/Interrupt.h"
#include "stream/Utf8.h"

#include <cstdint>
#include <string>

namespace quib {

namespace {

constexpr std::string_view kQuibKeyword = "QUIB";
constexpr std::string_view kCommentKeyword = "COMMENT";

/// The text a declaration was read from, to take the fixed pieces of its
/// block from where they stand in it: a declaration written as it is printed
/// then goes on as one text, from the "(" to the line feed behind it.
class Source {
public:
  explicit Source(const SourceText &source)
      : start_(reinterpret_cast<std::uintptr_t>(source.text.data())), size_(source.text.size()),
        text_(source.text.data()), decoded_(source.decoded) {}

  /// Whether the text holds no surrogate (see SourceText).
  [[nodiscard]] bool decoded() const { return decoded_; }

  /// Where `piece` stands in the text at `address`, or null if it does not.
  [[nodiscard]] const char *standing(std::uintptr_t address, std::string_view piece) const {
    const std::uintptr_t offset = address - start_; // wraps around in front of the text
    if (offset > size_ || size_ - offset < piece.size())
      return nullptr;
    const char *there = text_ + offset;
    for (std::size_t i = 0; i < piece.size(); ++i)
      if (there[i] != piece[i])
        return nullptr;
    return there;
  }
  /// Where `piece` stands right in front of `text`, or null.
  [[nodiscard]] const char *before(std::string_view text, std::string_view piece) const {
    return standing(reinterpret_cast<std::uintptr_t>(text.data()) - piece.size(), piece);
  }
  /// `piece` as it stands `gap` bytes behind `text`, else `piece` itself.
  [[nodiscard]] std::string_view behind(std::string_view text, std::string_view piece,
                                        std::size_t gap = 0) const {
    const char *there =
        standing(reinterpret_cast<std::uintptr_t>(text.data()) + text.size() + gap, piece);
    return there != nullptr ? std::string_view(there, piece.size()) : piece;
  }

  /// The line from `head` bytes in front of `body` through the ")" and the
  /// line feed that follow it, where all of it stands in the text; else empty.
  [[nodiscard]] std::string_view line(std::size_t head, std::string_view body) const {
    // Wraps around in front of the text.
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(body.data()) - head - start_;
    const std::size_t size = head + body.size() + 2;
    if (offset > size_ || size_ - offset < size || text_[offset + size - 2] != ')' ||
        text_[offset + size - 1] != '\n')
      return {};
    return {text_ + offset, size};
  }

private:
  std::uintptr_t start_;
  std::size_t size_;
  const char *text_;
  bool decoded_;
};

/// Writes the pieces of a declaration to `out`: "(", the keyword, " ", the
/// body and ")", a reference's numbers separated by soft line breaks; then,
/// when `endLine`, the line break behind them. `source` is the text the
/// declaration was read from, if known; `digits` is scratch space reused from
/// one number to the next.
void writeDecl(PieceWriter &out, const Quib &reference, const Source &, bool endLine,
               std::string &digits) {
  out.text("(", 1);
  out.text(kQuibKeyword, kQuibKeyword.size());
  out.text(" ", 1);
  bool first = true;
  for (const ProblemNumber &number : reference.numbers) {
    if (!first)
      out.softLineBreak();
    first = false;
    digits.clear();
    number.appendDecimal(digits);
    out.text(digits, digits.size());
  }
  out.text(")", 1);
  if (endLine)
    out.lineBreak();
}

/// The pieces of a comment or other declaration: "(", the keyword and " " in
/// front of the body, and ")" behind it, taken from where they stand in the
/// source if they do; `head` is the "(" of a head that stands right in front
/// of the body, if it does.
void writeBlock(PieceWriter &out, std::string_view (&pieces)[5], const char *head,
                const Source &source, bool endLine) {
  const std::string_view body = pieces[3];
  pieces[4] = source.behind(body, ")");
  if (!endLine) {
    for (const std::string_view piece : pieces)
      out.text(piece, utf8::characterCount(piece));
    return;
  }
  const std::string_view lineFeed = source.behind(body, "\n", 1);
  if (head != nullptr && pieces[4].data() == body.data() + body.size() &&
      lineFeed.data() == pieces[4].data() + 1) {
    // The whole line stands in the source as it is printed.
    out.standingLine(std::string_view(head, lineFeed.data() + 1 - head), source.decoded());
    return;
  }
  // Pieces that all stand in the text are of it; the others are ASCII.
  const bool standing = head != nullptr && pieces[4].data() == body.data() + body.size();
  out.closedLine(pieces, lineFeed, standing && source.decoded());
}

constexpr std::string_view kCommentHead = "(COMMENT ";

void writeComment(PieceWriter &out, const Comment &comment, const Source &source, bool endLine) {
  const char *head = source.before(comment.text, kCommentHead);
  std::string_view pieces[5];
  pieces[0] = head != nullptr ? std::string_view(head, 1) : "(";
  pieces[1] =
      head != nullptr ? std::string_view(head + 1, kCommentKeyword.size()) : kCommentKeyword;
  pieces[2] = head != nullptr ? std::string_view(head + 8, 1) : " ";
  pieces[3] = comment.text;
  writeBlock(out, pieces, head, source, endLine);
}

void writeOther(PieceWriter &out, const Other &other, const Source &source, bool endLine) {
  const std::string_view body = other.content();
  const char *open = source.before(other.keyword(), "(");
  std::string_view pieces[5];
  pieces[0] = open != nullptr ? std::string_view(open, 1) : "(";
  pieces[1] = other.keyword();
  pieces[2] = source.behind(other.keyword(), " ");
  pieces[3] = body;
  const bool standing = open != nullptr && pieces[2].data() + 1 == body.data();
  writeBlock(out, pieces, standing ? open : nullptr, source, endLine);
}

// The usual line, one that stands in the text as it is printed, is checked
// for in place, and the rest handed to the writers above.
inline void writeDecl(PieceWriter &out, const Comment &comment, const Source &source, bool endLine,
                      std::string &) {
  if (endLine) {
    const std::string_view line = source.line(kCommentHead.size(), comment.text);
    if (line.starts_with(kCommentHead)) {
      out.standingLine(line, source.decoded());
      return;
    }
  }
  writeComment(out, comment, source, endLine);
}

inline void writeDecl(PieceWriter &out, const Other &other, const Source &source, bool endLine,
                      std::string &) {
  const std::string_view keyword = other.keyword();
  const auto address = [](std::string_view text) {
    return reinterpret_cast<std::uintptr_t>(text.data());
  };
  if (endLine && address(other.content()) == address(keyword) + keyword.size() + 1) {
    const std::string_view line = source.line(keyword.size() + 2, other.content());
    if (!line.empty() && line[0] == '(' && line[1 + keyword.size()] == ' ') {
      out.standingLine(line, source.decoded());
      return;
    }
  }
  writeOther(out, other, source, endLine);
}

} // namespace

Document prettyBlock(std::string_view keyword, Document body) {
  return Document::character('(') + Document::textView(keyword) + Document::character(' ') +
         std::move(body) + Document::character(')');
}

Document prettyDecl(const Decl &decl) {
  return Document::generated([decl](PieceWriter &out) {
    std::string digits;
    std::visit(
        [&](const auto &alternative) {
          writeDecl(out, alternative, Source(SourceText{}), false, digits);
        },
        decl);
  });
}

Document prettyDecls(const DeclList &decls) {
  if (decls.empty())
    return {};
  return Document::generated([list = &decls](PieceWriter &out) {
    std::string digits;
    list->forEach([&](const auto &decl, const SourceText &source) {
      pollInterrupt();
      writeDecl(out, decl, Source(source), true, digits);
    });
  });
}

} // namespace quib
