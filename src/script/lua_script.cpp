/*
 * Registers the script host's C++ types with a Lua environment and describes the callbacks that
 * script tables may supply to them. RegisterScriptBindings is the entry point: it runs one helper
 * for each adapter group, binds the host classes itself and ends with the event types. Each class
 * goes through DeferClass with a setup function that fills in its members, and DocumentScriptTable
 * records the callback tables beside them. Small lambdas stand between the two sides where their
 * types differ: byte vectors become Lua strings, left-out arguments get defaults, and event
 * payloads travel as std::any.
 */
#include "script/lua_script.h"

#include <any>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/objects/game_object.h"
#include "platform/engine/prefab/prefab.h"
#include "platform/engine/objects/component.h"
#include "platform/framework/core/framework_component.h"
#include "platform/framework/fsm/procedure_component.h"
#include "platform/framework/resource/resource_component.h"
#include "script/bundle/aes_helper.h"
#include "script/bundle/asset_utility.h"
#include "script/adapters/event_helper.h"
#include "script/adapters/event_params.h"
#include "script/lua_component.h"
#include "script/adapters/lua_entity_logic.h"
#include "script/adapters/procedure_lua_adapter.h"
#include "script/adapters/ui_form_logic_lua_adapter.h"
#include "script/adapters/ui_loading.h"

namespace bc::script {

namespace {

// Copies by iterator range, so the length comes from the container and zero bytes inside the data
// survive. Going through a C string would cut it at the first zero byte.
std::string ToString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::string ToString(const AesHelper::Block& b) { return std::string(b.begin(), b.end()); }
// A view, not a copy: it stays valid only while `s` is alive and unchanged. The cipher lambdas
// below pass their own by-value parameters, which outlive the call that reads the view.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void RegisterProcedureAdapter(bc::lua::Env& env) {
  using bc::framework::ProcedureComponent;
  // scriptEnv is bound with a getter and no setter: scripts can change what is inside the table,
  // but this binding gives them no way to swap the table itself.
  bc::lua::DeferClass<ProcedureLuaAdapter>(env, "ProcedureLuaAdapter", [](bc::lua::Class<ProcedureLuaAdapter>& cls) {
    cls
      .Base<bc::framework::ProcedureBase>()
      .Summary("A procedure whose lifecycle is a Lua table's; its state name is the Lua module it was built from.")
      .Property("scriptEnv", &ProcedureLuaAdapter::ScriptEnv)
      .Doc("The table the module's \"new\" returned.");
  });
  // In this and the other callback tables below, the first flag is true exactly where the
  // parameter list starts with self, and the second marks the call that hands the script its
  // native object: new, SetUIFormLogic, SetLuaEntityLogic and Awake. Keep flags and parameter text
  // in step when adding a row. `new` has no self because it runs on the module, before the
  // procedure's own table exists.
  bc::lua::DocumentScriptTable(
      env.State(), "ProcedureLuaAdapter",
      "The module named after the procedure returns a table M; M.new(procedure) returns the procedure's table T",
      {{"new", "procedure", "once, when the procedure is built; the result becomes T (on M, not T)", false, true},
       {"OnInit", "self, fsm", "when the machine is created, after the framework's step", true, false},
       {"OnEnter", "self, fsm", "when it becomes the current procedure, after the framework's step", true, false},
       {"OnUpdate", "self, fsm, elapseSeconds, realElapseSeconds",
        "every frame while current; taken once when the procedure is built", true, false},
       {"OnLeave", "self, fsm, isShutdown", "when the machine changes away or shuts down, before the framework's step",
        true, false},
       {"OnDestroy", "self, fsm", "when the machine is destroyed, after the framework's step", true, false}});

  // One callable serves both spellings. As a method its first parameter is the object before the
  // colon, as a static it is an ordinary first argument. So procedure:StartLuaProcedure({"A",
  // "B"}) and ProcedureComponentExtend.StartLuaProcedure(procedure, {"A", "B"}) make the same
  // call, and A is the procedure started first.
  auto start = [](ProcedureComponent& procedure, std::vector<std::string> luaProcedures) {
    ProcedureComponentExtend::StartLuaProcedure(procedure, luaProcedures);
  };
  // `start` is captured by value, so the setup function holds no reference to this function's
  // locals and may run after it has returned.
  bc::lua::DeferClass<ProcedureComponent>(env, "Framework.ProcedureComponent", [start](bc::lua::Class<ProcedureComponent>& cls) {
    cls
      .Method("StartLuaProcedure", start)
      .Doc("luaProcedures",
           "Replaces the start-up procedures: one ProcedureLuaAdapter per module name over a new machine \"lua\", "
           "started at the first.");
  });
  bc::lua::DeferClass<ProcedureComponentExtend>(env, "ProcedureComponentExtend", [start](bc::lua::Class<ProcedureComponentExtend>& cls) {
    cls
      .Summary("Script-facing operations of the procedure component; also members of Framework.ProcedureComponent.")
      .Static("StartLuaProcedure", start)
      .Doc("procedureComponent, luaProcedures", "As procedureComponent:StartLuaProcedure(luaProcedures).");
  });
}

void RegisterFormAdapter(bc::lua::Env& env) {
  using bc::engine::CanvasGroup;
  // m_CanvasGroup can be replaced by scripts, while LuaModule has a getter only: the table is
  // decided by the open, through the user data passed to it.
  bc::lua::DeferClass<UIFormLogicLuaAdapter>(env, "UIFormLogicLuaAdapter", [](bc::lua::Class<UIFormLogicLuaAdapter>& cls) {
    cls
      .Base<bc::framework::UIFormLogic>()
      .Summary("The logic of a scripted UI form: each step goes to the table the form was opened with.")
      .Property("m_CanvasGroup", [](const UIFormLogicLuaAdapter& a) { return a.m_CanvasGroup; },
                [](UIFormLogicLuaAdapter& a, CanvasGroup* g) { a.m_CanvasGroup = g; })
      .Doc("The form's canvas group (added when the form was created without one).")
      .Property("LuaModule", &UIFormLogicLuaAdapter::LuaModule)
      .Doc("The table bound at the last open, or nil.");
  });
  // SetUIFormLogic runs before OnOpen, so OnOpen can already use the form logic it was handed.
  // OnUpdate is the one row taken once at each open: a script that replaces T.OnUpdate while the
  // form is open sees the new function run from the next open.
  bc::lua::DocumentScriptTable(
      env.State(), "UIFormLogicLuaAdapter", "The table T passed as the user data of OpenUIForm",
      {{"SetUIFormLogic", "self, uiFormLogic", "at each open, first: hands T its form logic", true, true},
       {"OnOpen", "self, userData", "at each open, after SetUIFormLogic; userData is T", true, false},
       {"OnClose", "self, isShutdown, userData", "when the form closes", true, false},
       {"OnPause", "self", "when the form is paused (covered by a pausing form, or its group paused)", true, false},
       {"OnResume", "self", "when the form resumes", true, false},
       {"OnCover", "self", "when another form comes on top of it", true, false},
       {"OnReveal", "self", "when it is on top again", true, false},
       {"OnRefocus", "self, userData", "when the form is brought to the top", true, false},
       {"OnDepthChanged", "self, uiGroupDepth, depthInUIGroup", "when its group's depth or its place in it changes",
        true, false},
       {"OnUpdate", "self, elapseSeconds, realElapseSeconds",
        "every frame while open and not paused; taken once at each open", true, false}});

  // The prefab arrives as a shared_ptr by value, so it stays alive for the whole call even if the
  // script drops its own reference meanwhile. The instance is a raw pointer, which keeps nothing
  // alive.
  bc::lua::DeferClass<CustomUIFormHelper>(env, "CustomUIFormHelper", [](bc::lua::Class<CustomUIFormHelper>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("Makes UI form instances from prefabs and gives each a UIFormLogicLuaAdapter.")
      .Property("m_ResourceComponent", [](const CustomUIFormHelper& h) { return h.m_ResourceComponent; })
      .Doc("The resource component, taken at start.")
      .Method("InstantiateUIForm",
              [](CustomUIFormHelper& h, std::shared_ptr<bc::engine::Prefab> asset) { return h.InstantiateUIForm(asset); })
      .Doc("uiFormAsset", "A new instance of the form prefab.")
      .Method("CreateUIForm",
              [](CustomUIFormHelper& h, bc::engine::Object* instance, bc::framework::UIGroup& group, bc::lua::Ref userData) {
                return h.CreateUIForm(instance, group, userData);
              })
      .Doc("uiFormInstance, uiGroup, userData",
           "Puts the instance under the group's object and returns its form; nil (and an error in the log) for no object.")
      .Method("ReleaseUIForm",
              [](CustomUIFormHelper& h, std::shared_ptr<bc::engine::Prefab> asset, bc::engine::GameObject* instance) {
                h.ReleaseUIForm(asset, instance);
              })
      .Doc("uiFormAsset, uiFormInstance", "Gives the asset back to the resource component and destroys the instance.");
  });
  bc::lua::DeferClass<CustomUIGroupHelper>(env, "CustomUIGroupHelper", [](bc::lua::Class<CustomUIGroupHelper>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("The scene object of a UI group.")
      .Method("SetDepth", &CustomUIGroupHelper::SetDepth)
      .Doc("depth", "Does nothing: a group's depth does not move its object.");
  });
}

void RegisterEntityAdapter(bc::lua::Env& env) {
  // The scriptEnv setter takes an optional so that nil is a legal value, stored as an empty Table
  // handle. Assigning another table does not refresh the callbacks taken at the last show, so
  // OnClickDown, OnClickDrag and OnClickUp go on calling the earlier table's functions until the
  // entity is shown again.
  bc::lua::DeferClass<LuaEntityLogic>(env, "LuaEntityLogic", [](bc::lua::Class<LuaEntityLogic>& cls) {
    cls
      .Base<bc::framework::EntityLogic>()
      .Summary("The logic of a scripted entity: lifecycle, trigger contacts and pointer presses go to its table.")
      .Property("scriptEnv", [](const LuaEntityLogic& l) { return l.scriptEnv; },
                [](LuaEntityLogic& l, std::optional<bc::lua::Table> t) { l.scriptEnv = t ? std::move(*t) : bc::lua::Table(); })
      .Doc("T, the table bound at the last show; scripts may replace it (nil unbinds it).")
      .Field("DebugInfo", &LuaEntityLogic::DebugInfo)
      .Doc("Free text for the scripts.")
      .Method("GetLuaEntity", &LuaEntityLogic::GetLuaEntity)
      .Doc("", "T, the table bound at the last show.")
      .Method("OnClickDown", &LuaEntityLogic::OnClickDown)
      .Doc("", "Calls T's OnMouseDown taken at the last show.")
      .Method("OnClickDrag", &LuaEntityLogic::OnClickDrag)
      .Doc("", "Calls T's OnMouseDrag taken at the last show.")
      .Method("OnClickUp", &LuaEntityLogic::OnClickUp)
      .Doc("", "Calls T's OnMouseUp taken at the last show.");
  });
  // OnUpdate, OnTriggerEnter and the three mouse rows are taken once at each show, so redefining
  // one of them on T takes effect at the next show. A press held for some frames gives
  // OnMouseDown, then OnMouseDrag in every held frame, then OnMouseUp.
  bc::lua::DocumentScriptTable(
      env.State(), "LuaEntityLogic", "The table T passed as the user data of ShowEntity",
      {{"SetLuaEntityLogic", "self, entityLogic", "at each show, first: hands T its entity logic", true, true},
       {"OnShow", "self, userData", "at each show, after SetLuaEntityLogic; userData is T", true, false},
       {"OnHide", "self, isShutdown, userData", "when the entity is hidden", true, false},
       {"OnAttached", "self, childEntity, parentTransform, userData", "when a child entity is attached to it", true,
        false},
       {"OnDetached", "self, childEntity, userData", "when a child entity is detached from it", true, false},
       {"OnAttachTo", "self, parentEntity, parentTransform, userData", "when it is attached to a parent entity", true,
        false},
       {"OnDetachFrom", "self, parentEntity, userData", "when it is detached from its parent", true, false},
       {"OnUpdate", "self, elapseSeconds, realElapseSeconds", "every frame while shown; taken once at each show", true,
        false},
       {"OnTriggerEnter", "self, other",
        "when a collider of an entity enters a trigger of its object; taken once at each show", true, false},
       {"OnMouseDown", "self", "pressed on a clickable child; taken once at each show", true, false},
       {"OnMouseDrag", "self", "every frame while held after that press; taken once at each show", true, false},
       {"OnMouseUp", "self", "released after that press; taken once at each show", true, false}});

  // The search for the target goes one level up and no further: a clickable object nested two
  // levels below the entity ends up with a nil target, so keep clickable children directly under
  // the object that carries the LuaEntityLogic.
  bc::lua::DeferClass<SelectableComponent>(env, "SelectableComponent", [](bc::lua::Class<SelectableComponent>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("On a clickable child of an entity: hands presses on its collider to the parent's LuaEntityLogic.")
      .Property("target", &SelectableComponent::Target)
      .Doc("The LuaEntityLogic of the direct parent, found at start; nil when there is none.");
  });
}

// A script function as an event handler; the same function subscribed again
// is the same handler. The sender arrives as nil when scripts cannot see it.
bc::framework::EventHandler ScriptHandler(const bc::lua::Function& fn) {
  // Rejected while subscribing, so the mistake surfaces at the script call that made it and not
  // later, when the event is delivered.
  if (!fn) throw std::invalid_argument("handler function expected");
  using bc::framework::EventSender;
  // The first argument is the handler's identity and the second is what runs. A closure cannot be
  // compared with another closure, so the Lua function itself is what lets a repeated subscription
  // be recognised as the same handler.
  return bc::framework::EventHandler(
      fn, [fn](const EventSender& sender, const std::shared_ptr<bc::framework::GameEventArgs>& e) {
        // The sender is a variant, and get_if returns null for another alternative instead of
        // throwing. The chain tries a native object first, then a Lua value, and passes nil for
        // whatever is left.
        if (const auto* object = std::get_if<bc::lua::WeakObject*>(&sender)) {
          bool pushed = true;
          try {
            fn.Call(*object, e);
          } catch (const std::logic_error&) {
            pushed = false;
          }
          // This call stands after the catch block and outside the try, so no exception is being
          // handled while the script runs, and an error it raises goes straight to the code that
          // delivers the event.
          if (!pushed) fn.Call(bc::lua::Ref(), e);
        } else if (const auto* ref = std::get_if<bc::lua::Ref>(&sender)) {
          fn.Call(*ref, e);
        } else {
          fn.Call(bc::lua::Ref(), e);
        }
      });
}

// nil becomes an empty any, not an any holding a nil Ref, so native code can use has_value() to
// tell whether there is a payload. PayloadToLua reverses this: an empty any comes back as a nil
// Ref.
std::any PayloadFromLua(bc::lua::Ref v) { return v.IsNil() ? std::any() : std::any(std::move(v)); }
bc::lua::Ref PayloadToLua(const std::any& v) {
  if (!v.has_value()) return {};
  // The pointer form of any_cast returns null on a mismatch, which leaves room for the more
  // telling error below. The match must be exact: an any holding the native int 5 is not turned
  // into a Lua number but ends in the error, with the type spelled as the compiler names it ("i"
  // with GCC and Clang).
  if (const auto* ref = std::any_cast<bc::lua::Ref>(&v)) return *ref;
  throw std::logic_error(std::string("the payload is a native value scripts cannot read (") + v.type().name() + ")");
}

// Args must derive from GameEventArgs, be constructible from an event id and a std::any, and offer
// Id(), UserData and Clear().
template <class Args>
void RegisterEventArgs(bc::lua::Env& env, const char* name, const char* summary) {
  // `summary` is captured as a bare pointer, so its text must still exist when the setup function
  // runs. Both callers pass string literals, which live as long as the program.
  bc::lua::DeferClass<Args>(env, name, [summary](bc::lua::Class<Args>& cls) {
    cls
      .template Base<bc::framework::GameEventArgs>()
      .Summary(summary)
      .Factory([](int32_t eventId, bc::lua::Ref userData) {
        // Built as a shared_ptr because handlers receive their argument that way, so the script
        // and the event code can hold the same object.
        return std::make_shared<Args>(eventId, PayloadFromLua(std::move(userData)));
      })
      .Doc("eventId, userData", "An argument of event eventId carrying userData (any value, nil for none).")
      .Property("Id", [](const Args& a) { return a.Id(); })
      .Doc("The event id the argument was built with.")
      .Property("UserData", [](const Args& a) { return PayloadToLua(a.UserData); },
                [](Args& a, bc::lua::Ref v) { a.UserData = PayloadFromLua(std::move(v)); })
      .Doc("The payload; readable and writable.")
      .Method("Clear", [](Args& a) { a.Clear(); })
      .Doc("", "Called by the event system once the argument is delivered; keeps id and payload.");
  });
}

void RegisterEventBridge(bc::lua::Env& env) {
  // The argument classes name GameEventArgs as their base, so when this environment lacks it the
  // whole bridge is left out, EventHelper included, without an error. Register GameEventArgs
  // before this point if scripts are to have these classes.
  if (!bc::lua::HasClass(env.State(), bc::lua::TypeKey<bc::framework::GameEventArgs>())) return;
  RegisterEventArgs<EventParams>(env, "EventParams", "An event argument with a script-chosen id and payload.");
  RegisterEventArgs<LuaEventArgs>(env, "LuaEventArgs", "EventParams' twin: the same behaviour, a distinct class.");
  // Subscribe wraps the function before it reaches the record, so a missing handler throws with
  // nothing subscribed. An id fits once in a record: two handlers for id 7 need two EventHelper
  // objects.
  bc::lua::DeferClass<EventHelper>(env, "EventHelper", [](bc::lua::Class<EventHelper>& cls) {
    cls
      .Summary("One owner's event subscriptions, one handler per id, dropped together by Destroy.")
      .Constructor<>()
      .Doc("", "An empty record.")
      .Method("Subscribe",
              [](EventHelper& h, int32_t id, bc::lua::Function handler) { h.Subscribe(id, ScriptHandler(handler)); })
      .Doc("id, handler",
           "Subscribes handler(sender, e) to id with GameEntry.Event and records it; an id already recorded is an error.")
      .Method("Destroy", &EventHelper::Destroy)
      .Doc("", "Unsubscribes every recorded handler and empties the record.")
      .Static("GetUserData",
              [](std::shared_ptr<bc::framework::GameEventArgs> e) {
                // Checked apart from the cast below, because dynamic_cast on a null pointer also
                // gives null and a missing argument would be reported as one of the wrong type.
                if (!e) throw std::invalid_argument("event argument expected");
                // The check looks at the object's real type, so an argument of another event class
                // is refused even when it carries a payload of its own.
                if (!dynamic_cast<const EventParams*>(e.get()))
                  throw std::invalid_argument("the event argument is not an EventParams");
                // The static_cast relies on the dynamic_cast above having succeeded. PayloadToLua
                // still throws when native code put something other than a Lua value in the
                // payload.
                return PayloadToLua(static_cast<const EventParams&>(*e).UserData);
              })
      .Doc("e", "The payload of the EventParams e; an error for any other argument.");
  });
}

}  // namespace

// Its signature fits LuaComponent::EnvSetup, whose hook runs before any script, so the classes are
// in place when the first module loads.
void RegisterScriptBindings(bc::lua::Env& env) {
  RegisterProcedureAdapter(env);
  RegisterFormAdapter(env);
  RegisterEntityAdapter(env);
  using bc::lua::Class;
  using bc::lua::DeferClass;
  using bc::lua::Ref;

  // The lambdas turn C++ conventions into ones Lua can express: an in-out parameter becomes a
  // second result, a default argument becomes an optional one, and the environment is handed over
  // as its global table.
  DeferClass<LuaComponent>(env, "LuaComponent", [](Class<LuaComponent>& cls) {
    cls
      .Summary("Owns the script machine: loads modules from the enciphered bundle (or from Assets/Lua in the editor resource mode), runs chunks, drives the machine every frame.")
      .Base<bc::framework::FrameworkComponent>()
      // The loader hands back the bytes and the name as it left it.
      .Method("Loader",
              [](LuaComponent& c, std::string filepath) {
                // Loader rewrites `filepath` in place, so it needs a statement of its own: inside
                // make_tuple the path could be copied before the call had changed it, as argument
                // order is unspecified. For "ui.main" the second result is the path with ui/main
                // in it, also when the bytes are nil.
                auto bytes = c.Loader(filepath);
                return std::make_tuple(bytes ? std::optional<std::string>(ToString(*bytes)) : std::nullopt, filepath);
              })
      .Doc("filepath", "The module loader: the bytes of the module (dots become slashes) and the path it was found under; nil bytes when the bundle lacks it. An error when there is no bundle or the asset does not decipher.")
      .Method("LoadLuaFile", [](LuaComponent& c, std::string name) { return c.LoadLuaFile(name); })
      .Doc("fileName", "The deciphered text of a script, or nil.")
      .Method("NewTable", &LuaComponent::NewTable)
      .Doc("", "A new empty table of the script machine.")
      .Method("Initialization",
              [](LuaComponent& c, std::shared_ptr<bc::engine::AssetBundle> bundle) { c.Initialization(std::move(bundle)); })
      .Doc("luaBundle", "Opens the script bundle (\"Lua.dat\") that require reads from.")
      .Method("DoString", [](LuaComponent& c, std::string str, std::optional<bool> bFileName) {
        // C++ default arguments do not reach Lua, so the default is repeated here:
        // DoString("return 1") runs the text, and DoString("ui.main", true) loads the script of
        // that name.
        return c.DoString(str, bFileName.value_or(false));
      })
      .Doc("str, bFileName", "Runs Lua text and returns its results; with bFileName true, str names a script file to load and run instead.")
      .Method("DoFile", [](LuaComponent& c, std::string name) { return c.DoFile(name); })
      .Doc("fileName", "Loads a script module by name and runs it; returns its results.")
      // The environment as scripts see it: its global table.
      .Method("GetEnv", [](LuaComponent& c) { return c.GetEnv().Globals(); })
      .Doc("", "The global table of the script machine.")
      .Property("IsInitialization", &LuaComponent::IsInitialization)
      .Doc("True once a bundle has been opened.");
  });

  DeferClass<AssetUtility>(env, "AssetUtility", [](Class<AssetUtility>& cls) {
    cls
      .Summary("Where the script host finds its assets.")
      .Static("GetLuaFile", [](std::string requireFile, std::optional<std::string> suffix) {
        // GetLuaFile("ui/main") gives "Assets/BundleRes/Lua/ui/main.bytes", and a second argument
        // "txt" changes just the ending. Dots are not mapped to slashes by this binding; Loader is
        // where module names get that treatment.
        return AssetUtility::GetLuaFile(requireFile, suffix.value_or("bytes"));
      })
      .Doc("requireFile, suffix", "\"Assets/BundleRes/Lua/{requireFile}.{suffix}\" (suffix defaults to \"bytes\"): the asset path of a module in the bundle.")
      .Static("GetLuaFileEditor", [](std::string name) { return AssetUtility::GetLuaFileEditor(name); })
      .Doc("fileName", "\"Assets/Lua/{fileName}.lua\" relative to the working folder: the file of a module in the editor resource mode.")
      .Static("GetLoadingAsset", &AssetUtility::GetLoadingAsset)
      .Doc("", "The asset path of the loading-screen object, \"Assets/BundleRes/Global/UILoading.prefab\".");
  });

  // Lua strings are bytes, so the text and byte forms of AESEncrypt cannot be
  // told apart: the shared name takes either, and each has its own name too.
  auto encrypt = [](std::string data, std::string password, std::string iv) {
    // The result is binary and longer than the input, because PKCS#7 adds at least one byte: 5
    // bytes of data become 16, and 16 become 32. Scripts must treat it as bytes, not as text.
    return ToString(AesHelper::AESEncrypt(Bytes(data), password, iv));
  };
  // A key or IV text of 3 bytes is filled up with 13 zero bytes, and of a 20-byte text the first
  // 16 count. The same lambda stands behind the three encrypting names, so a change to it reaches
  // them together.
  DeferClass<AesHelper>(env, "AesHelper", [encrypt](Class<AesHelper>& cls) {
    cls
      .Summary("The script-bundle cipher: AES-128-CBC with PKCS#7 padding; key and IV come from texts zero-padded or cut to 16 bytes.")
      .Static("AESEncrypt", encrypt)
      .Doc("data, password, iv", "data enciphered; text and bytes are the same Lua string, so this is also AESEncryptText and AESEncryptBytes.")
      .Static("AESEncryptText", encrypt)
      .Doc("data, password, iv", "As AESEncrypt.")
      .Static("AESEncryptBytes", encrypt)
      .Doc("data, password, iv", "As AESEncrypt.")
      .Static("AESDecrypt",
              [](std::string data, std::string password, std::string iv) {
                // Needs the same password and iv texts that the data was enciphered with. The
                // result is the data without its padding, so it has the length of the original
                // input.
                return ToString(AesHelper::AESDecrypt(Bytes(data), password, iv));
              })
      .Doc("data, password, iv", "data deciphered; an error for a wrong key or IV, damaged data or bad padding.")
      .Static("GetIVBytes", [](std::string iv) { return ToString(AesHelper::GetIVBytes(iv)); })
      .Doc("iv", "The 16 bytes an IV text gives.");
  });

  DeferClass<UILoading>(env, "UILoading", [](Class<UILoading>& loading) {
    // The base is added only if Component is already known to this Lua state when the setup
    // function runs. Otherwise UILoading is still bound, with its own members but without the
    // inherited ones.
    if (bc::lua::FindClass(loading.State(), bc::lua::TypeKey<bc::engine::Component>())) loading.Base<bc::engine::Component>();
    loading.Summary("The loading screen: binds the table its loading-screen script returns and forwards Start, Update, Show, "
                    "Hide and UpdateProgress to it.")
        .StaticProperty("Instance", [] { return UILoading::Instance(); })
        .Doc("The loading screen of the scene, or nil.")
        .Method("Init", &UILoading::Init)
        .Doc("", "Runs the loading-screen script, binds the table it returns and calls its Awake with the scene object.")
        .Method("Show", &UILoading::Show)
        .Doc("", "Shows the screen and calls the script's Show.")
        .Method("Hide", &UILoading::Hide)
        .Doc("", "Hides the screen and calls the script's Hide.")
        .Method("UpdateProgress", &UILoading::UpdateProgress)
        .Doc("progress", "Passes progress (0 to 1) to the script's UpdateProgress.")
        .Property("LuaModule", [](const UILoading& u) { return u.LuaModule(); })
        .Doc("The table the loading-screen script returned, or nil before Init.");
  });
  // None of these functions takes self, so the script defines them with a dot, as in function
  // M.Show(). With a colon, UpdateProgress would receive the progress in self and nil in its
  // parameter. As the table is looked up once, functions replaced later are not picked up.
  bc::lua::DocumentScriptTable(
      env.State(), "UILoading",
      "the table the loading-screen script returns; looked up once, after the script has run",
      {{"Awake", "gameObject", "once, when the script has run: the loading screen's scene object", false, true},
       {"Start", "", "before the loading screen's first frame", false, false},
       {"Update", "", "every frame", false, false},
       {"Show", "", "when the loading screen is shown", false, false},
       {"Hide", "", "when it is hidden", false, false},
       {"UpdateProgress", "progress", "when start-up progresses: progress from 0 to 1", false, false}});

  RegisterEventBridge(env);
}

}  // namespace bc::script
