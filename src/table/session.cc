#include "table/session.h"

#include <algorithm>
#include <cctype>

#include "table/data_source.h"

namespace payquill {
namespace {

constexpr std::size_t kAliasLength = 10;

bool SameAlias(std::string_view a, std::string_view b) {
  a = a.substr(0, kAliasLength);
  b = b.substr(0, kAliasLength);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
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
    if (table != except && SameAlias(table->Name(), name)) return table;
  }
  return nullptr;
}

}  // namespace payquill
