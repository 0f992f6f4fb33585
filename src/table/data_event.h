// Shared vocabulary of the data-aware layer: data set states, the notifications a data set
// sends through its data source to every data link, and the event handler types.
#pragma once

#include <cstdint>
#include <functional>

namespace payquill {

class TKsDataSet;
class TKsDataSource;
class TKsField;

// State of a data set. Numeric values are part of the interface (one byte).
enum class TKsDataSetState : std::uint8_t {
  tsInactive = 0,  // closed
  tsBrowse = 1,
  tsEdit = 2,
  tsInsert = 3,
};

// Notifications from a data set to its data source and on to every link (one byte).
enum class TKsDataEvent : std::uint8_t {
  teFieldChange = 0,      // a field value was set; Info is the field
  teRecordChange = 1,     // never raised by the data set; links handle it; Info a field or nil
  teDataSetChange = 2,    // navigation, resync, insert, post, cancel, delete, restore; Info 0
  teDataSetScroll = 3,    // MoveBy; Info is the scroll distance of the window
  teLayoutChange = 4,     // field display changes, RefreshActiveRecord, held-back notices; 0
  teUpdateRecord = 5,     // UpdateRecord: links store their control contents; 0
  teUpdateState = 6,      // every state change; 0
  teCheckBrowseMode = 7,  // CheckBrowseMode, post, cancel, delete, restore; 0
  tePropertyChange = 8,   // never raised
  teFieldListChange = 9,  // a field moved in the field list; 0
  teFocusControl = 10,    // never raised by the data set; Info a TKsField** (field reference)
};

// The value that travels with a notification. It is an integer (a scroll distance) for
// teDataSetChange, teDataSetScroll and teLayoutChange, and carries a pointer for
// teFieldChange/teRecordChange (TKsField*) and teFocusControl (TKsField**).
using TKsEventInfo = std::intptr_t;

inline TKsEventInfo FieldInfo(TKsField* field) { return reinterpret_cast<TKsEventInfo>(field); }
inline TKsField* InfoField(TKsEventInfo info) { return reinterpret_cast<TKsField*>(info); }
inline TKsEventInfo FieldRefInfo(TKsField** ref) { return reinterpret_cast<TKsEventInfo>(ref); }
inline TKsField** InfoFieldRef(TKsEventInfo info) { return reinterpret_cast<TKsField**>(info); }

// Event handler types. An empty std::function means "no handler assigned".
// OnDataChange(Sender, Field): Field is nil for data set changes, scrolls and layout changes.
using TKsDataChangeEvent = std::function<void(TKsDataSource& sender, TKsField* field)>;
using TKsNotifyEvent = std::function<void(TKsDataSource& sender)>;
using TKsDataSetNotifyEvent = std::function<void(TKsDataSet& dataSet)>;
// Confirm events are always called with okToProceed already true; a handler sets it false
// to refuse the operation.
using TKsDataSetNotifyConfirmEvent = std::function<void(TKsDataSet& dataSet, bool& okToProceed)>;
using TKsFieldNotifyEvent = std::function<void(TKsField& field)>;

}  // namespace payquill
