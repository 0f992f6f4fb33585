// What the user is told when a save of a check kept values that another program stored
// while this copy was editing the check.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace payquill {

// The message for a save that kept the stored values of `fields` (the checks table's field
// names, lower case; "*" the deleted mark): which fields kept the stored value, that what
// the user typed in them was not saved, and that the other changes were; with "*" (the check
// was deleted there meanwhile), that it stays marked for deletion with the changes.
QString WriteConflictText(const std::vector<std::string>& fields);

}  // namespace payquill
