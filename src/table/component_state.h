// The component layer's process-wide state, held in the engine's component-layer slot
// (internal to src/table). Single UI thread.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "table/component_layer.h"
#include "table/index_routines.h"
#include "table/ks_messages.h"
#include "table/session.h"

namespace payquill {

struct ComponentLayerState final : ModuleGlobals {
  std::unique_ptr<TKsSession> session;
  TKsSystemFormats formats;
  std::string yesWord = "yes";
  std::string noWord = "no";
  std::string trueWord = "true";
  std::string falseWord = "false";
  TIndexRoutines indexRoutines;
  int warningMode = 2;  // WarningMode
  TKsWarningHandler warningHandler;

  void Restart() override { *this = ComponentLayerState{}; }
};

inline ComponentLayerState& ComponentState() {
  return ModuleGlobalsOf<ComponentLayerState>(ModuleSlot::kComponentLayer);
}

}  // namespace payquill
