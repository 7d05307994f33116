#pragma once
// The one implementation of an interface that a lower layer calls and a
// higher one provides: the shell registers the engines' implementations when
// it loads and takes them back when it unloads. Until one is registered the
// interface's own default answers, so a library tests alone, and a caller
// never checks for null. A registered service is borrowed: whoever registers
// it keeps it alive until it registers another or null.
template <class Service>
class ServiceSlot {
 public:
  static Service& Get() { return s_registered ? *s_registered : s_default; }
  // Null puts the default back.
  static void Register(Service* service) { s_registered = service; }
  // What is registered now; null while the default answers.
  static Service* Registered() { return s_registered; }

 private:
  static inline Service s_default{};
  static inline Service* s_registered = nullptr;
};

// Registers a service for a scope and puts back what was registered before.
template <class Service>
class ScopedService {
 public:
  explicit ScopedService(Service& service) : m_previous(ServiceSlot<Service>::Registered()) {
    ServiceSlot<Service>::Register(&service);
  }
  ~ScopedService() { ServiceSlot<Service>::Register(m_previous); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Service* m_previous;
};
