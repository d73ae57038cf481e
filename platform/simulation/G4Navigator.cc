/*
 * Gives each thread its own current transportation manager, falling back to a per-thread default.
 */
#include "platform/simulation/G4Navigator.h"

namespace {
  G4TransportationManager* defaultManager() {
    thread_local G4TransportationManager manager;
    return &manager;
  }
  thread_local G4TransportationManager* current = nullptr;
}  // namespace

G4TransportationManager* G4TransportationManager::GetTransportationManager() {
  return current ? current : defaultManager();
}

// Saving the previous manager lets scopes nest, provided they end in reverse order.
G4TransportationManager::Scope::Scope(G4TransportationManager* m) : previous_(current) { current = m; }

G4TransportationManager::Scope::~Scope() { current = previous_; }
