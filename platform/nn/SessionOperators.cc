/*
 * Computes the output of one graph node from the outputs of its input nodes.
 * Session::Impl::evaluate picks a kernel by the node's op and hands it references to the inputs'
 * `out` values, so those nodes must already have been evaluated in the same run. Kernels that
 * produce new elements get a buffer from allocate, which also fills in the node's `out`; Const,
 * Identity, Reshape and Squeeze copy no elements and point `out` at existing data. Shapes that do
 * not match the op are reported by throwing runError, before the node's buffer is touched.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/nn/SessionInternals.h"

// The kernels of the operations the evaluator provides, and the dispatch of a node to them.

namespace tensorflow {

  using namespace detail;

  namespace {

    // ---- window geometry of Conv2D and MaxPool ----

    // Output size and padding before the first element along one axis; false when the window
    // does not fit.
    bool windowGeometry(int64_t in, int64_t k, int64_t stride, int64_t dilation, Padding padding, int64_t padBefore,
                        int64_t padAfter, int64_t& out, int64_t& before) {
      // Cells spanned by the dilated window, gaps included: k = 3 with dilation 2 covers (3 - 1) *
      // 2 + 1 = 5 cells.
      const int64_t effective = (k - 1) * dilation + 1;
      switch (padding) {
        case Padding::Valid:
          // Without this test the numerator below would go negative, and C++ division truncates
          // towards zero, so a window that is slightly too large could still yield an output size
          // of 1.
          if (in < effective)
            return false;
          // Counts the start positions from which the whole window stays inside: in = 7, effective
          // = 3, stride = 2 gives 4 / 2 + 1 = 3, the starts 0, 2 and 4.
          out = (in - effective) / stride + 1;
          before = 0;
          return true;
        case Padding::Same: {
          // The input size divided by the stride, rounded up, whatever the window size; this case
          // therefore never fails.
          out = (in + stride - 1) / stride;
          // Padding needed for the last window to end within the padded input. With in = 5,
          // effective = 3 and stride = 2, out is 3 and total is 2 * 2 + 3 - 5 = 2. A stride larger
          // than the window can make the sum negative, hence the floor of 0.
          const int64_t total = std::max<int64_t>((out - 1) * stride + effective - in, 0);
          // Rounds down, so an odd cell of padding goes after the input: total = 1 gives before =
          // 0.
          before = total / 2;
          return true;
        }
        case Padding::Explicit:
          if (in + padBefore + padAfter < effective)
            return false;
          // Same count as for Valid, over the padded length: in = 5 with 1 cell on each side,
          // effective = 3 and stride = 2 gives (7 - 3) / 2 + 1 = 3.
          out = (in + padBefore + padAfter - effective) / stride + 1;
          before = padBefore;
          return true;
      }
      return false;
    }

    // ---- kernels ----

    void evalMatMul(Node& n, const Value& a, const Value& b) {
      if (a.shape.rank != 2 || b.shape.rank != 2)
        throw runError(n) << "inputs must be matrices, got " << a.shape.str() << " and " << b.shape.str();
      // m and nc are the output's rows and columns, k and kb the sizes summed over, all taken
      // after the optional transpositions. The data itself is never rearranged; the flags only
      // change how it is indexed below.
      const int64_t m = n.transposeA ? a.shape.dim[1] : a.shape.dim[0];
      const int64_t k = n.transposeA ? a.shape.dim[0] : a.shape.dim[1];
      const int64_t kb = n.transposeB ? b.shape.dim[1] : b.shape.dim[0];
      const int64_t nc = n.transposeB ? b.shape.dim[0] : b.shape.dim[1];
      if (k != kb)
        throw runError(n) << "inner dimensions differ: " << a.shape.str() << (n.transposeA ? " (transposed)" : "")
                          << " times " << b.shape.str() << (n.transposeB ? " (transposed)" : "");
      Shape s;
      s.rank = 2;
      s.dim[0] = m;
      s.dim[1] = nc;
      // The buffer may still hold the results of an earlier run, so both branches below have to
      // write every element.
      float* out = allocateFloat(n, s);
      const float* A = a.f();
      const float* B = b.f();
      if (!n.transposeB) {
        // out[i, :] += A(i, p) * B[p, :]: the inner loop runs along rows of B and out.
        std::fill(out, out + m * nc, 0.f);
        for (int64_t i = 0; i < m; ++i) {
          float* row = out + i * nc;
          for (int64_t p = 0; p < k; ++p) {
            // A transposed A is stored [k, m], so its logical element (i, p) lies at p * m + i.
            const float aip = n.transposeA ? A[p * m + i] : A[i * k + p];
            const float* brow = B + p * nc;
            for (int64_t j = 0; j < nc; ++j)
              row[j] += aip * brow[j];
          }
        }
      } else {
        // B is stored [N, K]: each output is a dot product of two rows.
        for (int64_t i = 0; i < m; ++i)
          for (int64_t j = 0; j < nc; ++j) {
            const float* brow = B + j * k;
            float sum = 0.f;
            if (n.transposeA)
              for (int64_t p = 0; p < k; ++p)
                sum += A[p * m + i] * brow[p];
            else
              for (int64_t p = 0; p < k; ++p)
                sum += A[i * k + p] * brow[p];
            // Stored once per element, so this branch needs no zero fill; with k = 0 the sum stays
            // 0.
            out[i * nc + j] = sum;
          }
      }
    }

    // Adds one bias value per channel. The tensor is walked as blocks of c channels with `inner`
    // consecutive elements each, which lets one scheme serve both layouts and any rank from 2 up.
    void evalBiasAdd(Node& n, const Value& x, const Value& bias) {
      if (bias.shape.rank != 1)
        throw runError(n) << "bias must be a vector, got " << bias.shape.str();
      if (x.shape.rank < 2)
        throw runError(n) << "input must have at least 2 dimensions, got " << x.shape.str();
      // For a rank 2 input both layouts name the same axis, 1.
      const int axis = n.channelsFirst ? 1 : x.shape.rank - 1;
      const int64_t c = x.shape.dim[axis];
      if (bias.shape.dim[0] != c)
        throw runError(n) << "bias of " << bias.shape.dim[0] << " values for " << c << " channels of input "
                          << x.shape.str();
      float* out = allocateFloat(n, x.shape);
      const float* in = x.f();
      const float* b = bias.f();
      // Elements that share one bias value in a row: [2, 3, 4, 4] with channels first gives 16,
      // and channels last gives 1.
      int64_t inner = 1;
      for (int d = axis + 1; d < x.shape.rank; ++d)
        inner *= x.shape.dim[d];
      const int64_t total = x.shape.size();
      if (inner == 1) {
        // If c is 0 the step is 0 too, but then total is also 0 and the loop is not entered.
        for (int64_t i = 0; i < total; i += c)
          for (int64_t j = 0; j < c; ++j)
            out[i + j] = in[i + j] + b[j];
      } else {
        // For [2, 3, 4, 4] the step is 48 and total is 96, one pass per batch entry; element 21 of
        // a pass is j = 1, q = 5 and gets b[1].
        for (int64_t i = 0; i < total; i += c * inner)
          for (int64_t j = 0; j < c; ++j)
            for (int64_t q = 0; q < inner; ++q)
              out[i + j * inner + q] = in[i + j * inner + q] + b[j];
      }
    }

    // Adds elementwise, with a plain loop for equal shapes and a general path that steps through
    // both inputs with their own strides.
    void evalAdd(Node& n, const Value& a, const Value& b) {
      const float* A = a.f();
      const float* B = b.f();
      if (a.shape == b.shape) {
        float* out = allocateFloat(n, a.shape);
        const int64_t total = a.shape.size();
        for (int64_t i = 0; i < total; ++i)
          out[i] = A[i] + B[i];
        return;
      }
      // Broadcasting: dimensions are matched from the last; a size 1 stretches to the other.
      Shape s;
      s.rank = std::max(a.shape.rank, b.shape.rank);
      // Per output dimension, how far to move in A and B for one step. A stretched dimension gets
      // 0, so the same elements are read again.
      std::array<int64_t, kMaxRank> sa{}, sb{};
      int64_t strideA = 1, strideB = 1;
      for (int d = s.rank - 1; d >= 0; --d) {
        // Aligns the shapes at their last dimension; a negative index means the input lacks this
        // dimension, which then counts as size 1.
        const int ia = d - (s.rank - a.shape.rank);
        const int ib = d - (s.rank - b.shape.rank);
        const int64_t da = ia >= 0 ? a.shape.dim[ia] : 1;
        const int64_t db = ib >= 0 ? b.shape.dim[ib] : 1;
        if (da != db && da != 1 && db != 1)
          throw runError(n) << "shapes " << a.shape.str() << " and " << b.shape.str() << " cannot be broadcast";
        // Taking the other size when one is 1 also handles 0: sizes 1 and 0 give 0, an empty
        // output.
        s.dim[d] = da == 1 ? db : da;
        // For [2, 3] plus [3] this ends with sa = {3, 1} and sb = {0, 1}: the vector is reused for
        // both rows.
        sa[d] = da == 1 ? 0 : strideA;
        sb[d] = db == 1 ? 0 : strideB;
        strideA *= da;
        strideB *= db;
      }
      float* out = allocateFloat(n, s);
      const int64_t total = s.size();
      if (total == 0)
        return;
      if (s.rank == 0) {
        out[0] = A[0] + B[0];
        return;
      }
      const int last = s.rank - 1;
      const int64_t inner = s.dim[last];
      std::array<int64_t, kMaxRank> idx{};
      int64_t offA = 0, offB = 0;
      // Handles one run along the last dimension per pass; offA and offB are where that run starts
      // in each input.
      for (int64_t base = 0; base < total; base += inner) {
        const int64_t ia = sa[last], ib = sb[last];
        for (int64_t j = 0; j < inner; ++j)
          out[base + j] = A[offA + j * ia] + B[offB + j * ib];
        // Advances the outer indices like an odometer: the innermost one moves first, and the next
        // moves only when it wraps. For [2, 3] plus [3], the first pass leaves offA = 3 and offB =
        // 0.
        for (int d = last - 1; d >= 0; --d) {
          offA += sa[d];
          offB += sb[d];
          if (++idx[d] < s.dim[d])
            break;
          // idx[d] has counted from 0 up to s.dim[d], so exactly this much was added; taking it
          // back returns the offsets to the start of this dimension.
          offA -= sa[d] * s.dim[d];
          offB -= sb[d] * s.dim[d];
          idx[d] = 0;
        }
      }
    }

    // Writes f of each element to a buffer of the same shape. F is a template parameter, so every
    // lambda passed by evaluate gets its own copy of the loop.
    template <typename F>
    void evalUnary(Node& n, const Value& x, F f) {
      float* out = allocateFloat(n, x.shape);
      const float* in = x.f();
      const int64_t total = x.shape.size();
      for (int64_t i = 0; i < total; ++i)
        out[i] = f(in[i]);
    }

    // Gives the input's elements a new shape without moving them; the sizes come from the second
    // input at run time, so they are checked here.
    void evalReshape(Node& n, const Value& x, const Value& shape) {
      if (shape.shape.rank != 1)
        throw runError(n) << "the shape input must be a vector, got " << shape.shape.str();
      const int64_t rank = shape.shape.dim[0];
      // Must come before the narrowing to int and the writes to s.dim, which has room for kMaxRank
      // sizes.
      if (rank > kMaxRank)
        throw runError(n) << "shapes of more than " << kMaxRank << " dimensions are not provided";
      Shape s;
      s.rank = static_cast<int>(rank);
      int unknown = -1;
      // Product of the sizes other than the -1. It starts at 1, so an empty shape vector yields a
      // scalar, accepted only for an input of one element.
      int64_t known = 1;
      for (int d = 0; d < s.rank; ++d) {
        const int64_t v = shape.intAt(d);
        if (v == -1) {
          if (unknown >= 0)
            throw runError(n) << "the new shape has more than one -1";
          unknown = d;
        } else if (v < 0) {
          throw runError(n) << "the new shape has a negative size " << v;
        } else {
          known *= v;
        }
        s.dim[d] = v;
      }
      const int64_t total = x.shape.size();
      if (unknown >= 0) {
        // The test for 0 comes first because it guards the remainder and the division below; with
        // a known size of 0, no single value for the -1 would follow.
        if (known == 0 || total % known != 0)
          throw runError(n) << "cannot reshape " << x.shape.str() << " (" << total << " elements) with a -1 and "
                            << known << " known elements";
        // 24 elements reshaped to [4, -1] give 24 / 4 = 6.
        s.dim[unknown] = total / known;
      } else if (known != total) {
        throw runError(n) << "cannot reshape " << x.shape.str() << " (" << total << " elements) into " << s.str();
      }
      n.out.dtype = x.dtype;
      n.out.shape = s;
      // The elements stay in the storage of whichever node or tensor holds them. When that storage
      // is replaced, this pointer is stale until the node is evaluated again.
      n.out.data = x.data;
    }

    // Collects the dimensions to remove as bits, then copies the remaining sizes in order; the
    // elements are shared with the input as in evalReshape.
    void evalSqueeze(Node& n, const Value& x) {
      // Bit d stands for dimension d; kMaxRank is 8, so the bits fit. With no listed dimensions,
      // [1, 5, 1, 3] sets bits 0 and 2 and becomes [5, 3].
      unsigned drop = 0;
      if (n.squeezeDims.empty()) {
        for (int d = 0; d < x.shape.rank; ++d)
          if (x.shape.dim[d] == 1)
            drop |= 1u << d;
      } else {
        for (int64_t v : n.squeezeDims) {
          // Negative values count from the end: -1 on rank 4 is dimension 3. Naming a dimension
          // twice, as 0 and -4, only sets the same bit again.
          const int64_t d = v < 0 ? v + x.shape.rank : v;
          if (d < 0 || d >= x.shape.rank)
            throw runError(n) << "squeeze dimension " << v << " is outside input " << x.shape.str();
          if (x.shape.dim[d] != 1)
            throw runError(n) << "cannot squeeze dimension " << v << " of size " << x.shape.dim[d] << " of input "
                              << x.shape.str();
          drop |= 1u << d;
        }
      }
      Shape s;
      for (int d = 0; d < x.shape.rank; ++d)
        if (!(drop & (1u << d)))
          s.dim[s.rank++] = x.shape.dim[d];
      n.out.dtype = x.dtype;
      n.out.shape = s;
      n.out.data = x.data;
    }

    // Joins a variable number of inputs, hence the whole node list as a parameter. It copies raw
    // bytes, so it works for any element type that all inputs share.
    void evalConcat(Node& n, const std::vector<Node>& nodes) {
      // The last input holds the axis; the ones before it are the tensors to join.
      const int count = static_cast<int>(n.inputs.size()) - 1;
      const Value& axisValue = nodes[n.inputs[count]].out;
      if (axisValue.shape.size() != 1)
        throw runError(n) << "the axis input must be a single value, got " << axisValue.shape.str();
      const Value& first = nodes[n.inputs[0]].out;
      const int rank = first.shape.rank;
      const int64_t axisRaw = axisValue.intAt(0);
      const int64_t axis = axisRaw < 0 ? axisRaw + rank : axisRaw;
      if (rank == 0 || axis < 0 || axis >= rank)
        throw runError(n) << "axis " << axisRaw << " is outside input " << first.shape.str();
      Shape s = first.shape;
      // Starts from 0 because the loop below adds every input's size, the first one included.
      s.dim[axis] = 0;
      for (int i = 0; i < count; ++i) {
        const Value& v = nodes[n.inputs[i]].out;
        bool fits = v.shape.rank == rank && v.dtype == first.dtype;
        for (int d = 0; fits && d < rank; ++d)
          fits = d == axis || v.shape.dim[d] == first.shape.dim[d];
        if (!fits)
          throw runError(n) << "input " << i << " " << v.shape.str() << " does not fit input 0 " << first.shape.str()
                            << " for a concatenation along axis " << axis;
        s.dim[axis] += v.shape.dim[axis];
      }
      const std::size_t elementSize = dataTypeSize(first.dtype);
      // `outer` counts the slices before the axis, `inner` the elements behind one step along it.
      // Apart from the axis, all inputs agree on these sizes.
      int64_t outer = 1, inner = 1;
      for (int d = 0; d < axis; ++d)
        outer *= s.dim[d];
      for (int d = static_cast<int>(axis) + 1; d < rank; ++d)
        inner *= s.dim[d];
      std::byte* out = static_cast<std::byte*>(allocate(n, first.dtype, s));
      // Each outer slice takes one contiguous block from every input in turn. Float inputs [2, 3]
      // and [2, 5] on axis 1 give [2, 8]: blocks of 12 and 20 bytes, twice.
      for (int64_t o = 0; o < outer; ++o)
        for (int i = 0; i < count; ++i) {
          const Value& v = nodes[n.inputs[i]].out;
          const std::size_t block = static_cast<std::size_t>(v.shape.dim[axis] * inner) * elementSize;
          // memcpy requires valid pointers even for a length of 0, so inputs that are empty along
          // the axis are skipped.
          if (block) {
            std::memcpy(out, static_cast<const std::byte*>(v.data) + o * block, block);
            out += block;
          }
        }
    }

    // Input and output are laid out [batch, height, width, channels], the filter [height, width,
    // input channels, output channels]. Each output pixel is accumulated over the filter cells
    // that fall inside the input.
    void evalConv2D(Node& n, const Value& x, const Value& filter) {
      if (x.shape.rank != 4 || filter.shape.rank != 4)
        throw runError(n) << "input and filter must have 4 dimensions, got " << x.shape.str() << " and "
                          << filter.shape.str();
      const int64_t batch = x.shape.dim[0], inH = x.shape.dim[1], inW = x.shape.dim[2], inC = x.shape.dim[3];
      const int64_t kH = filter.shape.dim[0], kW = filter.shape.dim[1], outC = filter.shape.dim[3];
      if (filter.shape.dim[2] != inC)
        throw runError(n) << "filter " << filter.shape.str() << " expects " << filter.shape.dim[2]
                          << " input channels, input " << x.shape.str() << " has " << inC;
      // A size of 0 would make windowGeometry compute an effective size of 1 - dilation, which is
      // never positive, and so accept a window without cells.
      if (kH == 0 || kW == 0)
        throw runError(n) << "empty filter " << filter.shape.str();
      int64_t outH, outW, padTop, padLeft;
      if (!windowGeometry(inH, kH, n.stride[0], n.dilation[0], n.padding, n.explicitPad[0], n.explicitPad[1], outH,
                          padTop) ||
          !windowGeometry(inW, kW, n.stride[1], n.dilation[1], n.padding, n.explicitPad[2], n.explicitPad[3], outW,
                          padLeft))
        throw runError(n) << "filter " << filter.shape.str() << " does not fit input " << x.shape.str();
      Shape s;
      s.rank = 4;
      s.dim = {batch, outH, outW, outC};
      float* out = allocateFloat(n, s);
      const float* in = x.f();
      const float* f = filter.f();
      for (int64_t b = 0; b < batch; ++b)
        for (int64_t oh = 0; oh < outH; ++oh)
          for (int64_t ow = 0; ow < outW; ++ow) {
            float* o = out + ((b * outH + oh) * outW + ow) * outC;
            // The loops below only add, and the buffer may hold an earlier run's values.
            std::fill(o, o + outC, 0.f);
            for (int64_t kh = 0; kh < kH; ++kh) {
              // Input row under filter row kh. With stride 2, dilation 1 and padTop 1, output row
              // 0 starts at row -1. Skipping rows and columns outside the input has the same
              // effect as padding with zeros.
              const int64_t ih = oh * n.stride[0] + kh * n.dilation[0] - padTop;
              if (ih < 0 || ih >= inH)
                continue;
              for (int64_t kw = 0; kw < kW; ++kw) {
                const int64_t iw = ow * n.stride[1] + kw * n.dilation[1] - padLeft;
                if (iw < 0 || iw >= inW)
                  continue;
                const float* pixel = in + ((b * inH + ih) * inW + iw) * inC;
                // The filter cell's inC x outC weights, grouped by input channel, so the innermost
                // loop runs over consecutive weights and outputs.
                const float* taps = f + (kh * kW + kw) * inC * outC;
                for (int64_t ci = 0; ci < inC; ++ci) {
                  const float v = pixel[ci];
                  const float* t = taps + ci * outC;
                  for (int64_t co = 0; co < outC; ++co)
                    o[co] += v * t[co];
                }
              }
            }
          }
    }

    // Takes the maximum per channel over each window, using the layout and geometry of evalConv2D
    // but without dilation, hence the constant 1 passed to windowGeometry.
    void evalMaxPool(Node& n, const Value& x) {
      if (x.shape.rank != 4)
        throw runError(n) << "input must have 4 dimensions, got " << x.shape.str();
      const int64_t batch = x.shape.dim[0], inH = x.shape.dim[1], inW = x.shape.dim[2], c = x.shape.dim[3];
      int64_t outH, outW, padTop, padLeft;
      if (!windowGeometry(inH, n.window[0], n.stride[0], 1, n.padding, n.explicitPad[0], n.explicitPad[1], outH,
                          padTop) ||
          !windowGeometry(inW, n.window[1], n.stride[1], 1, n.padding, n.explicitPad[2], n.explicitPad[3], outW,
                          padLeft))
        throw runError(n) << "window " << n.window[0] << "x" << n.window[1] << " does not fit input " << x.shape.str();
      Shape s;
      s.rank = 4;
      s.dim = {batch, outH, outW, c};
      float* out = allocateFloat(n, s);
      const float* in = x.f();
      for (int64_t b = 0; b < batch; ++b)
        for (int64_t oh = 0; oh < outH; ++oh)
          for (int64_t ow = 0; ow < outW; ++ow) {
            float* o = out + ((b * outH + oh) * outW + ow) * c;
            // Any finite value beats this start, so inputs that are all negative still give their
            // true maximum, which a start of 0 would not.
            std::fill(o, o + c, -std::numeric_limits<float>::infinity());
            // Only cells inside the input take part: padding never wins.
            const int64_t h0 = std::max<int64_t>(oh * n.stride[0] - padTop, 0);
            // Clips the window to [h0, h1). For inH = 5, window 3, stride 2 and padTop 1, output
            // row 0 covers rows 0 and 1, and output row 2 covers rows 3 and 4.
            const int64_t h1 = std::min<int64_t>(oh * n.stride[0] - padTop + n.window[0], inH);
            const int64_t w0 = std::max<int64_t>(ow * n.stride[1] - padLeft, 0);
            const int64_t w1 = std::min<int64_t>(ow * n.stride[1] - padLeft + n.window[1], inW);
            for (int64_t ih = h0; ih < h1; ++ih)
              for (int64_t iw = w0; iw < w1; ++iw) {
                const float* pixel = in + ((b * inH + ih) * inW + iw) * c;
                for (int64_t ci = 0; ci < c; ++ci)
                  o[ci] = std::max(o[ci], pixel[ci]);
              }
          }
    }

  }  // namespace

  // Leaves the node's result in node.out. Since some results point into another node's storage,
  // nodes have to be evaluated with inputs before users, as Plan::order lists them.
  void Session::Impl::evaluate(Node& node) {
    auto in = [&](int i) -> const Value& { return nodes[node.inputs[i]].out; };
    // There is no default case: an op added to the enum without a case here would keep whatever
    // `out` held before.
    switch (node.op) {
      // `out` is left as it is, so a placeholder must have its fed value there before its users
      // are evaluated.
      case Op::Placeholder:
      case Op::NoOp:
        break;
      case Op::Const:
        // Copies the type, shape and pointer, not the elements, which stay in the node's own
        // storage.
        node.out = node.constant;
        break;
      case Op::Identity:
        node.out = in(0);
        break;
      case Op::MatMul:
        evalMatMul(node, in(0), in(1));
        break;
      case Op::BiasAdd:
        evalBiasAdd(node, in(0), in(1));
        break;
      case Op::Add:
        evalAdd(node, in(0), in(1));
        break;
      case Op::Relu:
        evalUnary(node, in(0), [](float x) { return x > 0.f ? x : 0.f; });
        break;
      case Op::Sigmoid:
        // For strongly negative x the exponential overflows to infinity and the quotient becomes
        // 0, the correct limit; x = -100 is such a case.
        evalUnary(node, in(0), [](float x) { return 1.f / (1.f + std::exp(-x)); });
        break;
      case Op::Tanh:
        evalUnary(node, in(0), [](float x) { return std::tanh(x); });
        break;
      case Op::Reshape:
        evalReshape(node, in(0), in(1));
        break;
      case Op::Squeeze:
        evalSqueeze(node, in(0));
        break;
      case Op::ConcatV2:
        evalConcat(node, nodes);
        break;
      case Op::Conv2D:
        evalConv2D(node, in(0), in(1));
        break;
      case Op::MaxPool:
        evalMaxPool(node, in(0));
        break;
    }
  }

}  // namespace tensorflow
