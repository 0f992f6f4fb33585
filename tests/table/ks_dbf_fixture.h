// A fixture for table component tests on real files: the engine on a fault-injection Env
// in a scratch folder, the memo and expression modules started, the component layer
// started, and warnings recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_test_support.h"
#include "engine/error.h"
#include "engine/helper_process.h"
#include "engine/work_area.h"
#include "expr/expr_module.h"
#include "memo/memo_module.h"
#include "table/component_layer.h"
#include "table/ks_dbf.h"
#include "table/ks_messages.h"

namespace payquill::testing {

// The field list of the checks table, one line per field.
inline std::vector<std::string> ChecksFieldList() {
  return {
      "payee, C, 40, 0",      "amtenglish, C, 40, 0", "checknum, C, 9, 0",  "amtnumbers, F, 10, 2",
      "chkdate, D, 8, 0",     "acctnum, C, 20, 0",    "abanum, C, 9, 0",    "bcity, C, 30, 0",
      "bstate, C, 2, 0",      "bzip, C, 10, 0",       "baddress, C, 35, 0", "bname, C, 35, 0",
      "pfirstname, C, 20, 0", "plastname, C, 30, 0",  "paddress, C, 40, 0", "pcity, C, 30, 0",
      "pstate, C, 2, 0",      "pzip, C, 10, 0",       "notes, M, 10, 0"};
}

class KsDbfTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InitMemoModule();
    expr::StartExprModule();
    InitComponentLayer({"MM/dd/yy", '/', '.', ','});
    SetWarningMode(2);
    SetKsWarningHandler([this](const std::string& text) { warnings.push_back(text); });
  }
  void TearDown() override {
    SetKsWarningHandler(nullptr);
    CloseAllWorkAreas();
    ShutdownComponentLayer();
    EngineTest::TearDown();
    TheEngine().hooks.memo = {};
  }

  // A checks table component, named Checks, bound to <scratch>/checks (not yet active).
  void Bind(TKsDbf& table, const std::string& name = "Checks", const std::string& file = "checks") {
    table.SetName(name);
    table.SetDbfFields(ChecksFieldList());
    table.SetDbfFileName(Path(file));
  }

  // Fills the field buffer with a check and appends it under the append lock.
  static void AppendCheck(TKsDbf& table, const std::string& payee, double amount) {
    table.SetCField("payee", payee);
    table.SetRealField("amtnumbers", amount);
    table.SetDField("chkdate", "07/04/24");
    ASSERT_TRUE(table.ALock());
    table.Append();
    table.UnLock();
  }

  std::vector<std::string> warnings;
};

}  // namespace payquill::testing
