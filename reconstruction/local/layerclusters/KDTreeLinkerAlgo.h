#ifndef RECONSTRUCTION_LOCAL_LAYERCLUSTERS_KDTREELINKERALGO_H
#define RECONSTRUCTION_LOCAL_LAYERCLUSTERS_KDTREELINKERALGO_H

// A two-dimensional k-d tree over a list of records, built by in-place median selection. The tree
// is a pool of 2n - 1 nodes: an inner node's left child is the node after it, its right child is
// stored; inner nodes at even depth split on x, at odd depth on y. Leaves keep a copy of their
// record. A box search returns the records inside the box (bounds included) in depth-first,
// left-before-right order. The pool is kept between builds, so rebuilding allocates nothing once
// it has grown to the largest list.

#include <cstdint>
#include <utility>
#include <vector>

template <typename Data, unsigned Dim>
struct KDTreeNodeInfo {
  Data data;
  float dims[Dim];

  KDTreeNodeInfo() = default;
  KDTreeNodeInfo(const Data& d, float x, float y) : data(d), dims{x, y} {}
};

template <unsigned Dim>
struct KDTreeBox {
  float dim1min, dim1max;
  float dim2min, dim2max;

  KDTreeBox() = default;
  KDTreeBox(float d1min, float d1max, float d2min, float d2max)
      : dim1min(d1min), dim1max(d1max), dim2min(d2min), dim2max(d2max) {}
};

template <typename Data, unsigned Dim>
class KDTreeLinkerAlgo {
  static_assert(Dim == 2, "only two-dimensional trees are provided");

public:
  using Node = KDTreeNodeInfo<Data, Dim>;

  // Builds the tree over the list, reordering the list in place.
  void build(std::vector<Node>& list) {
    clear();
    if (list.empty())
      return;
    const int n = int(list.size());
    poolSize_ = 2 * n - 1;
    dim1_.resize(poolSize_);
    dim2_.resize(poolSize_);
    right_.resize(poolSize_);
    data_.resize(poolSize_);
    recBuild(list, 0, n, 0);
  }

  // Appends the record of every leaf inside the box.
  void search(const KDTreeBox<Dim>& box, std::vector<Data>& out) const {
    if (lastUsed_ >= 0)
      recSearch(0, box, out, 0);
  }
  // The same, calling f(record) for each match instead of copying it out.
  template <typename F>
  void visit(const KDTreeBox<Dim>& box, F&& f) const {
    if (lastUsed_ >= 0)
      recVisit(0, box, f, 0);
  }

  void clear() {
    poolSize_ = 0;
    lastUsed_ = -1;
  }
  bool empty() const { return lastUsed_ < 0; }

private:
  static float coord(const Node& n, int axis) { return n.dims[axis]; }

  // Median position of [low, high) on the axis of `depth`, with the list partitioned around it.
  static int medianSearch(std::vector<Node>& list, int low, int high, int depth) {
    const int axis = depth & 1;
    const int k = high - low;
    const int median = (k % 2 == 0) ? low + k / 2 - 1 : low + k / 2;
    int l = low, m = high - 1;
    while (l < m) {
      const float v = coord(list[median], axis);
      int i = l, j = m;
      do {
        while (coord(list[i], axis) < v)
          ++i;
        while (coord(list[j], axis) > v)
          --j;
        if (i <= j) {
          std::swap(list[i], list[j]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (j < median)
        l = i;
      if (median < i)
        m = j;
    }
    return median;
  }

  int recBuild(std::vector<Node>& list, int low, int high, int depth) {
    if (high - low == 1) {
      const int node = ++lastUsed_;
      right_[node] = 0;
      dim1_[node] = list[low].dims[0];
      dim2_[node] = list[low].dims[1];
      data_[node] = list[low].data;
      return node;
    }
    const int median = medianSearch(list, low, high, depth);
    const float split = coord(list[median], depth & 1);
    const int node = ++lastUsed_;
    recBuild(list, low, median + 1, depth + 1);
    right_[node] = recBuild(list, median + 1, high, depth + 1);
    ((depth & 1) ? dim2_ : dim1_)[node] = split;
    return node;
  }

  void recSearch(int node, const KDTreeBox<Dim>& box, std::vector<Data>& out, int depth) const {
    auto append = [&out](const Data& d) { out.push_back(d); };
    recVisit(node, box, append, depth);
  }

  template <typename F>
  void recVisit(int node, const KDTreeBox<Dim>& box, F& f, int depth) const {
    while (right_[node] > 1) {
      const bool onY = depth & 1;
      const float s = onY ? dim2_[node] : dim1_[node];
      const float lo = onY ? box.dim2min : box.dim1min;
      const float hi = onY ? box.dim2max : box.dim1max;
      const bool goLeft = lo <= s;
      const bool goRight = hi >= s;
      ++depth;
      if (goLeft && goRight) {
        recVisit(node + 1, box, f, depth);
        node = right_[node];
      } else if (goLeft) {
        node = node + 1;
      } else if (goRight) {
        node = right_[node];
      } else {
        return;
      }
    }
    const float x = dim1_[node], y = dim2_[node];
    if (x >= box.dim1min && x <= box.dim1max && y >= box.dim2min && y <= box.dim2max)
      f(data_[node]);
  }

  std::vector<float> dim1_;
  std::vector<float> dim2_;
  std::vector<int32_t> right_;
  std::vector<Data> data_;
  int poolSize_ = 0;
  int lastUsed_ = -1;
};

#endif
