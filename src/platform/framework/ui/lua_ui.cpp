/*
 * Exposes the UI manager, its groups, its forms and their logic to Lua, along with the event for a
 * form that could not be opened. The bindings are thin: a lambda picks one C++ overload, converts
 * the script's arguments and passes the call on, leaving the checks to the native classes. A
 * script usually starts at the UI component, gets a serial id from opening a form, and uses that
 * id to reach the form, from which its group and logic can be read. The failure event is
 * registered by a separate function, because it needs the event base class while the rest does
 * not.
 */
#include "platform/framework/lua_framework_internal.h"

#include <optional>
#include <string>

#include "platform/engine/objects/transform.h"
#include "platform/framework/ui/ui_component.h"
#include "platform/framework/ui/ui_event_args.h"
#include "platform/framework/ui/ui_form.h"
#include "platform/framework/ui/ui_group.h"

namespace bc::framework {

// Binds what works without the event classes. Groups, logic and forms come before the component
// whose methods return or accept them, and the failure event is left to
// RegisterFrameworkUiEventBindings.
void RegisterFrameworkUiBindings(bc::lua::Env& env) {
  // Bound without a base class, unlike the forms and their logic: a group is a plain object that
  // the UI component owns through a unique_ptr, and scripts are handed a bare pointer to it.
  DeferClass<UIGroup>(env, "Framework.UIGroup", [](Class<UIGroup>& cls) {
    // GetUIForm has an integer and a text overload, so the asset-name lambda builds a string_view
    // explicitly to choose the second. The view points into the lambda's own string argument and
    // is valid for that call only. Setting Depth or Pause goes through the native setters, so the
    // group can pass the change on to its forms.
    cls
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
  });

  // The script-side behaviour of a form, linked both ways with it: UIForm.Logic leads here and the
  // UIForm property leads back.
  DeferClass<UIFormLogic>(env, "Framework.UIFormLogic", [](Class<UIFormLogic>& cls) {
    // Available has no setter, since it follows the opening and closing of the form; Visible can
    // be written, but through SetVisible rather than straight into a field.
    EngineComponent(cls)
      .Summary("What a UI form does; the UI manager calls it through the form.")
      .Property("Available", &UIFormLogic::Available)
      .Doc("True while the form is open.")
      .Property("Visible", &UIFormLogic::Visible, &UIFormLogic::SetVisible)
      .Doc("Whether the form's object is shown; only an open form can be shown.")
      .Property("UIForm", &UIFormLogic::GetUIForm)
      .Doc("The form this logic belongs to.");
  });
  // The properties are read-only for scripts. The UI component gives a form its id, asset, group
  // and pause flag through OnInit when it opens, so changes have to go through the component's
  // methods.
  DeferClass<UIForm>(env, "Framework.UIForm", [](Class<UIForm>& cls) {
    // SerialId belongs to one opening, not to the instance: when a pooled instance is opened again
    // it gets a new id, so an id kept from before no longer finds it.
    EngineComponent(cls)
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
  });

  // The lambdas catch nothing, so an exception from the component, such as for an unknown group or
  // a form that is not open, leaves through the binding.
  DeferClass<UIComponent>(env, "Framework.UIComponent", [](Class<UIComponent>& cls) {
    // A depth left out here means 0, which differs from the configured group list, where a missing
    // depth is the entry's index. CloseUIForm takes either an id or a form; the id version looks
    // the form up first and throws when it finds none.
    cls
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
                // User data is left to the component's default argument, so only the pause flag is
                // added to the two-name call.
                return c.OpenUIForm(asset, group, pauseCovered);
              },
              [](UIComponent& c, std::string asset, std::string group, bool pauseCovered, Ref userData) {
                // The full form of the call. The reference is handed to the form helper and then
                // to the form's OnInit and OnOpen, so one value reaches all three steps.
                return c.OpenUIForm(asset, group, pauseCovered, userData);
              },
              [](UIComponent& c, std::string asset, std::string group, Ref userData) {
                // Lets a script pass user data without the pause flag: OpenUIForm("a", "g", t)
                // acts as OpenUIForm("a", "g", false, t), so the forms below are not paused. It
                // has as many arguments as the flag-only version and differs from it just in the
                // type of the third.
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
        // A missing argument asks for the total over the pool, while an empty string is still an
        // asset name and asks for the instances kept under that name.
        return asset ? c.FreeInstanceCount(std::string_view(*asset)) : c.FreeInstanceCount();
      })
      .Doc("uiFormAssetName", "Closed instances waiting for reuse, of the asset or (without one) of all.")
      .Property("InstanceCapacity", &UIComponent::InstanceCapacity, &UIComponent::SetInstanceCapacity)
      .Doc("Closed instances kept per asset.");
  });
}

// Called from RegisterFrameworkTransferBindings after it has checked that GameEventArgs is
// registered. There is no such check here, so a new caller has to make sure of it first.
void RegisterFrameworkUiEventBindings(bc::lua::Env& env) {
  // UIComponent::OpenUIForm fires this before it passes the error on, so a listener is told even
  // when the calling script handles the error itself. SerialId is the number set aside for the
  // failed attempt, which the caller never receives as a return value.
  DeferClass<OpenUIFormFailureEventArgs>(env, "Framework.OpenUIFormFailureEventArgs", [](Class<OpenUIFormFailureEventArgs>& cls) {
    Args(cls, "A UI form could not be opened.")
      .Property("SerialId", [](const OpenUIFormFailureEventArgs& e) { return e.SerialId; })
      .Doc("The form's serial id.")
      .Property("UIFormAssetName", [](const OpenUIFormFailureEventArgs& e) { return e.UIFormAssetName; })
      .Doc("The form asset.")
      .Property("UIGroupName", [](const OpenUIFormFailureEventArgs& e) { return e.UIGroupName; })
      .Doc("The group it was to open in.")
      .Property("ErrorMessage", [](const OpenUIFormFailureEventArgs& e) { return e.ErrorMessage; })
      .Doc("What went wrong.");
  });
}

}  // namespace bc::framework
