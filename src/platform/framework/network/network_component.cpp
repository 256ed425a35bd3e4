/*
 * Owns a set of channels looked up by name and drives them from the frame loop. Creation hands
 * each channel the event manager, fetched once from the event component and then kept. Update
 * walks a copy of the list, so handlers can add or remove channels meanwhile. Destroying a channel
 * takes it out of the list at once, but during Update its memory is kept until the walk ends,
 * because its own code may still be on the stack.
 */
#include "platform/framework/network/network_component.h"

#include <stdexcept>

#include "platform/engine/core/engine.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"

namespace bc::framework {

NetworkChannel* NetworkComponent::CreateNetworkChannel(std::string_view name, std::shared_ptr<ChannelHelper> helper) {
  frameThread_.Check("NetworkComponent::CreateNetworkChannel");
  if (!helper) throw std::invalid_argument("network channel '" + std::string(name) + "' needs a channel helper");
  if (HasNetworkChannel(name)) throw std::invalid_argument("network channel '" + std::string(name) + "' already exists");
  // Looked up until the first success; later creations reuse the shared pointer, so they no longer
  // depend on finding the event component.
  if (!events_) {
    auto* events = LiveComponents::Get<EventComponent>();
    if (!events) throw std::logic_error("network channels need the framework's event component");
    events_ = events->SharedManager();
  }
  channels_.push_back(std::make_unique<NetworkChannel>(std::string(name), std::move(helper), *events_));
  return channels_.back().get();
}

bool NetworkComponent::HasNetworkChannel(std::string_view name) const { return GetNetworkChannel(name) != nullptr; }

NetworkChannel* NetworkComponent::GetNetworkChannel(std::string_view name) const {
  frameThread_.Check("NetworkComponent::GetNetworkChannel");
  for (const auto& c : channels_) {
    if (c->Name() == name) return c.get();
  }
  return nullptr;
}

std::vector<NetworkChannel*> NetworkComponent::GetAllNetworkChannels() const {
  frameThread_.Check("NetworkComponent::GetAllNetworkChannels");
  std::vector<NetworkChannel*> all;
  for (const auto& c : channels_) all.push_back(c.get());
  return all;
}

bool NetworkComponent::DestroyNetworkChannel(std::string_view name) {
  frameThread_.Check("NetworkComponent::DestroyNetworkChannel");
  for (auto it = channels_.begin(); it != channels_.end(); ++it) {
    if ((*it)->Name() != name) continue;
    // Moved out before the erase, which would otherwise destroy the channel ahead of the calls
    // below.
    std::unique_ptr<NetworkChannel> channel = std::move(*it);
    channels_.erase(it);
    // Stops delivery at once, also of what its current Update has not yet handed out.
    channel->Close();
    // Now, not when it is freed: a handler may attach the helper to a new channel next.
    channel->ShutdownHelper();
    channel->ExpireHandles();
    // A channel destroyed by one of its own handlers is still on the stack.
    if (updating_) destroyed_.push_back(std::move(channel));
    return true;
  }
  return false;
}

void NetworkComponent::Update() {
  frameThread_.Check("NetworkComponent::Update");
  double elapsed = 0, realElapsed = 0;
  if (auto* engine = bc::engine::Engine::Current()) {
    elapsed = engine->GetTime().DeltaTime();
    realElapsed = engine->GetTime().UnscaledDeltaTime();
  }
  updating_ = true;
  // Also runs when a handler's exception leaves Update; otherwise updating_ would stay true and
  // destroyed channels would pile up unfreed.
  struct Done {
    NetworkComponent& c;
    ~Done() {
      c.updating_ = false;
      c.destroyed_.clear();
    }
  } done{*this};
  // Handlers may create or destroy channels; walk a snapshot and skip the destroyed.
  for (NetworkChannel* channel : GetAllNetworkChannels()) {
    // A channel destroyed earlier in this walk is held by destroyed_, so its pointer can still be
    // asked here.
    if (channel->HandlesExpired()) continue;
    channel->Update(static_cast<float>(elapsed), static_cast<float>(realElapsed));
  }
}

void NetworkComponent::LateUpdate() {
  frameThread_.Check("NetworkComponent::LateUpdate");
  for (NetworkChannel* channel : GetAllNetworkChannels())
    if (!channel->HandlesExpired()) channel->FlushSends();
}

void NetworkComponent::OnDestroy() {
  frameThread_.Check("NetworkComponent::OnDestroy");
  // All handles expire before the first destructor runs, as clear() destroys the channels one
  // after another.
  for (auto& c : channels_) c->ExpireHandles();
  channels_.clear();
}

}  // namespace bc::framework
