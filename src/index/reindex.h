// Rebuilding the open indexes of the current work area (Reindex and the work-area layer's
// reindex entry point). Internal to src/index.
#pragma once

namespace payquill::index {

// Rebuilds every open index of the current work area. `partOfPack`: called by Pack while
// it holds a shared table exclusively; the indexes are then reopened for shared use, as
// they were, since Pack hands the table back shared.
void ReindexOpenIndexes(bool partOfPack);

}  // namespace payquill::index
