#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/fsm.h"

namespace bc::framework {

// A state of the procedure state machine.
class ProcedureBase : public FsmState {};

// Procedure classes by name, so the start scene can list them.
class ProcedureTypes {
 public:
  using Factory = std::function<std::unique_ptr<ProcedureBase>()>;

  template <class T>
  static void Register(std::string name) {
    Register(std::move(name), [] { return std::unique_ptr<ProcedureBase>(new T()); });
  }
  static void Register(std::string name, Factory factory);
  static bool Has(std::string_view name);
  // Throws std::invalid_argument naming the type when it is unknown.
  static std::unique_ptr<ProcedureBase> Create(std::string_view name);
  static std::vector<std::string> Names();

 private:
  static std::map<std::string, Factory, std::less<>>& Map();
};

}  // namespace bc::framework
