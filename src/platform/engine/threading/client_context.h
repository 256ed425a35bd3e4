#pragma once
// One client's share of what the program otherwise keeps once: the engine in
// use, the framework's components, the scripts' singletons. `boardcore run`
// has one client and never makes a context: everything resolves to the
// process's own (number 0). `boardcore swarm` runs many clients in one
// process; a worker thread makes a client's context current while it runs
// that client's frame, so native code and scripts see only that client.
//
//   // where a static would be:
//   bc::engine::ClientLocal<GridBase*> current;
//   *current = this;                        // this client's slot
//
//   bc::engine::ClientContext client(7);
//   { bc::engine::ClientContext::Scope in(client); engine.RunFrame(); }
//
// Work handed to another thread (a pool worker, a timer) takes a Pin on the
// client's frame thread and opens a WorkScope with it over there:
//
//   pool.Post([pin = ClientContext::Pin::Current()] { ClientContext::WorkScope in(pin); ... });
//
// Checked, as the two are easy to get wrong and hard to see: a client's
// values are made only on the thread inside its frame scope (others may read
// values made already), and a client context never goes while work pinned to
// it is outstanding.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

namespace bc::engine {

template <class T>
class ClientLocal;

class ClientContext {
 public:
  explicit ClientContext(int number = 0) : number_(number) {}
  // Values dropped newest first, with this context current. Aborts when work
  // pinned to it is still outstanding once they are gone, or when another
  // thread is inside its frame scope.
  ~ClientContext();
  ClientContext(const ClientContext&) = delete;
  ClientContext& operator=(const ClientContext&) = delete;

  // The client's number: 0 for the process's own, 1..N in a swarm.
  int Number() const { return number_; }

  // The calling thread's current context; the process's own when none is.
  static ClientContext& Current() { return current_ ? *current_ : Process(); }
  // The process's own context; lives until the process ends. Inline, as
  // Current() of a single run always comes here.
  static ClientContext& Process() {
    // Never destroyed: statics of other files may still ask for their values while the process exits.
    static ClientContext* const process = new ClientContext(0);
    return *process;
  }

  // The client's frame scope: makes a context current on the calling thread,
  // which is the client's frame thread until the outermost one ends. One
  // thread at a time may be inside a client's frame scope (a swarm may run a
  // client's frames on another thread later). The process's own is current
  // where none is: a scope on it clears the thread's, and any thread may use
  // it (its values' first uses are serialised).
  class Scope {
   public:
    explicit Scope(ClientContext& context)
        : context_(&context == &Process() ? nullptr : &context), previous_(std::exchange(current_, context_)) {
      if (context_) context_->EnterFrame();
    }
    ~Scope() {
      current_ = previous_;
      if (context_) context_->LeaveFrame();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ClientContext* context_;
    ClientContext* previous_;
  };

  // Work of a client outstanding on another thread. Taken where the work is
  // handed over, given back (destroyed or Released) once the work is over; the
  // context must outlive it.
  class Pin {
   public:
    Pin() = default;
    // Pins the calling thread's current context.
    static Pin Current() { return Pin(ClientContext::Current()); }
    Pin(Pin&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}
    Pin& operator=(Pin&& other) noexcept {
      if (this != &other) {
        Release();
        context_ = std::exchange(other.context_, nullptr);
      }
      return *this;
    }
    ~Pin() { Release(); }
    void Release() {
      if (ClientContext* c = std::exchange(context_, nullptr)) c->outstanding_.fetch_sub(1, std::memory_order_release);
    }
    ClientContext* Context() const { return context_; }

   private:
    explicit Pin(ClientContext& context) : context_(&context) {
      context.outstanding_.fetch_add(1, std::memory_order_relaxed);
    }
    ClientContext* context_ = nullptr;
  };

  // Makes a pinned context current on a thread working for its client. Such
  // a thread reads the client's values but never makes one: that is for the
  // frame thread, which may be making others meanwhile.
  class WorkScope {
   public:
    explicit WorkScope(const Pin& pin)
        : previous_(std::exchange(current_, pin.Context() == &Process() ? nullptr : pin.Context())) {
      if (!pin.Context()) NoPin();  // work would silently run as the process's own
    }
    ~WorkScope() { current_ = previous_; }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

   private:
    ClientContext* previous_;
  };

  // Work pinned to this context and not yet given back.
  size_t Outstanding() const { return outstanding_.load(std::memory_order_acquire); }
  // True on the thread inside this context's frame scope.
  bool OnFrameThread() const { return frameThread_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

  // The value in `slot`, made (value-initialised) on first use. Use it through
  // ClientLocal: any thread may reach the process's own values, and
  // ClientLocal serialises their first uses.
  template <class T>
  T& Value(size_t slot) {
    if (void* value = Find(slot)) return *static_cast<T*>(value);
    return *static_cast<T*>(Make(slot, [] { return static_cast<void*>(new T()); },
                                 [](void* p) { delete static_cast<T*>(p); }, typeid(T)));
  }

  // A new slot number, process-wide (ClientLocal takes one as it is made).
  static size_t NewSlot();

 private:
  // Values live in chunks that never move once made, so a thread working for
  // the client may read a value while the frame thread makes another.
  static constexpr size_t kChunkSize = 64;
  static constexpr size_t kChunks = 32;
  struct Entry {
    std::atomic<void*> value{nullptr};
    void (*drop)(void*) = nullptr;
  };

  void* Find(size_t slot) const {
    const Entry* chunk = chunks_[slot / kChunkSize].load(std::memory_order_acquire);
    return chunk ? chunk[slot % kChunkSize].value.load(std::memory_order_acquire) : nullptr;
  }
  void* Make(size_t slot, void* (*make)(), void (*drop)(void*), const std::type_info& type);
  void EnterFrame();
  void LeaveFrame();
  [[noreturn]] static void NoPin();
  template <class T>
  friend class ClientLocal;

  // Constant-initialised here, so reading it needs no thread-local init call.
  static inline thread_local ClientContext* current_ = nullptr;
  // Held while a value of the process's own is looked up for the first time
  // (recursive: a value's constructor may ask for others).
  static inline std::recursive_mutex processFirstUse_;
  int number_;
  std::array<std::atomic<Entry*>, kChunks> chunks_{};
  std::vector<size_t> order_;  // slots in the order their values were made
  std::atomic<std::thread::id> frameThread_{};  // none outside a frame scope
  int frameDepth_ = 0;                          // the frame thread's nested scopes
  std::atomic<size_t> outstanding_{0};          // pins not yet given back
};

// A value every client has its own of, declared where a static would be.
template <class T>
class ClientLocal {
 public:
  ClientLocal() : slot_(ClientContext::NewSlot()) {}
  ClientLocal(const ClientLocal&) = delete;
  ClientLocal& operator=(const ClientLocal&) = delete;

  T& Get() const {
    if (ClientContext* c = ClientContext::current_) return c->Value<T>(slot_);
    // No context current (every access of a single run): the process's value, looked up once.
    if (T* p = process_.load(std::memory_order_acquire)) return *p;
    std::lock_guard lock(ClientContext::processFirstUse_);
    T& v = ClientContext::Process().Value<T>(slot_);
    process_.store(&v, std::memory_order_release);
    return v;
  }
  T& operator*() const { return Get(); }
  T* operator->() const { return &Get(); }

 private:
  size_t slot_;
  // The process's context is never destroyed and its values never move: the address stays good.
  mutable std::atomic<T*> process_{nullptr};
};

}  // namespace bc::engine
