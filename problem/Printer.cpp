// Declarations as Documents: one block per declaration, one line per block.
#include "problem/Printer.h"

#include "stream/Interrupt.h"

#include <string>
#include <type_traits>

namespace quib {

namespace {

constexpr std::string_view kQuibKeyword = "QUIB";
constexpr std::string_view kCommentKeyword = "COMMENT";

// The numbers in plain decimal, separated by soft line breaks. The Document
// owns their texts, kept blank-separated in one string rather than as a piece
// each, so that a long reference costs little more than its digits.
Document numberFill(const std::vector<ProblemNumber> &numbers) {
  if (numbers.empty())
    return {};
  std::string texts;
  for (const ProblemNumber &number : numbers) {
    if (!texts.empty())
      texts.push_back(' ');
    number.appendDecimal(texts);
  }
  return Document::generated([texts = std::move(texts)](PieceWriter &out) {
    std::string_view rest = texts;
    for (auto blank = rest.find(' '); blank != std::string_view::npos; blank = rest.find(' ')) {
      out.text(rest.substr(0, blank), blank);
      out.softLineBreak();
      rest.remove_prefix(blank + 1);
    }
    out.text(rest, rest.size());
  });
}

// The pieces of prettyDecl(decl) and the line break behind it, written
// straight to `out`; `digits` is scratch space reused from one number to the next.
void writeDeclLine(PieceWriter &out, const Decl &decl, std::string &digits) {
  if (const auto *reference = std::get_if<Quib>(&decl)) {
    out.text("(", 1);
    out.text(kQuibKeyword, kQuibKeyword.size());
    out.text(" ", 1);
    bool first = true;
    for (const ProblemNumber &number : reference->numbers) {
      if (!first)
        out.softLineBreak();
      first = false;
      digits.clear();
      number.appendDecimal(digits);
      out.text(digits, digits.size());
    }
    out.text(")", 1);
    out.lineBreak();
  } else if (const auto *comment = std::get_if<Comment>(&decl)) {
    const std::string_view texts[] = {"(", kCommentKeyword, " ", comment->text, ")"};
    out.closedLine(texts);
  } else {
    const Other &other = std::get<Other>(decl);
    const std::string_view texts[] = {"(", other.keyword(), " ", other.content(), ")"};
    out.closedLine(texts);
  }
}

} // namespace

Document prettyBlock(std::string_view keyword, Document body) {
  return Document::character('(') + Document::textView(keyword) + Document::character(' ') +
         std::move(body) + Document::character(')');
}

Document prettyDecl(const Decl &decl) {
  return std::visit(
      [](const auto &variant) {
        using Variant = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<Variant, Quib>)
          return prettyBlock(kQuibKeyword, numberFill(variant.numbers));
        else if constexpr (std::is_same_v<Variant, Comment>)
          return prettyBlock(kCommentKeyword, Document::textView(variant.text));
        else
          return prettyBlock(variant.keyword(), Document::textView(variant.content()));
      },
      decl);
}

Document prettyDecls(const DeclList &decls) {
  if (decls.empty())
    return {};
  return Document::generated([list = &decls](PieceWriter &out) {
    std::string digits;
    for (const Decl &decl : *list) {
      pollInterrupt();
      writeDeclLine(out, decl, digits);
    }
  });
}

} // namespace quib
