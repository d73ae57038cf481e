#include "platform/nn/Session.h"

#include "platform/framework/Exception.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace tensorflow {

  namespace {

    constexpr int kMaxRank = 8;
    // Largest constant the reader accepts (elements), so that a corrupt shape cannot make it
    // try to allocate without bound.
    constexpr int64_t kMaxConstElements = int64_t(1) << 28;

    struct Shape {
      int rank = 0;
      std::array<int64_t, kMaxRank> dim{};

      int64_t size() const {
        int64_t n = 1;
        for (int d = 0; d < rank; ++d)
          n *= dim[d];
        return n;
      }
      bool operator==(const Shape& o) const {
        return rank == o.rank && std::equal(dim.begin(), dim.begin() + rank, o.dim.begin());
      }
      std::string str() const {
        std::string s = "[";
        for (int d = 0; d < rank; ++d) {
          if (d)
            s += ',';
          s += std::to_string(dim[d]);
        }
        return s + "]";
      }
    };

    // A node's output: element type, shape and the elements (owned by a node, a constant, or a
    // fed tensor).
    struct Value {
      DataType dtype = DT_INVALID;
      Shape shape;
      const void* data = nullptr;

      const float* f() const { return static_cast<const float*>(data); }
      int64_t intAt(int64_t i) const {
        return dtype == DT_INT32 ? static_cast<const int32_t*>(data)[i] : static_cast<const int64_t*>(data)[i];
      }
    };

    enum class Op {
      Placeholder,
      Const,
      Identity,
      NoOp,
      MatMul,
      BiasAdd,
      Add,
      Relu,
      Sigmoid,
      Tanh,
      Reshape,
      Conv2D,
      MaxPool,
      Squeeze,
      ConcatV2
    };

    const std::unordered_map<std::string, Op>& opTable() {
      static const std::unordered_map<std::string, Op> table = {
          {"Placeholder", Op::Placeholder}, {"Const", Op::Const},     {"Identity", Op::Identity},
          {"NoOp", Op::NoOp},               {"MatMul", Op::MatMul},   {"BiasAdd", Op::BiasAdd},
          {"Add", Op::Add},                 {"AddV2", Op::Add},       {"Relu", Op::Relu},
          {"Sigmoid", Op::Sigmoid},         {"Tanh", Op::Tanh},       {"Reshape", Op::Reshape},
          {"Conv2D", Op::Conv2D},           {"MaxPool", Op::MaxPool}, {"Squeeze", Op::Squeeze},
          {"ConcatV2", Op::ConcatV2}};
      return table;
    }

    enum class Padding { Valid, Same, Explicit };

    struct Node {
      std::string name;
      std::string opName;
      Op op = Op::NoOp;
      std::vector<int> inputs;  // data inputs, by node index
      DataType dtype = DT_INVALID;

      // Attributes of the ops that have them.
      bool transposeA = false, transposeB = false;
      bool channelsFirst = false;                      // BiasAdd "NCHW"
      int64_t window[2] = {1, 1};                      // MaxPool ksize (h, w)
      int64_t stride[2] = {1, 1};                      // (h, w)
      int64_t dilation[2] = {1, 1};                    // (h, w)
      Padding padding = Padding::Valid;
      int64_t explicitPad[4] = {0, 0, 0, 0};           // top, bottom, left, right
      std::vector<int64_t> squeezeDims;
      bool hasDeclaredShape = false;                   // Placeholder
      Shape declaredShape;                             // -1 for an unknown size

      // Output storage, kept from run to run.
      std::unique_ptr<std::byte[]> storage;
      std::size_t capacity = 0;
      Value constant;  // a Const's value (in storage)
      Value out;
    };

    vyr::Exception graphError(const std::string& graph, const Node& node) {
      return std::move(vyr::Exception("InvalidGraph") << graph << ": node '" << node.name << "' (" << node.opName << "): ");
    }

    vyr::Exception runError(const Node& node) {
      return std::move(vyr::Exception("InvalidArgument") << "node '" << node.name << "' (" << node.opName << "): ");
    }

    void* allocate(Node& node, DataType dtype, const Shape& shape) {
      const std::size_t bytes = static_cast<std::size_t>(shape.size()) * dataTypeSize(dtype);
      if (bytes > node.capacity) {
        node.storage.reset(new std::byte[bytes]);
        node.capacity = bytes;
      }
      node.out.dtype = dtype;
      node.out.shape = shape;
      node.out.data = node.storage.get();
      return node.storage.get();
    }

    float* allocateFloat(Node& node, const Shape& shape) { return static_cast<float*>(allocate(node, DT_FLOAT, shape)); }

    // ---- attributes ----

    const AttrValue* findAttr(const NodeDef& def, const char* key) {
      auto it = def.attr().find(key);
      return it == def.attr().end() ? nullptr : &it->second;
    }

    struct AttrReader {
      const std::string& graph;
      const Node& node;
      const NodeDef& def;

      vyr::Exception error(const char* key, const char* expected) const {
        return std::move(graphError(graph, node) << "attribute '" << key << "' must be " << expected);
      }
      bool boolean(const char* key, bool fallback) const {
        const AttrValue* a = findAttr(def, key);
        if (!a)
          return fallback;
        if (a->value_case() != AttrValue::kB)
          throw error(key, "a bool");
        return a->b();
      }
      std::string string(const char* key, const char* fallback) const {
        const AttrValue* a = findAttr(def, key);
        if (!a) {
          if (!fallback)
            throw std::move(graphError(graph, node) << "attribute '" << key << "' is missing");
          return fallback;
        }
        if (a->value_case() != AttrValue::kS)
          throw error(key, "a string");
        return a->s();
      }
      // A list of integers; `count` values when count > 0. Missing: the fallback, or an error if
      // there is none.
      std::vector<int64_t> ints(const char* key, int count, const std::vector<int64_t>* fallback) const {
        const AttrValue* a = findAttr(def, key);
        if (!a) {
          if (!fallback)
            throw std::move(graphError(graph, node) << "attribute '" << key << "' is missing");
          return *fallback;
        }
        if (a->value_case() != AttrValue::kList)
          throw error(key, "a list of integers");
        std::vector<int64_t> v(a->list().i().begin(), a->list().i().end());
        if (count > 0 && static_cast<int>(v.size()) != count)
          throw std::move(graphError(graph, node)
                          << "attribute '" << key << "' has " << v.size() << " values, " << count << " expected");
        return v;
      }
      // The element type attribute, or DT_INVALID when it is absent.
      DataType type(const char* key) const {
        const AttrValue* a = findAttr(def, key);
        if (!a)
          return DT_INVALID;
        if (a->value_case() != AttrValue::kType)
          throw error(key, "a data type");
        return a->type();
      }
    };

    Shape shapeOf(const TensorShape& s) {
      Shape r;
      r.rank = s.dims();
      for (int d = 0; d < r.rank; ++d)
        r.dim[d] = s.dim_size(d);
      return r;
    }

    // ---- window geometry of Conv2D and MaxPool ----

    // Output size and padding before the first element along one axis; false when the window
    // does not fit.
    bool windowGeometry(int64_t in,
                        int64_t k,
                        int64_t stride,
                        int64_t dilation,
                        Padding padding,
                        int64_t padBefore,
                        int64_t padAfter,
                        int64_t& out,
                        int64_t& before) {
      const int64_t effective = (k - 1) * dilation + 1;
      switch (padding) {
        case Padding::Valid:
          if (in < effective)
            return false;
          out = (in - effective) / stride + 1;
          before = 0;
          return true;
        case Padding::Same: {
          out = (in + stride - 1) / stride;
          const int64_t total = std::max<int64_t>((out - 1) * stride + effective - in, 0);
          before = total / 2;
          return true;
        }
        case Padding::Explicit:
          if (in + padBefore + padAfter < effective)
            return false;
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
      float* out = allocateFloat(n, s);
      const float* A = a.f();
      const float* B = b.f();
      if (!n.transposeB) {
        // out[i, :] += A(i, p) * B[p, :]: the inner loop runs along rows of B and out.
        std::fill(out, out + m * nc, 0.f);
        for (int64_t i = 0; i < m; ++i) {
          float* row = out + i * nc;
          for (int64_t p = 0; p < k; ++p) {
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
            out[i * nc + j] = sum;
          }
      }
    }

    void evalBiasAdd(Node& n, const Value& x, const Value& bias) {
      if (bias.shape.rank != 1)
        throw runError(n) << "bias must be a vector, got " << bias.shape.str();
      if (x.shape.rank < 2)
        throw runError(n) << "input must have at least 2 dimensions, got " << x.shape.str();
      const int axis = n.channelsFirst ? 1 : x.shape.rank - 1;
      const int64_t c = x.shape.dim[axis];
      if (bias.shape.dim[0] != c)
        throw runError(n) << "bias of " << bias.shape.dim[0] << " values for " << c << " channels of input "
                          << x.shape.str();
      float* out = allocateFloat(n, x.shape);
      const float* in = x.f();
      const float* b = bias.f();
      int64_t inner = 1;
      for (int d = axis + 1; d < x.shape.rank; ++d)
        inner *= x.shape.dim[d];
      const int64_t total = x.shape.size();
      if (inner == 1) {
        for (int64_t i = 0; i < total; i += c)
          for (int64_t j = 0; j < c; ++j)
            out[i + j] = in[i + j] + b[j];
      } else {
        for (int64_t i = 0; i < total; i += c * inner)
          for (int64_t j = 0; j < c; ++j)
            for (int64_t q = 0; q < inner; ++q)
              out[i + j * inner + q] = in[i + j * inner + q] + b[j];
      }
    }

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
      std::array<int64_t, kMaxRank> sa{}, sb{};
      int64_t strideA = 1, strideB = 1;
      for (int d = s.rank - 1; d >= 0; --d) {
        const int ia = d - (s.rank - a.shape.rank);
        const int ib = d - (s.rank - b.shape.rank);
        const int64_t da = ia >= 0 ? a.shape.dim[ia] : 1;
        const int64_t db = ib >= 0 ? b.shape.dim[ib] : 1;
        if (da != db && da != 1 && db != 1)
          throw runError(n) << "shapes " << a.shape.str() << " and " << b.shape.str() << " cannot be broadcast";
        s.dim[d] = da == 1 ? db : da;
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
      for (int64_t base = 0; base < total; base += inner) {
        const int64_t ia = sa[last], ib = sb[last];
        for (int64_t j = 0; j < inner; ++j)
          out[base + j] = A[offA + j * ia] + B[offB + j * ib];
        for (int d = last - 1; d >= 0; --d) {
          offA += sa[d];
          offB += sb[d];
          if (++idx[d] < s.dim[d])
            break;
          offA -= sa[d] * s.dim[d];
          offB -= sb[d] * s.dim[d];
          idx[d] = 0;
        }
      }
    }

    template <typename F>
    void evalUnary(Node& n, const Value& x, F f) {
      float* out = allocateFloat(n, x.shape);
      const float* in = x.f();
      const int64_t total = x.shape.size();
      for (int64_t i = 0; i < total; ++i)
        out[i] = f(in[i]);
    }

    void evalReshape(Node& n, const Value& x, const Value& shape) {
      if (shape.shape.rank != 1)
        throw runError(n) << "the shape input must be a vector, got " << shape.shape.str();
      const int64_t rank = shape.shape.dim[0];
      if (rank > kMaxRank)
        throw runError(n) << "shapes of more than " << kMaxRank << " dimensions are not provided";
      Shape s;
      s.rank = static_cast<int>(rank);
      int unknown = -1;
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
        if (known == 0 || total % known != 0)
          throw runError(n) << "cannot reshape " << x.shape.str() << " (" << total << " elements) with a -1 and "
                            << known << " known elements";
        s.dim[unknown] = total / known;
      } else if (known != total) {
        throw runError(n) << "cannot reshape " << x.shape.str() << " (" << total << " elements) into " << s.str();
      }
      n.out.dtype = x.dtype;
      n.out.shape = s;
      n.out.data = x.data;
    }

    void evalSqueeze(Node& n, const Value& x) {
      unsigned drop = 0;
      if (n.squeezeDims.empty()) {
        for (int d = 0; d < x.shape.rank; ++d)
          if (x.shape.dim[d] == 1)
            drop |= 1u << d;
      } else {
        for (int64_t v : n.squeezeDims) {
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

    void evalConcat(Node& n, const std::vector<Node>& nodes) {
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
      int64_t outer = 1, inner = 1;
      for (int d = 0; d < axis; ++d)
        outer *= s.dim[d];
      for (int d = static_cast<int>(axis) + 1; d < rank; ++d)
        inner *= s.dim[d];
      std::byte* out = static_cast<std::byte*>(allocate(n, first.dtype, s));
      for (int64_t o = 0; o < outer; ++o)
        for (int i = 0; i < count; ++i) {
          const Value& v = nodes[n.inputs[i]].out;
          const std::size_t block = static_cast<std::size_t>(v.shape.dim[axis] * inner) * elementSize;
          if (block) {
            std::memcpy(out, static_cast<const std::byte*>(v.data) + o * block, block);
            out += block;
          }
        }
    }

    void evalConv2D(Node& n, const Value& x, const Value& filter) {
      if (x.shape.rank != 4 || filter.shape.rank != 4)
        throw runError(n) << "input and filter must have 4 dimensions, got " << x.shape.str() << " and "
                          << filter.shape.str();
      const int64_t batch = x.shape.dim[0], inH = x.shape.dim[1], inW = x.shape.dim[2], inC = x.shape.dim[3];
      const int64_t kH = filter.shape.dim[0], kW = filter.shape.dim[1], outC = filter.shape.dim[3];
      if (filter.shape.dim[2] != inC)
        throw runError(n) << "filter " << filter.shape.str() << " expects " << filter.shape.dim[2]
                          << " input channels, input " << x.shape.str() << " has " << inC;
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
            std::fill(o, o + outC, 0.f);
            for (int64_t kh = 0; kh < kH; ++kh) {
              const int64_t ih = oh * n.stride[0] + kh * n.dilation[0] - padTop;
              if (ih < 0 || ih >= inH)
                continue;
              for (int64_t kw = 0; kw < kW; ++kw) {
                const int64_t iw = ow * n.stride[1] + kw * n.dilation[1] - padLeft;
                if (iw < 0 || iw >= inW)
                  continue;
                const float* pixel = in + ((b * inH + ih) * inW + iw) * inC;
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
            std::fill(o, o + c, -std::numeric_limits<float>::infinity());
            // Only cells inside the input take part: padding never wins.
            const int64_t h0 = std::max<int64_t>(oh * n.stride[0] - padTop, 0);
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

    // ---- constants ----

    template <typename T, typename Field>
    void fillFromField(T* out, int64_t n, const Field& field) {
      const int64_t given = field.size();
      for (int64_t i = 0; i < n; ++i)
        out[i] = given == 0 ? T(0) : static_cast<T>(field.Get(static_cast<int>(std::min(i, given - 1))));
    }

    void readConstant(const std::string& graph, Node& node, const TensorProto& proto) {
      const DataType dtype = proto.dtype();
      if (dataTypeSize(dtype) == 0)
        throw graphError(graph, node) << "constants of type " << dataTypeName(dtype)
                                      << " are not provided (DT_FLOAT, DT_INT32 and DT_INT64 are)";
      const TensorShapeProto& sp = proto.tensor_shape();
      if (sp.unknown_rank())
        throw graphError(graph, node) << "the constant has no known shape";
      if (sp.dim_size() > kMaxRank)
        throw graphError(graph, node) << "the constant has " << sp.dim_size() << " dimensions, at most " << kMaxRank
                                      << " are provided";
      Shape s;
      s.rank = sp.dim_size();
      int64_t total = 1;
      for (int d = 0; d < s.rank; ++d) {
        const int64_t size = sp.dim(d).size();
        if (size < 0)
          throw graphError(graph, node) << "the constant has a dimension of size " << size;
        s.dim[d] = size;
        if (size > 0 && total > kMaxConstElements / size)
          throw graphError(graph, node) << "the constant is too large";
        total *= size;
      }
      void* out = allocate(node, dtype, s);
      const std::size_t bytes = static_cast<std::size_t>(total) * dataTypeSize(dtype);
      if (!proto.tensor_content().empty()) {
        if (proto.tensor_content().size() != bytes)
          throw graphError(graph, node) << "the constant's content has " << proto.tensor_content().size()
                                        << " bytes, its shape " << s.str() << " of " << dataTypeName(dtype)
                                        << " needs " << bytes;
        if (bytes)
          std::memcpy(out, proto.tensor_content().data(), bytes);
      } else {
        int64_t given = 0;
        switch (dtype) {
          case DT_FLOAT:
            given = proto.float_val_size();
            if (given <= total)
              fillFromField(static_cast<float*>(out), total, proto.float_val());
            break;
          case DT_INT32:
            given = proto.int_val_size();
            if (given <= total)
              fillFromField(static_cast<int32_t*>(out), total, proto.int_val());
            break;
          default:
            given = proto.int64_val_size();
            if (given <= total)
              fillFromField(static_cast<int64_t*>(out), total, proto.int64_val());
            break;
        }
        if (given > total)
          throw graphError(graph, node) << "the constant has " << given << " values for its shape " << s.str();
      }
      node.constant = node.out;
    }

    std::vector<Node> readNodes(const GraphDef& graph, const std::string& name) {
      std::vector<Node> nodes(graph.node_size());
      for (int i = 0; i < graph.node_size(); ++i) {
        const NodeDef& def = graph.node(i);
        Node& node = nodes[i];
        node.name = def.name();
        node.opName = def.op();
        if (node.name.empty())
          throw vyr::Exception("InvalidGraph") << name << ": node " << i << " has no name";
        if (node.opName.empty())
          throw vyr::Exception("InvalidGraph") << name << ": node '" << node.name << "' has no op";
        auto op = opTable().find(node.opName);
        if (op == opTable().end())
          throw vyr::Exception("InvalidGraph") << name << ": node '" << node.name << "' has op '" << node.opName
                                               << "', which the evaluator does not provide";
        node.op = op->second;
      }
      return nodes;
    }

  }  // namespace

  struct Session::Impl {
    std::string graphName;
    std::vector<Node> nodes;
    std::unordered_map<std::string, int> index;
    std::vector<int> topoOrder;

    struct Plan {
      std::vector<std::string> feedNames, fetchNames;
      std::vector<int> feeds, fetches;
      std::vector<int> order;  // nodes to evaluate, inputs before their users
    };
    std::vector<Plan> plans;
    std::mutex mutex;

    void build(const GraphDef& graph);
    void resolveInputs(const GraphDef& graph);
    void sortTopologically();
    void checkNode(const NodeDef& def, Node& node);
    int resolveName(const std::string& name, const char* what) const;
    const Plan& planFor(const NamedTensorList& inputs, const std::vector<std::string>& outputNames);
    void evaluate(Node& node);
  };

  bool Session::providesOp(const std::string& op) { return opTable().count(op) != 0; }

  Session::Session(const GraphDef& graph, std::string name) : impl_(std::make_unique<Impl>()) {
    impl_->graphName = std::move(name);
    impl_->build(graph);
  }

  Session::~Session() = default;

  int Session::nodeCount() const { return static_cast<int>(impl_->nodes.size()); }

  const std::string& Session::nodeName(int index) const { return impl_->nodes.at(index).name; }

  void Session::Impl::build(const GraphDef& graph) {
    if (graph.node_size() == 0)
      throw vyr::Exception("InvalidGraph") << graphName << " has no node";
    nodes = readNodes(graph, graphName);
    index.reserve(nodes.size());
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
      if (!index.emplace(nodes[i].name, i).second)
        throw vyr::Exception("InvalidGraph") << graphName << ": two nodes are named '" << nodes[i].name << "'";
    resolveInputs(graph);
    sortTopologically();
    for (int i : topoOrder)
      checkNode(graph.node(i), nodes[i]);
  }

  void Session::Impl::resolveInputs(const GraphDef& graph) {
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
      Node& node = nodes[i];
      for (const std::string& input : graph.node(i).input()) {
        const bool control = !input.empty() && input[0] == '^';
        std::string target = control ? input.substr(1) : input;
        int64_t output = 0;
        const auto colon = target.rfind(':');
        if (!control && colon != std::string::npos) {
          const std::string suffix = target.substr(colon + 1);
          const bool digits = !suffix.empty() && suffix.size() < 10 &&
                              std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
          if (!digits)
            throw graphError(graphName, node) << "input '" << input << "' is not of the form node or node:index";
          output = std::stoll(suffix);
          target.resize(colon);
        }
        auto it = index.find(target);
        if (it == index.end())
          throw graphError(graphName, node) << "input '" << input << "' names no node of the graph";
        if (control)
          continue;  // order-only dependencies do not matter for evaluation
        const Node& source = nodes[it->second];
        if (source.op == Op::NoOp)
          throw graphError(graphName, node) << "input '" << input << "' is node '" << source.name
                                            << "' (NoOp), which has no output";
        if (output != 0)
          throw graphError(graphName, node) << "input '" << input << "' asks for output " << output << " of node '"
                                            << source.name << "' (" << source.opName << "), which has one output";
        node.inputs.push_back(it->second);
      }
    }
  }

  void Session::Impl::sortTopologically() {
    const int n = static_cast<int>(nodes.size());
    std::vector<int> pending(n, 0);
    std::vector<std::vector<int>> users(n);
    for (int i = 0; i < n; ++i)
      for (int input : nodes[i].inputs) {
        ++pending[i];
        users[input].push_back(i);
      }
    topoOrder.clear();
    topoOrder.reserve(n);
    // Ready nodes are taken in graph order, so a graph already in order keeps it.
    for (int i = 0; i < n; ++i)
      if (pending[i] == 0)
        topoOrder.push_back(i);
    for (std::size_t k = 0; k < topoOrder.size(); ++k)
      for (int user : users[topoOrder[k]])
        if (--pending[user] == 0)
          topoOrder.push_back(user);
    if (static_cast<int>(topoOrder.size()) != n) {
      for (int i = 0; i < n; ++i)
        if (pending[i] > 0)
          throw graphError(graphName, nodes[i]) << "the node depends on its own output (the graph has a cycle)";
    }
  }

  void Session::Impl::checkNode(const NodeDef& def, Node& node) {
    const AttrReader attrs{graphName, node, def};
    const int arity = static_cast<int>(node.inputs.size());
    auto expectInputs = [&](int count) {
      if (arity != count)
        throw graphError(graphName, node) << "has " << arity << " data inputs, " << count << " expected";
    };
    auto inputType = [&](int i) { return nodes[node.inputs[i]].dtype; };
    auto expectFloat = [&]() {
      const DataType t = attrs.type("T");
      if (t != DT_INVALID && t != DT_FLOAT)
        throw graphError(graphName, node) << "type " << dataTypeName(t) << " is not provided, only DT_FLOAT";
      for (int i = 0; i < arity; ++i)
        if (inputType(i) != DT_FLOAT)
          throw graphError(graphName, node) << "input " << i << " ('" << nodes[node.inputs[i]].name << "') is of type "
                                            << dataTypeName(inputType(i)) << ", DT_FLOAT expected";
      node.dtype = DT_FLOAT;
    };
    auto expectIndexType = [&](int i, const char* what) {
      if (inputType(i) != DT_INT32 && inputType(i) != DT_INT64)
        throw graphError(graphName, node) << "the " << what << " input ('" << nodes[node.inputs[i]].name
                                          << "') is of type " << dataTypeName(inputType(i))
                                          << ", DT_INT32 or DT_INT64 expected";
    };
    auto readPadding = [&]() {
      const std::string padding = attrs.string("padding", nullptr);
      if (padding == "VALID")
        node.padding = Padding::Valid;
      else if (padding == "SAME")
        node.padding = Padding::Same;
      else if (padding == "EXPLICIT") {
        node.padding = Padding::Explicit;
        const std::vector<int64_t> p = attrs.ints("explicit_paddings", 8, nullptr);
        if (p[0] || p[1] || p[6] || p[7])
          throw graphError(graphName, node) << "explicit padding of the batch or channel dimension is not provided";
        for (int k = 0; k < 4; ++k) {
          if (p[2 + k] < 0)
            throw graphError(graphName, node) << "negative explicit padding " << p[2 + k];
          node.explicitPad[k] = p[2 + k];
        }
      } else
        throw graphError(graphName, node) << "padding '" << padding << "' is not one of VALID, SAME, EXPLICIT";
    };
    auto readSpatial = [&](const char* key, int64_t (&target)[2], const std::vector<int64_t>* fallback) {
      const std::vector<int64_t> v = attrs.ints(key, 4, fallback);
      if (v[0] != 1 || v[3] != 1)
        throw graphError(graphName, node) << "attribute '" << key << "' must be 1 along the batch and channel "
                                          << "dimensions, got [" << v[0] << "," << v[1] << "," << v[2] << "," << v[3]
                                          << "]";
      if (v[1] < 1 || v[2] < 1)
        throw graphError(graphName, node) << "attribute '" << key << "' must be positive";
      target[0] = v[1];
      target[1] = v[2];
    };
    auto expectNHWC = [&]() {
      const std::string format = attrs.string("data_format", "NHWC");
      if (format != "NHWC")
        throw graphError(graphName, node) << "data_format '" << format << "' is not provided, only NHWC";
    };

    switch (node.op) {
      case Op::Placeholder: {
        expectInputs(0);
        node.dtype = attrs.type("dtype");
        if (node.dtype == DT_INVALID)
          throw graphError(graphName, node) << "attribute 'dtype' is missing";
        if (dataTypeSize(node.dtype) == 0)
          throw graphError(graphName, node) << "inputs of type " << dataTypeName(node.dtype)
                                            << " are not provided (DT_FLOAT, DT_INT32 and DT_INT64 are)";
        if (const AttrValue* a = findAttr(def, "shape")) {
          if (a->value_case() != AttrValue::kShape)
            throw attrs.error("shape", "a tensor shape");
          if (!a->shape().unknown_rank()) {
            if (a->shape().dim_size() > kMaxRank)
              throw graphError(graphName, node) << "more than " << kMaxRank << " dimensions are not provided";
            node.hasDeclaredShape = true;
            node.declaredShape.rank = a->shape().dim_size();
            for (int d = 0; d < node.declaredShape.rank; ++d)
              node.declaredShape.dim[d] = a->shape().dim(d).size();
          }
        }
        break;
      }
      case Op::Const: {
        expectInputs(0);
        const AttrValue* value = findAttr(def, "value");
        if (!value)
          throw graphError(graphName, node) << "attribute 'value' is missing";
        if (value->value_case() != AttrValue::kTensor)
          throw attrs.error("value", "a tensor");
        const DataType declared = attrs.type("dtype");
        if (declared != DT_INVALID && declared != value->tensor().dtype())
          throw graphError(graphName, node) << "attribute 'dtype' is " << dataTypeName(declared) << " but the value is "
                                            << dataTypeName(value->tensor().dtype());
        readConstant(graphName, node, value->tensor());
        node.dtype = node.constant.dtype;
        break;
      }
      case Op::Identity: {
        expectInputs(1);
        node.dtype = inputType(0);
        const DataType t = attrs.type("T");
        if (t != DT_INVALID && t != node.dtype)
          throw graphError(graphName, node) << "attribute 'T' is " << dataTypeName(t) << " but the input is "
                                            << dataTypeName(node.dtype);
        break;
      }
      case Op::NoOp:
        node.dtype = DT_INVALID;
        break;
      case Op::MatMul:
        expectInputs(2);
        expectFloat();
        node.transposeA = attrs.boolean("transpose_a", false);
        node.transposeB = attrs.boolean("transpose_b", false);
        break;
      case Op::BiasAdd: {
        expectInputs(2);
        expectFloat();
        const std::string format = attrs.string("data_format", "NHWC");
        if (format != "NHWC" && format != "NCHW")
          throw graphError(graphName, node) << "data_format '" << format << "' is not one of NHWC, NCHW";
        node.channelsFirst = format == "NCHW";
        break;
      }
      case Op::Add:
        expectInputs(2);
        expectFloat();
        break;
      case Op::Relu:
      case Op::Sigmoid:
      case Op::Tanh:
        expectInputs(1);
        expectFloat();
        break;
      case Op::Reshape:
        expectInputs(2);
        expectIndexType(1, "shape");
        node.dtype = inputType(0);
        break;
      case Op::Squeeze:
        expectInputs(1);
        node.dtype = inputType(0);
        {
          static const std::vector<int64_t> none;
          node.squeezeDims = attrs.ints("squeeze_dims", 0, &none);
        }
        break;
      case Op::ConcatV2: {
        if (arity < 2)
          throw graphError(graphName, node) << "has " << arity << " data inputs, at least 2 expected";
        if (const AttrValue* a = findAttr(def, "N")) {
          if (a->value_case() != AttrValue::kI)
            throw attrs.error("N", "an integer");
          if (a->i() != arity - 1)
            throw graphError(graphName, node) << "attribute 'N' is " << a->i() << " but there are " << arity - 1
                                              << " inputs to concatenate";
        }
        expectIndexType(arity - 1, "axis");
        node.dtype = inputType(0);
        for (int i = 1; i < arity - 1; ++i)
          if (inputType(i) != node.dtype)
            throw graphError(graphName, node) << "input " << i << " is of type " << dataTypeName(inputType(i))
                                              << ", input 0 of " << dataTypeName(node.dtype);
        break;
      }
      case Op::Conv2D: {
        expectInputs(2);
        expectFloat();
        expectNHWC();
        readSpatial("strides", node.stride, nullptr);
        static const std::vector<int64_t> ones = {1, 1, 1, 1};
        readSpatial("dilations", node.dilation, &ones);
        readPadding();
        break;
      }
      case Op::MaxPool: {
        expectInputs(1);
        expectFloat();
        expectNHWC();
        readSpatial("ksize", node.window, nullptr);
        readSpatial("strides", node.stride, nullptr);
        readPadding();
        if (node.padding == Padding::Explicit &&
            (node.explicitPad[0] >= node.window[0] || node.explicitPad[1] >= node.window[0] ||
             node.explicitPad[2] >= node.window[1] || node.explicitPad[3] >= node.window[1]))
          throw graphError(graphName, node) << "explicit padding must be smaller than the window";
        break;
      }
    }
  }

  int Session::Impl::resolveName(const std::string& name, const char* what) const {
    std::string_view base = name;
    if (base.size() > 2 && base.substr(base.size() - 2) == ":0")
      base.remove_suffix(2);
    auto it = index.find(std::string(base));
    if (it == index.end())
      throw vyr::Exception("InvalidArgument") << what << " '" << name << "' names no node of " << graphName;
    return it->second;
  }

  const Session::Impl::Plan& Session::Impl::planFor(const NamedTensorList& inputs,
                                                     const std::vector<std::string>& outputNames) {
    for (const Plan& plan : plans) {
      if (plan.fetchNames != outputNames || plan.feedNames.size() != inputs.size())
        continue;
      bool same = true;
      for (std::size_t i = 0; same && i < inputs.size(); ++i)
        same = plan.feedNames[i] == inputs[i].first;
      if (same)
        return plan;
    }

    Plan plan;
    plan.fetchNames = outputNames;
    std::vector<char> fed(nodes.size(), 0);
    for (const NamedTensor& input : inputs) {
      const int i = resolveName(input.first, "input");
      if (fed[i])
        throw vyr::Exception("InvalidArgument") << "node '" << nodes[i].name << "' is fed more than once";
      fed[i] = 1;
      if (nodes[i].op == Op::NoOp)
        throw vyr::Exception("InvalidArgument") << "input '" << input.first << "' is a NoOp node, which has no value";
      plan.feedNames.push_back(input.first);
      plan.feeds.push_back(i);
    }
    std::vector<char> needed(nodes.size(), 0);
    std::vector<int> stack;
    for (const std::string& name : outputNames) {
      const int i = resolveName(name, "output");
      if (nodes[i].op == Op::NoOp)
        throw vyr::Exception("InvalidArgument") << "output '" << name << "' is a NoOp node, which has no value";
      plan.fetches.push_back(i);
      stack.push_back(i);
    }
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      if (needed[i])
        continue;
      needed[i] = 1;
      if (fed[i])
        continue;
      for (int input : nodes[i].inputs)
        stack.push_back(input);
    }
    for (int i : topoOrder) {
      if (!needed[i] || fed[i])
        continue;
      if (nodes[i].op == Op::Placeholder)
        throw vyr::Exception("InvalidArgument") << "placeholder '" << nodes[i].name << "' of " << graphName
                                                << " is needed for the requested outputs but no input tensor was given";
      plan.order.push_back(i);
    }
    // A few sets of names are typical; keep the latest ones.
    if (plans.size() >= 16)
      plans.erase(plans.begin());
    plans.push_back(std::move(plan));
    return plans.back();
  }

  void Session::Impl::evaluate(Node& node) {
    auto in = [&](int i) -> const Value& { return nodes[node.inputs[i]].out; };
    switch (node.op) {
      case Op::Placeholder:
      case Op::NoOp:
        break;
      case Op::Const:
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

  void Session::run(const NamedTensorList& inputs,
                    const std::vector<std::string>& outputNames,
                    std::vector<Tensor>* outputs) {
    if (!outputs)
      throw vyr::Exception("InvalidArgument") << "no output list given to the run of " << impl_->graphName;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const Impl::Plan& plan = impl_->planFor(inputs, outputNames);
    std::vector<Node>& nodes = impl_->nodes;

    for (std::size_t k = 0; k < inputs.size(); ++k) {
      Node& node = nodes[plan.feeds[k]];
      const Tensor& t = inputs[k].second;
      if (!t.IsInitialized())
        throw vyr::Exception("InvalidArgument") << "input '" << inputs[k].first << "' is an empty tensor";
      if (t.dtype() != node.dtype)
        throw runError(node) << "input tensor of type " << dataTypeName(t.dtype()) << " given, "
                             << dataTypeName(node.dtype) << " expected";
      if (t.dims() > kMaxRank)
        throw runError(node) << "input tensors of more than " << kMaxRank << " dimensions are not provided";
      const Shape s = shapeOf(t.shape());
      if (node.hasDeclaredShape) {
        bool fits = s.rank == node.declaredShape.rank;
        for (int d = 0; fits && d < s.rank; ++d)
          fits = node.declaredShape.dim[d] < 0 || node.declaredShape.dim[d] == s.dim[d];
        if (!fits)
          throw runError(node) << "input tensor of shape " << s.str() << " does not fit the declared shape "
                               << node.declaredShape.str();
      }
      node.out.dtype = t.dtype();
      node.out.shape = s;
      node.out.data = t.rawData();
    }

    for (int i : plan.order)
      impl_->evaluate(nodes[i]);

    outputs->resize(plan.fetches.size());
    for (std::size_t k = 0; k < plan.fetches.size(); ++k) {
      const Value& v = nodes[plan.fetches[k]].out;
      Tensor& t = (*outputs)[k];
      void* dst = t.reuseOrAllocate(v.dtype, v.shape.dim.data(), v.shape.rank);
      const std::size_t bytes = static_cast<std::size_t>(v.shape.size()) * dataTypeSize(v.dtype);
      if (bytes)
        std::memcpy(dst, v.data, bytes);
    }
  }

}  // namespace tensorflow
