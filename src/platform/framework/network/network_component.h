#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/network/channel_helper.h"
#include "platform/framework/event/event_manager.h"
#include "platform/framework/core/framework_component.h"
#include "platform/engine/threading/frame_thread.h"
#include "platform/framework/network/network_channel.h"

namespace bc::framework {

// Network channels by name. Every frame it updates each channel, which
// delivers its received packets and events on the main thread, and late in
// the frame writes what was sent since (scripts' updates and coroutines run
// between the two), so a request leaves in the frame it was made. Channel
// events go through the event component's manager. Every member belongs to
// the frame thread that made the component, as its channels do.
class NetworkComponent : public FrameworkComponent {
 public:
  // Creates the channel, which initializes its helper. Throws
  // std::invalid_argument for a name in use or no helper, std::logic_error
  // when the scene has no event component.
  NetworkChannel* CreateNetworkChannel(std::string_view name, std::shared_ptr<ChannelHelper> helper);
  bool HasNetworkChannel(std::string_view name) const;
  // Null when there is none.
  NetworkChannel* GetNetworkChannel(std::string_view name) const;
  std::vector<NetworkChannel*> GetAllNetworkChannels() const;
  // Closes the channel and shuts its helper down; false when there is none.
  bool DestroyNetworkChannel(std::string_view name);
  size_t NetworkChannelCount() const {
    frameThread_.Check("NetworkComponent::NetworkChannelCount");
    return channels_.size();
  }

 protected:
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  bc::engine::FrameThread frameThread_;
  std::shared_ptr<EventManager> events_;  // kept while channels may still unsubscribe
  std::vector<std::unique_ptr<NetworkChannel>> channels_;
  std::vector<std::unique_ptr<NetworkChannel>> destroyed_;  // destroyed during Update, freed after it
  bool updating_ = false;
};

}  // namespace bc::framework
