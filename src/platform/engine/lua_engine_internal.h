#pragma once
// Shared by the engine's binding files (<module>/lua_<module>.cpp); the one
// entry point for everyone else is lua_engine.h.
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/core/coroutine.h"
#include "platform/engine/lua_engine.h"

namespace bc::engine {

class Engine;

using bc::lua::Class;
using bc::lua::DeferClass;
using bc::lua::Env;
using bc::lua::Function;
using bc::lua::Ref;

// The engine static members act on; throws when none is running.
Engine& Current();
// A script callback as a native one; nil gives an empty function.
std::function<void()> Callback(Function fn);
// Runs a Lua coroutine as an engine routine (core/lua_core.cpp).
Routine LuaRoutine(bc::lua::Coroutine co);
// Starts a script coroutine through `start` (the engine's or a component's)
// and lets it say where it stands.
std::shared_ptr<Coroutine> StartLuaCoroutine(bc::lua::Coroutine co,
                                             const std::function<std::shared_ptr<Coroutine>(Routine)>& start);

// In the order RegisterEngineBindings calls them: a class must be registered
// before any class that names it as its base.
void RegisterEngineCoreBindings(Env& env);     // coroutines, waits, Time, Application, Debug
void RegisterEngineMathBindings(Env& env);     // vectors, Quaternion, Mathf, Random, Color
void RegisterEngineObjectBindings(Env& env);   // Object, Component, GameObject, Space, Transform
void RegisterEngineAudioBindings(Env& env);    // AudioClip, AudioSource
void RegisterEngineAssetBindings(Env& env);    // TextAsset, Resources, AssetBundle
void RegisterEnginePhysicsBindings(Env& env);  // rays, Physics, colliders
void RegisterEngineRenderBindings(Env& env);   // Screen, Camera, SpriteRenderer
void RegisterEngineUiBindings(Env& env);       // RectArea, Label, Canvas, CanvasGroup
void RegisterEngineInputBindings(Env& env);    // PointerEventData, Input
void RegisterEnginePrefabBindings(Env& env);   // Prefab, Object.Instantiate
void RegisterEngineTweenBindings(Env& env);    // Tween, Ease, LoopType

}  // namespace bc::engine
