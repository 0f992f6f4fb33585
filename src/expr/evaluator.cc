// The evaluator: a stack machine over the postfix code list.
//
// Work stack: entries preallocated to the deepest stack the code reaches, reused by every
// evaluation. String pool: one block with a top offset that starts at the base; a pushed
// text is copied to the top and each entry remembers the top before its push (`mark`), so a
// pop gives the space back in stack order and a C or M result always starts at the base.
// Nothing here allocates.
#include <cmath>
#include <cstring>

#include "engine/date_text.h"
#include "expr/expr.h"
#include "expr/expr_module.h"
#include "expr/machine.h"

namespace payquill {
namespace expr {

// Runs one node. Operands come off the stack last first, so r is popped before l. An operation
// must push exactly one result even after an error, because Emit counted 1 - argCount for it when
// the stack was sized and later nodes expect the entry.
void Machine::Step(const CodeNode& node) {
  switch (node.op) {
    case kOpPushConst:
      switch (node.constType) {
        case kTagC:
          PushText(node.text, node.textLength);
          return;
        case kTagN:
        case kTagD:
          PushNumber(node.number, node.constType);
          return;
        case kTagL: {
          // Keeps the whole integer instead of a truth value, since field and work-area numbers
          // travel as logical constants too.
          WorkEntry& w = stack_[sp_++];
          w.type = kTagL;
          w.logical = node.integer;
          return;
        }
      }
      SetError(356,
               "Unknown data type (none of \"C\",\"N\",\"F\",\"L\",\"D\"or\"M\") [PARSER/PushSD]");
      PushNumber(0);
      return;

    case kFieldC:
    case kFieldN:
    case kFieldL:
    case kFieldD:
    case kFieldM: {
      const std::int32_t fieldNo = PopLogical();
      // The current area is asked for at evaluation, so the same code reads another table once
      // another area is selected. The tag sum needs the tags C, N, L, D, M to be consecutive, like
      // the field operations.
      PushField(kTagC + (node.op - kFieldC), areas_.CurrentArea(), fieldNo);
      return;
    }
    case kAliasFieldC:
    case kAliasFieldN:
    case kAliasFieldL:
    case kAliasFieldD:
    case kAliasFieldM: {
      const std::int32_t area = PopLogical();
      const std::int32_t fieldNo = PopLogical();
      PushField(kTagC + (node.op - kAliasFieldC), area, fieldNo);
      return;
    }

    // --- Arithmetic ---------------------------------------------------------------------
    case kAddNN:
    case kAddND:
    case kAddDN: {
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(l + r, node.op == kAddNN ? kTagN : kTagD);
      return;
    }
    case kSubNN:
    case kSubDN:
    case kSubDD: {
      const double r = PopNumber();
      const double l = PopNumber();
      // A date less a number is a date; two dates give the days between them as a number, 7 for
      // dates a week apart.
      PushNumber(l - r, node.op == kSubDN ? kTagD : kTagN);
      return;
    }
    case kMulNN: {
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(l * r);
      return;
    }
    case kDivNN: {
      const double r = PopNumber();
      const double l = PopNumber();
      if (r == 0) {
        SetError(358, "Error during evaluation: Divide by 0 [Evaluate/Engine]");
        // A substitute takes the quotient's place; without it the next operation would find one
        // entry too few.
        PushNumber(kDivideByZeroResult);
      } else {
        PushNumber(l / r);
      }
      return;
    }
    case kPowNN: {
      const double r = PopNumber();
      const double l = PopNumber();
      // pow is exact where the result is representable: 2 ** 3 is 8, not 7.999...
      PushNumber(std::pow(l, r));
      return;
    }
    case kNegate:
      PushNumber(-PopNumber());
      return;

    case kAddCC: {
      const Text r = PopText();
      const Text l = PopText();
      // The operands' pool space is given back by now, so nothing may be pushed before PushConcat
      // has used them.
      PushConcat(l, r);
      return;
    }
    case kSubCC: {
      // Left without its trailing blanks, then right, then the blanks taken from left.
      const Text r = PopText();
      Text l = PopText();
      const int full = l.length;
      while (l.length > 0 && l.data[l.length - 1] == ' ') --l.length;
      // The result is as long as both operands together: AB with two trailing blanks minus CD has
      // full = 4 and l.length = 2, and gives ABCD with two trailing blanks.
      PushConcat(l, r, full - l.length);
      return;
    }

    // --- Comparisons --------------------------------------------------------------------
    case kEqNN:
    case kEqDD:
    case kGtNN:
    case kGtDD:
    case kLtNN:
    case kLtDD:
    case kNeNN:
    case kNeDD:
    case kLeNN:
    case kLeDD:
    case kGeNN:
    case kGeDD: {
      const double r = PopNumber();
      const double l = PopNumber();
      bool v = false;
      switch (node.op) {
        case kEqNN:
        case kEqDD:
          v = l == r;
          break;
        case kGtNN:
        case kGtDD:
          v = l > r;
          break;
        case kLtNN:
        case kLtDD:
          v = l < r;
          break;
        case kNeNN:
        case kNeDD:
          v = l != r;
          break;
        case kLeNN:
        case kLeDD:
          // Written as a negation, so a NaN operand makes this test and the one below true,
          // although equal, less and greater are all false.
          v = !(l > r);
          break;
        default:
          v = !(l < r);
          break;
      }
      PushLogical(v);
      return;
    }
    case kEqCC:
    case kExactEqCC:
    case kContainedCC:
    case kGtCC:
    case kLtCC:
    case kNeCC:
    case kLeCC:
    case kGeCC: {
      const Text r = PopText();
      const Text l = PopText();
      bool v = false;
      switch (node.op) {
        case kEqCC:
          // Asks whether left begins with right, whereas kNeCC negates Equal, so the two are not
          // opposites: for "Smith" and "Sm" both are true.
          v = BeginsWith(l, r);
          break;
        case kExactEqCC:
          v = Equal(l, r);
          break;
        case kNeCC:
          v = !Equal(l, r);
          break;
        case kContainedCC:
          // Left is the text searched for and right the text searched, the same order as in kFnAt.
          v = Find(l, r) != 0;
          break;
        case kGtCC:
          v = Compare(l, r) > 0;
          break;
        case kLtCC:
          v = Compare(l, r) < 0;
          break;
        case kLeCC:
          v = Compare(l, r) <= 0;
          break;
        default:
          v = Compare(l, r) >= 0;
          break;
      }
      PushLogical(v);
      return;
    }
    case kEqLL:
    case kNeLL: {
      const bool r = PopLogical() != 0;
      const bool l = PopLogical() != 0;
      PushLogical(node.op == kEqLL ? l == r : l != r);
      return;
    }
    case kOr:
    case kAnd: {
      // Both sides have already been evaluated, so there is no short circuit: in X <> 0 .AND. 1/X
      // > 1 a zero X still reaches the division and sets the error.
      const bool r = PopLogical() != 0;
      const bool l = PopLogical() != 0;
      PushLogical(node.op == kOr ? (l || r) : (l && r));
      return;
    }
    case kNot:
      PushLogical(PopLogical() == 0);
      return;

    // --- Numeric functions --------------------------------------------------------------
    case kFnAbs:
      PushNumber(std::fabs(PopNumber()));
      return;
    case kFnInt:
      // Cuts toward zero: -2.7 becomes -2, not -3.
      PushNumber(std::trunc(PopNumber()));
      return;
    case kFnMax:
    case kFnMin: {
      const WorkEntry& re = stack_[sp_ - 1];
      // Read before the pops, which give the entry up; the parser's Call has made sure that both
      // operands have this type.
      const int tag = re.type;
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(node.op == kFnMax ? (l > r ? l : r) : (l < r ? l : r), tag);
      return;
    }
    case kFnMod: {
      const double r = PopNumber();
      const double l = PopNumber();
      PushNumber(TruncatedMod(l, r));
      return;
    }
    case kFnRound: {
      const double d = PopNumber();
      const double n = PopNumber();
      PushNumber(CutToDecimals(n, d));
      return;
    }
    case kFnRecno:
      PushNumber(areas_.RecNo(areas_.CurrentArea()));
      return;
    case kFnDeleted:
      PushLogical(areas_.IsDeleted(areas_.CurrentArea()));
      return;
    case kFnAsc: {
      const Text t = PopText();
      // Goes through unsigned char so that codes above 127 stay positive; an empty text gives 0.
      PushNumber(t.length > 0 ? static_cast<unsigned char>(t.data[0]) : 0);
      return;
    }
    case kFnAt: {
      const Text hay = PopText();
      const Text needle = PopText();
      PushNumber(Find(needle, hay));
      return;
    }
    case kFnLen:
      PushNumber(PopText().length);
      return;
    case kFnVal: {
      Text t = PopText();
      PushNumber(ParseDecimal(t.view()));
      return;
    }
  }
  // The switch has returned for the operations it handles. A new date function must be added to
  // this list, otherwise it goes to TextFunction with all the rest.
  if (node.op == kFnCdow || node.op == kFnCmonth || node.op == kFnCtod || node.op == kFnDate ||
      node.op == kFnDay || node.op == kFnDow || node.op == kFnDtoc || node.op == kFnDtos ||
      node.op == kFnMonth || node.op == kFnYear) {
    DateFunction(node);
  } else {
    TextFunction(node);
  }
}

}  // namespace expr

// Work stack and pool are reused, so a text result holds only until the same expression is
// evaluated again, and one record must not be evaluated by two threads at once. The location is
// returned after an evaluation error too, so a non-null pointer does not mean success.
const void* Evaluate(TExprRec* expr) {
  if (expr == nullptr) return nullptr;
  expr::Machine machine(*expr, expr::Areas());
  machine.Run();
  return expr->resultLocation();
}

}  // namespace payquill
