#include "textutil/amount_words.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "textutil/ascii.h"

namespace payquill {
namespace {

// The words of one language. Tables are indexed by a digit; an empty entry adds no word.
struct WordTable {
  std::array<std::string_view, 10> ones;
  std::array<std::string_view, 10> teens;  // tens digit 1, by the ones digit
  std::array<std::string_view, 10> tens;   // by the tens digit 2..9
  std::string_view hundred;
  std::string_view joiner;                 // between tens and ones when the ones digit is not 0
  std::array<std::string_view, 4> groups;  // units, thousands, millions, billions
  std::string_view zero;
  std::string_view currency;
  std::string_view andWord;
  std::string_view noCents;
  std::string_view centsSuffix;
};

constexpr WordTable kEnglish{
    {"", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"},
    {"Ten", "Eleven", "Twelve", "Thirteen", "Fourteen", "Fifteen", "Sixteen", "Seventeen",
     "Eighteen", "Nineteen"},
    {"", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"},
    "Hundred",
    "-",
    {"", "Thousand", "Million", "Billion"},
    "ZERO",
    "",
    "and",
    "NO",
    "/100",
};

constexpr WordTable kGerman{
    {"", "Ein", "Zwei", "Drei", "Vier", "Fünf", "Sechs", "Sieben", "Acht", "Neun"},
    {"Zehn", "Elf", "Zwölf", "Dreizehn", "Vierzehn", "Fünfzehn", "Sechzehn", "Siebzehn", "Achtzehn",
     "Neunzehn"},
    {"", "", "Zwanzig", "Dreißig", "Vierzig", "Fünfzig", "Sechzig", "Siebzig", "Achtzig",
     "Neunzig"},
    "Hundert",
    "und",
    {"", "Tausend", "Millionen", "Milliarden"},
    "NULL",
    "DM",
    "und",
    "keine",
    " Pf",
};

// German singular of a group word after "Ein": the "Ein" becomes "Eine" and the plural group
// word its singular ("eine Million", "eine Milliarde").
struct Singular {
  std::string_view plural;
  std::string_view singular;
};
constexpr std::array<Singular, 2> kGermanSingulars{{
    {"Ein Millionen", "Eine Million"},
    {"Ein Milliarden", "Eine Milliarde"},
}};

int Digit(char c) { return c - '0'; }

// Integer part and cents of `amount` rounded to two decimals, as digit texts: 1234.5 gives
// {"1234", "50"}. The amount is first reduced to 15 significant digits and then rounded half
// up on those decimal digits, so 1.005 gives {"1", "01"} although its binary value lies just
// below 1.005. Empty for amounts that have no words (see the header).
std::optional<std::pair<std::string, std::string>> SplitAmount(double amount) {
  if (!std::isfinite(amount) || amount < 0 || amount >= 1e12) return std::nullopt;
  if (amount == 0) amount = 0;  // -0.0 would print a sign
  char buf[32];
  // "d.ddddddddddddddde+XX", with '.' whatever the process locale.
  const auto written =
      std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::scientific, 14);
  const std::string_view text(buf, static_cast<std::size_t>(written.ptr - buf));
  const std::size_t ePos = text.find('e');
  std::string digits;
  digits += text[0];
  digits += text.substr(2, ePos - 2);
  int exponent = 0;
  const std::size_t expStart = ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0);
  std::from_chars(text.data() + expStart, text.data() + text.size(), exponent);
  int pointPos = exponent + 1;  // digits before the decimal point
  if (pointPos <= 0) {
    digits.insert(0, static_cast<std::size_t>(1 - pointPos), '0');
    pointPos = 1;
  }
  const std::size_t keep = static_cast<std::size_t>(pointPos) + 2;
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  const bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    std::size_t i = keep;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, 1, '1');
    } else {
      ++digits[i - 1];
    }
  }
  std::string whole = digits.substr(0, digits.size() - 2);
  std::string cents = digits.substr(digits.size() - 2);
  const std::size_t firstNonZero = whole.find_first_not_of('0');
  whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
  if (whole.size() > 12) return std::nullopt;
  return std::make_pair(std::move(whole), std::move(cents));
}

// Replaces every run of blanks by one blank.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

// Words of three digits d0 d1 d2 (hundreds, tens, ones), each word followed by a blank.
std::string ThreeDigitWords(std::string_view d, const WordTable& w, bool german) {
  std::string words;
  if (d[0] != '0') {
    words.append(w.ones[Digit(d[0])]).append(" ").append(w.hundred).append(" ");
  }
  const std::string_view ones = w.ones[Digit(d[2])];
  if (d[1] == '0') {
    words.append(ones).append(" ");
  } else if (d[1] == '1') {
    words.append(w.teens[Digit(d[2])]).append(" ");
  } else {
    const std::string_view tens = w.tens[Digit(d[1])];
    const std::string_view joiner = d[2] != '0' ? w.joiner : std::string_view(" ");
    if (german) {
      words.append(ones).append(joiner).append(tens).append(" ");
    } else {
      words.append(tens).append(joiner).append(ones).append(" ");
    }
  }
  return words;
}

// German finishing: singular forms after "Ein", then one word without blanks, lower case but
// for the first letter. `words` ends in the end mark "#".
void FinishGerman(std::string& words) {
  if (const std::size_t pos = words.find("Ein #"); pos != std::string::npos) {
    words.replace(pos, 5, "Eine");
  }
  for (const Singular& s : kGermanSingulars) ReplaceAll(words, s.plural, s.singular);
  std::erase(words, ' ');
  // Only ASCII letters change case: the umlauts and sharp s of the tables are lower case
  // already, and every word starts with an ASCII letter.
  words = AsciiLower(words);
  if (!words.empty()) words[0] = AsciiUpper(words[0]);
}

}  // namespace

WordsLanguage WordsLanguageForLangId(std::uint16_t langId) {
  return (langId & 0x3FF) == 7 ? WordsLanguage::kGerman : WordsLanguage::kEnglish;
}

WordsLanguage WordsLanguageForLanguageType(int languageType) {
  return languageType == 5 ? WordsLanguage::kGerman : WordsLanguage::kEnglish;
}

std::string AmountToWords(double amount, WordsLanguage language) {
  const bool german = language == WordsLanguage::kGerman;
  const WordTable& w = german ? kGerman : kEnglish;
  auto split = SplitAmount(amount);
  if (!split) return {};
  std::string whole = std::move(split->first);
  std::string cents = std::move(split->second);
  if (cents == "00") cents = w.noCents;

  const auto tail = [&] {
    std::string t(" ");
    t.append(w.currency).append(" ").append(w.andWord).append(" ").append(cents);
    return t.append(w.centsSuffix);
  };
  // The zero amount keeps its blanks as they are: "ZERO  and NO/100".
  if (whole == "0") return std::string(w.zero) + tail();

  std::string words;
  for (std::size_t group = 0; !whole.empty(); ++group) {
    if (whole.size() < 3) whole.insert(0, 3 - whole.size(), '0');
    const std::string_view three = std::string_view(whole).substr(whole.size() - 3);
    if (three != "000") {
      std::string part = ThreeDigitWords(three, w, german);
      part.append(" ").append(w.groups[group]).append(" ").append(words).append(" ");
      words = std::move(part);
    }
    whole.resize(whole.size() - 3);
  }
  words = CollapseBlanks(words + "#");
  if (german) {
    FinishGerman(words);
  } else {
    words = CollapseBlanks(words);
  }
  if (const std::size_t mark = words.find('#'); mark != std::string::npos) words.erase(mark, 1);
  return CollapseBlanks(words + tail());
}

}  // namespace payquill
