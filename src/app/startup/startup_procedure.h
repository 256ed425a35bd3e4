#pragma once
#include <stdexcept>
#include <string>

#include "platform/framework/fsm/procedure_base.h"

namespace bc::app {

// The start-up procedures' base, "ProcedureBase" to scripts. Native code
// never reads UseNativeDialog; scripts may, and a procedure that does not
// answer it fails the read.
class StartupProcedure : public bc::framework::ProcedureBase {
 public:
  class NotImplemented : public std::logic_error {
   public:
    using std::logic_error::logic_error;
  };

  virtual bool UseNativeDialog() const {
    throw NotImplemented("not implemented: " + ClassName() + ".UseNativeDialog");
  }
};

}  // namespace bc::app
