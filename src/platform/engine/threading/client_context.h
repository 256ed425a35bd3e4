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
// A thread started on a client's behalf (a worker, a timer) captures
// `ClientContext::Current()` and opens a Scope on it before it touches
// anything client-local.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace bc::engine {

template <class T>
class ClientLocal;

class ClientContext {
 public:
  explicit ClientContext(int number = 0) : number_(number) {}
  ~ClientContext();  // values dropped newest first, with this context current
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

  // Makes a context current on the calling thread until the scope ends. The
  // process's own is current where none is: a scope on it clears the thread's.
  class Scope {
   public:
    explicit Scope(ClientContext& context)
        : previous_(std::exchange(current_, &context == &Process() ? nullptr : &context)) {}
    ~Scope() { current_ = previous_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    ClientContext* previous_;
  };

  // The value in `slot`, made (value-initialised) on first use. Use it through
  // ClientLocal: any thread may reach the process's own values, and
  // ClientLocal serialises their first uses.
  template <class T>
  T& Value(size_t slot) {
    if (slot < values_.size() && values_[slot].value) return *static_cast<T*>(values_[slot].value);
    return *static_cast<T*>(Make(slot, [] { return static_cast<void*>(new T()); },
                                 [](void* p) { delete static_cast<T*>(p); }));
  }

  // A new slot number, process-wide (ClientLocal takes one as it is made).
  static size_t NewSlot();

 private:
  struct Entry {
    void* value = nullptr;
    void (*drop)(void*) = nullptr;
  };
  void* Make(size_t slot, void* (*make)(), void (*drop)(void*));
  template <class T>
  friend class ClientLocal;

  // Constant-initialised here, so reading it needs no thread-local init call.
  static inline thread_local ClientContext* current_ = nullptr;
  // Held while a value of the process's own is looked up for the first time
  // (recursive: a value's constructor may ask for others).
  static inline std::recursive_mutex processFirstUse_;
  int number_;
  std::vector<Entry> values_;
  std::vector<size_t> order_;  // slots in the order their values were made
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
