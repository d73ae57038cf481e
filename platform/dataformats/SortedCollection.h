#ifndef PLATFORM_DATAFORMATS_SORTEDCOLLECTION_H
#define PLATFORM_DATAFORMATS_SORTEDCOLLECTION_H

// A vector of objects kept in ascending order of their id(): push_back appends, sort() orders
// (stable, so equal ids keep their insertion order), find() looks an id up by binary search.
// The collection remembers whether it is in order, so find() on an unsorted collection is still
// correct (it then falls back to a linear search); putting a collection into an event sorts it.

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace edm {

  template <class T>
  class SortedCollection {
  public:
    using value_type = T;
    using collection_type = std::vector<T>;
    using key_type = std::decay_t<decltype(std::declval<const T&>().id())>;
    using iterator = typename collection_type::iterator;
    using const_iterator = typename collection_type::const_iterator;
    using size_type = typename collection_type::size_type;
    using reference = T&;
    using const_reference = const T&;

    SortedCollection() = default;
    explicit SortedCollection(size_type n) : obj_(n) {}
    explicit SortedCollection(collection_type v) : obj_(std::move(v)) { sorted_ = checkSorted(); }

    void push_back(const T& t) {
      if (sorted_ && !obj_.empty() && t.id() < obj_.back().id())
        sorted_ = false;
      obj_.push_back(t);
    }
    void push_back(T&& t) {
      if (sorted_ && !obj_.empty() && t.id() < obj_.back().id())
        sorted_ = false;
      obj_.push_back(std::move(t));
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
      obj_.emplace_back(std::forward<Args>(args)...);
      if (sorted_ && obj_.size() > 1 && obj_.back().id() < obj_[obj_.size() - 2].id())
        sorted_ = false;
      return obj_.back();
    }

    // Called by the framework when the collection is put into the event.
    void post_insert() { sort(); }

    void sort() {
      if (!sorted_) {
        std::stable_sort(obj_.begin(), obj_.end(), [](const T& a, const T& b) { return a.id() < b.id(); });
        sorted_ = true;
      }
    }
    bool isSorted() const { return sorted_; }

    const_iterator find(const key_type& key) const {
      if (!sorted_)
        return std::find_if(obj_.begin(), obj_.end(), [&key](const T& t) { return t.id() == key; });
      auto it = std::lower_bound(obj_.begin(), obj_.end(), key,
                                 [](const T& t, const key_type& k) { return t.id() < k; });
      return (it != obj_.end() && it->id() == key) ? it : obj_.end();
    }
    iterator find(const key_type& key) {
      auto cit = static_cast<const SortedCollection&>(*this).find(key);
      return obj_.begin() + (cit - obj_.cbegin());
    }

    // Element access. Changing an element's id through these invalidates the order.
    reference operator[](size_type i) { return obj_[i]; }
    const_reference operator[](size_type i) const { return obj_[i]; }
    reference at(size_type i) { return obj_.at(i); }
    const_reference at(size_type i) const { return obj_.at(i); }
    reference front() { return obj_.front(); }
    const_reference front() const { return obj_.front(); }
    reference back() { return obj_.back(); }
    const_reference back() const { return obj_.back(); }

    iterator begin() { return obj_.begin(); }
    iterator end() { return obj_.end(); }
    const_iterator begin() const { return obj_.begin(); }
    const_iterator end() const { return obj_.end(); }
    const_iterator cbegin() const { return obj_.cbegin(); }
    const_iterator cend() const { return obj_.cend(); }

    size_type size() const { return obj_.size(); }
    bool empty() const { return obj_.empty(); }
    void reserve(size_type n) { obj_.reserve(n); }
    void clear() {
      obj_.clear();
      sorted_ = true;
    }
    void swap(SortedCollection& other) {
      obj_.swap(other.obj_);
      std::swap(sorted_, other.sorted_);
    }
    iterator erase(iterator it) { return obj_.erase(it); }
    const collection_type& data() const { return obj_; }

  private:
    bool checkSorted() const {
      return std::is_sorted(obj_.begin(), obj_.end(), [](const T& a, const T& b) { return a.id() < b.id(); });
    }
    collection_type obj_;
    bool sorted_ = true;
  };

}  // namespace edm

#endif
