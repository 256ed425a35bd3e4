#include "platform/framework/transfer/transfer_component.h"

#include <cmath>
#include <stdexcept>

#include "platform/engine/scene/field_reader.h"

namespace bc::framework {

TransferComponent::TransferComponent(std::string what) : jobs_(HttpJobs::Shared()), what_(std::move(what)) {}

TransferComponent::~TransferComponent() { TransferComponent::OnDestroy(); }

void TransferComponent::SetTimeout(double seconds) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!(seconds >= 0) || !std::isfinite(seconds))
    throw std::invalid_argument(what_ + " timeout must be 0 or more seconds");
  m_Timeout = seconds;
}

void TransferComponent::Configure(const bc::engine::FieldReader& fields) {
  double t = m_Timeout;
  if (fields.Read("m_Timeout", t)) {
    if (!(t >= 0) || !std::isfinite(t)) fields.Fail("m_Timeout", "must be 0 or more seconds");
    m_Timeout = t;
  }
}

bool TransferComponent::Remove(int serialId) {
  if (!mine_.erase(serialId)) return false;
  return jobs_->Cancel(serialId);
}

void TransferComponent::Track(int serialId) {
  mine_.insert(serialId);
  // Destroying a component takes effect at the end of the frame, while other
  // components may still deliver the shared transfers: they must not finish its own.
  jobs_->SetWanted(serialId, [this] { return !IsDestroyed(); });
}

void TransferComponent::Update() { jobs_->Deliver(); }

void TransferComponent::OnDestroy() {
  // Callbacks hold this component: none may run once it is gone.
  for (int id : mine_) jobs_->Cancel(id);
  mine_.clear();
}

}  // namespace bc::framework
