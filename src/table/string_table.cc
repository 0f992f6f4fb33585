/*
 * Finds message texts by number in a constant array. The lookup is a binary search, so it depends
 * on the entries standing in ascending order, which is checked when the program is compiled. A new
 * text must go in at its sorted place.
 */
#include "table/string_table.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace payquill {
namespace {

// The text is a view of a string literal, which lives as long as the program, so entries own no
// memory.
struct StringEntry {
  std::uint16_t number;
  std::string_view text;
};

// Sorted by number. The texts are plain ASCII, so the character-set conversion from the
// stored (OEM) form to the window character set leaves them unchanged.
constexpr std::array kStrings = std::to_array<StringEntry>({
    {57347, "Field '%s' is not of the expected type"},
    {57348, "Field '%s' not found"},
    {57349, "Field name missing"},
    {57350, "Duplicate field name '%s'"},
    {57351, "Invalid field name '%s'"},
    {57352, "Invalid field type '%s' for '%s'"},
    {57354, "Dataset not in edit or insert mode"},
    {57355, "Cannot perform this operation on a closed dataset"},
    {57356, "Cannot modify a read-only dataset"},
    {57358, "Cannot perform this operation on an empty dataset"},
    {57364, "Database is not open"},
    {57365, "Field '%s' not in '%s'"},
    {57366, "'%s()' expects field '%s' to be of type:\r\n'%s'.'%s' actually is: '%s'"},
    {57601, "Could not create '%s'"},
    {57602, "This field cannot be left empty!"},
    {57603,
     "The first 10 characters of Name property\r\nmust be unique, since this part\r\nof the "
     "name is used as an ALIAS."},
    {57605, "FieldList.Count is <= 0 trying to create a database"},
    {57619, "Invalid Date '%s' specified (Field: %s)"},
    {57620, "Lock failed [%s]"},
    {57621, "'%s' is not a valid number (Field: %s)"},
    {57622, "Changed by another program, its values kept: %s [%s]"},
    {57857, "true"},
    {57858, "false"},
    {57859, "yes"},
    {57860, "no"},
});

// An entry out of order stops the build here; otherwise the binary search could miss numbers that
// are present.
static_assert(std::is_sorted(kStrings.begin(), kStrings.end(),
                             [](const StringEntry& a, const StringEntry& b) {
                               return a.number < b.number;
                             }));

}  // namespace

// The search stops at the first entry not below `number`, which need not be a match: 57353 lands
// on 57354, the numbers differ, and the result is empty. A number above the last entry gives
// end(), which has to be ruled out before it is dereferenced.
std::string LoadKsText(std::uint16_t number) {
  const auto it =
      std::lower_bound(kStrings.begin(), kStrings.end(), number,
                       [](const StringEntry& e, std::uint16_t n) { return e.number < n; });
  if (it == kStrings.end() || it->number != number) return {};
  return std::string(it->text);
}

}  // namespace payquill
