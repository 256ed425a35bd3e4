#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/framework/fsm/fsm.h"

namespace bc::framework {

// A state of the procedure state machine.
class ProcedureBase : public FsmState {};

// Procedure classes by name, so the start scene can list them. Process-wide,
// shared by every client of the process; thread-safe, so clients starting at
// once may each register the same types again.
class ProcedureTypes {
 public:
  // Builds a procedure with the given state name (empty: none of its own).
  using Factory = std::function<std::unique_ptr<ProcedureBase>(const std::string& stateName)>;

  // T is built from the state name when it takes one, else default-built and named.
  template <class T>
  static void Register(std::string name) {
    Register(std::move(name), [](const std::string& stateName) -> std::unique_ptr<ProcedureBase> {
      if constexpr (std::is_constructible_v<T, std::string>) {
        return std::make_unique<T>(stateName);
      } else {
        auto p = std::make_unique<T>();
        if (!stateName.empty()) p->SetStateName(stateName);
        return p;
      }
    });
  }
  static void Register(std::string name, Factory factory);
  static bool Has(std::string_view name);
  // Throws std::invalid_argument naming the type when it is unknown.
  static std::unique_ptr<ProcedureBase> Create(std::string_view name, const std::string& stateName = {});
  static std::vector<std::string> Names();

 private:
  static std::map<std::string, Factory, std::less<>>& Map();
};

}  // namespace bc::framework
