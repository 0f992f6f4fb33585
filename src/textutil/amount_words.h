// The amount of a check spelled out in words, as written on the check's words line.
#pragma once

#include <cstdint>
#include <string>

namespace payquill {

// Language of the words. The program fixes it once at start-up from the process locale and
// passes it to every call, so this module keeps no state of its own.
enum class WordsLanguage { kEnglish, kGerman };

// German for primary language 7 of a language identifier, English for every other.
WordsLanguage WordsLanguageForLangId(std::uint16_t langId);

// The same from the table engine's language setting, in which German is 5.
WordsLanguage WordsLanguageForLanguageType(int languageType);

// Spells out `amount`, rounded to cents, with the cents as a fraction:
//   English 1234.50 -> "One Thousand Two Hundred Thirty-Four and 50/100"
//   German  1234.50 -> "Eintausendzweihundertvierunddreißig DM und 50 Pf"
// A zero integer part keeps the blank of the empty English currency word: 0.00 gives
// "ZERO  and NO/100" (two blanks). German text is UTF-8.
// REQUIRES nothing; amounts below 0, not finite, or of 10^12 and more after rounding (beyond
// the billions group) have no words and give an empty text.
std::string AmountToWords(double amount, WordsLanguage language);

}  // namespace payquill
