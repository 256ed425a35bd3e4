#pragma once
#include "platform/lua/lua_binding.h"

namespace bc::engine {

// Exposes the engine to scripts under `Engine`: Object, GameObject, Component,
// Transform, AudioSource, the value types (Vector2/3, Vector2Int/3Int,
// Quaternion), Time, Application, Debug, Random, Mathf, Resources,
// AssetBundle, TextAsset, coroutines and their wait instructions. Register it
// before any class that derives from Engine.Component or Engine.Object.
// Static members act on Engine::Current().
void RegisterEngineBindings(bc::lua::Env& env);

// Rays, Physics, colliders, Camera, Screen, RectArea, PointerEventData and
// Input (lua_engine_physics.cpp); called by RegisterEngineBindings.
void RegisterEnginePhysicsBindings(bc::lua::Env& env);

// Instantiate, Prefab, Color, SpriteRenderer, Label, Canvas, CanvasGroup,
// Tween, Ease and LoopType (lua_engine_objects.cpp); called by RegisterEngineBindings.
void RegisterEngineObjectBindings(bc::lua::Env& env);

}  // namespace bc::engine
