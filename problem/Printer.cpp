// Declarations as Documents: one block per declaration, one line per block.
#include "problem/Printer.h"

#include <string>
#include <type_traits>

namespace quib {

namespace {

constexpr std::string_view kQuibKeyword = "QUIB";
constexpr std::string_view kCommentKeyword = "COMMENT";

// The numbers in plain decimal, separated by soft line breaks. Built from the
// back so that the concatenations nest to the right and render without a deep
// stack.
Document numberFill(const std::vector<ProblemNumber> &numbers) {
  const Document softLineBreak = Document::softLineBreak();
  Document fill;
  for (std::size_t i = numbers.size(); i-- > 0;) {
    Document number = Document::text(numbers[i].toDecimal());
    fill = i + 1 == numbers.size() ? std::move(number)
                                   : std::move(number) + (softLineBreak + std::move(fill));
  }
  return fill;
}

void writeText(PieceWriter &out, std::string_view text) { out.text(text, characterCount(text)); }

// The pieces of prettyDecl(decl), written straight to `out`; `digits` is
// scratch space reused from one number to the next.
void writeDecl(PieceWriter &out, const Decl &decl, std::string &digits) {
  out.text("(", 1);
  std::visit(
      [&](const auto &variant) {
        using Variant = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<Variant, Quib>) {
          out.text(kQuibKeyword, kQuibKeyword.size());
          out.text(" ", 1);
          bool first = true;
          for (const ProblemNumber &number : variant.numbers) {
            if (!first)
              out.softLineBreak();
            first = false;
            digits.clear();
            number.appendDecimal(digits);
            out.text(digits, digits.size());
          }
        } else if constexpr (std::is_same_v<Variant, Comment>) {
          out.text(kCommentKeyword, kCommentKeyword.size());
          out.text(" ", 1);
          writeText(out, variant.text);
        } else {
          writeText(out, variant.keyword);
          out.text(" ", 1);
          writeText(out, variant.content);
        }
      },
      decl);
  out.text(")", 1);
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
          return prettyBlock(variant.keyword, Document::textView(variant.content));
      },
      decl);
}

Document prettyDecls(const DeclList &decls) {
  if (decls.empty())
    return {};
  return Document::generated([list = &decls](PieceWriter &out) {
    std::string digits;
    for (const Decl &decl : *list) {
      writeDecl(out, decl, digits);
      out.lineBreak();
    }
  });
}

} // namespace quib
