/*
 * Plays sounds through named groups, each with a limited number of agents that own one audio
 * source apiece. PlaySound takes a serial id, looks up the group, lets PickAgent create, reuse or
 * take over an agent, then sets up the source and starts it. The serial id stored in the agent is
 * what StopSound and IsPlaying search for later. Group mute and volume reach the sources through
 * SoundGroup::Apply, both at the start of a play and when the group changes. Configure builds the
 * groups from scene data and swaps them in as a whole.
 */
#include "platform/framework/sound/sound_component.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/engine/audio/audio_source.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/engine/math/mathf.h"
#include "platform/engine/objects/transform.h"

namespace bc::framework {

using bc::engine::AudioSource;

void SoundGroup::SetMute(bool mute) {
  mute_ = mute;
  for (auto& a : agents_) Apply(a);
}

void SoundGroup::SetVolume(float volume) {
  // A NaN or infinite volume becomes silence; other values are clamped, so 1.5 becomes 1.
  volume_ = std::isfinite(volume) ? bc::engine::mathf::Clamp01(volume) : 0.0f;
  for (auto& a : agents_) Apply(a);
}

void SoundGroup::Apply(SoundAgent& agent) const {
  // The source belongs to a game object that can be destroyed while the agent still refers to it,
  // so it is checked before each use.
  if (!agent.source || agent.source->IsDestroyed()) return;
  agent.source->SetMute(mute_ || agent.params.MuteInSoundGroup);
  // Computed from the two stored factors rather than from the source's current volume, so repeated
  // calls do not compound.
  agent.source->SetVolume(volume_ * agent.params.VolumeInSoundGroup);
}

void SoundComponent::AddSoundGroup(std::string name, int agentHelperCount) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (agentHelperCount < 1) throw std::invalid_argument("a sound group needs at least one agent");
  SoundGroup g;
  g.agentHelperCount_ = agentHelperCount;
  groups_.Add(std::move(name), std::move(g));
}

int SoundComponent::PlaySound(std::string_view asset, std::string_view group) {
  BC_ASSERT_FRAME_THREAD(Thread());
  return PlaySound(asset, group, 0, PlaySoundParams{});
}

// Returns the agent to play on, or null when all usable ones are busy with higher priorities.
// Until the group has reached agentHelperCount_ a new agent is added, even if an existing one is
// idle. After that the first idle agent wins, and only then is a playing one taken over.
SoundAgent* SoundComponent::PickAgent(SoundGroup& group, std::string_view groupName, int priority) {
  auto& agents = group.agents_;
  // Sources are made on first use: a scene's groups cost nothing until they play.
  if (agents.size() < size_t(group.agentHelperCount_)) {
    auto* go = GetEngine().CreateGameObject(fmt::format("Sound Agent Helper - {} - {}", groupName, agents.size()));
    go->GetTransform().SetParent(&GetTransform(), false);
    auto* source = go->AddComponent<AudioSource>();
    source->SetPlayOnAwake(false);
    agents.push_back(SoundAgent{source});
    return &agents.back();
  }
  SoundAgent* pick = nullptr;
  for (auto& a : agents) {
    if (!a.source || a.source->IsDestroyed()) continue;
    if (!a.source->IsPlaying()) return &a;
    // Otherwise the lowest priority, the oldest among equals, if it is no higher than the new one.
    if (a.params.Priority > priority) continue;
    // With agents playing at priorities 3, 1 and 1, a new sound of priority 1 takes whichever of
    // the two 1s started first; a new sound of priority 0 finds none and gets null.
    if (!pick || a.params.Priority < pick->params.Priority ||
        (a.params.Priority == pick->params.Priority && a.startedAt < pick->startedAt))
      pick = &a;
  }
  return pick;
}

int SoundComponent::PlaySound(std::string_view asset, std::string_view groupName, int priority,
                              const PlaySoundParams& params, std::optional<bc::engine::Vector3> worldPosition) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Taken before anything can fail, so every call returns a distinct id, including those that only
  // log an error.
  const int serial = ++nextSerial_;
  SoundGroup* group = groups_.Get(groupName);
  if (!group) {
    bc::engine::log::Error("sound {}: no sound group named {}", asset, groupName);
    return serial;
  }
  const PlaySoundParams& p = params;
  // The choice depends on the Priority inside params; the separate priority argument is only
  // stored in the play record.
  SoundAgent* agent = PickAgent(*group, groupName, p.Priority);
  if (!agent) {
    bc::engine::log::Error("sound {}: every agent of sound group {} plays a sound of higher priority", asset, groupName);
    // A play refused for lack of an agent is still recorded, with a null source; one naming an
    // unknown group is not.
    Record({serial, std::string(asset), std::string(groupName), priority, p, worldPosition, nullptr});
    return serial;
  }
  // On a takeover this replaces the earlier sound's id, so StopSound and IsPlaying no longer find
  // that sound.
  agent->serialId = serial;
  agent->asset = std::string(asset);
  agent->params = p;
  agent->worldPosition = worldPosition;
  // A running count instead of a clock, so no two plays tie when PickAgent looks for the oldest.
  agent->startedAt = ++plays_;
  AudioSource& source = *agent->source;
  source.SetClip(bc::engine::AudioClip{std::string(asset), 0});
  source.SetLoop(p.Loop);
  source.SetPitch(p.Pitch);
  // Must follow the assignment of params above, because Apply reads the agent's mute flag and
  // volume from them.
  group->Apply(*agent);
  auto& t = source.GetTransform();
  // The agent may have been placed elsewhere by an earlier play, so without a position it goes
  // back to the component's own origin.
  if (worldPosition) t.SetPosition(*worldPosition);
  else t.SetLocalPosition(bc::engine::Vector3{});
  source.Play();
  source.SetTime(p.Time);
  Record({serial, std::string(asset), std::string(groupName), priority, p, worldPosition, &source});
  return serial;
}

void SoundComponent::Record(PlayedSound played) {
  played_.push_back(std::move(played));
  // Drops the oldest record once the limit is passed, which bounds the history.
  if (played_.size() > kPlayedKept) played_.pop_front();
}

bool SoundComponent::StopSound(int serialId) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // An agent keeps its serial id after its sound has ended, so the match also requires that the
  // source is playing; stopping the same id twice gives true, then false.
  for (const auto& name : groups_.Names())
    for (auto& a : groups_.Get(name)->agents_)
      if (a.serialId == serialId && a.source && !a.source->IsDestroyed() && a.source->IsPlaying()) {
        a.source->Stop();
        return true;
      }
  return false;
}

bool SoundComponent::IsPlaying(int serialId) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  for (const auto& name : groups_.Names())
    for (const auto& a : groups_.Get(name)->agents_)
      if (a.serialId == serialId && a.source && !a.source->IsDestroyed()) return a.source->IsPlaying();
  return false;
}

void SoundComponent::Configure(const bc::engine::FieldReader& fields) {
  // Without the field, the groups already present stay as they are.
  const nlohmann::json* raw = fields.Raw("m_SoundGroups");
  if (!raw) return;
  const std::string place = fields.PlaceOf("m_SoundGroups");
  if (!raw->is_array()) bc::engine::FieldReader::Mismatch(*raw, "array", place);
  // Filled separately and moved into groups_ at the end, so an exception part-way leaves the
  // current groups unchanged.
  NamedGroups<SoundGroup> groups;
  for (size_t i = 0; i < raw->size(); ++i) {
    const auto& entry = (*raw)[i];
    const std::string at = place + "[" + std::to_string(i) + "]";
    std::string name;
    SoundGroup g;
    // An entry is either a bare name, which keeps the SoundGroup defaults, or an object with a
    // required name and optional mute, volume and agentHelperCount.
    if (entry.is_string()) {
      name = entry.get<std::string>();
    } else if (entry.is_object()) {
      bc::engine::FieldReader f(entry, at);
      if (!f.Read("name", name)) f.Fail("name", "is required");
      f.Read("mute", g.mute_);
      float volume = 1;
      if (f.Read("volume", volume)) {
        // The finiteness test is needed because NaN passes both range comparisons.
        if (!std::isfinite(volume) || volume < 0 || volume > 1) f.Fail("volume", "must be from 0 to 1");
        g.volume_ = volume;
      }
      if (f.Read("agentHelperCount", g.agentHelperCount_) && (g.agentHelperCount_ < 1 || g.agentHelperCount_ > 64))
        f.Fail("agentHelperCount", "must be from 1 to 64");
      f.CheckAllRead();
    } else {
      bc::engine::FieldReader::Mismatch(entry, "string or object", at);
    }
    if (name.empty() || groups.Has(name))
      fields.Fail("m_SoundGroups", "entry " + std::to_string(i) + " is empty or given twice");
    groups.Add(name, std::move(g));
  }
  groups_ = std::move(groups);
}

}  // namespace bc::framework
