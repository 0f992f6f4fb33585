/*
 * Turns one line of text into a list of name and value pairs, and turns text into a JSON string
 * literal for output. The parser walks the line once with pos_ as its shared cursor, and its
 * methods move that cursor past what they accept. Inner steps report failure by returning false,
 * sometimes with a reason left in err_, and Object makes the caller's message from it. The first
 * failure ends the parse, so err_ is never cleared.
 */
#include "tools/json.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace payquill::tools {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::optional<JsonObject> Object(std::string* error) {
    JsonObject out;
    SkipBlanks();
    if (!Take('{')) return Fail(error, "expected '{'");
    SkipBlanks();
    if (!Take('}')) {
      while (true) {
        SkipBlanks();
        std::string key;
        // String leaves err_ empty only when there is no opening quote; any later failure in the
        // name has its own reason, which is passed on instead.
        if (!String(&key)) return Fail(error, err_.empty() ? "expected a member name" : err_);
        SkipBlanks();
        if (!Take(':')) return Fail(error, "expected ':'");
        SkipBlanks();
        JsonValue value;
        if (!Value(&value)) return Fail(error, err_.empty() ? "expected a value" : err_);
        // Repeated names are not merged: each member is appended, so the caller sees both in
        // written order.
        out.emplace_back(std::move(key), std::move(value));
        SkipBlanks();
        // After a comma the loop demands another name, so {"a":1,} is refused although {} is
        // accepted.
        if (Take(',')) continue;
        if (Take('}')) break;
        return Fail(error, "expected ',' or '}'");
      }
    }
    SkipBlanks();
    if (pos_ != s_.size()) return Fail(error, "text after the object");
    return out;
  }

 private:
  // The column is the cursor plus one and counts bytes, not characters. For {"a" 1} the cursor
  // stands at 5 when the colon is missing, so column 6 is reported. A null error pointer just
  // drops the message.
  std::optional<JsonObject> Fail(std::string* error, const std::string& what) {
    if (error != nullptr) *error = what + " at column " + std::to_string(pos_ + 1);
    return std::nullopt;
  }

  void SkipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' ||
                                s_[pos_] == '\n')) {
      ++pos_;
    }
  }
  bool Take(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool TakeWord(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  bool Value(JsonValue* out) {
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '"') {
      std::string text;
      if (!String(&text)) return false;
      *out = std::move(text);
      return true;
    }
    // The comma operator stores the value first and then yields true as the result. Letters run on
    // after the word, as in truex, are left for Object, which then misses its ',' or '}'.
    if (TakeWord("true")) return *out = true, true;
    if (TakeWord("false")) return *out = false, true;
    if (TakeWord("null")) return *out = JsonNull{}, true;
    if (c == '[' || c == '{') {
      err_ = "nested arrays and objects are not supported";
      return false;
    }
    return Number(out);
  }

  // Checks the JSON number grammar by hand before converting, because from_chars alone would also
  // take forms such as 012 or inf.
  bool Number(JsonValue* out) {
    const std::size_t start = pos_;
    Take('-');
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      return pos_ - from;
    };
    const std::size_t intStart = pos_;
    // No reason is set here, so a stray letter or a lone minus ends up as "expected a value".
    if (digits() == 0) return false;
    // Leading zeros are refused: -012 has three digits from intStart and the first is 0, while 0
    // and -0.5 pass.
    if (s_[intStart] == '0' && pos_ - intStart > 1) {
      err_ = "bad number";
      return false;
    }
    if (Take('.') && digits() == 0) {
      err_ = "bad number";
      return false;
    }
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (digits() == 0) {
        err_ = "bad number";
        return false;
      }
    }
    JsonNumber n;
    n.text = std::string(s_.substr(start, pos_ - start));
    // The text already fits the grammar, so what can still fail is the range, as with 1e999.
    const auto res = std::from_chars(n.text.data(), n.text.data() + n.text.size(), n.value);
    if (res.ec != std::errc{}) {
      err_ = "number out of range";
      return false;
    }
    *out = std::move(n);
    return true;
  }

  // Writes one to four bytes by the size of the code point; 0xE9 becomes 0xC3 0xA9. String has
  // already joined or refused surrogates, so none reaches this point.
  static void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Needs exactly four hex digits in either case, each shifting the earlier ones up by four bits.
  // On false, *v may hold a partial value and must not be used.
  bool Hex4(std::uint32_t* v) {
    if (pos_ + 4 > s_.size()) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[pos_++];
      *v <<= 4;
      if (c >= '0' && c <= '9') {
        *v |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        *v |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        *v |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      // The cast matters where char is signed: without it, UTF-8 bytes from 0x80 up would be
      // negative and be taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        err_ = "control character in a string";
        return false;
      }
      if (c != '\\') {
        *out += c;
        continue;
      }
      // A backslash as the last character leaves the loop and is reported as an unterminated
      // string.
      if (pos_ >= s_.size()) break;
      const char e = s_[pos_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!Hex4(&cp)) {
            err_ = "bad \\u escape";
            return false;
          }
          if (cp >= 0xD800 && cp < 0xDC00) {
            std::uint32_t low = 0;
            if (!Take('\\') || !Take('u') || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) {
              err_ = "bad surrogate pair";
              return false;
            }
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            err_ = "bad surrogate pair";
            return false;
          }
          AppendUtf8(*out, cp);
          break;
        }
        default:
          err_ = "bad escape";
          return false;
      }
    }
    err_ = "unterminated string";
    return false;
  }

  // Only a view, so the caller's text must outlive the parser; names and values are copied out, so
  // the resulting object does not depend on it.
  std::string_view s_;
  std::size_t pos_ = 0;
  std::string err_;
};

}  // namespace

std::optional<JsonObject> ParseJsonObject(std::string_view line, std::string* error) {
  return Parser(line).Object(error);
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace payquill::tools
