#include "platform/framework/ui/lua_ui.h"

#include <optional>
#include <string>

#include "platform/engine/objects/component.h"
#include "platform/engine/objects/transform.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/entity/entity_component.h"
#include "platform/framework/entity/entity_group.h"
#include "platform/framework/ui/ui_component.h"
#include "platform/framework/ui/ui_form.h"
#include "platform/framework/ui/ui_group.h"

namespace bc::framework {
namespace {

using bc::lua::Class;
using bc::lua::Ref;

template <class T>
Class<T> EngineComponent(bc::lua::Env& env, const char* name) {
  Class<T> c(env, name);
  if (bc::lua::FindClass(env.State(), bc::lua::TypeKey<bc::engine::Component>())) c.template Base<bc::engine::Component>();
  return c;
}

void RegisterUI(bc::lua::Env& env) {
  Class<UIGroup>(env, "Framework.UIGroup")
      .Summary("A named layer of UI forms with a depth; the form opened or refocused last is on top.")
      .Property("Name", [](const UIGroup& g) { return g.Name(); })
      .Doc("The group's name.")
      .Property("Depth", &UIGroup::Depth, &UIGroup::SetDepth)
      .Doc("The group's depth; setting it tells the group helper and every form.")
      .Property("Pause", &UIGroup::Pause, &UIGroup::SetPause)
      .Doc("A paused group pauses every form in it.")
      .Property("UIFormCount", &UIGroup::UIFormCount)
      .Doc("How many forms are open in the group.")
      .Property("CurrentUIForm", &UIGroup::CurrentUIForm)
      .Doc("The form on top, or nil.")
      .Method("HasUIForm", [](const UIGroup& g, int serialId) { return g.HasUIForm(serialId); })
      .Doc("serialId", "Whether an open form of the group has the serial id.")
      .Method("GetUIForm", [](const UIGroup& g, int serialId) { return g.GetUIForm(serialId); },
              [](const UIGroup& g, std::string assetName) { return g.GetUIForm(std::string_view(assetName)); })
      .Doc("serialId | uiFormAssetName", "The open form with the serial id, or the first of the asset; nil when none.")
      .Method("GetAllUIForms", &UIGroup::GetAllUIForms)
      .Doc("", "The open forms, top first.");

  EngineComponent<UIFormLogic>(env, "Framework.UIFormLogic")
      .Summary("What a UI form does; the UI manager calls it through the form.")
      .Property("Available", &UIFormLogic::Available)
      .Doc("True while the form is open.")
      .Property("Visible", &UIFormLogic::Visible, &UIFormLogic::SetVisible)
      .Doc("Whether the form's object is shown; only an open form can be shown.")
      .Property("UIForm", &UIFormLogic::GetUIForm)
      .Doc("The form this logic belongs to.");
  EngineComponent<UIForm>(env, "Framework.UIForm")
      .Summary("A form of the UI manager: its serial id, asset and group while open.")
      .Property("SerialId", &UIForm::SerialId)
      .Doc("The id OpenUIForm returned; 0 while the instance waits in the pool.")
      .Property("UIFormAssetName", [](const UIForm& f) { return f.UIFormAssetName(); })
      .Doc("The asset the form was opened from.")
      .Property("UIGroup", &UIForm::GetUIGroup)
      .Doc("The group the form is open in.")
      .Property("DepthInUIGroup", &UIForm::DepthInUIGroup)
      .Doc("The form's place in its group, 1 at the bottom.")
      .Property("PauseCoveredUIForm", &UIForm::PauseCoveredUIForm)
      .Doc("Whether the forms below it are paused.")
      .Property("Logic", &UIForm::Logic)
      .Doc("The form's logic.");

  Class<UIComponent>(env, "Framework.UIComponent")
      .Base<FrameworkComponent>()
      .Summary("The UI manager: groups of forms, opening and closing forms by asset name, pooled instances.")
      .Property("UIGroupCount", &UIComponent::UIGroupCount)
      .Doc("How many UI groups exist.")
      .Method("HasUIGroup", [](const UIComponent& c, std::string n) { return c.HasUIGroup(n); })
      .Doc("name", "Whether a UI group of that name exists.")
      .Method("AddUIGroup", [](UIComponent& c, std::string n, std::optional<int> depth) { c.AddUIGroup(std::move(n), depth.value_or(0)); })
      .Doc("name, depth", "Adds a UI group (depth 0 when omitted); an error when the name is taken.")
      .Method("GetUIGroup", [](const UIComponent& c, std::string n) { return c.GetUIGroup(n); })
      .Doc("name", "The UI group of that name, or nil.")
      .Method("GetAllUIGroupNames", &UIComponent::UIGroupNames)
      .Doc("", "The group names in the order they were added.")
      .Method("OpenUIForm",
              [](UIComponent& c, std::string asset, std::string group) { return c.OpenUIForm(asset, group); },
              [](UIComponent& c, std::string asset, std::string group, bool pauseCovered) {
                return c.OpenUIForm(asset, group, pauseCovered);
              },
              [](UIComponent& c, std::string asset, std::string group, bool pauseCovered, Ref userData) {
                return c.OpenUIForm(asset, group, pauseCovered, userData);
              },
              [](UIComponent& c, std::string asset, std::string group, Ref userData) {
                return c.OpenUIForm(asset, group, false, userData);
              })
      .Doc("uiFormAssetName, uiGroupName | uiFormAssetName, uiGroupName, pauseCoveredUIForm | uiFormAssetName, "
           "uiGroupName, pauseCoveredUIForm, userData | uiFormAssetName, uiGroupName, userData",
           "Opens a form of the asset in the group with the user data (a scripted form's table); returns its serial id.")
      .Method("CloseUIForm", [](UIComponent& c, int serialId, Ref userData) { c.CloseUIForm(serialId, userData); },
              [](UIComponent& c, UIForm& form, Ref userData) { c.CloseUIForm(form, userData); })
      .Doc("serialId, userData | uiForm, userData", "Closes an open form; its instance waits in the pool for reuse.")
      .Method("CloseAllLoadedUIForms", [](UIComponent& c, Ref userData) { c.CloseAllLoadedUIForms(userData); })
      .Doc("userData", "Closes every open form.")
      .Method("RefocusUIForm", [](UIComponent& c, UIForm& form, Ref userData) { c.RefocusUIForm(form, userData); })
      .Doc("uiForm, userData", "Brings an open form to the top of its group.")
      .Method("HasUIForm", [](const UIComponent& c, int serialId) { return c.HasUIForm(serialId); },
              [](const UIComponent& c, std::string asset) { return c.HasUIForm(std::string_view(asset)); })
      .Doc("serialId | uiFormAssetName", "Whether a form with the serial id, or of the asset, is open.")
      .Method("GetUIForm", [](const UIComponent& c, int serialId) { return c.GetUIForm(serialId); },
              [](const UIComponent& c, std::string asset) { return c.GetUIForm(std::string_view(asset)); })
      .Doc("serialId | uiFormAssetName", "The open form with the serial id, or the first of the asset; nil when none.")
      .Method("GetAllLoadedUIForms", &UIComponent::GetAllLoadedUIForms)
      .Doc("", "Every open form, by serial id.")
      .Method("IsValidUIForm", [](const UIComponent& c, UIForm* form) { return c.IsValidUIForm(form); })
      .Doc("uiForm", "Whether the form is open.")
      .Method("FreeInstanceCount", [](const UIComponent& c, std::optional<std::string> asset) {
        return asset ? c.FreeInstanceCount(std::string_view(*asset)) : c.FreeInstanceCount();
      })
      .Doc("uiFormAssetName", "Closed instances waiting for reuse, of the asset or (without one) of all.")
      .Property("InstanceCapacity", &UIComponent::InstanceCapacity, &UIComponent::SetInstanceCapacity)
      .Doc("Closed instances kept per asset.");
}

void RegisterEntities(bc::lua::Env& env) {
  Class<EntityGroup>(env, "Framework.EntityGroup")
      .Summary("A named set of shown entities.")
      .Property("Name", [](const EntityGroup& g) { return g.Name(); })
      .Doc("The group's name.")
      .Property("EntityCount", &EntityGroup::EntityCount)
      .Doc("How many entities of the group are shown.")
      .Method("HasEntity", [](const EntityGroup& g, int id) { return g.HasEntity(id); })
      .Doc("entityId", "Whether a shown entity of the group has the id.")
      .Method("GetEntity", [](const EntityGroup& g, int id) { return g.GetEntity(id); })
      .Doc("entityId", "The shown entity with the id, or nil.")
      .Method("GetAllEntities", &EntityGroup::GetAllEntities)
      .Doc("", "The shown entities, in the order shown.");

  EngineComponent<EntityLogic>(env, "Framework.EntityLogic")
      .Summary("What an entity does; the entity manager calls it through the entity.")
      .Property("Available", &EntityLogic::Available)
      .Doc("True while the entity is shown.")
      .Property("Visible", &EntityLogic::Visible, &EntityLogic::SetVisible)
      .Doc("Whether the entity's object is shown; only a shown entity can be made visible.")
      .Property("Entity", &EntityLogic::GetEntity)
      .Doc("The entity this logic belongs to.");
  EngineComponent<Entity>(env, "Framework.Entity")
      .Summary("An entity of the entity manager: its id, asset and group while shown.")
      .Property("Id", &Entity::Id)
      .Doc("The id it was shown with; 0 while the instance waits in the pool.")
      .Property("EntityAssetName", [](const Entity& e) { return e.EntityAssetName(); })
      .Doc("The asset the entity was shown from.")
      .Property("EntityGroup", &Entity::GetEntityGroup)
      .Doc("The group the entity is shown in.")
      .Property("Logic", &Entity::Logic)
      .Doc("The entity's logic.");

  Class<EntityComponent>(env, "Framework.EntityComponent")
      .Base<FrameworkComponent>()
      .Summary("The entity manager: entities shown by id from prefab assets, attached to each other, pooled.")
      .Property("EntityGroupCount", &EntityComponent::EntityGroupCount)
      .Doc("How many entity groups exist.")
      .Method("HasEntityGroup", [](const EntityComponent& c, std::string n) { return c.HasEntityGroup(n); })
      .Doc("name", "Whether an entity group of that name exists.")
      .Method("AddEntityGroup", [](EntityComponent& c, std::string n) { c.AddEntityGroup(std::move(n)); })
      .Doc("name", "Adds an entity group; an error when the name is taken.")
      .Method("GetEntityGroup", [](const EntityComponent& c, std::string n) { return c.GetEntityGroup(n); })
      .Doc("name", "The entity group of that name, or nil.")
      .Method("GetAllEntityGroupNames", &EntityComponent::EntityGroupNames)
      .Doc("", "The group names in the order they were added.")
      .Method("ShowEntity",
              [](EntityComponent& c, int id, std::string asset, std::string group, Ref userData) {
                c.ShowEntity(id, asset, group, userData);
              })
      .Doc("entityId, entityAssetName, entityGroupName, userData",
           "Shows an entity of the asset in the group under the id, with the user data (a scripted entity's table).")
      .Method("HideEntity", [](EntityComponent& c, int id, Ref userData) { c.HideEntity(id, userData); },
              [](EntityComponent& c, Entity& entity, Ref userData) { c.HideEntity(entity, userData); })
      .Doc("entityId, userData | entity, userData",
           "Hides a shown entity, its attached children first; its instance waits in the pool for reuse.")
      .Method("HideAllLoadedEntities", [](EntityComponent& c, Ref userData) { c.HideAllLoadedEntities(userData); })
      .Doc("userData", "Hides every shown entity.")
      .Method("HasEntity", [](const EntityComponent& c, int id) { return c.HasEntity(id); })
      .Doc("entityId", "Whether an entity with the id is shown.")
      .Method("GetEntity", [](const EntityComponent& c, int id) { return c.GetEntity(id); },
              [](const EntityComponent& c, std::string asset) { return c.GetEntity(std::string_view(asset)); })
      .Doc("entityId | entityAssetName", "The shown entity with the id, or the first of the asset; nil when none.")
      .Method("GetAllLoadedEntities", &EntityComponent::GetAllLoadedEntities)
      .Doc("", "Every shown entity, by id.")
      .Property("EntityCount", &EntityComponent::EntityCount)
      .Doc("How many entities are shown.")
      .Method("AttachEntity",
              [](EntityComponent& c, int child, int parent) { c.AttachEntity(child, parent); },
              [](EntityComponent& c, int child, int parent, bc::engine::Transform& parentTransform, Ref userData) {
                c.AttachEntity(child, parent, &parentTransform, userData);
              },
              [](EntityComponent& c, int child, int parent, Ref userData) { c.AttachEntity(child, parent, userData); })
      .Doc("childEntityId, parentEntityId | childEntityId, parentEntityId, parentTransform, userData | childEntityId, "
           "parentEntityId, userData",
           "Attaches the child under the parent (or a transform in the parent's tree); the parent hears of it first.")
      .Method("DetachEntity", [](EntityComponent& c, int child, Ref userData) { c.DetachEntity(child, userData); })
      .Doc("childEntityId, userData", "Detaches the entity from its parent; nothing when it has none.")
      .Method("DetachChildEntities", [](EntityComponent& c, int parent, Ref userData) { c.DetachChildEntities(parent, userData); })
      .Doc("parentEntityId, userData", "Detaches every child of the entity.")
      .Method("GetParentEntity", [](const EntityComponent& c, int child) { return c.GetParentEntity(child); })
      .Doc("childEntityId", "The entity it is attached to, or nil.")
      .Method("GetChildEntities", [](const EntityComponent& c, int parent) { return c.GetChildEntities(parent); })
      .Doc("parentEntityId", "The entities attached to it.")
      .Method("FreeInstanceCount", [](const EntityComponent& c, std::optional<std::string> asset) {
        return asset ? c.FreeInstanceCount(std::string_view(*asset)) : c.FreeInstanceCount();
      })
      .Doc("entityAssetName", "Hidden instances waiting for reuse, of the asset or (without one) of all.")
      .Property("InstanceCapacity", &EntityComponent::InstanceCapacity, &EntityComponent::SetInstanceCapacity)
      .Doc("Hidden instances kept per asset.");
}

}  // namespace

void RegisterFrameworkUiBindings(bc::lua::Env& env) {
  RegisterUI(env);
  RegisterEntities(env);
}

}  // namespace bc::framework
