#include "BoardFileJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string_view>
#include <vector>

namespace RailmarshalTest::BoardReading {

namespace {

// Reads by recursive descent, appending each value where it belongs: the JSON
// library's own builders search an object for every key they add, and the
// one that reports places rescans the enclosing container at each object's
// end, which makes long lists quadratic.
class Parser {
 public:
  Parser(std::string const& text, std::string const& file)
      : begin_(text.data()), p_(begin_), end_(begin_ + text.size()), file_(file) {}

  Json document() {
    // A byte-order mark is no part of the document.
    if (std::string_view(p_, end_ - p_).starts_with("\xEF\xBB\xBF")) p_ += 3;
    Json root;
    value(root);
    space();
    if (p_ != end_) syntax("expected the end of the text");
    return root;
  }

 private:
  // An open object or list, and where the reading is in it.
  struct Level {
    bool list;
    std::size_t index;       // of the element being read, in a list
    std::string const* key;  // of the member being read, in an object; null between members
  };

  [[noreturn]] void fail(std::string const& what) const { throw BoardFileError(file_ + ": " + path() + ": " + what); }
  // The text stops being JSON here.
  [[noreturn]] void syntax(std::string const& expected) const {
    auto line = 1 + std::count(begin_, p_, '\n');
    auto lineStart = std::find(std::make_reverse_iterator(p_), std::make_reverse_iterator(begin_), '\n').base();
    fail("not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(1 + (p_ - lineStart)) + ": " +
         expected + ", got " + here());
  }
  std::string here() const {
    if (p_ == end_) return "the end of the text";
    auto c = static_cast<unsigned char>(*p_);
    if (c > ' ' && c < 0x7F) return std::string("'") + *p_ + "'";
    char b[16];
    std::snprintf(b, sizeof b, "byte 0x%02X", c);
    return b;
  }
  std::string path() const {
    std::string p;
    for (auto const& l : levels_) {
      if (l.list)
        p += "[" + std::to_string(l.index) + "]";
      else if (l.key)
        p += (p.empty() ? "" : ".") + shownKey(*l.key);
    }
    return p.empty() ? "top level" : p;
  }

  void space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool at(char c) const { return p_ != end_ && *p_ == c; }
  bool digits() {
    char const* from = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != from;
  }

  void value(Json& into) {
    space();
    if (at('{')) return object(into);
    if (at('[')) return list(into);
    if (at('"'))
      into = text();
    else if (word("true"))
      into = true;
    else if (word("false"))
      into = false;
    else if (word("null"))
      into = nullptr;
    else
      into = number();
  }
  bool word(std::string_view w) {
    if (!std::string_view(p_, end_ - p_).starts_with(w)) return false;
    p_ += w.size();
    return true;
  }

  void open(Json& into, Json&& empty) {
    if (levels_.size() >= maxNesting)
      fail("nested deeper than " + std::to_string(maxNesting) + " levels; expected a board file");
    into = std::move(empty);
    ++p_;
    space();
  }

  // An object's members and a list's elements are read onto a stack and
  // moved into their container at its end, which then takes one allocation.
  void object(Json& into) {
    open(into, Json::object());
    std::size_t first = members_.size();
    levels_.push_back({false, 0, nullptr});
    while (!at('}')) {
      if (members_.size() > first) {
        if (!at(',')) syntax("expected ',' or '}'");
        ++p_;
        space();
      }
      if (!at('"')) syntax("expected a field name in quotes");
      std::string key = text();
      space();
      if (!at(':')) syntax("expected ':'");
      ++p_;
      levels_.back().key = &key;
      Json v;
      value(v);
      members_.emplace_back(std::move(key), std::move(v));
      levels_.back().key = nullptr;
      space();
    }
    ++p_;
    unique(first);
    // Appended as they stand, without the map's search.
    auto& members = static_cast<Json::object_t::Container&>(into.get_ref<Json::object_t&>());
    members.reserve(members_.size() - first);
    for (auto i = first; i < members_.size(); ++i)
      members.emplace_back(std::move(members_[i].first), std::move(members_[i].second));
    members_.resize(first);
    levels_.pop_back();
  }

  // A field given twice is refused with both its values: either may be the one meant.
  void unique(std::size_t first) {
    order_.resize(members_.size() - first);
    std::iota(order_.begin(), order_.end(), first);
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      int c = members_[a].first.compare(members_[b].first);
      return c != 0 ? c < 0 : a < b;
    });
    std::size_t once = 0, twice = members_.size();
    for (std::size_t i = 1; i < order_.size(); ++i)
      if (members_[order_[i - 1]].first == members_[order_[i]].first && order_[i] < twice) {
        once = order_[i - 1];
        twice = order_[i];
      }
    if (twice == members_.size()) return;
    levels_.back().key = &members_[twice].first;
    fail("field given twice, first as " + shown(members_[once].second) + ", then as " + shown(members_[twice].second));
  }

  void list(Json& into) {
    open(into, Json::array());
    std::size_t first = elements_.size();
    levels_.push_back({true, 0, nullptr});
    while (!at(']')) {
      if (elements_.size() > first) {
        if (!at(',')) syntax("expected ',' or ']'");
        ++p_;
        ++levels_.back().index;
      }
      Json v;
      value(v);
      elements_.push_back(std::move(v));
      space();
    }
    ++p_;
    auto& elements = into.get_ref<Json::array_t&>();
    elements.reserve(elements_.size() - first);
    std::move(elements_.begin() + static_cast<std::ptrdiff_t>(first), elements_.end(), std::back_inserter(elements));
    elements_.resize(first);
    levels_.pop_back();
  }

  std::string text() {
    ++p_;
    std::string out;
    for (;;) {
      char const* run = p_;
      while (p_ != end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= ' ' &&
             static_cast<unsigned char>(*p_) < 0x80)
        ++p_;
      out.append(run, p_);
      if (p_ == end_) syntax("expected the text's closing quote");
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return out;
      }
      if (c == '\\')
        escape(out);
      else if (c < ' ')
        syntax("expected a character or an escape such as \\n");
      else
        utf8(out);
    }
  }

  void escape(std::string& out) {
    ++p_;
    char const* simple = "\"\\/bfnrt";
    char const* meant = "\"\\/\b\f\n\r\t";
    if (p_ != end_ && *p_ != '\0')
      if (char const* e = std::strchr(simple, *p_)) {
        out += meant[e - simple];
        ++p_;
        return;
      }
    if (!at('u')) syntax("expected an escape: \\\", \\\\, \\/, \\b, \\f, \\n, \\r, \\t or \\u and 4 hex digits");
    ++p_;
    std::uint32_t code = hex4();
    if (code >= 0xDC00 && code <= 0xDFFF) syntax("expected a high surrogate before the low one");
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (!std::string_view(p_, end_ - p_).starts_with("\\u")) syntax("expected \\u and a low surrogate");
      p_ += 2;
      std::uint32_t low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) syntax("expected a low surrogate after the high one");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  std::uint32_t hex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      unsigned digit = 0;
      if (p_ == end_ || std::from_chars(p_, p_ + 1, digit, 16).ec != std::errc())
        syntax("expected 4 hex digits after \\u");
      v = v << 4 | digit;
    }
    return v;
  }

  // One character of two to four bytes, checked as UTF-8 defines them
  // (no overlong forms, no surrogates, nothing beyond U+10FFFF).
  void utf8(std::string& out) {
    auto lead = static_cast<unsigned char>(*p_);
    std::size_t more = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      syntax("expected a text in UTF-8");
    }
    char const* start = p_;
    for (std::size_t i = 1; i <= more; ++i) {
      ++p_;
      auto c = p_ == end_ ? 0u : static_cast<unsigned char>(*p_);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) {
        p_ = start;  // the message shows the character's first byte
        syntax("expected a text in UTF-8");
      }
    }
    ++p_;
    out.append(start, p_);
  }

  Json number() {
    char const* start = p_;
    if (at('-')) ++p_;
    if (at('0'))
      ++p_;
    else if (!digits())
      syntax(p_ == start ? "expected a value" : "expected a digit");
    bool integer = true;
    if (at('.')) {
      ++p_;
      integer = false;
      if (!digits()) syntax("expected a digit");
    }
    if (at('e') || at('E')) {
      ++p_;
      integer = false;
      if (at('+') || at('-')) ++p_;
      if (!digits()) syntax("expected a digit");
    }
    if (integer) {
      std::int64_t i = 0;
      std::uint64_t u = 0;
      if (*start == '-' && std::from_chars(start, p_, i).ec == std::errc()) return i;
      if (*start != '-' && std::from_chars(start, p_, u).ec == std::errc()) return u;
    }
    // An integer beyond 64 bits is read as a double, as JSON readers do.
    double d = 0;
    if (std::from_chars(start, p_, d).ec == std::errc()) return d;
    // Out of a double's range: below it strtod gives the nearest it can hold.
    std::string token(start, p_);
    d = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(d)) fail("expected a number a double can hold, got " + token);
    return d;
  }

  char const* begin_;
  char const* p_;
  char const* end_;
  std::string const& file_;
  std::vector<Level> levels_;
  std::vector<std::pair<std::string, Json>> members_;
  std::vector<Json> elements_;
  std::vector<std::size_t> order_;  // the members of the object just read, by name
};

}  // namespace

Json parseJson(std::string const& text, std::string const& file) { return Parser(text, file).document(); }

}  // namespace RailmarshalTest::BoardReading
