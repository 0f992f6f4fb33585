#include "printing/micr_line.h"

#include "printing/telephone_check.h"

namespace payquill {
namespace {

// Leading and trailing characters with codes 32 and below are dropped (blanks and control
// characters), as the text helpers trim.
QString Trim(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= 32) ++begin;
  while (end > begin && text[end - 1].unicode() <= 32) --end;
  return text.mid(begin, end - begin);
}

// A character of a number that prints as itself on the MICR line: a digit or the Dash.
bool Printable(QChar c) { return (c >= u'0' && c <= u'9') || c == u'-'; }

// Lays |field| out from |first| toward position 1, one position per character. Characters of
// the number itself that are neither printable nor blank leave their position blank; the
// result is false when there were any.
bool PlaceField(const QString& field, int first, bool framed, std::vector<MicrCharacter>& out) {
  bool clean = true;
  for (qsizetype i = 0; i < field.size(); ++i) {
    const QChar c = field[i];
    const bool frame = framed && (i == 0 || i == field.size() - 1);
    const bool symbol = !framed && i == field.size() - 1;  // the On-Us after the account
    if (frame || symbol) {
      out.push_back({first - static_cast<int>(i), c});
    } else if (Printable(c)) {
      out.push_back({first - static_cast<int>(i), c});
    } else if (c != u' ') {
      clean = false;
    }
  }
  return clean;
}

QString NotPrintable(const char* number) {
  return QString("The %1 has characters other than digits and dashes; they print as blanks.")
      .arg(QLatin1String(number));
}

QString TooLong(const char* number, qsizetype length, int room) {
  return QString("The %1 has %2 characters, but the MICR line has room for %3.")
      .arg(QLatin1String(number))
      .arg(length)
      .arg(room);
}

}  // namespace

QString MicrLineText(const TelephoneCheck& check) {
  return "  C" + Trim(check.checkNumber) + "C A" + Trim(check.abaNumber) + "A " +
         Trim(check.accountNumber) + "C";
}

MicrLayout LayOutMicrLine(const TelephoneCheck& check) {
  MicrLayout layout;
  const QString checkNumber = Trim(check.checkNumber);
  const QString routing = Trim(check.abaNumber);
  const QString account = Trim(check.accountNumber);

  // Auxiliary On-Us: the closing On-Us symbol at 45, the field growing to the left.
  constexpr int kAuxiliaryRoom = kAuxiliaryFirst - kAuxiliaryLast + 1 - 2;
  const QString auxiliary = "C" + checkNumber + "C";
  if (!PlaceField(auxiliary, kAuxiliaryLast + static_cast<int>(auxiliary.size()) - 1, true,
                  layout.characters)) {
    layout.problems << NotPrintable("check number");
  }
  if (checkNumber.size() > kAuxiliaryRoom) {
    layout.problems << TooLong("check number", checkNumber.size(), kAuxiliaryRoom);
  }

  // Routing: the opening Transit symbol at 43.
  constexpr int kRoutingRoom = kTransitFirst - kTransitLast + 1 - 2;
  if (!PlaceField("A" + routing + "A", kTransitFirst, true, layout.characters)) {
    layout.problems << NotPrintable("routing number");
  }
  if (routing.size() > kRoutingRoom) {
    layout.problems << TooLong("routing number", routing.size(), kRoutingRoom);
  }

  // On-Us: the account number and its On-Us symbol, after the blank at 32 when there is room
  // for it.
  constexpr int kOnUsRoom = kOnUsFirst - kOnUsLast + 1 - 1;
  const QString onUs = account + "C";
  const int first = onUs.size() <= kOnUsRoom ? kOnUsFirst - 1 : kOnUsFirst;
  if (!PlaceField(onUs, first, false, layout.characters)) {
    layout.problems << NotPrintable("account number");
  }
  if (account.size() > kOnUsRoom) {
    layout.problems << TooLong("account number", account.size(), kOnUsRoom);
  }
  return layout;
}

double MicrPositionLeftInches(int position, double checkWidthInches) {
  return checkWidthInches - kMicrFirstPositionInches - position * kMicrPositionInches;
}

RoutingNumberState CheckRoutingNumber(QStringView text) {
  const QStringView number = text.trimmed();
  if (number.isEmpty()) return RoutingNumberState::kEmpty;
  if (number.size() != 9) return RoutingNumberState::kNotNineDigits;
  constexpr int kWeights[] = {3, 7, 1};
  int sum = 0;
  for (qsizetype i = 0; i < number.size(); ++i) {
    const QChar c = number[i];
    if (c < u'0' || c > u'9') return RoutingNumberState::kNotNineDigits;
    sum += (c.unicode() - u'0') * kWeights[i % 3];
  }
  return sum % 10 == 0 ? RoutingNumberState::kValid : RoutingNumberState::kBadCheckDigit;
}

QString RoutingNumberProblem(const QString& text, RoutingNumberState state) {
  const QString number = text.trimmed();
  switch (state) {
    case RoutingNumberState::kEmpty:
      return QStringLiteral("The routing (ABA) number is empty.");
    case RoutingNumberState::kNotNineDigits:
      return QString("The routing (ABA) number %1 is not nine digits.").arg(number);
    case RoutingNumberState::kBadCheckDigit:
      return QString("The routing (ABA) number %1 fails its check digit.").arg(number);
    case RoutingNumberState::kValid:
      break;
  }
  return QString();
}

}  // namespace payquill
