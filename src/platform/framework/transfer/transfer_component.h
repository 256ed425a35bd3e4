#pragma once
#include <memory>
#include <set>
#include <string>

#include "platform/framework/core/framework_component.h"
#include "platform/framework/transfer/http/http_jobs.h"

namespace bc::framework {

// What the download and web-request components share: the process's one
// transfer handle, advanced from Update without blocking, the transfers this
// component started (stopped with it, as their callbacks hold it) and the
// "m_Timeout" setting, which each reads its own way.
class TransferComponent : public FrameworkComponent {
 public:
  size_t TotalAgentCount() const { return mine_.size(); }

  double Timeout() const { return m_Timeout; }
  // Throws std::invalid_argument for a negative or non-finite number.
  void SetTimeout(double seconds);

  void Configure(const bc::engine::FieldReader& fields) override;

 protected:
  // `what` names the component's transfers in errors ("download").
  explicit TransferComponent(std::string what);
  ~TransferComponent() override;

  void Update() override;
  void OnDestroy() override;
  bool Remove(int serialId);
  // Counts a transfer this component started as its own.
  void Track(int serialId);

  std::shared_ptr<HttpJobs> jobs_;
  std::set<int> mine_;
  double m_Timeout = 30;

 private:
  std::string what_;
};

}  // namespace bc::framework
