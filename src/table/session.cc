/*
 * Keeps pointers to table components in registration order and finds one whose name clashes with a
 * given name.
 */
#include "table/session.h"

#include <algorithm>

#include "table/data_source.h"
#include "textutil/ascii.h"

namespace payquill {
namespace {

constexpr std::size_t kAliasLength = 10;

bool SameAlias(std::string_view a, std::string_view b) {
  // Shorter names are compared whole; "ChecksPaid2023" and "checkspaid2024" match because both are
  // cut to 10 characters.
  return EqualsIgnoringAsciiCase(a.substr(0, kAliasLength), b.substr(0, kAliasLength));
}

}  // namespace

void TKsSession::Register(TKsDataSource* table) {
  if (table != nullptr && std::find(tables_.begin(), tables_.end(), table) == tables_.end()) {
    tables_.push_back(table);
  }
}

void TKsSession::Unregister(TKsDataSource* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

TKsDataSource* TKsSession::FindByAlias(std::string_view name, const TKsDataSource* except) const {
  for (TKsDataSource* table : tables_) {
    // Skipping `except` keeps a component that is being renamed from clashing with its own entry.
    if (table != except && SameAlias(table->Name(), name)) return table;
  }
  return nullptr;
}

}  // namespace payquill
