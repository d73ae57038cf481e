#ifndef PLATFORM_DATAFORMATS_VEXDATAFRAME_H
#define PLATFORM_DATAFORMATS_VEXDATAFRAME_H

// The samples of one cell with its id: at most 15 samples (the in-time one at index 9 of a full
// frame; a zero-suppressed frame keeps the 5 samples 7 to 11). Stored inline, no allocation.

#include <array>
#include <cstddef>

#include "platform/framework/Exception.h"

template <class D, class S>
class VexDataFrame {
public:
  using key_type = D;
  using sample_type = S;
  static constexpr int kMaxSamples = 15;

  VexDataFrame() : id_(), size_(0), presamples_(0) {}
  explicit VexDataFrame(const D& id) : id_(id), size_(0), presamples_(0) {}
  // A frame of maxSampleSize zero samples; more than 15 is an error.
  VexDataFrame(const D& id, int maxSampleSize) : id_(id), size_(0), presamples_(0) { setSize(maxSampleSize); }

  const D& id() const { return id_; }
  int size() const { return size_; }
  int maxSampleSize() const { return kMaxSamples; }
  int presamples() const { return presamples_; }
  void setPresamples(int ps) { presamples_ = ps; }

  // Sets the number of samples (new ones are zero).
  void setSize(int n) {
    if (n < 0 || n > kMaxSamples)
      throw vyr::Exception("OutOfBound") << "VexDataFrame: " << n << " samples requested, at most " << kMaxSamples;
    for (int i = size_; i < n; ++i)
      data_[i] = S();
    size_ = n;
  }
  void resize(int n) { setSize(n); }

  const S& operator[](int i) const { return data_[i]; }
  S& operator[](int i) { return data_[i]; }
  // Checked access.
  const S& sample(int i) const {
    if (i < 0 || i >= size_)
      throw vyr::Exception("OutOfBound") << "VexDataFrame: sample " << i << " of a frame of " << size_;
    return data_[i];
  }
  void setSample(int i, const S& s) {
    if (i < 0 || i >= kMaxSamples)
      throw vyr::Exception("OutOfBound") << "VexDataFrame: sample " << i << " beyond " << kMaxSamples;
    if (i >= size_)
      setSize(i + 1);
    data_[i] = s;
  }
  void push_back(const S& s) { setSample(size_, s); }

  const S* begin() const { return data_.data(); }
  const S* end() const { return data_.data() + size_; }

private:
  D id_;
  std::array<S, kMaxSamples> data_{};
  int size_;
  int presamples_;
};

#endif
