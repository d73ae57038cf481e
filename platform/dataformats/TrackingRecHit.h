#ifndef PLATFORM_DATAFORMATS_TRACKINGRECHIT_H
#define PLATFORM_DATAFORMATS_TRACKINGRECHIT_H

// Tracker rec-hits as far as the mixing offsets need them: a hit knows its kind (a type code), and
// fast-simulation hits (kinds 6 to 9) carry an event id set through their own operation, which
// does nothing in the base form. `edm::OwnVector<T>` holds polymorphic objects it owns.

#include <cstdint>
#include <memory>
#include <vector>

class TrackingRecHit {
public:
  explicit TrackingRecHit(int rtti = 0) : rtti_(rtti) {}
  virtual ~TrackingRecHit() = default;
  int getRTTI() const { return rtti_; }

private:
  int rtti_;
};

class FastTrackerRecHit : public TrackingRecHit {
public:
  using TrackingRecHit::TrackingRecHit;
  virtual void setEventId(std::uint32_t) {}
};

namespace edm {

  template <typename T>
  class OwnVector {
  public:
    template <typename Base>
    class Iterator {
    public:
      using Inner = typename std::vector<std::unique_ptr<T>>::const_iterator;
      explicit Iterator(Inner it) : it_(it) {}
      Base& operator*() const { return **it_; }
      Base* operator->() const { return it_->get(); }
      Iterator& operator++() {
        ++it_;
        return *this;
      }
      bool operator!=(const Iterator& o) const { return it_ != o.it_; }
      bool operator==(const Iterator& o) const { return it_ == o.it_; }

    private:
      Inner it_;
    };

    void push_back(std::unique_ptr<T> object) { items_.push_back(std::move(object)); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T& operator[](std::size_t i) { return *items_[i]; }
    const T& operator[](std::size_t i) const { return *items_[i]; }
    Iterator<T> begin() { return Iterator<T>(items_.cbegin()); }
    Iterator<T> end() { return Iterator<T>(items_.cend()); }
    Iterator<const T> begin() const { return Iterator<const T>(items_.cbegin()); }
    Iterator<const T> end() const { return Iterator<const T>(items_.cend()); }

  private:
    std::vector<std::unique_ptr<T>> items_;
  };

}  // namespace edm

using TrackingRecHitCollection = edm::OwnVector<TrackingRecHit>;

#endif
