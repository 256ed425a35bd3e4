/*
 * Exposes the grid, pathfinding, snapshot playback and control classes to Lua.
 * RegisterWorldBindings is the one function visible outside: it runs four helpers, one per group
 * of classes, and then documents the callbacks that scripts supply. A binding forwards straight to
 * a C++ member where it can; a lambda stands in where an argument must be checked, a node wrapped
 * or a Lua function converted. Nodes go out through Handle and Handles, and completion callbacks
 * come in through PathCallback. Setters that check a value here throw before they assign, so a
 * refused value leaves the object as it was.
 */
#include "world/lua_world.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/objects/game_object.h"
#include "world/motion/camera_follower.h"
#include "world/grid/grid_base.h"
#include "world/input/joystick.h"
#include "world/grid/map_data.h"
#include "world/pathfinding/pathfind_master.h"
#include "world/visuals/sprite_fade_loop.h"
#include "world/motion/sync_buffer.h"
#include "world/visuals/ui_pawn_top.h"

namespace bc::world {

namespace {

using bc::engine::GameObject;
using bc::engine::Quaternion;
using bc::engine::Vector2;
using bc::engine::Vector3;
using bc::engine::Vector3Int;
using bc::lua::Class;
using bc::lua::DeferClass;
using bc::lua::Function;
using NodeHandle = std::shared_ptr<Node>;
using NodeList = std::vector<NodeHandle>;

// Scripts hold nodes through handles that keep their grid alive.
NodeHandle Handle(Node* n) {
  // Null passes through as an empty handle, so an unset parentNode or a lookup that finds no node
  // reaches the script as nil.
  if (!n) return nullptr;
  // A node made on its own has no GridCells to share ownership with, so no handle could keep it
  // alive. Throwing here prevents a handle that might outlive its node.
  if (!n->Cells()) throw std::logic_error("a node outside any grid cannot be handed to scripts");
  return n->Cells()->Share(n);
}

// Wraps a path node by node in the same order. An empty path gives an empty list, and a single
// gridless node makes the whole conversion throw through Handle.
NodeList Handles(const std::vector<Node*>& path) {
  NodeList out;
  out.reserve(path.size());
  for (Node* n : path) out.push_back(Handle(n));
  return out;
}

// A Lua function as the completion callback: it receives the path as a sequence of nodes.
PathfindingJobComplete PathCallback(Function fn) {
  // No function in gives an empty callback out. This is what makes completeCallback optional in
  // the Pathfinder factory, in RequestPathfind and in Find; wrapping an empty Function in the
  // lambda below would instead produce a callback that looks usable.
  if (!fn) return nullptr;
  // The lambda holds its own copy of fn, so the Lua function can still be called after the request
  // has returned. The handles are made at the moment of the call, from the path given then, not
  // when the callback is set up.
  return [fn](const std::vector<Node*>& path) { fn.Call(Handles(path)); };
}

// Returns v unchanged so that the check can sit inside an assignment. NaN and both infinities
// throw, with the name of the setting at the front of the message; zero and negative numbers pass.
float Finite(float v, const char* what) {
  if (!std::isfinite(v)) throw std::invalid_argument(std::string(what) + " must be a finite number");
  return v;
}

// Registers the node type enum, the node and the grid component. A node's x, y and z have getters
// only, so a script cannot change which cell a node stands for, while the two cost fields are
// written directly.
void RegisterGrid(bc::lua::Env& env) {
  bc::lua::Enum<NodeType>(env, "GridMaster.NodeType",
                          {{"ground", NodeType::ground}, {"air", NodeType::air}});
  DeferClass<Node>(env, "GridMaster.Node", [](Class<Node>& cls) {
    cls
      .Summary("One cell of the board grid, owned by its grid. Nodes compare by identity: one cell is always the same "
               "value. Searches keep their own costs; gCost, hCost and parentNode are the scripts' to use.")
      .Property("x", [](const Node& n) { return n.x; })
      .Doc("Column, 0 to maxX - 1.")
      .Property("y", [](const Node& n) { return n.y; })
      .Doc("Row, 0 to maxY - 1.")
      .Property("z", [](const Node& n) { return n.z; })
      .Doc("Third coordinate; 0 for every cell of the grid.")
      .Field("hCost", &Node::hCost)
      .Doc("Estimated cost to a target, for scripts.")
      .Field("gCost", &Node::gCost)
      .Doc("Cost of a route from a start, for scripts.")
      .Property("fCost", &Node::fCost)
      .Doc("gCost + hCost.")
      .Property("parentNode", [](const Node& n) { return Handle(n.parentNode); },
                [](Node& n, Node* parent) {
                  // parentNode is a raw pointer, and a node's handle keeps only its own grid
                  // alive. Limiting the parent to the same GridCells means that both nodes live
                  // equally long; a parent from a second grid could be freed while this node still
                  // pointed at it. A nil parent skips the test and clears the link.
                  if (parent && parent->Cells() != n.Cells())
                    throw std::invalid_argument("parentNode must be a node of the same grid");
                  n.parentNode = parent;
                })
      .Doc("A node of the same grid, or nil.")
      .Property("isWalkable", &Node::IsWalkable, &Node::SetWalkable)
      .Doc("Whether a path may pass through the cell; a change during a search may or may not be seen by it.")
      .Property("worldObject", [](const Node& n) { return n.worldObject.Get(); },
                [](Node& n, GameObject* go) { n.worldObject = go; })
      .Doc("The scene object that shows the cell, or nil (also once it is destroyed).")
      .Property("nodeType", [](const Node& n) { return n.nodeType; },
                [](Node& n, NodeType t) {
                  // NodeType has a fixed int32_t base, so a variable of that type can hold numbers
                  // other than 0 and 1. Testing against both names keeps out a value such as 2.
                  if (t != NodeType::ground && t != NodeType::air)
                    throw std::invalid_argument("nodeType must be GridMaster.NodeType.ground or .air");
                  n.nodeType = t;
                })
      .Doc("GridMaster.NodeType.ground (0) or .air (1); the search does not read it.");
  });

  // GetNode and GetNodeFromVector3 are lambdas because their results must pass through Handle.
  // GetSize and SetNodeWalkable hand no node to the script, so they are bound as plain member
  // pointers.
  DeferClass<GridBase>(env, "GridMaster.GridBase", [](Class<GridBase>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("The board grid component: maxX x maxY nodes built when it first becomes active; cell (i, j) stands at "
               "world x = i, y = j.")
      .Static("GetInstance", [] { return GridBase::GetInstance(); })
      .Doc("", "The grid component created last, or nil.")
      .StaticProperty("instance", [] { return GridBase::GetInstance(); })
      .Doc("The grid component created last, or nil.")
      .Property("maxX", [](const GridBase& g) { return g.maxX; },
                [](GridBase& g, int32_t v) {
                  // Zero is accepted and means no columns. The check comes before the assignment,
                  // so after a refused -1 maxX still has its old value.
                  if (v < 0) throw std::invalid_argument("maxX must be 0 or more");
                  g.maxX = v;
                })
      .Doc("Columns; read when the grid is built (a later change does not rebuild it).")
      .Property("maxY", [](const GridBase& g) { return g.maxY; },
                [](GridBase& g, int32_t v) {
                  // Rows follow the same rule as columns: 0 passes, while -1 throws and changes
                  // nothing.
                  if (v < 0) throw std::invalid_argument("maxY must be 0 or more");
                  g.maxY = v;
                })
      .Doc("Rows; read when the grid is built (a later change does not rebuild it).")
      .Field("offsetX", &GridBase::offsetX)
      .Doc("Kept for scripts; the grid does not use it.")
      .Field("offsetY", &GridBase::offsetY)
      .Doc("Kept for scripts; the grid does not use it.")
      .Property("gridFloorPrefab", [](const GridBase& g) { return g.gridFloorPrefab.Get(); },
                [](GridBase& g, GameObject* go) { g.gridFloorPrefab = go; })
      .Doc("Template object of a cell's floor visual, for scripts.")
      .Field("startNodePosition", &GridBase::startNodePosition)
      .Doc("Start of the debug trigger's searches.")
      .Field("endNodePosition", &GridBase::endNodePosition)
      .Doc("Target of the debug trigger's searches.")
      .Field("agents", &GridBase::agents)
      .Doc("How many identical searches the debug trigger requests.")
      .Field("start", &GridBase::start)
      .Doc("Debug trigger: the next frame clears it, blocks cell (1, 1) and requests `agents` searches shown with ShowPath.")
      .Property("grid", [](const GridBase& g) {
        // The nested list is built anew on each read, with one handle per cell, so a 20 x 10 grid
        // makes 200 handles every time. Script code that visits many cells does better to read the
        // property once and keep the result, or to call GetNode.
        std::vector<NodeList> columns;
        // The sizes come from the built cells and not from g.maxX and g.maxY, because scripts may
        // change those two after the build without the cells following.
        const auto& cells = *g.Cells();
        columns.resize(size_t(cells.MaxX()));
        // Both loops count up from 0, so list positions match cell coordinates. A 3 x 2 grid gives
        // 3 columns of 2 nodes, and the node at (0, 1) is the second entry of the first column,
        // grid[1][2] in Lua.
        for (int32_t i = 0; i < cells.MaxX(); ++i)
          for (int32_t j = 0; j < cells.MaxY(); ++j) columns[size_t(i)].push_back(Handle(cells.GetNode(i, j)));
        return columns;
      })
      .Doc("The nodes as columns: grid[i + 1][j + 1] is the node at (i, j).")
      .Method("GetNode", [](const GridBase& g, int32_t x, int32_t y) { return Handle(g.GetNode(x, y)); })
      .Doc("x, y", "The node at (x, y), or nil outside the grid.")
      .Method("GetNodeFromVector3", [](const GridBase& g, const Vector3& pos) { return Handle(g.GetNodeFromVector3(pos)); })
      .Doc("pos", "The node at pos.x, pos.y rounded half to even (pos.z ignored), or nil outside the grid or for NaN.")
      .Method("GetSize", &GridBase::GetSize)
      .Doc("", "(maxX, maxY) as a Vector2Int.")
      .Method("SetNodeWalkable", &GridBase::SetNodeWalkable)
      .Doc("x, y, bWalkable", "Sets the walkability of the node at (x, y); nothing outside the grid.")
      .Method("ShowPath", [](const GridBase&, const NodeList& path) {
        // GridBase::ShowPath takes plain pointers, so the handles are unwrapped into a temporary
        // list in the same order. The handles in path keep the nodes alive during the call.
        std::vector<Node*> nodes;
        for (const auto& n : path) nodes.push_back(n.get());
        // Called on the class and not on an object. The unnamed GridBase parameter is there so
        // that scripts can use method syntax; which grid they call it on makes no difference.
        GridBase::ShowPath(nodes);
      })
      .Doc("path", "Hides (deactivates) the world object of every node of the sequence, in order.");
  });
}

// Registers the single search job and the scheduler that runs such jobs. Both accept a Lua
// callback, which PathCallback turns into a PathfindingJobComplete.
void RegisterPathfinding(bc::lua::Env& env) {
  // The foundPath getter tests jobDone before it touches the path, since a worker thread may still
  // be filling it. Until then the script gets an empty list, the same as for a finished search
  // without a route, so jobDone is what tells the two cases apart.
  DeferClass<Pathfinder>(env, "Pathfinding.Pathfinder", [](Class<Pathfinder>& cls) {
    cls
      .Summary("One path search job. FindPath searches on the calling thread; the scheduler runs it on a worker "
               "thread.")
      .Factory([](Node* start, Node* target, Function callback) {
        // The job lives in a shared_ptr, so a script and C++ code can hold it together. The
        // factory itself puts nothing in the scheduler's queue: a script that makes a job calls
        // FindPath and then NotifyComplete to have its callback run.
        return std::make_shared<Pathfinder>(start, target, PathCallback(std::move(callback)));
      })
      .Doc("start, target, completeCallback", "A job on the current grid; the callback (optional) receives the path.")
      .Property("gridBase", [](const Pathfinder& p) { return p.gridBase(); })
      .Doc("The grid component current when the job was made (nil once destroyed).")
      .Property("startPosition", [](const Pathfinder& p) { return Handle(p.startPosition()); })
      .Doc("The start node, or nil.")
      .Property("endPosition", [](const Pathfinder& p) { return Handle(p.endPosition()); })
      .Doc("The target node, or nil.")
      .Property("jobDone", &Pathfinder::jobDone)
      .Doc("True once the search has published its path.")
      .Property("foundPath", [](const Pathfinder& p) { return p.jobDone() ? Handles(p.foundPath()) : NodeList{}; })
      .Doc("The nodes from the first step after the start to the target; empty until done or when there is no path.")
      .Method("FindPath", &Pathfinder::FindPath)
      .Doc("", "Searches now, on this thread, and sets foundPath and jobDone.")
      .Method("NotifyComplete", &Pathfinder::NotifyComplete)
      .Doc("", "Calls the completion callback, if any, with foundPath.");
  });

  // The two job lists have getters only, so a script can look at them but has to add work through
  // RequestPathfind or Find. MaxJobs is written through SetMaxJobs, with no check added at this
  // level.
  DeferClass<PathfindMaster>(env, "Pathfinding.PathfindMaster", [](Class<PathfindMaster>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("The path scheduler: each frame it delivers finished searches in start order, then starts at most one "
               "waiting search on a worker thread (the process's workers), with at most MaxJobs running.")
      .Static("GetInstance", [] { return PathfindMaster::GetInstance(); })
      .Doc("", "The scheduler created last, or nil.")
      .StaticProperty("instance", [] { return PathfindMaster::GetInstance(); })
      .Doc("The scheduler created last, or nil.")
      .Property("MaxJobs", &PathfindMaster::MaxJobs, &PathfindMaster::SetMaxJobs)
      .Doc("How many searches may run at once; 1 or more (3 by default).")
      .Property("currentJobs", [](const PathfindMaster& m) { return m.currentJobs(); })
      .Doc("Started and not yet delivered, in start order.")
      .Property("todoJobs", [](const PathfindMaster& m) { return m.todoJobs(); })
      .Doc("Waiting, in request order.")
      .Method("RequestPathfind",
              [](PathfindMaster& m, Node* start, Node* target, Function callback) {
                // A lambda is needed because RequestPathfind takes a PathfindingJobComplete and
                // not a Lua function. Null start and target nodes are passed on unchanged.
                m.RequestPathfind(start, target, PathCallback(std::move(callback)));
              })
      .Doc("start, target, completeCallback",
           "Queues a search; completeCallback(path) runs on a later frame (an empty path when there is none, or for a "
           "nil node).")
      .Method("Find",
              [](PathfindMaster& m, const Vector3Int& start, const Vector3Int& target, Function callback) {
                // Uses the same callback conversion as RequestPathfind, but takes positions, so a
                // script needs no node handles to ask for a path.
                m.Find(start, target, PathCallback(std::move(callback)));
              })
      .Doc("start, target, completeCallback", "RequestPathfind with the grid's nodes at two integer positions.");
  });
}

// Registers the snapshot type and the buffer that plays snapshots back. A script calls AddKeyframe
// when a snapshot arrives and UpdatePlayback once per frame, and reads Position and Rotation after
// that.
void RegisterSyncBuffer(bc::lua::Env& env) {
  using K = SyncBuffer::Keyframe;
  // Before SyncBuffer itself: its table then keeps Keyframe as a plain entry.
  DeferClass<K>(env, "SyncBuffer.Keyframe", [](Class<K>& cls) {
    // A blank keyframe's rotation of (0, 0, 0, 0) is not the identity, which is (0, 0, 0, 1). A
    // script that fills a keyframe by hand therefore has to set Rotation even for an object that
    // is not turned.
    cls
      .Summary("One snapshot of a SyncBuffer: a value copied in and out.")
      .Constructor<>()
      .Doc("A blank keyframe: every field zero, the rotation (0, 0, 0, 0) included.")
      .Field("InterpolationTime", &K::InterpolationTime)
      .Doc("Seconds from the previous keyframe to this one.")
      .Field("Position", &K::Position)
      .Doc("Position at this keyframe.")
      .Field("Velocity", &K::Velocity)
      .Doc("Linear velocity from this keyframe on.")
      .Field("Acceleration", &K::Acceleration)
      .Doc("Linear acceleration; kept and reported, not used for the position.")
      .Field("Rotation", &K::Rotation)
      .Doc("Rotation at this keyframe.")
      .Field("AngularVelocity", &K::AngularVelocity)
      .Doc("Degrees per second about x, y and z from this keyframe on.")
      .Field("AngularAcceleration", &K::AngularAcceleration)
      .Doc("Degrees per second squared about x, y and z from this keyframe on.");
  });

  // Makes the setter for one float setting from its member pointer, so that three settings share
  // one check. The name is kept as a bare const char* and must outlive the setter, which the
  // string literals passed below do.
  auto finiteSetter = [](float SyncBuffer::*field, const char* name) {
    // Finite throws before anything is stored: setting TargetLatency to NaN raises "TargetLatency
    // must be a finite number" and the old latency stays.
    return [field, name](SyncBuffer& b, float v) { b.*field = Finite(v, name); };
  };
  // finiteSetter is captured by copy, so this body does not depend on a local variable of
  // RegisterSyncBuffer and can run after that function has returned.
  DeferClass<SyncBuffer>(env, "SyncBuffer", [finiteSetter](Class<SyncBuffer>& cls) {
    cls
      .Summary("Plays back snapshots of a moving object a little behind real time: straight between keyframes, "
               "extrapolated past the last, corrections faded out. Call UpdatePlayback once per frame.")
      .Constructor<>()
      .Doc("An empty buffer with the default settings.")
      .Property("TargetLatency", [](const SyncBuffer& b) { return b.TargetLatency; },
                finiteSetter(&SyncBuffer::TargetLatency, "TargetLatency"))
      .Doc("Wanted delay in seconds between receiving a keyframe and reaching it (0.075).")
      .Property("ErrorCorrectionSpeed", [](const SyncBuffer& b) { return b.ErrorCorrectionSpeed; },
                finiteSetter(&SyncBuffer::ErrorCorrectionSpeed, "ErrorCorrectionSpeed"))
      .Doc("Fraction per second at which the correction offsets fade (10).")
      .Property("TimeCorrectionSpeed", [](const SyncBuffer& b) { return b.TimeCorrectionSpeed; },
                finiteSetter(&SyncBuffer::TimeCorrectionSpeed, "TimeCorrectionSpeed"))
      .Doc("Rate at which playback time is nudged towards the target latency (3).")
      .Field("DisableExtrapolation", &SyncBuffer::DisableExtrapolation)
      .Doc("When true, playback holds still at the last keyframe.")
      .Field("ExtrapolationPositionDrift", &SyncBuffer::ExtrapolationPositionDrift)
      .Doc("Position offset still to be faded out.")
      .Field("ExtrapolationRotationDrift", &SyncBuffer::ExtrapolationRotationDrift)
      .Doc("Rotation offset still to be faded out.")
      .Property("Count", &SyncBuffer::Count)
      .Doc("Number of keyframes.")
      .Method("IsExtrapolating", &SyncBuffer::IsExtrapolating)
      .Doc("", "True when exactly one keyframe is left.")
      .Method("HasKeyframes", &SyncBuffer::HasKeyframes)
      .Doc("", "True when there is a keyframe.")
      .Method("Position", &SyncBuffer::Position)
      .Doc("", "The shown position, correction included.")
      .Method("PositionNoErrorCorrection", &SyncBuffer::PositionNoErrorCorrection)
      .Doc("", "The position the keyframes give, without the fading offset.")
      .Method("Velocity", &SyncBuffer::Velocity)
      .Doc("", "The current keyframe's velocity.")
      .Method("Rotation", &SyncBuffer::Rotation)
      .Doc("", "The shown rotation, correction included.")
      .Method("RotationNoErrorCorrection", &SyncBuffer::RotationNoErrorCorrection)
      .Doc("", "The rotation the keyframes give, without the fading offset.")
      .Method("AngularVelocity", &SyncBuffer::AngularVelocity)
      .Doc("", "The current angular rate in degrees per second.")
      .Method("CurrentKeyframe", &SyncBuffer::CurrentKeyframe)
      .Doc("", "The keyframe playback started from (blank, with a warning, when empty).")
      .Method("NextKeyframe", &SyncBuffer::NextKeyframe)
      .Doc("", "The keyframe playback moves towards (blank, with a warning, when extrapolating).")
      .Method("LastReceivedKeyframe", &SyncBuffer::LastReceivedKeyframe)
      .Doc("", "The newest keyframe (blank, with a warning, when empty).")
      .Method("AddKeyframe",
              [](SyncBuffer& b, float time, const Vector3& position) { b.AddKeyframe(time, position); },
              [](SyncBuffer& b, float time, const Vector3& position, const Quaternion& rotation,
                 std::optional<Vector3> velocity, std::optional<Vector3> angularVelocity,
                 std::optional<Vector3> acceleration, std::optional<Vector3> angularAcceleration) {
                // Omitted values are treated in two ways. Velocity and angular velocity stay
                // optional, so AddKeyframe can tell nil from a given zero and work them out
                // itself. The accelerations are replaced by Vector3() here, so for them nil and a
                // zero vector mean the same.
                b.AddKeyframe(time, position, rotation, velocity, angularVelocity, acceleration.value_or(Vector3()),
                              angularAcceleration.value_or(Vector3()));
              })
      .Doc("interpolationTime, position | interpolationTime, position, rotation, velocity, angularVelocity, "
           "acceleration, angularAcceleration",
           "Adds a snapshot reached interpolationTime seconds after the previous one; nil velocities come from the "
           "segment. The shown pose does not jump.")
      .Method("UpdatePlayback", &SyncBuffer::UpdatePlayback)
      .Doc("deltaTime", "Advances playback by the frame time.")
      .Method("Clear", &SyncBuffer::Clear)
      .Doc("", "Removes the keyframes; playback time, time drift and offsets stay.");
  });
}

// Registers the components that scripts steer or read: stick, camera, name plate, sprite pulse and
// map measures. References to engine objects are read with Get() on each access, so a script sees
// the current target and not one remembered at registration.
void RegisterControls(bc::lua::Env& env) {
  // Assigning followerTran takes effect at the next knob move, because PlaceKnob looks the
  // reference up each time. A centre assigned before the stick's delayed first reading is
  // overwritten by it if a knob is present, so a script that wants its own centre sets it after
  // that frame.
  DeferClass<Joystick>(env, "Joystick", [](Class<Joystick>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("On-screen stick: the knob follows a held pointer within moveMaxRadius pixels of the centre and the "
               "direction goes to one callback.")
      .Property("followerTran", [](const Joystick& j) { return j.followerTran.Get(); },
                [](Joystick& j, bc::engine::Transform* t) { j.followerTran = t; })
      .Doc("The knob's transform.")
      .Field("moveMaxRadius", &Joystick::moveMaxRadius)
      .Doc("Largest distance of the knob from the centre while dragging, in pixels (128).")
      .Field("originCenternPoint", &Joystick::originCenternPoint)
      .Doc("The centre, taken from the knob one frame after the stick first becomes active.")
      .Field("currentDirection", &Joystick::currentDirection)
      .Doc("The direction last reported on press or drag.")
      .Method("RegisterMoveCallBack",
              [](Joystick& j, Function fn) {
                // Passing nullptr empties the stored callback, so the handlers' test of
                // moveCallBack fails and they send no reports. Wrapping a nil function in the
                // lambda below would leave a callback that counts as set, and HasMoveCallBack
                // would return true.
                if (!fn) return j.RegisterMoveCallBack(nullptr);
                // The lambda keeps a copy of fn, so the joystick holds on to the Lua function
                // until another callback or nil replaces it.
                j.RegisterMoveCallBack([fn](Vector2 drt, bool bStop) { fn.Call(drt, bStop); });
              })
      .Doc("movefunc", "movefunc(drt, bStop) gets each report; replaces the earlier one, nil removes it.")
      .Method("OnPointerDown", &Joystick::OnPointerDown)
      .Doc("eventData", "A press at eventData.position: reports the direction and moves the knob there.")
      .Method("OnDrag", &Joystick::OnDrag)
      .Doc("eventData", "A drag: reports a changed direction and keeps the knob within the radius.")
      .Method("OnPointerUp", &Joystick::OnPointerUp)
      .Doc("eventData", "A release: reports ((0, 0), true) and puts the knob back at the centre.");
  });

  // playerTransform has no setter, so scripts change the followed pawn through SetPlayerTransform.
  // The distance, height and rotation are plain fields that a script can write at any time.
  DeferClass<CameraFollower>(env, "CameraFollower", [](Class<CameraFollower>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("Keeps its camera behind and above the pawn: pitch 20, yaw turning towards the pawn's each frame.")
      .Property("playerTransform", [](const CameraFollower& c) { return c.playerTransform.Get(); })
      .Doc("The followed pawn's transform, or nil.")
      .Field("zOffset", &CameraFollower::zOffset)
      .Doc("Horizontal distance behind the pawn (7).")
      .Field("cameraHeight", &CameraFollower::cameraHeight)
      .Doc("Height term of the camera (5).")
      .Field("targetRotate", &CameraFollower::targetRotate)
      .Doc("Pitch, yaw and roll written to the camera each frame.")
      .Method("SetPlayerTransform", &CameraFollower::SetPlayerTransform)
      .Doc("playerObj", "Follows playerObj and places the camera at (pawn.x, cameraHeight, pawn.z) at once.")
      .Method("SetCameraHeight", &CameraFollower::SetCameraHeight)
      .Doc("val", "cameraHeight = pawn.y + val; places the camera at (pawn.x, cameraHeight, pawn.z) at once.")
      .Method("FollowerRoleImmediately", &CameraFollower::FollowerRoleImmediately)
      .Doc("", "Places the camera at (pawn.x, its height, pawn.z - zOffset) at once.");
  });

  // SetHeight is the one member added to those of Component. By its formula a height of 7 puts the
  // plate at local y = 2.
  DeferClass<UIPawnTop>(env, "UIPawnTop", [](Class<UIPawnTop>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("The name plate above a pawn, a child of the pawn's object.")
      .Method("SetHeight", &UIPawnTop::SetHeight)
      .Doc("height", "Local position (0, height - 5, 0).");
  });

  // The tween property is read-only: scripts can get the running tween but cannot put another in
  // its place.
  DeferClass<SpriteFadeLoop>(env, "SpriteFadeLoop", [](Class<SpriteFadeLoop>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("Makes a sprite pulse: a linear yo-yo tween of its opacity to 50/255 and back, started once.")
      .Property("spriteRenderer", [](const SpriteFadeLoop& f) { return f.spriteRenderer.Get(); },
                [](SpriteFadeLoop& f, bc::engine::SpriteRenderer* s) { f.spriteRenderer = s; })
      .Doc("The sprite whose opacity is animated (by default the one on this object).")
      .Property("loopTimes", [](const SpriteFadeLoop& f) { return f.loopTimes; },
                [](SpriteFadeLoop& f, int32_t n) {
                  // -1 is the lowest value let through, so 0 and positive counts pass and -2
                  // throws.
                  if (n < -1) throw std::invalid_argument("loopTimes must be -1 (for ever) or more");
                  f.loopTimes = n;
                })
      .Doc("Number of passes; -1 repeats for ever. Read when the tween starts.")
      .Property("duration", [](const SpriteFadeLoop& f) { return f.duration; },
                [](SpriteFadeLoop& f, float d) {
                  // Finite is not used because this setting also has a lower bound. The negated
                  // form refuses NaN, infinity and negative numbers in one test, while a duration
                  // of 0 passes.
                  if (!(std::isfinite(d) && d >= 0)) throw std::invalid_argument("duration must be a finite number of 0 or more");
                  f.duration = d;
                })
      .Doc("Seconds for one pass. Read when the tween starts.")
      .Property("tween", [](const SpriteFadeLoop& f) { return f.FadeTween(); })
      .Doc("The running tween once started, else nil.");
  });

  // Each reference can be replaced or cleared from a script. One assigned before Awake lasts only
  // if the scene gives no path for it; with a path, Awake stores its own lookup result over it,
  // even when that result is null.
  DeferClass<MapData>(env, "MapData", [](Class<MapData>& cls) {
    cls
      .Base<bc::engine::Component>()
      .Summary("Measures of the board map for the scripts.")
      .Field("TileSize", &MapData::TileSize)
      .Doc("Size of one tile.")
      .Property("StartRange", [](const MapData& m) { return m.StartRange.Get(); },
                [](MapData& m, bc::engine::BoxCollider* b) { m.StartRange = b; })
      .Doc("Box volume of the start area.")
      .Property("EndLine", [](const MapData& m) { return m.EndLine.Get(); },
                [](MapData& m, bc::engine::Transform* t) { m.EndLine = t; })
      .Doc("Transform of the end line.")
      .Property("Left", [](const MapData& m) { return m.Left.Get(); },
                [](MapData& m, bc::engine::Transform* t) { m.Left = t; })
      .Doc("Transform of the left edge.")
      .Property("Right", [](const MapData& m) { return m.Right.Get(); },
                [](MapData& m, bc::engine::Transform* t) { m.Right = t; })
      .Doc("Transform of the right edge.")
      .Property("MapRange", [](const MapData& m) { return m.MapRange.Get(); },
                [](MapData& m, bc::engine::BoxCollider* b) { m.MapRange = b; })
      .Doc("Box volume of the whole map.");
  });
}

}  // namespace

// Call this once the Lua environment exists; env is handed to each helper in turn, and its State()
// to the documentation calls at the end.
void RegisterWorldBindings(bc::lua::Env& env) {
  RegisterGrid(env);
  RegisterPathfinding(env);
  RegisterSyncBuffer(env);
  RegisterControls(env);
  // The Lua functions these objects call back.
  bc::lua::DocumentScriptTable(env.State(), "Pathfinding.PathfindMaster", "the completion callback of a request",
                               {{"completeCallback", "path",
                                 "on the main thread, in the first frame after the search ended; path is a sequence of "
                                 "GridMaster.Node from the first step to the target, empty when there is none",
                                 false, false}});
  // This callback has the same parameter as the scheduler's but a different trigger, hence a
  // separate entry: here the script's own call to NotifyComplete can run it.
  bc::lua::DocumentScriptTable(env.State(), "Pathfinding.Pathfinder", "the completion callback given to the job",
                               {{"completeCallback", "path", "from NotifyComplete, with foundPath", false, false}});
  // Describes what the lambda in RegisterControls passes on. OnPointerDown reports each press,
  // even in an unchanged direction, while OnDrag leaves out repeats.
  bc::lua::DocumentScriptTable(env.State(), "Joystick", "the function given to RegisterMoveCallBack",
                               {{"movefunc", "drt, bStop",
                                 "on a press and on a drag that changes the direction (drt a unit Vector2 or (0, 0), "
                                 "bStop false), and on release ((0, 0), true)",
                                 false, false}});
}

}  // namespace bc::world
