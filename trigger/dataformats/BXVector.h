#ifndef TRIGGER_DATAFORMATS_BXVECTOR_H
#define TRIGGER_DATAFORMATS_BXVECTOR_H

// Objects grouped by bunch crossing: the event-product container of the trigger chain.
//
// The crossings form a contiguous range bxFirst_..bxLast_ that always contains 0. All objects
// sit in one flat array, crossing after crossing, each crossing's objects in insertion order;
// itrs_ holds, per crossing, the flat position of its first object. A crossing is found by
// arithmetic (crossing - bxFirst_), never by a search.
//
//   BXVector<l1t::VexelTriggerCell> cells;          // one crossing, 0, empty
//   cells.push_back(0, cell);
//   for (int bx = cells.getFirstBX(); bx <= cells.getLastBX(); ++bx)
//     for (auto it = cells.begin(bx); it != cells.end(bx); ++it) ...
//
// Reading a crossing outside the range sees an empty crossing; writing to one (push_back,
// set, resize) throws vyr::Exception "Out of range", and so does at() past a crossing's end.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/framework/Exception.h"

template <class T>
class BXVector {
public:
  using value_type = T;
  using size_type = unsigned;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  // n default objects in every crossing of the range min(bxFirst, 0)..max(bxLast, 0).
  explicit BXVector(size_type n = 0, int bxFirst = 0, int bxLast = 0)
      : bxFirst_(std::min(bxFirst, 0)), bxLast_(std::max(bxLast, 0)) {
    assert(bxFirst_ <= bxLast_);
    const size_type nBx = static_cast<size_type>(bxLast_ - bxFirst_ + 1);
    data_.resize(static_cast<std::size_t>(n) * nBx);
    itrs_.resize(nBx);
    for (size_type k = 0; k < nBx; ++k)
      itrs_[k] = k * n;
  }

  int getFirstBX() const { return bxFirst_; }
  int getLastBX() const { return bxLast_; }
  bool inRange(int bx) const { return bx >= bxFirst_ && bx <= bxLast_; }

  // Number of objects of crossing bx (0 outside the range).
  size_type size(int bx) const {
    if (!inRange(bx))
      return 0;
    const size_type i = index(bx);
    const size_type s = itrs_[i];
    if (s == data_.size())
      return 0;
    if (i + 1 < itrs_.size()) {
      if (itrs_[i + 1] == s)
        return 0;
      return itrs_[i + 1] - s;
    }
    return static_cast<size_type>(data_.size()) - s;
  }
  bool isEmpty(int bx) const { return size(bx) == 0; }

  // Number of objects over all crossings.
  size_type size() const { return static_cast<size_type>(data_.size()); }
  bool empty() const { return data_.empty(); }

  // Appends a copy of the object after the last object of crossing bx.
  void push_back(int bx, const T& object) { makeAtEnd(bx, "push_back", object); }
  void push_back(int bx, T&& object) { makeAtEnd(bx, "push_back", std::move(object)); }
  // Makes an object at the end of crossing bx from args, in place, and returns it.
  template <class... Args>
  [[gnu::always_inline]] T& emplace_back(int bx, Args&&... args) {
    return makeAtEnd(bx, "emplace_back", std::forward<Args>(args)...);
  }

  // Replaces object k of crossing bx; nothing happens when k is not below size(bx).
  void set(int bx, size_type k, const T& object) {
    check(bx, "set");
    if (k < size(bx))
      data_[itrs_[index(bx)] + k] = object;
  }

  // Grows crossing bx with default objects or shrinks it to its first m objects.
  void resize(int bx, size_type m) {
    check(bx, "resize");
    const size_type i = index(bx);
    const size_type n = size(bx);
    const size_type start = itrs_[i];
    if (n < m) {
      // Growing the last crossing makes the objects in place; one inside makes copies of a
      // default object where they go.
      if (start + n == data_.size())
        data_.resize(data_.size() + (m - n));
      else
        data_.insert(data_.begin() + (start + n), m - n, T());
      shiftLater(i, static_cast<std::int64_t>(m - n));
    } else if (n > m) {
      data_.erase(data_.begin() + (start + m), data_.begin() + (start + n));
      shiftLater(i, -static_cast<std::int64_t>(n - m));
    }
  }

  // Room for n objects over all crossings, so that filling makes no reallocation.
  void reserve(size_type n) { data_.reserve(n); }
  size_type capacity() const { return static_cast<size_type>(data_.capacity()); }

  // Empties every crossing; the range stays.
  void clear() {
    data_.clear();
    std::fill(itrs_.begin(), itrs_.end(), 0u);
  }

  // Iteration over one crossing, from its first object to one past its last.
  const_iterator begin(int bx) const { return inRange(bx) ? data_.begin() + itrs_[index(bx)] : data_.end(); }
  const_iterator end(int bx) const { return inRange(bx) ? data_.begin() + (itrs_[index(bx)] + size(bx)) : data_.end(); }
  iterator begin(int bx) { return inRange(bx) ? data_.begin() + itrs_[index(bx)] : data_.end(); }
  iterator end(int bx) { return inRange(bx) ? data_.begin() + (itrs_[index(bx)] + size(bx)) : data_.end(); }

  // Flat iteration over all crossings in storage order.
  const_iterator begin() const { return data_.begin(); }
  const_iterator end() const { return data_.end(); }
  iterator begin() { return data_.begin(); }
  iterator end() { return data_.end(); }

  // Object k of crossing bx.
  const T& at(int bx, size_type k) const { return data_[flatIndex(bx, k)]; }
  T& at(int bx, size_type k) { return data_[flatIndex(bx, k)]; }

  // Object at flat position i (storage order over all crossings); i must be below size().
  const T& operator[](size_type i) const { return data_[i]; }
  T& operator[](size_type i) { return data_[i]; }
  // Flat access with a bounds test.
  const T& atFlat(size_type i) const {
    if (i >= data_.size())
      throw vyr::Exception("Out of range")
          << "BXVector: flat index " << i << " beyond the " << data_.size() << " objects";
    return data_[i];
  }

  // Flat position of object k of crossing bx.
  size_type key(int bx, size_type k) const { return flatIndex(bx, k); }

private:
  size_type index(int bx) const { return static_cast<size_type>(bx - bxFirst_); }

  void check(int bx, const char* operation) const {
    if (!inRange(bx)) [[unlikely]]
      throw vyr::Exception("Out of range")
          << "BXVector::" << operation << ": crossing " << bx << " outside the range " << bxFirst_ << ".." << bxLast_;
  }

  size_type flatIndex(int bx, size_type k) const {
    check(bx, "at");
    if (k >= size(bx))
      throw vyr::Exception("Out of range")
          << "BXVector::at: object " << k << " of crossing " << bx << ", which holds " << size(bx);
    return itrs_[index(bx)] + k;
  }

  // Makes an object from args after the last object of crossing bx; `operation` names the call
  // in the error for a crossing outside the range. Inlined: producers make their objects one by
  // one in loops over hits, and the object is then built where the caller's values are.
  template <class... Args>
  [[gnu::always_inline]] T& makeAtEnd(int bx, const char* operation, Args&&... args) {
    check(bx, operation);
    const size_type i = index(bx);
    // The last crossing ends where the objects end: no later crossing moves.
    if (i + 1 == itrs_.size())
      return data_.emplace_back(std::forward<Args>(args)...);
    const auto it = data_.emplace(data_.begin() + (itrs_[i] + size(bx)), std::forward<Args>(args)...);
    shiftLater(i, 1);
    return *it;
  }

  // Moves the start of every crossing after crossing index i by delta.
  void shiftLater(size_type i, std::int64_t delta) {
    for (size_type k = i + 1; k < itrs_.size(); ++k)
      itrs_[k] = static_cast<size_type>(static_cast<std::int64_t>(itrs_[k]) + delta);
  }

  int bxFirst_;
  int bxLast_;
  std::vector<T> data_;
  std::vector<size_type> itrs_;
};

#endif
