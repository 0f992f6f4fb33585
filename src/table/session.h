// The registry of table components, used to keep their aliases unique.
#pragma once

#include <string_view>
#include <vector>

namespace payquill {

class TKsDataSource;

// Table components register themselves when created and unregister when destroyed. The
// session does not own them: each component is owned by its window and outlives nothing.
class TKsSession {
 public:
  TKsSession() = default;
  TKsSession(const TKsSession&) = delete;
  TKsSession& operator=(const TKsSession&) = delete;

  void Register(TKsDataSource* table);
  void Unregister(TKsDataSource* table);

  // The first registered table other than `except` whose Name() agrees with `name` in its
  // first 10 characters, compared without regard to letter case; nullptr when none does.
  TKsDataSource* FindByAlias(std::string_view name, const TKsDataSource* except) const;

  const std::vector<TKsDataSource*>& Tables() const { return tables_; }

 private:
  std::vector<TKsDataSource*> tables_;  // registration order
};

}  // namespace payquill
