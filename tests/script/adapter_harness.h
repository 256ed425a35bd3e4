#pragma once
// A start scene with the scripted UI and entity managers configured, run up to
// ProcedureLua, with a Lua recorder for script tables.
#include <gtest/gtest.h>

#include <string>

#include "support/startup_harness.h"
#include "app/game_entry.h"
#include "platform/framework/fsm/procedure_component.h"

namespace testing_support {

// Recorder(tag, {names}) makes a table T whose functions log
// "tag.Name(arg, ...)" into `calls`: T itself reads "T", tables their `tag`,
// native objects their class, numbers with two decimals unless integers.
inline const char* kRecorderLua = R"(
  calls = {}
  function describe(v, self)
    if rawequal(v, self) then return 'T' end
    local t = type(v)
    if t == 'number' then return math.type(v) == 'integer' and tostring(v) or string.format('%.2f', v) end
    if t == 'table' then return v.tag or 'table' end
    if t == 'userdata' then local m = getmetatable(v); return m and m.__name or t end
    return tostring(v)
  end
  function Recorder(tag, names)
    local T = { tag = tag }
    for _, n in ipairs(names) do
      T[n] = function(self, ...)
        local parts = {}
        for i = 1, select('#', ...) do parts[#parts + 1] = describe((select(i, ...)), self) end
        calls[#calls + 1] = (rawequal(self, T) and '' or 'NOT-SELF:') .. tag .. '.' .. n .. '(' .. table.concat(parts, ',') .. ')'
      end
    end
    return T
  end
)";

class AdapterHarness : public ::testing::Test {
 protected:
  StartupHarness h{::testing::UnitTest::GetInstance()->current_test_info()->name()};

  void Start() {
    h.Write("Assets/Lua/main.lua", "");
    nlohmann::json scene = StartScene(SceneOptions{});
    for (auto& c : scene["objects"][0]["components"]) {
      if (c["type"] == "Framework.UIComponent")
        c["fields"] = {{"m_UIFormHelperTypeName", "CustomUIFormHelper"},
                       {"m_UIGroupHelperTypeName", "CustomUIGroupHelper"},
                       {"m_UIGroups", {{{"name", "Main"}, {"depth", 100}}, {{"name", "Top"}, {"depth", 200}}}}};
      if (c["type"] == "Framework.EntityComponent") c["fields"] = {{"m_EntityGroups", {"Pawns", "Houses"}}};
    }
    h.Start(scene);
    h.Frames(2);
    ASSERT_EQ(bc::app::GameEntry::Procedure()->CurrentProcedure()->StateName(), "ProcedureLua");
    h.Lua().DoString(kRecorderLua);
  }
  void Run(const std::string& code) { h.Lua().DoString(code); }
  std::string Calls() { return h.Eval<std::string>("table.concat(calls, ' ')"); }
  std::string TakeCalls() {
    std::string s = Calls();
    Run("calls = {}");
    return s;
  }
  std::string Error(const std::string& code) {
    try {
      Run(code);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

}  // namespace testing_support
