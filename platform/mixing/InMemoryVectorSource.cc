/*
 * Keeps pile-up events in memory and shares whole sources between jobs through a process-wide
 * table of names. A source is filled, then published; the factory's PublishedVectorSource looks
 * the name up and forwards each call to the shared, read-only source. Reading hands out copies of
 * the stored products, so one event can be read many times.
 */
#include "platform/mixing/InMemoryVectorSource.h"

#include <map>
#include <mutex>

#include "platform/framework/Exception.h"

namespace edm {

  namespace {
    std::mutex gPublishedMutex;
    // The table is built on the first call, so it is ready whenever that happens. Callers must
    // hold gPublishedMutex while they use the returned reference.
    std::map<std::string, std::shared_ptr<const InMemoryVectorSource>>& publishedSources() {
      static std::map<std::string, std::shared_ptr<const InMemoryVectorSource>> sources;
      return sources;
    }

    // What the factory makes: a view of a published source, which it keeps alive.
    class PublishedVectorSource : public VectorInputSource {
    public:
      // The name is resolved once, here. Withdrawing or republishing it later does not affect this
      // view, which holds its own share of the source.
      explicit PublishedVectorSource(const ParameterSet& ps)
          : source_(InMemoryVectorSource::published(ps.getParameter<std::string>("name"))) {
        if (!source_)
          throw Exception(errors::Configuration) << ps.path() << ": no in-memory pile-up source published as '"
                                                 << ps.getParameter<std::string>("name") << "'";
      }
      const ProductRegistry& registry() const override { return source_->registry(); }
      std::size_t size() const override { return source_->size(); }
      void readEvent(std::size_t index, EventPrincipal& principal) const override {
        source_->readEvent(index, principal);
      }
      std::string description() const override { return source_->description(); }

    private:
      std::shared_ptr<const InMemoryVectorSource> source_;
    };
  }  // namespace

  InMemoryVectorSource::InMemoryVectorSource(std::string process) { registry_.setProcessName(std::move(process)); }

  // The index stays valid because events are only ever appended. Products are attached to it
  // through put.
  std::size_t InMemoryVectorSource::addEvent(const EventID& id) {
    events_.push_back({id, {}});
    return events_.size() - 1;
  }

  // Indexing events_ does no bounds check of its own, so checkRead has to stay ahead of it. The
  // principal is reset to the new ID before its slots are filled, and p.copy() makes a fresh
  // product each time.
  void InMemoryVectorSource::readEvent(std::size_t index, EventPrincipal& principal) const {
    checkRead(index, principal);
    const StoredEvent& event = events_[index];
    principal.reset(event.id);
    for (const Product& p : event.products)
      principal.setSlot(p.index, p.copy());
  }

  // Publishing under a name already in use replaces the earlier source.
  void InMemoryVectorSource::publish(const std::string& name, std::shared_ptr<const InMemoryVectorSource> source) {
    std::lock_guard lock(gPublishedMutex);
    publishedSources()[name] = std::move(source);
  }
  void InMemoryVectorSource::withdraw(const std::string& name) {
    std::lock_guard lock(gPublishedMutex);
    publishedSources().erase(name);
  }
  std::shared_ptr<const InMemoryVectorSource> InMemoryVectorSource::published(const std::string& name) {
    std::lock_guard lock(gPublishedMutex);
    auto it = publishedSources().find(name);
    return it == publishedSources().end() ? nullptr : it->second;
  }

}  // namespace edm

EDM_REGISTER_PLUGIN(VectorInputSourceFactory, edm::PublishedVectorSource, "InMemoryVectorSource");
