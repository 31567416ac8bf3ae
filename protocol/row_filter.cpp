/*
 * Compiles a filter expression into a tree of Nodes by recursive descent and evaluates that tree
 * once per row. OR binds loosest, then AND, then NOT and parentheses, then single comparisons of
 * the form "column operator literal". Each literal is checked against its column's type while
 * parsing, so evaluation does no conversion and cannot throw. The parser reads one token ahead:
 * tok_ is the current token, and advance() replaces it with the next one.
 */
#include "protocol/row_filter_p.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace korvena::detail {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

struct RowFilter::Node {
  enum class Kind { Compare, And, Or, Not } kind = Kind::Compare;
  // Compare
  int column = -1;
  Op op = Op::Eq;
  bool textual = false;     // compares text; otherwise numbers
  bool integral = false;    // the literal is an integer (exact 64-bit comparison)
  std::int64_t intValue = 0;
  double number = 0;
  std::string text;
  // And, Or (both), Not (left)
  std::unique_ptr<Node> left, right;
};

RowFilter::~RowFilter() = default;

namespace {

using Node = RowFilter::Node;

// Only NOT and '(' add depth, because AND and OR chains are loops, not recursion. Any depth above
// 64 fails, which bounds the recursion.
constexpr int kMaxDepth = 64;

bool isIdentStart(char c) {
  auto u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up count as identifier characters, so UTF-8 encoded letters can appear in
  // unbracketed column names.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || u >= 0x80;
}
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Token {
  enum class Type { End, Name, Number, Text, Op, LParen, RParen } type = Type::End;
  std::string text;  // name, number spelling or unquoted text
  Op op = Op::Eq;
};

class Parser {
 public:
  // Reads the first token at once, so tok_ is valid when parseAll starts.
  Parser(std::string_view expr, const std::vector<Column>& columns) : s_(expr), columns_(columns) { advance(); }

  std::unique_ptr<Node> parseAll() {
    auto node = parseOr(0);
    // Any token left after a whole expression is an error, for example the ')' in "A = 1 )".
    if (tok_.type != Token::Type::End) fail("beklenmeyen '" + tok_.text + "'");
    return node;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument("Süzgeç ifadesi hatalı (" + why + "): " + std::string(s_));
  }

  bool isKeyword(std::string_view kw) const { return tok_.type == Token::Type::Name && iequals(tok_.text, kw); }

  void advance() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
      ++pos_;
    tok_ = Token();
    if (pos_ >= s_.size()) return;
    const char c = s_[pos_];
    if (c == '(' || c == ')') {
      tok_.type = c == '(' ? Token::Type::LParen : Token::Type::RParen;
      tok_.text = c;
      ++pos_;
    } else if (c == '[') {
      const auto close = s_.find(']', pos_ + 1);
      if (close == std::string_view::npos || close == pos_ + 1) fail("kapanmamış [sütun]");
      tok_.type = Token::Type::Name;
      tok_.text = s_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
    } else if (isIdentStart(c)) {
      const auto start = pos_;
      while (pos_ < s_.size() && isIdentChar(s_[pos_])) ++pos_;
      tok_.type = Token::Type::Name;
      tok_.text = s_.substr(start, pos_ - start);
    } else if (isDigit(c) || c == '.' ||
               ((c == '-' || c == '+') && pos_ + 1 < s_.size() && (isDigit(s_[pos_ + 1]) || s_[pos_ + 1] == '.'))) {
      const auto start = pos_;
      ++pos_;
      while (pos_ < s_.size() && (isDigit(s_[pos_]) || s_[pos_] == '.')) ++pos_;
      tok_.type = Token::Type::Number;
      tok_.text = s_.substr(start, pos_ - start);
    } else if (c == '\'') {
      ++pos_;
      std::string text;
      for (;;) {
        if (pos_ >= s_.size()) fail("kapanmamış metin");
        if (s_[pos_] == '\'') {
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
            text += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        text += s_[pos_++];
      }
      tok_.type = Token::Type::Text;
      tok_.text = std::move(text);
    } else if (c == '=' || c == '<' || c == '>') {
      tok_.type = Token::Type::Op;
      const char n = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
      // The two-character operators are tried before the single ones, so "<=" is never read as '<'
      // followed by '='.
      if (c == '<' && n == '>') tok_.op = Op::Ne, pos_ += 2, tok_.text = "<>";
      else if (c == '<' && n == '=') tok_.op = Op::Le, pos_ += 2, tok_.text = "<=";
      else if (c == '>' && n == '=') tok_.op = Op::Ge, pos_ += 2, tok_.text = ">=";
      else {
        tok_.op = c == '=' ? Op::Eq : c == '<' ? Op::Lt : Op::Gt;
        tok_.text = c;
        ++pos_;
      }
    } else {
      fail(std::string("beklenmeyen karakter '") + c + "'");
    }
  }

  // A Not node uses only `left`, and its `right` stays null.
  std::unique_ptr<Node> binary(Node::Kind kind, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
  }

  // The loop makes OR left-associative. Because each operand is a parseAnd, "A=1 OR B=2 AND C=3"
  // groups as A=1 OR (B=2 AND C=3).
  std::unique_ptr<Node> parseOr(int depth) {
    auto node = parseAnd(depth);
    while (isKeyword("OR")) {
      advance();
      node = binary(Node::Kind::Or, std::move(node), parseAnd(depth));
    }
    return node;
  }

  std::unique_ptr<Node> parseAnd(int depth) {
    auto node = parseUnary(depth);
    while (isKeyword("AND")) {
      advance();
      node = binary(Node::Kind::And, std::move(node), parseUnary(depth));
    }
    return node;
  }

  std::unique_ptr<Node> parseUnary(int depth) {
    if (depth > kMaxDepth) fail("çok derin ifade");
    if (isKeyword("NOT")) {
      advance();
      // NOT covers a single unary, so "NOT A=1 AND B=2" is (NOT A=1) AND B=2.
      return binary(Node::Kind::Not, parseUnary(depth + 1), nullptr);
    }
    if (tok_.type == Token::Type::LParen) {
      advance();
      auto node = parseOr(depth + 1);
      if (tok_.type != Token::Type::RParen) fail("')' eksik");
      advance();
      return node;
    }
    return parseComparison();
  }

  std::unique_ptr<Node> parseComparison() {
    if (tok_.type != Token::Type::Name) fail(tok_.type == Token::Type::End ? "ifade eksik" : "sütun adı bekleniyor");
    auto n = std::make_unique<Node>();
    n->column = -1;
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (iequals(columns_[i].name, tok_.text)) n->column = static_cast<int>(i);
    if (n->column < 0)
      throw std::invalid_argument("Süzgeçte bilinmeyen sütun: " + tok_.text);
    const Column& col = columns_[static_cast<std::size_t>(n->column)];
    advance();
    if (tok_.type != Token::Type::Op) fail("karşılaştırma işleci bekleniyor");
    n->op = tok_.op;
    advance();
    // setLiteral reads the current token without consuming it, so the following advance moves past
    // the literal.
    setLiteral(*n, col);
    advance();
    return n;
  }

  void setLiteral(Node& n, const Column& col) {
    const bool isText = tok_.type == Token::Type::Text;
    bool isNumber = tok_.type == Token::Type::Number;
    // TRUE and FALSE become the numbers 1 and 0, so they are accepted by every numeric, date or
    // boolean column. compare matches a bool cell against them as 1.0 or 0.0.
    if (tok_.type == Token::Type::Name && (iequals(tok_.text, "TRUE") || iequals(tok_.text, "FALSE"))) {
      isNumber = true;
      tok_.text = iequals(tok_.text, "TRUE") ? "1" : "0";
    }
    if (!isText && !isNumber) fail("değer bekleniyor");

    switch (col.type) {
      case FieldType::Text:
        // A text column accepts only a quoted literal, so Name = 5 fails here.
        if (!isText) fail(col.name + " sütunu metin ile karşılaştırılmalı");
        n.textual = true;
        n.text = tok_.text;
        return;
      case FieldType::Blob:
        // fail never returns, so this case cannot fall through into the date case.
        fail(col.name + " sütunu süzülemez");
      case FieldType::Date:
      case FieldType::DateTime:
        // A quoted ISO date is stored as a day count in `number`, with integral left false. An
        // unquoted number is taken as the day count itself.
        if (isText) {
          if (!dateFromIso(tok_.text, n.number)) fail("geçersiz tarih '" + tok_.text + "'");
          return;
        }
        break;
      default:
        if (isText) fail(col.name + " sütunu sayı ile karşılaştırılmalı");
        break;
    }
    std::string_view spelling = tok_.text;
    // from_chars rejects a leading '+' but accepts '-', so only '+' is stripped.
    if (!spelling.empty() && spelling.front() == '+') spelling.remove_prefix(1);
    const char* end = spelling.data() + spelling.size();
    // The literal is tried as an integer first. "42" becomes integral, while "42.5" stops before
    // the '.' (p1 != end) and goes on to the double parse. An integer too large for 64 bits also
    // ends up as a double.
    auto [p1, e1] = std::from_chars(spelling.data(), end, n.intValue);
    if (e1 == std::errc() && p1 == end) {
      n.integral = true;
      n.number = static_cast<double>(n.intValue);
      return;
    }
    auto [p2, e2] = std::from_chars(spelling.data(), end, n.number);
    // The text must be consumed whole, so "1.2.3" fails here.
    if (e2 != std::errc() || p2 != end) fail("geçersiz sayı '" + tok_.text + "'");
  }

  std::string_view s_;
  const std::vector<Column>& columns_;
  std::size_t pos_ = 0;
  Token tok_;
};

template <class T>
bool apply(Op op, const T& a, const T& b) {
  switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Le: return a <= b;
    case Op::Ge: return a >= b;
  }
  return false;
}

// Text comparison is byte-wise and case-sensitive, and a non-string cell never matches. An integer
// cell against an integer literal is compared exactly in 64 bits, avoiding double rounding beyond
// 2^53. Any other numeric pair is compared as doubles.
bool compare(const Node& n, const Value& cell) {
  if (n.textual) {
    const auto* s = std::get_if<std::string>(&cell);
    return s && apply<std::string_view>(n.op, *s, n.text);
  }
  if (const auto* i = std::get_if<std::int64_t>(&cell)) {
    if (n.integral) return apply(n.op, *i, n.intValue);
    return apply(n.op, static_cast<double>(*i), n.number);
  }
  // A NaN cell fails every operator, <> included.
  if (const auto* d = std::get_if<double>(&cell)) return !std::isnan(*d) && apply(n.op, *d, n.number);
  if (const auto* b = std::get_if<bool>(&cell)) return apply(n.op, *b ? 1.0 : 0.0, n.number);
  // A null cell fails every comparison, so "X <> 1" skips null rows while "NOT X = 1" includes
  // them.
  return false;  // null
}

bool evaluate(const Node& n, const Value* cells) {
  switch (n.kind) {
    case Node::Kind::Compare: return compare(n, cells[n.column]);
    // && and || short-circuit, so the right subtree is not evaluated once the left one decides.
    case Node::Kind::And: return evaluate(*n.left, cells) && evaluate(*n.right, cells);
    case Node::Kind::Or: return evaluate(*n.left, cells) || evaluate(*n.right, cells);
    case Node::Kind::Not: return !evaluate(*n.left, cells);
  }
  return false;
}

}  // namespace

std::shared_ptr<const RowFilter> RowFilter::parse(std::string_view expression, const std::vector<Column>& columns) {
  // The constructor is private, so make_shared cannot reach it. If the parser throws, root_ is
  // never set and `f` is released.
  std::shared_ptr<RowFilter> f(new RowFilter());
  f->root_ = Parser(expression, columns).parseAll();
  return f;
}

bool RowFilter::matches(const Value* cells) const { return evaluate(*root_, cells); }

}  // namespace korvena::detail
