#include "app/startup/procedure_update_resource.h"

#include "app/game_entry.h"
#include "app/startup/procedure_lua.h"
#include "app/startup/startup_halt.h"
#include "platform/engine/log/log.h"
#include "platform/engine/scene/scene.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/resource/resource_event_args.h"
#include "script/adapters/ui_loading.h"

namespace bc::app {

using bc::framework::EventHandler;
using bc::framework::EventSender;
using bc::framework::GameEventArgs;
using bc::script::EventHelper;
using bc::script::UILoading;
namespace fw = bc::framework;
namespace elog = bc::engine::log;

namespace {
enum UpdateSlot { kStart, kChanged, kFailure, kSuccess };

template <class Args, class Fn>
EventHandler On(const void* owner, int slot, Fn fn) {
  return EventHandler(owner, slot, [fn](const EventSender&, const std::shared_ptr<GameEventArgs>& e) {
    if (auto* a = dynamic_cast<Args*>(e.get())) fn(*a);
  });
}
}  // namespace

void ProcedureUpdateResource::OnEnter(bc::framework::Fsm& fsm) {
  StartupProcedure::OnEnter(fsm);
  m_UpdateAllComplete = false;
  m_UpdateTotalZipLength = 0;
  m_UpdateLengthData.clear();
  updateCount_ = resourcesDone_ = 0;
  alive_ = std::make_shared<char>();

  eventHelper = EventHelper();
  eventHelper.Subscribe(fw::ResourceUpdateStartEventArgs::EventId,
                        On<fw::ResourceUpdateStartEventArgs>(this, kStart, [this](const auto& e) {
                          OnResourceUpdateStart(e.Name);
                        }));
  eventHelper.Subscribe(fw::ResourceUpdateChangedEventArgs::EventId,
                        On<fw::ResourceUpdateChangedEventArgs>(this, kChanged, [this](const auto& e) {
                          OnResourceUpdateChanged(e.Name, e.CurrentLength);
                        }));
  // The resource manager retries failed downloads on its own.
  eventHelper.Subscribe(fw::ResourceUpdateFailureEventArgs::EventId,
                        On<fw::ResourceUpdateFailureEventArgs>(this, kFailure, [](const auto&) {}));
  // Only the terminal display counts finished resources.
  eventHelper.Subscribe(fw::ResourceUpdateSuccessEventArgs::EventId,
                        On<fw::ResourceUpdateSuccessEventArgs>(this, kSuccess, [this](const auto&) {
                          ++resourcesDone_;
                          display_.Update(DownloadedBytes(), resourcesDone_);
                        }));

  auto* resource = GameEntry::Resource();
  if (!resource) throw bc::engine::SceneError("ProcedureUpdateResource: the start scene has no resource component");
  try {
    resource->CheckResources([this](int32_t moved, int32_t removed, int32_t count, int64_t length, int64_t zipLength) {
      OnCheckResourcesComplete(moved, removed, count, length, zipLength);
    });
  } catch (const fw::VersionListError& e) {
    elog::Error("Check resources failure, error message '{}'.", e.what());
    HaltStartup(std::string("the version list cannot be read: ") + e.what());
  }
}

void ProcedureUpdateResource::OnCheckResourcesComplete(int32_t movedCount, int32_t removedCount, int32_t updateCount,
                                                       int64_t updateTotalLength, int64_t updateTotalZipLength) {
  elog::Info("Check resource complete, '{}' resources need to update, zip length is '{}', unzip length is '{}'.",
            updateCount, updateTotalZipLength, updateTotalLength);
  m_UpdateTotalZipLength = updateTotalZipLength;
  updateCount_ = updateCount;
  if (updateCount <= 0) {
    m_UpdateAllComplete = true;
    return;
  }
  std::weak_ptr<char> alive = alive_;
  GameEntry::Resource()->UpdateResources([this, alive](const fw::ResourceGroup& group, bool result) {
    if (!alive.expired()) OnUpdateResourcesComplete(group, result);
  });
  elog::Info("Start update resources...");
  display_.Begin(updateCount, updateTotalZipLength);
}

ProcedureUpdateResource::UpdateLengthData* ProcedureUpdateResource::Find(const std::string& name) {
  for (auto& d : m_UpdateLengthData)
    if (d.Name() == name) return &d;
  return nullptr;
}

void ProcedureUpdateResource::OnResourceUpdateStart(const std::string& name) {
  if (auto* d = Find(name)) {
    elog::Warning("Update resource '{}' is invalid.", name);
    d->Length = 0;
    RefreshProgress();
    return;
  }
  m_UpdateLengthData.emplace_back(name);
}

void ProcedureUpdateResource::OnResourceUpdateChanged(const std::string& name, int64_t currentLength) {
  auto* d = Find(name);
  if (!d) {
    elog::Warning("Update resource '{}' is invalid.", name);
    return;
  }
  d->Length = static_cast<int32_t>(currentLength);
  RefreshProgress();
}

void ProcedureUpdateResource::OnUpdateResourcesComplete(const fw::ResourceGroup& group, bool result) {
  elog::Info("Update resource '{}' success.", group.Name);
  if (!Find(group.Name)) elog::Warning("Update resource '{}' is invalid.", group.Name);
  else RefreshProgress();
  // Whatever the group is called, the update is over: hand over to the scripts.
  m_UpdateAllComplete = true;
  // The success events of the last resources are still queued for the next
  // frame; a successful group has them all done.
  if (result) display_.Update(m_UpdateTotalZipLength, updateCount_);
  display_.Finish(result);
}

int64_t ProcedureUpdateResource::DownloadedBytes() const {
  int64_t sum = 0;
  for (const auto& d : m_UpdateLengthData) sum += d.Length;
  return sum;
}

float ProcedureUpdateResource::Progress() const {
  if (m_UpdateTotalZipLength <= 0) return 1.0f;
  return static_cast<float>(DownloadedBytes()) / static_cast<float>(m_UpdateTotalZipLength);
}

void ProcedureUpdateResource::RefreshProgress() {
  display_.Update(DownloadedBytes(), resourcesDone_);
  if (auto* loading = UILoading::Instance()) loading->UpdateProgress(Progress());
}

void ProcedureUpdateResource::OnUpdate(bc::framework::Fsm& fsm, double elapseSeconds, double realElapseSeconds) {
  StartupProcedure::OnUpdate(fsm, elapseSeconds, realElapseSeconds);
  if (m_UpdateAllComplete) ChangeState<ProcedureLua>(fsm);
}

void ProcedureUpdateResource::OnLeave(bc::framework::Fsm& fsm, bool isShutdown) {
  eventHelper.Destroy();
  alive_.reset();
  display_.Finish(false);
  StartupProcedure::OnLeave(fsm, isShutdown);
}

}  // namespace bc::app
