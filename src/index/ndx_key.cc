/*
 * Orders and encodes index keys, and brings expression texts and index file names into one normal
 * form. Character keys are compared as raw bytes, while other kinds are decoded to doubles first,
 * because the little-endian image of a number does not sort in numeric order. ParseIndexFileSpec
 * strips option words before it looks at the extension and directory, since both belong to the
 * bare name.
 */
#include "index/ndx_key.h"

#include <bit>
#include <cstring>

#include "engine/file_name.h"
#include "textutil/ascii.h"

namespace payquill {

int CompareKeys(KeyKind kind, std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                std::size_t keyLength) {
  if (kind == KeyKind::kCharacter) return std::memcmp(a.data(), b.data(), keyLength);
  const double x = DecodeNumericKey(a);
  const double y = DecodeNumericKey(b);
  if (x < y) return -1;
  if (x > y) return 1;
  return 0;
}

std::string EncodeNumericKey(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string out(8, '\0');
  // Shifting puts the least significant byte first whatever the host's byte order: 1.0
  // (0x3FF0000000000000) gives six zero bytes, then F0 and 3F.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

double DecodeNumericKey(std::span<const std::uint8_t> key) {
  std::uint64_t bits = 0;
  // Begins at key[7], the most significant byte. The span's size is not checked, so the caller
  // must pass at least 8 bytes.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | key[i];
  return std::bit_cast<double>(bits);
}

std::string NormaliseKeyExpression(std::string_view text) {
  std::string out;
  char quote = 0;  // the character that opened the current quotation, or 0
  for (const char c : text) {
    if (quote != 0) {
      // Only the character that opened the quotation closes it, so the apostrophe in "it's" is
      // kept as text.
      if (c == quote) {
        out += '"';
        quote = 0;
      } else {
        out += c;
      }
    } else if (c == '\'' || c == '"') {
      out += '"';
      quote = c;
    } else if (c != ' ' && c != '\t') {
      out += AsciiUpper(c);
    }
  }
  return out;
}

std::string KeyMakerMarker() {
  return NormaliseKeyExpression("User defined KeyMaker was used to build this index");
}

std::string DescendingKey(std::string_view key) {
  std::string out(key);
  // 'A' (65) becomes 190 and 'B' (66) becomes 189, so B now sorts before A in an unsigned byte
  // comparison. Applying it twice restores the key.
  for (char& c : out) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return out;
}

std::string SoundexCode(std::string_view text) {
  // Letter groups of the classic code; vowels, H, W, Y have none.
  static constexpr char kCodes[] = "01230120022455012623010202";
  std::string out;
  char last = 0;
  for (const char raw : text) {
    const char c = AsciiUpper(raw);
    if (c < 'A' || c > 'Z') continue;
    const char code = kCodes[c - 'A'];
    if (out.empty()) {
      out += static_cast<char>(c);
      last = code;
      continue;
    }
    if (code != '0' && code != last) out += code;
    // H and W leave `last` alone, so equal codes on both sides of them merge, while a vowel resets
    // it and lets the code repeat. In "Ashcraft" the S gives 2, the C after the H is dropped, then
    // R and F give A261.
    if (c != 'H' && c != 'W') last = code;
    if (out.size() == kSoundexLength) break;
  }
  if (out.empty()) return std::string(kSoundexLength, ' ');
  out.resize(kSoundexLength, '0');
  return out;
}

namespace {

// Takes the option words out of `rest` into `spec`.
void TakeOptionWords(std::string& rest, IndexFileSpec& spec) {
  const struct {
    const char* word;
    bool IndexFileSpec::*flag;
  } kWords[] = {{"UNIQUE", &IndexFileSpec::unique},
                {"SOUNDEX", &IndexFileSpec::soundex},
                {"DESCENDING", &IndexFileSpec::descending},
                {"NOCACHE", &IndexFileSpec::noCache}};
  for (const auto& w : kWords) {
    const std::size_t len = std::strlen(w.word);
    for (std::size_t pos = 0; pos + len < rest.size() + 1;) {
      const std::size_t blank = rest.find(' ', pos);
      if (blank == std::string::npos) break;
      const std::size_t start = blank + 1;
      bool match = start + len <= rest.size();
      for (std::size_t i = 0; match && i < len; ++i) {
        match = AsciiUpper(rest[start + i]) == w.word[i];
      }
      // A longer word that merely begins with an option word, such as " UNIQUELY", stays in the
      // name.
      if (match && start + len < rest.size()) {
        const char next = rest[start + len];
        match = !(IsAsciiAlnum(next) || next == '_');
      }
      if (match) {
        spec.*(w.flag) = true;
        // Removes the blank before the word too. The scan resumes at the same place, where the
        // blank of a following word now stands.
        rest.erase(blank, len + 1);
        pos = blank;
      } else {
        pos = start;
      }
    }
  }
}

}  // namespace

IndexFileSpec ParseIndexFileSpec(const IndexName& indexName, std::string_view tableDirectory) {
  IndexFileSpec spec;
  std::string given = indexName.text();
  if (indexName.isPath()) {
    const IndexOptions& o = indexName.options();
    spec.unique = o.unique;
    spec.soundex = o.soundex;
    spec.descending = o.descending;
    spec.noCache = o.noCache;
  } else {
    TakeOptionWords(given, spec);
    const auto notBlank = [](unsigned char c) { return c > ' '; };
    std::size_t b = 0;
    while (b < given.size() && !notBlank(given[b])) ++b;
    std::size_t e = given.size();
    while (e > b && !notBlank(given[e - 1])) --e;
    given = given.substr(b, e - b);
  }
  std::string name = WithDefaultExtension(given, "NDX");
  // Compared before the directory is put in front, which would make the two texts differ in any
  // case.
  spec.defaultExtension = name != given;
  const bool hasDirectory = name.find_first_of("/\\:") != std::string::npos;
  if (!hasDirectory && !tableDirectory.empty()) {
    std::string dir(tableDirectory);
    if (dir.back() != '/') dir += '/';
    name = dir + name;
  }
  spec.name = std::move(name);
  return spec;
}

}  // namespace payquill
