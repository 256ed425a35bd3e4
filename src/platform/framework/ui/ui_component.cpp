/*
 * Manages UI forms from opening to reuse: it keeps named groups, creates or reuses form instances,
 * and tracks which ones are open by serial id. Opening takes an instance from the pool or loads
 * and instantiates the asset, initialises the form, records it, adds it to its group and then runs
 * its open step. Closing undoes the record first, runs the scripts, and returns the instance to
 * the pool or releases it. Scripts may open, close or destroy forms in the middle of these steps,
 * so the table of open forms is updated before they run and checked again after. Helper objects
 * are created on first need, and configured groups are added with them.
 */
#include "platform/framework/ui/ui_component.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/engine/threading/client_context.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/scene/field_reader.h"
#include "platform/engine/log/log.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/core/live_components.h"
#include "platform/framework/event/event_component.h"
#include "platform/framework/resource/resource_component.h"
#include "platform/framework/fsm/first_failure.h"
#include "platform/framework/ui/ui_event_args.h"
#include "platform/framework/ui/ui_form.h"

namespace bc::framework {

namespace {
// Each client may set its own.
struct HelperNames {
  // Starting names for a client that has not called SetDefaultHelperTypeNames.
  std::pair<std::string, std::string> names{"Framework.DefaultUIFormHelper", "Framework.DefaultUIGroupHelper"};
};
bc::engine::ClientLocal<HelperNames> g_defaultHelpers;

std::pair<std::string, std::string>& DefaultHelpers() { return g_defaultHelpers->names; }
}  // namespace

// Affects components constructed afterwards: the constructor copies the names, so an existing
// component keeps those it has.
void UIComponent::SetDefaultHelperTypeNames(std::string uiFormHelperTypeName, std::string uiGroupHelperTypeName) {
  DefaultHelpers() = {std::move(uiFormHelperTypeName), std::move(uiGroupHelperTypeName)};
}

UIComponent::UIComponent()
    : m_UIFormHelperTypeName(DefaultHelpers().first), m_UIGroupHelperTypeName(DefaultHelpers().second) {}
UIComponent::~UIComponent() = default;

// Reads the group list, the helper type names and the pool settings. A key that is absent leaves
// the current value in place.
void UIComponent::Configure(const bc::engine::FieldReader& fields) {
  if (const nlohmann::json* raw = fields.Raw("m_UIGroups")) {
    const std::string place = fields.PlaceOf("m_UIGroups");
    if (!raw->is_array()) bc::engine::FieldReader::Mismatch(*raw, "array", place);
    std::vector<std::pair<std::string, int>> groups;
    for (size_t i = 0; i < raw->size(); ++i) {
      const auto& entry = (*raw)[i];
      const std::string at = place + "[" + std::to_string(i) + "]";
      std::string name;
      // The list position is the default depth: ["Main", {"name": "Popup", "depth": 10}, "Top"]
      // gives depths 0, 10 and 2.
      int depth = static_cast<int>(i);
      if (entry.is_object()) {
        bc::engine::FieldReader group(entry, at);
        if (!group.Read("name", name)) throw bc::engine::FieldError(at + ": a UI group needs a \"name\"");
        group.Read("depth", depth);
        // Reports keys other than name and depth, so a misspelt "depth" does not silently fall
        // back to the index.
        group.CheckAllRead();
      } else {
        bc::engine::FieldReader::Convert(entry, name, at);
      }
      if (name.empty()) throw bc::engine::FieldError(at + ": a UI group needs a name");
      for (const auto& [n, d] : groups)
        if (n == name) throw bc::engine::FieldError(at + ": the UI group " + name + " is given twice");
      groups.emplace_back(std::move(name), depth);
    }
    // Stored only once the whole list has passed, so a bad entry leaves the previous groups
    // untouched. The groups themselves are created later, in EnsureHelpers.
    configuredGroups_ = std::move(groups);
  }
  for (auto [key, target] : {std::pair{"m_UIFormHelperTypeName", &m_UIFormHelperTypeName},
                             std::pair{"m_UIGroupHelperTypeName", &m_UIGroupHelperTypeName}}) {
    std::string type = *target;
    if (!fields.Read(key, type)) continue;
    // Checks only that the type is registered. Whether it really is a helper of the right kind
    // shows at the dynamic_cast when it is created.
    if (!GetEngine().ComponentTypes().Find(type)) fields.Fail(key, "unknown component type \"" + type + "\"");
    *target = std::move(type);
  }
  pool_.Configure(fields);
}

void UIComponent::Awake() { EnsureHelpers(); }

// Creates the root object and form helper if there is none alive, then the configured groups. It
// is called from Awake and again before groups or forms are added, since those calls may come
// before Awake or after the helper was destroyed.
void UIComponent::EnsureHelpers() {
  if (formHelper_ && !formHelper_->IsDestroyed()) return;
  instanceRoot_ = GetEngine().CreateGameObject("UI Form Instances");
  instanceRoot_->GetTransform().SetParent(&GetTransform(), false);
  bc::engine::Component* c = instanceRoot_->AddComponent(m_UIFormHelperTypeName);
  formHelper_ = dynamic_cast<UIFormHelperBase*>(c);
  if (!formHelper_) {
    // Removes the half-built root. formHelper_ is null at this point, so the next call tries again
    // from the start.
    GetEngine().DestroyImmediate(instanceRoot_);
    instanceRoot_ = nullptr;
    throw std::invalid_argument("UI component: " + m_UIFormHelperTypeName + " is not a UI form helper");
  }
  // formHelper_ has to be set before this loop, because AddUIGroup calls EnsureHelpers again and
  // would otherwise recurse. Groups that survive from an earlier run are skipped by name.
  for (const auto& [name, depth] : configuredGroups_)
    if (!FindGroup(name)) AddUIGroup(name, depth);
}

// Needs instanceRoot_ as the parent, so EnsureHelpers must have run. An object whose component is
// of the wrong kind is destroyed before the error is thrown.
UIGroupHelperBase* UIComponent::CreateGroupHelper(const std::string& name) {
  auto* object = GetEngine().CreateGameObject("UI Group - " + name);
  object->GetTransform().SetParent(&instanceRoot_->GetTransform(), false);
  auto* helper = dynamic_cast<UIGroupHelperBase*>(object->AddComponent(m_UIGroupHelperTypeName));
  if (!helper) {
    GetEngine().DestroyImmediate(object);
    throw std::invalid_argument("UI component: " + m_UIGroupHelperTypeName + " is not a UI group helper");
  }
  return helper;
}

UIComponent::GroupEntry* UIComponent::FindGroup(std::string_view name) const {
  for (const auto& g : groups_)
    if (g->group->Name() == name) return g.get();
  return nullptr;
}

bool UIComponent::HasUIGroup(std::string_view name) const { return FindGroup(name) != nullptr; }

void UIComponent::AddUIGroup(std::string name, int depth) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (name.empty()) throw std::invalid_argument("a UI group needs a name");
  if (FindGroup(name)) throw std::invalid_argument("a UI group named " + name + " already exists");
  EnsureHelpers();
  // Checked a second time because EnsureHelpers may just have added the configured groups. If
  // "Main" is configured and a script adds "Main" before Awake, the first check passes and this
  // one catches the duplicate.
  if (FindGroup(name)) throw std::invalid_argument("a UI group named " + name + " already exists");
  UIGroupHelperBase* helper = CreateGroupHelper(name);
  auto entry = std::make_unique<GroupEntry>();
  entry->helperObject = &helper->GetGameObject();
  entry->group = std::make_unique<UIGroup>(std::move(name), depth, helper);
  // Added last, so a helper that cannot be created leaves the group list unchanged.
  groups_.push_back(std::move(entry));
}

UIGroup* UIComponent::GetUIGroup(std::string_view name) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  GroupEntry* g = FindGroup(name);
  return g ? g->group.get() : nullptr;
}

std::vector<std::string> UIComponent::UIGroupNames() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::vector<std::string> names;
  for (const auto& g : groups_) names.push_back(g->group->Name());
  return names;
}

// An asset loaded here has to be given back once its instance is gone, through Release or a direct
// UnloadAsset.
std::shared_ptr<const bc::engine::Prefab> UIComponent::LoadAsset(const std::string& assetName) const {
  auto* resource = LiveComponents::Get<ResourceComponent>();
  if (!resource) throw std::runtime_error("UI form " + assetName + ": there is no resource component to load it");
  return resource->LoadAsset(assetName);
}

// Listeners of the failure event hear of every form that could not be
// opened; the caller gets the error as well.
int UIComponent::OpenUIForm(std::string_view uiFormAssetName, std::string_view uiGroupName, bool pauseCoveredUIForm,
                            const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  // Taken before anything can fail, so the failure event has an id to report. A failed attempt
  // uses up its number.
  const int serialId = ++serial_;
  try {
    OpenUIForm(serialId, std::string(uiFormAssetName), uiGroupName, pauseCoveredUIForm, userData);
  } catch (const std::exception& e) {
    if (auto* events = LiveComponents::Get<EventComponent>()) {
      auto failure = std::make_shared<OpenUIFormFailureEventArgs>();
      failure->SerialId = serialId;
      failure->UIFormAssetName = std::string(uiFormAssetName);
      failure->UIGroupName = std::string(uiGroupName);
      failure->ErrorMessage = e.what();
      events->Fire({}, std::move(failure));
    }
    throw;
  }
  return serialId;
}

// Does the actual opening under an id already chosen. Each step that fails undoes what the earlier
// ones set up before the error goes on to the public overload, which reports it.
void UIComponent::OpenUIForm(int serialId, const std::string& name, std::string_view uiGroupName,
                             bool pauseCoveredUIForm, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (name.empty()) throw std::invalid_argument("a UI form needs an asset name");
  EnsureHelpers();
  GroupEntry* entry = FindGroup(uiGroupName);
  if (!entry) throw std::invalid_argument("UI form " + name + ": there is no UI group " + std::string(uiGroupName));
  UIGroup& group = *entry->group;

  // An empty instance means the pool had none for this asset name, so the asset is loaded and
  // instantiated below.
  auto [asset, instance] = pool_.Take(name);
  bool isNewInstance = false;
  if (!instance) {
    asset = LoadAsset(name);
    try {
      instance = formHelper_->InstantiateUIForm(asset);
    } catch (...) {
      // No instance exists to carry the asset into Release, so it is unloaded directly.
      if (auto* resource = LiveComponents::Get<ResourceComponent>()) resource->UnloadAsset(asset);
      throw;
    }
    isNewInstance = true;
  }

  UIForm* form = formHelper_->CreateUIForm(instance, group, userData);
  if (!form) {
    // Released rather than recycled: the form was never set up, so its instance must not enter the
    // pool.
    Release(asset, instance);
    throw std::runtime_error("UI form " + name + " could not be created");
  }
  try {
    form->OnInit(serialId, name, group, pauseCoveredUIForm, isNewInstance, userData);
  } catch (...) {
    Release(asset, instance);
    throw;
  }
  // Recorded before OnOpen so that the form's script can already find or close itself by id;
  // during OnInit it cannot yet. The token expires with the object, which is how a destroyed form
  // is noticed later.
  opened_[serialId] = Opened{asset, instance, instance->LifetimeToken()};
  group.AddUIForm(form);
  try {
    form->OnOpen(userData);
  } catch (...) {
    // A script may have closed the form already before failing.
    if (opened_.erase(serialId)) {
      // Reached only if the entry was still there. Without that condition, a form closed by its
      // own OnOpen would be recycled twice, and its instance could be offered to the pool two
      // times.
      group.RemoveUIForm(form);
      Recycle(*form, asset, instance);
    }
    throw;
  }
  group.Refresh();
}

// Returns null both for an id that is not open and for a form whose object was destroyed but not
// yet swept by DropDestroyed.
UIForm* UIComponent::GetUIForm(int serialId) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  auto it = opened_.find(serialId);
  if (it == opened_.end() || it->second.alive.expired()) return nullptr;
  return it->second.instance->GetComponent<UIForm>();
}

UIForm* UIComponent::GetUIForm(std::string_view uiFormAssetName) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  for (const auto& [id, o] : opened_)
    if (UIForm* f = GetUIForm(id); f && f->UIFormAssetName() == uiFormAssetName) return f;
  return nullptr;
}

std::vector<UIForm*> UIComponent::GetAllLoadedUIForms() const {
  BC_ASSERT_FRAME_THREAD(Thread());
  std::vector<UIForm*> out;
  for (const auto& [id, o] : opened_)
    if (UIForm* f = GetUIForm(id)) out.push_back(f);
  return out;
}

// Looks the form up by its current id and compares pointers, so a closed form fails. Reuse can
// bring the same object back under a new id, and then an old pointer passes again; a serial id is
// the stricter thing to keep.
bool UIComponent::IsValidUIForm(const UIForm* uiForm) const {
  BC_ASSERT_FRAME_THREAD(Thread());
  return uiForm && !uiForm->IsDestroyed() && GetUIForm(uiForm->SerialId()) == uiForm;
}

void UIComponent::CloseUIForm(int serialId, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  UIForm* form = GetUIForm(serialId);
  if (!form) throw std::invalid_argument("no open UI form has the serial id " + std::to_string(serialId));
  CloseUIForm(*form, userData);
}

// The bookkeeping is done whatever the scripts' steps raise, so a failing
// OnClose never leaves the form half open; the first error is raised after.
void UIComponent::CloseUIForm(UIForm& uiForm, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!IsValidUIForm(&uiForm))
    throw std::invalid_argument("UI form " + uiForm.UIFormAssetName() + " is not open");
  auto it = opened_.find(uiForm.SerialId());
  // Copied before the erase, as Recycle still needs the asset and instance. With the entry gone, a
  // CloseUIForm call from within OnClose throws "not open" instead of closing the form again.
  Opened opened = it->second;
  opened_.erase(it);
  UIGroup* group = uiForm.GetUIGroup();
  FirstFailure steps;
  steps.Run([&] { group->RemoveUIForm(&uiForm); });
  steps.Run([&] { uiForm.OnClose(shuttingDown_, userData); });
  steps.Run([&] { group->Refresh(); });
  Recycle(uiForm, opened.asset, opened.instance);
  steps.Finish();
}

void UIComponent::CloseAllLoadedUIForms(const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  FirstFailure steps;
  // Walks a snapshot, since closing changes the table. If closing A also closes B, B is still in
  // the list and is skipped by the validity check; a form opened meanwhile is not in the list and
  // stays open.
  for (UIForm* form : GetAllLoadedUIForms()) {
    if (!IsValidUIForm(form)) continue;
    steps.Run([&] { CloseUIForm(*form, userData); });
  }
  steps.Finish();
}

void UIComponent::RefocusUIForm(UIForm& uiForm, const bc::lua::Ref& userData) {
  BC_ASSERT_FRAME_THREAD(Thread());
  if (!IsValidUIForm(&uiForm)) throw std::invalid_argument("UI form " + uiForm.UIFormAssetName() + " is not open");
  UIGroup* group = uiForm.GetUIGroup();
  group->RefocusUIForm(&uiForm);
  // The group is reordered and refreshed before OnRefocus, so the script sees the new order, and
  // an error from it does not undo the move.
  group->Refresh();
  uiForm.OnRefocus(userData);
}

void UIComponent::Recycle(UIForm& form, const std::shared_ptr<const bc::engine::Prefab>& asset,
                          bc::engine::GameObject* instance) {
  // Copied before OnRecycle, so the pool key does not depend on what that call resets.
  const std::string name = form.UIFormAssetName();
  form.OnRecycle();
  // A script may have destroyed the object while closing; then there is nothing to pool and only
  // the asset is given back.
  if (instance->IsDestroyed()) {
    if (auto* resource = LiveComponents::Get<ResourceComponent>()) resource->UnloadAsset(asset);
    return;
  }
  instance->SetActive(false);
  // At shutdown the pool is bypassed; otherwise the instance is released only when the pool does
  // not keep it.
  if (shuttingDown_ || !pool_.Keep(name, asset, instance)) Release(asset, instance);
}

void UIComponent::Release(const std::shared_ptr<const bc::engine::Prefab>& asset, bc::engine::GameObject* instance) {
  if (formHelper_ && !formHelper_->IsDestroyed()) {
    formHelper_->ReleaseUIForm(asset, instance);
    return;
  }
  // Without a living helper the instance is discarded directly, so cleanup does not depend on the
  // order in which objects are destroyed.
  InstancePool::Discard(GetEngine(), asset, instance);
}

// Clears out forms whose objects were destroyed from outside. They get no OnClose and no
// recycling, since the object is gone; their asset is still unloaded.
void UIComponent::DropDestroyed() {
  const uint64_t destructions = GetEngine().Destructions();
  if (sweptAt_ == destructions) return;
  // Stored before the sweep, so a destruction that happens during it changes the engine's count
  // and makes the next call sweep again. While the count stays the same, a frame costs one
  // comparison.
  sweptAt_ = destructions;
  for (auto it = opened_.begin(); it != opened_.end();) {
    if (!it->second.alive.expired()) {
      ++it;
      continue;
    }
    // The entry does not record its group, so each group is asked to drop its destroyed forms.
    for (const auto& g : groups_) g->group->DropDestroyed();
    if (auto* resource = LiveComponents::Get<ResourceComponent>()) resource->UnloadAsset(it->second.asset);
    it = opened_.erase(it);
  }
}

void UIComponent::Update() {
  DropDestroyed();
  const double elapse = GetEngine().GetTime().DeltaTime();
  const double real = GetEngine().GetTime().UnscaledDeltaTime();
  // Loops by index because a form's update may add a group, which can reallocate the vector and
  // would invalidate iterators. A group added that way is updated in the same pass.
  for (size_t i = 0; i < groups_.size(); ++i) groups_[i]->group->Update(elapse, real);
}

void UIComponent::CloseAllAtShutdown() {
  // Set before closing: OnClose is passed this flag, and Recycle then releases instances instead
  // of pooling them.
  shuttingDown_ = true;
  DropDestroyed();
  try {
    CloseAllLoadedUIForms();
  } catch (const std::exception& e) {
    bc::engine::log::Error("UI component: closing the forms at shutdown failed: {}", e.what());
  }
  // Comes after the forms are closed and runs even if that failed, to empty the pool of instances
  // left from earlier closings.
  pool_.ReleaseAll([this](const InstancePool::Asset& asset, bc::engine::GameObject* instance) { Release(asset, instance); });
}

}  // namespace bc::framework
