/*
 * Reads the client's live components and returns each area as plain JSON. The functions are
 * independent of one another and keep no state, so they can be called in any order. A component
 * that is not there gives an empty or null-filled result of the usual shape, not an error.
 * ChannelsJson alone also draws on recorded data, joining the live channels with the PacketBook by
 * name.
 */
#include "app/clientview/snapshot/client_snapshot.h"

#include "app/clientview/packet_book.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/objects/game_object.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/entity/entity_component.h"
#include "platform/framework/entity/entity_group.h"
#include "platform/framework/fsm/fsm_component.h"
#include "platform/framework/fsm/procedure_component.h"
#include "platform/framework/network/network_component.h"
#include "platform/framework/ui/ui_component.h"
#include "platform/framework/ui/ui_form.h"
#include "platform/framework/ui/ui_group.h"
#include "world/pathfinding/pathfind_master.h"

namespace bc::app {
namespace {

using bc::framework::LiveComponents;
using nlohmann::json;

// The switch has no default, so a compiler can warn when a new kind is not named here; the "?"
// covers values outside the enum.
const char* WaitName(bc::engine::Yield::Kind kind) {
  using K = bc::engine::Yield::Kind;
  switch (kind) {
    case K::NextFrame: return "next frame";
    case K::Seconds: return "seconds";
    case K::SecondsRealtime: return "real seconds";
    case K::EndOfFrame: return "end of frame";
    case K::Until: return "condition";
    case K::Coroutine: return "another coroutine";
  }
  return "?";
}

// A missing node becomes JSON null, so a job without a start or target can still be listed.
// Otherwise the result is an array of three, [x, y, z].
json NodeJson(const bc::world::Node* n) {
  if (!n) return nullptr;
  return {n->x, n->y, n->z};
}

json JobJson(const bc::world::Pathfinder& job) {
  return {{"start", NodeJson(job.startPosition())},
          {"target", NodeJson(job.endPosition())},
          {"done", job.jobDone()}};
}

}  // namespace

// "deltaTime" is the unscaled step, so it belongs with "realTime" and does not follow "timeScale".
json FrameJson(bc::engine::Engine& engine) {
  auto& time = engine.GetTime();
  return {{"frame", time.FrameCount()},
          {"time", time.TimeSinceStart()},
          {"realTime", time.UnscaledTime()},
          {"timeScale", time.TimeScale()},
          {"deltaTime", time.UnscaledDeltaTime()},
          {"targetFrameRate", engine.GetApplication().TargetFrameRate()},
          {"objects", engine.Objects().size()}};
}

json UiJson() {
  json groups = json::array();
  auto* ui = LiveComponents::Get<bc::framework::UIComponent>();
  if (!ui) return groups;
  for (const auto& name : ui->UIGroupNames()) {
    const auto* g = ui->GetUIGroup(name);
    // The names and the groups come from separate calls, so a name that yields no group is passed
    // over.
    if (!g) continue;
    json forms = json::array();
    for (const auto* f : g->GetAllUIForms())
      forms.push_back({{"serialId", f->SerialId()},
                       {"asset", f->UIFormAssetName()},
                       {"depth", f->DepthInUIGroup()},
                       {"object", f->GetGameObject().Name()},
                       {"pausesCovered", f->PauseCoveredUIForm()}});
    groups.push_back({{"name", g->Name()}, {"depth", g->Depth()}, {"paused", g->Pause()}, {"forms", std::move(forms)}});
  }
  return groups;
}

// Has the same shape as UiJson: an empty array without the component, and a group with no entities
// is still listed with an empty list.
json EntityJson() {
  json groups = json::array();
  auto* entities = LiveComponents::Get<bc::framework::EntityComponent>();
  if (!entities) return groups;
  for (const auto& name : entities->EntityGroupNames()) {
    const auto* g = entities->GetEntityGroup(name);
    if (!g) continue;
    json list = json::array();
    for (const auto* e : g->GetAllEntities())
      list.push_back({{"id", e->Id()}, {"asset", e->EntityAssetName()}, {"object", e->GetGameObject().Name()}});
    groups.push_back({{"name", g->Name()}, {"entities", std::move(list)}});
  }
  return groups;
}

json ProcedureJson() {
  // These defaults stand when there is no procedure component or no current procedure. The
  // machines are filled in separately below, so they can appear even then.
  json out = {{"current", nullptr}, {"seconds", 0}, {"machines", json::array()}};
  if (auto* procedures = LiveComponents::Get<bc::framework::ProcedureComponent>()) {
    if (const auto* current = procedures->CurrentProcedure()) {
      out["current"] = current->StateName();
      out["seconds"] = procedures->CurrentProcedureTime();
    }
  }
  if (auto* fsms = LiveComponents::Get<bc::framework::FsmComponent>()) {
    for (const auto* fsm : fsms->GetAllFsms()) {
      // A destroyed machine can still be in the list, and it is skipped before its states are
      // read.
      if (fsm->IsDestroyed()) continue;
      json states = json::array();
      for (const auto* s : fsm->GetAllStates()) states.push_back(s->StateName());
      // A machine that is not running reports null as its current state but still lists its
      // states. The json(...) on both branches gives the conditional a single type.
      out["machines"].push_back({{"name", fsm->Name()},
                                 {"current", fsm->IsRunning() ? json(fsm->CurrentStateName()) : json(nullptr)},
                                 {"seconds", fsm->CurrentStateTime()},
                                 {"states", std::move(states)}});
    }
  }
  return out;
}

json CoroutinesJson(bc::engine::Engine& engine) {
  json list = json::array();
  auto& time = engine.GetTime();
  for (const auto& c : engine.Coroutines().Live()) {
    const auto& wait = c->Waiting();
    json j = {{"waiting", WaitName(wait.kind)}};
    // Where() may throw; the message then takes the place of the location, in parentheses, so one
    // bad coroutine does not lose the whole list.
    try {
      j["where"] = c->Where();
    } catch (const std::exception& e) {
      j["where"] = std::string("(") + e.what() + ")";
    }
    // A coroutine without an owner is shown as the engine's own.
    if (const auto* owner = c->Owner())
      j["owner"] = owner->GetGameObject().Name() + " (" + owner->TypeName() + ")";
    else
      j["owner"] = "engine";
    using K = bc::engine::Yield::Kind;
    // ResumeAt is measured on the clock of the wait's kind, so each kind subtracts its own time:
    // resuming at 12.5 with TimeSinceStart at 10 leaves 2.5. Mixing the clocks would go wrong once
    // game time and real time differ. Other waits get no "secondsLeft" key.
    if (wait.kind == K::Seconds) j["secondsLeft"] = c->ResumeAt() - time.TimeSinceStart();
    if (wait.kind == K::SecondsRealtime) j["secondsLeft"] = c->ResumeAt() - time.UnscaledTime();
    list.push_back(std::move(j));
  }
  return list;
}

json PathJobsJson() {
  // "maxJobs" stays null without a pathfinding master, which tells that case from a master with no
  // jobs.
  json out = {{"running", json::array()}, {"waiting", json::array()}, {"maxJobs", nullptr}};
  auto* master = bc::world::PathfindMaster::GetInstance();
  if (!master) return out;
  out["maxJobs"] = master->MaxJobs();
  for (const auto& job : master->currentJobs()) out["running"].push_back(JobJson(*job));
  for (const auto& job : master->todoJobs()) out["waiting"].push_back(JobJson(*job));
  return out;
}

// Lists the channels the network component has now. A channel known only to the book is left out,
// and one without recorded traffic gets the book's empty shape.
json ChannelsJson(const PacketBook& book) {
  json list = json::array();
  auto* network = LiveComponents::Get<bc::framework::NetworkComponent>();
  if (!network) return list;
  for (auto* ch : network->GetAllNetworkChannels()) {
    // Starts from the book's object and adds to it, so a new key here must not reuse one that
    // ChannelJson writes, such as "seen" or "pending".
    json j = book.ChannelJson(ch->Name());
    j["name"] = ch->Name();
    j["state"] = bc::framework::NetworkChannelStateName(ch->GetState());
    j["address"] = ch->RemoteAddress();
    // The getter names differ by a letter or two: SentPacketCount feeds "sentPackets", while
    // SendPacketCount feeds "sendQueue". The receiving pair follows the same pattern.
    j["counters"] = {{"sentPackets", ch->SentPacketCount()},
                     {"receivedPackets", ch->ReceivedPacketCount()},
                     {"sendQueue", ch->SendPacketCount()},
                     {"receiveQueue", ch->ReceivePacketCount()},
                     {"missedHeartBeats", ch->MissHeartBeatCount()},
                     {"heldBytes", ch->HeldBytes()}};
    list.push_back(std::move(j));
  }
  return list;
}

}  // namespace bc::app
