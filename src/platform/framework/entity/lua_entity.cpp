/*
 * Describes the entity classes to the script environment: groups, entity logic, entities and the
 * component that manages them. Each class gets a lambda that lists its members as one chain, where
 * a Doc call describes the member named just before it. Most entries forward straight to the
 * native method; small lambdas step in where an overload has to be picked, a string converted or
 * an argument left at its default. Showing, hiding and attaching go through the component, while
 * groups and entities are bound for reading.
 */
#include "platform/framework/lua_framework_internal.h"

#include <optional>
#include <string>

#include "platform/engine/objects/transform.h"
#include "platform/framework/entity/entity.h"
#include "platform/framework/entity/entity_component.h"
#include "platform/framework/entity/entity_group.h"

namespace bc::framework {

void RegisterFrameworkEntityBindings(bc::lua::Env& env) {
  // Only the reading side of a group is bound; AddEntity, RemoveEntity, Update and DropDestroyed
  // stay native, so a script cannot put the list out of step with the manager. EntityCount is the
  // length of the list, including entries whose object was destroyed but not yet dropped, while
  // GetAllEntities leaves those out: with three entries and one destroyed, they give 3 and 2 until
  // DropDestroyed runs. The Name lambda returns by value, so the script side gets a copy rather
  // than a reference into the group.
  DeferClass<EntityGroup>(env, "Framework.EntityGroup", [](Class<EntityGroup>& cls) {
    cls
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
  });

  // Visible is the one member here with a setter, so a script can change it by assignment.
  // Available and Entity have a getter alone, because they follow from how the manager shows and
  // hides the entity.
  DeferClass<EntityLogic>(env, "Framework.EntityLogic", [](Class<EntityLogic>& cls) {
    EngineComponent(cls)
      .Summary("What an entity does; the entity manager calls it through the entity.")
      .Property("Available", &EntityLogic::Available)
      .Doc("True while the entity is shown.")
      .Property("Visible", &EntityLogic::Visible, &EntityLogic::SetVisible)
      .Doc("Whether the entity's object is shown; only a shown entity can be made visible.")
      .Property("Entity", &EntityLogic::GetEntity)
      .Doc("The entity this logic belongs to.");
  });
  DeferClass<Entity>(env, "Framework.Entity", [](Class<Entity>& cls) {
    // All four members are getters without setters: an entity's id, asset and group are chosen by
    // the arguments of ShowEntity and cannot be assigned afterwards.
    EngineComponent(cls)
      .Summary("An entity of the entity manager: its id, asset and group while shown.")
      .Property("Id", &Entity::Id)
      .Doc("The id it was shown with; 0 while the instance waits in the pool.")
      .Property("EntityAssetName", [](const Entity& e) { return e.EntityAssetName(); })
      .Doc("The asset the entity was shown from.")
      .Property("EntityGroup", &Entity::GetEntityGroup)
      .Doc("The group the entity is shown in.")
      .Property("Logic", &Entity::Logic)
      .Doc("The entity's logic.");
  });

  // Where several lambdas follow one name, each is a form of the same script method. HideEntity
  // and GetEntity tell their forms apart by the type of the first argument, for example an id
  // against an entity or an asset name. GetEntity wraps its string in a string_view to select the
  // native lookup by asset. AddEntityGroup passes the name alone, so any further native setting
  // keeps its default.
  DeferClass<EntityComponent>(env, "Framework.EntityComponent", [](Class<EntityComponent>& cls) {
    cls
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
                // Nothing is returned to the script, which can ask GetEntity for the id once the
                // entity is shown. The two strings belong to this call and end with it.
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
                // The three forms take two, four and three arguments, so their count alone
                // separates them. The transform comes in as a reference, so this form always has
                // one to pass on; a script without a transform uses the form with the user data
                // third.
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
        // A missing name and an empty one are different cases: without an argument the optional
        // has no value and the total over all assets is returned, while any string, even an empty
        // one, asks for that asset's own count.
        return asset ? c.FreeInstanceCount(std::string_view(*asset)) : c.FreeInstanceCount();
      })
      .Doc("entityAssetName", "Hidden instances waiting for reuse, of the asset or (without one) of all.")
      .Property("InstanceCapacity", &EntityComponent::InstanceCapacity, &EntityComponent::SetInstanceCapacity)
      .Doc("Hidden instances kept per asset.");
  });
}

}  // namespace bc::framework
