/*
 * Sends the trigger cells of one module through a pair of TensorFlow graphs, which reduce them to
 * 16 values and expand them again, and builds new trigger cells from the result. The constructor
 * checks the configuration, loads the graphs and runs each pair once, so mismatched shapes are
 * reported before a module is processed. For each module, selectCells gathers the cells by index,
 * normalises them, encodes, decodes, rescales and writes the output. The tensors and the encoded
 * values are members overwritten by each call, so calls on one object must not overlap. The
 * trigger tools need their geometry before cells can be rebuilt.
 */
#include "trigger/frontend/autoencoder/VexelConcentratorAutoEncoderImpl.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <sstream>

#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/Exception.h"
#include "platform/framework/FileInPath.h"
#include "trigger/frontend/geometry/VexelTriggerGeometryBase.h"
#include "trigger/frontend/tools/VexelEtaPhi.h"

// clang-format off
const int VexelConcentratorAutoEncoderImpl::cellUVremap_[kCellTableSide_][kCellTableSide_] = {
    {47, 46, 45, 44, -1, -1, -1, -1},
    {16, 43, 42, 41, 40, -1, -1, -1},
    {20, 17, 39, 38, 37, 36, -1, -1},
    {24, 21, 18, 35, 34, 33, 32, -1},
    {28, 25, 22, 19,  3,  7, 11, 15},
    {-1, 29, 26, 23,  2,  6, 10, 14},
    {-1, -1, 30, 27,  1,  5,  9, 13},
    {-1, -1, -1, 31,  0,  4,  8, 12}};

// Together with ae_outputCellV_ this is the inverse of cellUVremap_, giving the u coordinate for a
// cell index. Index 16 has u = 1 and v = 0, and cellUVremap_[1][0] is 16. A change to one of the
// three tables has to be carried into the others, or decoded energy lands on the wrong cell.
const int VexelConcentratorAutoEncoderImpl::ae_outputCellU_[kNTriggerCells_] = {
    7, 6, 5, 4, 7, 6, 5, 4, 7, 6, 5, 4, 7, 6, 5, 4,
    1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6, 4, 5, 6, 7,
    3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0};

// The v coordinate for the same index as in ae_outputCellU_: index 0 has u = 7 and v = 4, matching
// cellUVremap_[7][4] = 0.
const int VexelConcentratorAutoEncoderImpl::ae_outputCellV_[kNTriggerCells_] = {
    4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7,
    0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3,
    6, 5, 4, 3, 5, 4, 3, 2, 4, 3, 2, 1, 3, 2, 1, 0};
// clang-format on

namespace {

  // 2^bits for a positive bit count, else 1 (bit counts are checked to be at most 30).
  double scaleOfBits(int bits) { return bits > 0 ? static_cast<double>(1u << bits) : 1.; }

  // x rounded to the nearest multiple of 1/scale, halves away from zero.
  double quantise(double x, double scale) { return std::round(x * scale) / scale; }

  // Truncation toward zero to a 32-bit integer, saturated at the ends of its range (NaN gives 0).
  int truncateToInt32(double x) {
    // NaN fails both range comparisons below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(x))
      return 0;
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined in C++.
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
      return std::numeric_limits<int32_t>::max();
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
      return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
  }

  // Truncation toward zero, keeping the low 32 bits of the integer (saturated to 64 bits first,
  // NaN gives 0).
  uint32_t truncateToWord(double x) {
    if (std::isnan(x))
      return 0;
    const double t = std::trunc(x);
    // The largest int64_t has no exact double, so the upper test uses 2^63 itself and includes
    // equality. The lower end, -2^63, is exact and still convertible, hence the strict comparison
    // there.
    constexpr double kLimit = 9223372036854775808.;  // 2^63
    int64_t i;
    if (t >= kLimit)
      i = std::numeric_limits<int64_t>::max();
    else if (t < -kLimit)
      i = std::numeric_limits<int64_t>::min();
    else
      i = static_cast<int64_t>(t);
    // The unsigned conversion works modulo 2^32: -1 becomes 0xffffffff, and 2^32 + 5 becomes 5.
    return static_cast<uint32_t>(i);
  }

  // Formats dimensions for error messages: 4, 4, 3 becomes "(4,4,3)", and an empty shape becomes
  // "()".
  std::string shapeString(const std::vector<unsigned>& shape) {
    std::ostringstream os;
    os << "(";
    for (unsigned i = 0; i < shape.size(); ++i)
      os << (i ? "," : "") << shape[i];
    os << ")";
    return os.str();
  }

  // Product of the dimensions, stopping at `limit` + 1 once it is exceeded (so no overflow); 0
  // when a dimension is 0.
  uint64_t boundedProduct(const std::vector<unsigned>& shape, uint64_t limit) {
    // Zeros are looked for first because the loop below can stop early. With a limit of 192, the
    // shape (200, 0) would otherwise return 193 instead of 0.
    for (unsigned d : shape)
      if (d == 0)
        return 0;
    uint64_t product = 1;
    for (unsigned d : shape) {
      // The product is within the limit before each multiplication, so with the small limits used
      // here and a 32-bit dimension it fits in 64 bits.
      product *= d;
      if (product > limit)
        return limit + 1;
    }
    return product;
  }

  // Just the upper end is checked. Zero and negative counts are accepted and mean that no scaling
  // takes place, as scaleOfBits then returns 1.
  void checkBits(int bits, const char* what) {
    if (bits > VexelConcentratorAutoEncoderImpl::kMaxBits_)
      throw vyr::Exception("BadInitialization")
          << what << " value " << bits << " is too large: bit counts of at most "
          << VexelConcentratorAutoEncoderImpl::kMaxBits_ << " are supported (they are applied as 32-bit shifts)";
  }

  // Takes the first node of the graph as its input, so the graph file must list its nodes in that
  // order. The returned reference points into the graph and is valid only as long as the graph is.
  const std::string& firstNodeName(const tensorflow::GraphDef& graph, const std::string& path) {
    if (graph.node_size() == 0)
      throw vyr::Exception("BadInitialization") << "Autoencoder graph '" << path << "' has no node";
    return graph.node(0).name();
  }
  // The counterpart for the output: the last node listed is the one whose tensor gets fetched.
  const std::string& lastNodeName(const tensorflow::GraphDef& graph, const std::string& path) {
    if (graph.node_size() == 0)
      throw vyr::Exception("BadInitialization") << "Autoencoder graph '" << path << "' has no node";
    return graph.node(graph.node_size() - 1).name();
  }

}  // namespace

// The order of the calls in the body matters. The shape check comes before nInputs_ is used as a
// size, prepareTensors needs the node names found by loadGraphs, and checkGraphPair needs the
// tensors. A failed check throws, so no half-configured object is left behind.
VexelConcentratorAutoEncoderImpl::VexelConcentratorAutoEncoderImpl(const edm::ParameterSet& conf)
    : nInputs_(1),
      cellRemap_(conf.getParameter<std::vector<int>>("cellRemap")),
      cellRemapNoDuplicates_(conf.getParameter<std::vector<int>>("cellRemapNoDuplicates")),
      encoderShape_(conf.getParameter<std::vector<unsigned>>("encoderShape")),
      decoderShape_(conf.getParameter<std::vector<unsigned>>("decoderShape")),
      nBitsPerInput_(conf.getParameter<int>("nBitsPerInput")),
      maxBitsPerOutput_(conf.getParameter<int>("maxBitsPerOutput")),
      outputBitsPerLink_(conf.getParameter<std::vector<int>>("bitsPerLink")),
      modelFilePaths_(conf.getParameter<std::vector<edm::ParameterSet>>("modelFiles")),
      linkToGraphMap_(conf.getParameter<std::vector<unsigned>>("linkToGraphMap")),
      zeroSuppresionThreshold_(conf.getParameter<double>("zeroSuppresionThreshold")),
      bitShiftNormalization_(conf.getParameter<bool>("bitShiftNormalization")),
      saveEncodedValues_(conf.getParameter<bool>("saveEncodedValues")),
      preserveModuleSum_(conf.getParameter<bool>("preserveModuleSum")) {
  // This product could wrap for a huge shape, but checkShapes repeats it with a bound and refuses
  // such a shape before nInputs_ is used.
  for (unsigned d : encoderShape_)
    nInputs_ *= d;
  checkShapes();
  checkRemaps();
  checkBitCounts();
  loadGraphs();
  checkLinkToGraphMap();
  prepareTensors();
  for (unsigned g = 0; g < modelFilePaths_.size(); ++g)
    checkGraphPair(g, modelFilePaths_[g]);
}

// The encoder and decoder input shapes: their ranks and sizes.
void VexelConcentratorAutoEncoderImpl::checkShapes() const {
  if (encoderShape_.size() != kEncoderShapeNDims_)
    throw vyr::Exception("BadInitialization")
        << "Encoder input shapes are currently expected to be " << kEncoderShapeNDims_ << " values";
  if (decoderShape_.size() != kDecoderShapeNDims_)
    throw vyr::Exception("BadInitialization")
        << "Decoder input shapes are currently expected to be " << kDecoderShapeNDims_ << " values";
  // The per-module input buffer holds 192 values; the decoder input receives the 16 encoded
  // values.
  const uint64_t encoderSize = boundedProduct(encoderShape_, kMaxNumberOfInputs_);
  // The bound protects the fixed-size input array in selectCells, which is indexed up to nInputs_.
  if (encoderSize > kMaxNumberOfInputs_)
    throw vyr::Exception("BadInitialization")
        << "Encoder input shape " << shapeString(encoderShape_) << " has more than " << kMaxNumberOfInputs_
        << " values, the largest number of encoder inputs supported";
  // With 16 as the limit, a larger shape yields 17, which still passes the test below. A size that
  // fails is below the limit and so appears exactly in the message.
  const uint64_t decoderSize = boundedProduct(decoderShape_, kNEncodedLayerNodes_);
  if (decoderSize < kNEncodedLayerNodes_)
    throw vyr::Exception("BadInitialization")
        << "Decoder input shape " << shapeString(decoderShape_) << " has " << decoderSize << " values, fewer than the "
        << kNEncodedLayerNodes_ << " encoded values it receives";
}

// The cell remappings: one entry per encoder input, each naming a trigger cell of the module.
void VexelConcentratorAutoEncoderImpl::checkRemaps() const {
  // Both lengths are checked before the loop, which uses one index for the two lists.
  if (cellRemap_.size() != nInputs_)
    throw vyr::Exception("BadInitialization")
        << "Size of cellRemap (" << cellRemap_.size()
        << ") does not agree with the total size specified for the encoder inputs based on the encoderShape variable ("
        << nInputs_ << ")";
  if (cellRemap_.size() != cellRemapNoDuplicates_.size())
    throw vyr::Exception("BadInitialization")
        << "Size of cellRemap (" << cellRemap_.size() << ") does not agree with size of cellRemapNoDuplicates ("
        << cellRemapNoDuplicates_.size() << ")";
  for (unsigned i = 0; i < nInputs_; ++i) {
    // The cast keeps the comparison signed. Negative entries must pass, since they mark an input
    // without a cell: normalizeInputs leaves it at zero and decode ignores the matching output.
    if (cellRemap_[i] > static_cast<int>(kNTriggerCells_) - 1)
      throw vyr::Exception("BadInitialization")
          << "cellRemap value " << cellRemap_[i] << " is larger than the number of trigger cells " << kNTriggerCells_;
    if (cellRemapNoDuplicates_[i] > static_cast<int>(kNTriggerCells_) - 1)
      throw vyr::Exception("BadInitialization") << "cellRemapNoDuplicates value " << cellRemapNoDuplicates_[i]
                                                << " is larger than the number of trigger cells " << kNTriggerCells_;
  }
}

void VexelConcentratorAutoEncoderImpl::checkBitCounts() const {
  checkBits(nBitsPerInput_, "nBitsPerInput");
  checkBits(maxBitsPerOutput_, "maxBitsPerOutput");
  for (int bits : outputBitsPerLink_)
    checkBits(bits, "bitsPerLink");
}

// Every graph pair of "modelFiles", whose input and output nodes must agree from pair to pair.
void VexelConcentratorAutoEncoderImpl::loadGraphs() {
  tensorflow::setLogging("0");

  // One encoder and one decoder session are added per entry, so an index into either vector is
  // also the index into modelFiles. The graph members are replaced on each pass and end up holding
  // the last pair.
  for (const auto& files : modelFilePaths_) {
    const std::string encoderPath = files.getParameter<edm::FileInPath>("encoderModelFile").fullPath();
    const std::string decoderPath = files.getParameter<edm::FileInPath>("decoderModelFile").fullPath();

    graphDef_encoder_ = tensorflow::loadGraphDef(encoderPath);
    sessions_encoder_.push_back(tensorflow::createSession(graphDef_encoder_.get(), 1));
    graphDef_decoder_ = tensorflow::loadGraphDef(decoderPath);
    sessions_decoder_.push_back(tensorflow::createSession(graphDef_decoder_.get(), 1));

    // These references point into the current graphs, so the names are copied into members before
    // the next pass replaces the graphs.
    const std::string& encoderIn = firstNodeName(*graphDef_encoder_, encoderPath);
    const std::string& encoderOut = lastNodeName(*graphDef_encoder_, encoderPath);
    const std::string& decoderIn = firstNodeName(*graphDef_decoder_, decoderPath);
    const std::string& decoderOut = lastNodeName(*graphDef_decoder_, decoderPath);
    // The first entry sets the names and the others are compared with them, because a single set
    // of tensor names is used with every session.
    if (files == modelFilePaths_.front()) {
      inputTensorName_encoder_ = encoderIn;
      outputTensorName_encoder_ = encoderOut;
      inputTensorName_decoder_ = decoderIn;
      outputTensorName_decoder_ = decoderOut;
    } else {
      if (inputTensorName_encoder_ != encoderIn)
        throw vyr::Exception("BadInitialization") << "provided list of encoder graphs have different input nodes";
      if (outputTensorName_encoder_ != encoderOut)
        throw vyr::Exception("BadInitialization") << "provided list of encoder graphs have different output nodes";
      if (inputTensorName_decoder_ != decoderIn)
        throw vyr::Exception("BadInitialization") << "provided list of decoder graphs have different input nodes";
      if (outputTensorName_decoder_ != decoderOut)
        throw vyr::Exception("BadInitialization") << "provided list of decoder graphs have different output nodes";
    }
  }
}

// A graph for every number of links, each one of "modelFiles".
void VexelConcentratorAutoEncoderImpl::checkLinkToGraphMap() const {
  // The list is indexed directly by the number of links, from 0 up to and including
  // kNLinkAllocations_, so it needs one entry more than that constant.
  if (linkToGraphMap_.size() <= kNLinkAllocations_)
    throw vyr::Exception("BadInitialization")
        << "Autoencoder graph number must be specified for all link allocation possibilities. Only "
        << linkToGraphMap_.size() << " values specified while " << kNLinkAllocations_ << "links are possible";
  // This makes later session lookups by graph number valid. It also refuses an empty modelFiles
  // list, since the map has at least one entry and no number is below zero.
  for (unsigned graph : linkToGraphMap_)
    if (graph >= modelFilePaths_.size())
      throw vyr::Exception("BadInitialization")
          << "Autoencoder graph number  " << graph << " is larger than the size of the provided list of graphs "
          << modelFilePaths_.size();
}

// The tensors and names every module reuses.
void VexelConcentratorAutoEncoderImpl::prepareTensors() {
  // TensorShape takes signed 64-bit dimensions, so the configured unsigned values are converted
  // first.
  const std::vector<int64_t> encoderDims(encoderShape_.begin(), encoderShape_.end());
  const std::vector<int64_t> decoderDims(decoderShape_.begin(), decoderShape_.end());
  // The tensors are allocated once with their node names. Afterwards encode and decode write new
  // values into them in place.
  encoderInput_.emplace_back(inputTensorName_encoder_,
                             tensorflow::Tensor(tensorflow::DT_FLOAT, tensorflow::TensorShape(encoderDims)));
  decoderInput_.emplace_back(inputTensorName_decoder_,
                             tensorflow::Tensor(tensorflow::DT_FLOAT, tensorflow::TensorShape(decoderDims)));
  encoderOutputNames_.push_back(outputTensorName_encoder_);
  decoderOutputNames_.push_back(outputTensorName_decoder_);
}

VexelConcentratorAutoEncoderImpl::~VexelConcentratorAutoEncoderImpl() = default;

// Runs one encoder session on the current contents of encoderInput_ and leaves the result in
// encoderOutputs_. The size is checked on every run because encode then reads 16 values without a
// check of its own.
void VexelConcentratorAutoEncoderImpl::runEncoder(unsigned g) {
  tensorflow::run(sessions_encoder_.at(g).get(), encoderInput_, encoderOutputNames_, &encoderOutputs_, "no_threads");
  if (encoderOutputs_.empty())
    throw vyr::Exception("BadInitialization") << "Autoencoder graph returning empty output vector";
  if (encoderOutputs_[0].NumElements() != kNEncodedLayerNodes_)
    throw vyr::Exception("BadInitialization")
        << "Autoencoder encoder graph " << g << " gives " << encoderOutputs_[0].NumElements()
        << " encoded values while " << kNEncodedLayerNodes_ << " are expected";
}

// Runs one decoder session on decoderInput_. Unlike the encoder, it may return more values than
// needed, as decode reads just the first nInputs_ of them.
void VexelConcentratorAutoEncoderImpl::runDecoder(unsigned g) {
  tensorflow::run(sessions_decoder_.at(g).get(), decoderInput_, decoderOutputNames_, &decoderOutputs_, "no_threads");
  if (decoderOutputs_.empty())
    throw vyr::Exception("BadInitialization") << "Autoencoder graph returning empty output vector";
  if (decoderOutputs_[0].NumElements() < nInputs_)
    throw vyr::Exception("BadInitialization")
        << "Autoencoder decoder graph " << g << " gives " << decoderOutputs_[0].NumElements()
        << " values, fewer than the " << nInputs_ << " encoder inputs";
}

// Tries a graph pair at construction. The encoder result is not passed to the decoder here, since
// the aim is to see that both accept their input shapes and return enough values.
void VexelConcentratorAutoEncoderImpl::checkGraphPair(unsigned g, const edm::ParameterSet& files) {
  // The input tensors are still zero here.
  try {
    runEncoder(g);
    runDecoder(g);
  } catch (const vyr::Exception& e) {
    // The category is kept, so a handler that selects on it behaves as before, while the message
    // gains the files and shapes needed to find the bad entry.
    throw vyr::Exception(e.category()) << e.message() << " (checking the graphs of modelFiles entry " << g
                                       << ": encoder '"
                                       << files.getParameter<edm::FileInPath>("encoderModelFile").fullPath()
                                       << "', decoder '"
                                       << files.getParameter<edm::FileInPath>("decoderModelFile").fullPath()
                                       << "', encoder input shape " << shapeString(encoderShape_)
                                       << ", decoder input shape " << shapeString(decoderShape_) << ")";
  }
}

// Handles one module: all cells in the input must belong to it, because the rebuilt ids take their
// module part from the first cell. New cells and words are appended, so earlier contents of the
// output vectors stay. A module with a cell that is not silicon adds nothing.
void VexelConcentratorAutoEncoderImpl::selectCells(unsigned nLinks,
                                                   std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                                                   std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
                                                   std::vector<l1t::VexelConcentratorData>& ae_EncodedOutput) {
  ModuleCells cells;
  if (!gatherModule(trigCellVecInput, cells))
    return;
  // Starts at zero because normalizeInputs skips inputs without a cell and fills nothing when the
  // module sum is not positive.
  std::array<double, kMaxNumberOfInputs_> ae_inputArray{};
  const double normalization = normalizeInputs(cells, ae_inputArray);

  // The number of links picks both the precision of the encoded values and the graph pair. A count
  // past the end of either list throws std::out_of_range.
  const int linkBits = outputBitsPerLink_.at(nLinks);
  const unsigned graph = linkToGraphMap_.at(nLinks);
  // Has to come before decode, which takes its input from the ae_encodedLayer_ filled here.
  encode(graph, ae_inputArray, linkBits);
  std::array<double, kNTriggerCells_> ae_outputArray{};
  // This sum is taken before any cell is dropped. With a module sum of 10 and a decoded sum of 8,
  // the factor below is 1.25. Values that rebuildCells then skips are not made up for, so the
  // written cells need not add up to exactly 10.
  const double outputSum = decode(graph, normalization, ae_outputArray);

  // A decoded sum that is not positive cannot be scaled to the module sum: the decoded values
  // are then kept as they are.
  const double renormalizationFactor = (preserveModuleSum_ && outputSum > 0) ? cells.modSum / outputSum : 1.;

  // (A not-a-number sum stops here too: it would rebuild cells of undefined energy.)
  if (!(cells.modSum > 0))
    return;

  // The positive module sum guarantees at least one input cell, so front() is valid here; an empty
  // module has already returned.
  const VexelTriggerDetId firstId(trigCellVecInput.front().detId());
  rebuildCells(trigCellVecInput, cells, ae_outputArray, normalization, renormalizationFactor, firstId,
               trigCellVecOutput);
  // The words depend on the encoder alone, so they are written even when zero suppression removes
  // all the rebuilt cells.
  if (saveEncodedValues_)
    saveEncodedWords(firstId, ae_EncodedOutput);
}

// The module's cells by cell index, and the sum of their MIP transverse energies; false for a
// module with a cell that is not silicon.
bool VexelConcentratorAutoEncoderImpl::gatherModule(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                                                    ModuleCells& cells) const {
  // A return of false can leave the arrays partly filled, so the caller must not use them in that
  // case.
  for (const auto& tc : trigCellVecInput) {
    const uint32_t raw = tc.detId();
    if (!triggerTools_.isSilicon(DetId(raw)))
      return false;
    // The cell coordinates are cut straight from the raw id: u from the lowest bits, v from the
    // field at kCellVOffset.
    const unsigned u = raw & VexelTriggerDetId::kCellMask;
    const unsigned v = (raw >> VexelTriggerDetId::kCellVOffset) & VexelTriggerDetId::kCellMask;
    // The 4-bit coordinates reach 15: those beyond the table are no trigger cell either.
    const int index = (u < kCellTableSide_ && v < kCellTableSide_) ? cellUVremap_[u][v] : -1;
    // The table holds -1 at positions outside the module's cell pattern, such as u = 0 and v = 4.
    // Those are rejected here, before the index is used on the arrays.
    if (index < 0)
      throw vyr::Exception("BadInitialization") << "Invalid index provided for trigger cell u=" << u << " v=" << v
                                                << " in cellUVRemap[" << u << "][" << v << "]";
    // If an index occurs twice, the later cell's values replace the earlier ones, while the sum
    // counts both.
    cells.mipPt[index] = tc.mipPt();
    cells.uncompressedCharge[index] = tc.uncompressedCharge();
    cells.compressedCharge[index] = tc.compressedCharge();
    cells.modSum += tc.mipPt();
  }
  return true;
}

// The encoder inputs: the remapped cells over the normalization (the module sum, or the power of
// two below it), quantised to "nBitsPerInput". Returns the normalization.
double VexelConcentratorAutoEncoderImpl::normalizeInputs(const ModuleCells& cells,
                                                         std::array<double, kMaxNumberOfInputs_>& ae_inputArray) const {
  const double inputScale = scaleOfBits(nBitsPerInput_);
  double normalization = cells.modSum;
  // For a sum that is zero, negative or NaN the inputs stay at zero, which avoids a division by
  // it. selectCells then stops before rebuilding, so the returned value does no harm.
  if (cells.modSum > 0) {
    // A sum of 10 has log2 of about 3.32, cut to 3, and gives 8; a cell holding the whole sum then
    // enters as 1.25, so inputs can exceed 1. The cut is toward zero, so a sum of 0.3 gives 0.5.
    if (bitShiftNormalization_)
      normalization = std::ldexp(1., static_cast<int>(std::trunc(std::log2(cells.modSum))));
    for (unsigned i = 0; i < nInputs_; ++i) {
      // Several inputs may read the same cell, which is why the way back in decode uses a
      // different list.
      const int remap = cellRemap_[i];
      if (remap < 0)
        continue;
      ae_inputArray[i] = cells.mipPt[remap] / normalization;
      // With 3 bits the step is 1/8: 0.3 becomes 2.4, rounds to 2 and is stored as 0.25.
      if (nBitsPerInput_ > 0)
        ae_inputArray[i] = quantise(ae_inputArray[i], inputScale);
    }
  }
  return normalization;
}

// Runs the encoder of `graph`; the encoded values, quantised to the link's bits, go to
// ae_encodedLayer_.
void VexelConcentratorAutoEncoderImpl::encode(unsigned graph, const std::array<double, kMaxNumberOfInputs_>& inputs,
                                              int linkBits) {
  // A flat view onto the reused tensor, so the write below changes what runEncoder feeds to the
  // graph, whatever the configured dimensions are.
  auto encoderValues = encoderInput_.front().second.flat<float>();
  for (unsigned i = 0; i < nInputs_; ++i)
    encoderValues(i) = static_cast<float>(inputs[i]);
  runEncoder(graph);
  const auto encoded = static_cast<const tensorflow::Tensor&>(encoderOutputs_[0]).flat<float>();
  // The step depends on the bits for this link count. With 3 bits, 0.71 becomes 5.68, rounds to 6
  // and is kept as 0.75.
  const double linkScale = scaleOfBits(linkBits);
  // Both counts must be positive for rounding to happen. Setting maxBitsPerOutput to zero
  // therefore passes the encoder values on unrounded, even when the link has a bit count.
  const bool quantiseOutput = linkBits > 0 && maxBitsPerOutput_ > 0;
  for (unsigned j = 0; j < kNEncodedLayerNodes_; ++j) {
    ae_encodedLayer_[j] = encoded(j);
    if (quantiseOutput)
      ae_encodedLayer_[j] = quantise(ae_encodedLayer_[j], linkScale);
  }
}

// Runs the decoder of `graph` on ae_encodedLayer_; the decoded value of every cell index goes to
// ae_outputArray. Returns the decoded sum in MIP transverse energy.
double VexelConcentratorAutoEncoderImpl::decode(unsigned graph, double normalization,
                                                std::array<double, kNTriggerCells_>& ae_outputArray) {
  // The decoder receives the values after rounding, so its result includes the precision lost on
  // the link.
  auto decoderValues = decoderInput_.front().second.flat<float>();
  for (unsigned j = 0; j < kNEncodedLayerNodes_; ++j)
    decoderValues(j) = static_cast<float>(ae_encodedLayer_[j]);
  runDecoder(graph);
  const auto decoded = static_cast<const tensorflow::Tensor&>(decoderOutputs_[0]).flat<float>();
  double outputSum = 0;
  for (unsigned i = 0; i < nInputs_; ++i) {
    // Output i belongs to the cell named at position i. This list must name a cell at most once,
    // because a repeated index would overwrite the stored value yet be counted twice in the sum.
    const int remap = cellRemapNoDuplicates_[i];
    if (remap < 0)
      continue;
    // The stored value is still normalised; just the sum is scaled back here, so that it can be
    // compared with the module sum. Cells that are not named stay at zero and are skipped by
    // rebuildCells.
    ae_outputArray[remap] = decoded(i);
    outputSum += decoded(i) * normalization;
  }
  return outputSum;
}

// The rebuilt trigger cells of the module: every decoded cell with energy that is a trigger
// cell of the geometry and passes the zero suppression, scaled back by the normalization and the
// renormalization to the module sum.
void VexelConcentratorAutoEncoderImpl::rebuildCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                                                    const ModuleCells& cells,
                                                    const std::array<double, kNTriggerCells_>& ae_outputArray,
                                                    double normalization, double renormalizationFactor,
                                                    const VexelTriggerDetId& firstId,
                                                    std::vector<l1t::VexelTriggerCell>& trigCellVecOutput) const {
  // Energy and hardware-pt conversions per MIP transverse energy, from the first cell that has
  // a positive MIP transverse energy (the module sum is positive, so there is one): a cell
  // without energy gives no ratio.
  float energyRatio = 0.f, hwRatio = 0.f;
  for (const auto& tc : trigCellVecInput) {
    if (tc.mipPt() > 0) {
      // With an et of 2 for a MIP transverse energy of 4 the ratio is 0.5, so a rebuilt value of 6
      // gets a pt of 3. One ratio serves the whole module.
      energyRatio = static_cast<float>(tc.et() / tc.mipPt());
      // The cosh of this cell's eta is divided out so that each rebuilt cell can apply its own
      // when its hardware pt is computed below.
      hwRatio = static_cast<float>(tc.hwPt() / (std::cosh(tc.eta()) * tc.mipPt()));
      break;
    }
  }

  const VexelTriggerGeometryBase* geometry = triggerTools_.getTriggerGeometry();
  // Checked once ahead of the loop, which dereferences the pointer for each candidate cell.
  if (geometry == nullptr)
    throw vyr::Exception("LogicError")
        << "autoencoder selection run before eventSetup gave its trigger tools a trigger geometry";

  for (unsigned k = 0; k < kNTriggerCells_; ++k) {
    // Written as a negation so that NaN is skipped along with zero and negative values.
    if (!(ae_outputArray[k] > 0))
      continue;
    // The module part comes from the first input cell and the cell part from the inverse tables,
    // so energy can appear in a cell that was not among the inputs.
    const VexelTriggerDetId id(firstId.subdet(), firstId.zside(), firstId.type(), firstId.layer(), firstId.waferU(),
                               firstId.waferV(), ae_outputCellU_[k], ae_outputCellV_[k]);
    // The tables describe a full set of indices, but the geometry decides which of them exist in
    // this module. The check comes before the position is requested.
    if (!geometry->validTriggerCell(id.rawId()))
      continue;
    const GlobalPoint position = triggerTools_.getTCPosition(id);
    // A decoded 0.5 with a normalization of 8 and a factor of 1.25 gives 5. The zero suppression
    // threshold is compared with this final value, not with the normalised one.
    const double value = ae_outputArray[k] * normalization * renormalizationFactor;
    if (value < zeroSuppresionThreshold_)
      continue;

    auto [eta, phi] = vexel::etaPhiOf(position);
    // Keeps phi above -pi, so a value of exactly -pi is moved to the other end of the range.
    if (phi <= -std::numbers::pi_v<float>)
      phi += 2.f * std::numbers::pi_v<float>;

    // Undoes the division made for hwRatio, now with this cell's eta. The fraction is dropped, so
    // 12.9 gives 12, and a value too large for an int is held at the maximum.
    const int hwPt = truncateToInt32(static_cast<double>(std::cosh(eta)) * value * hwRatio);
    // Built directly with its four-momentum (transverse momentum from the energy ratio, mass 0).
    l1t::VexelTriggerCell& triggerCell = trigCellVecOutput.emplace_back(
        l1t::VexelTriggerCell::PolarLorentzVector(energyRatio * value, eta, phi, 0.), hwPt, 0, 0, 0, id.rawId());
    triggerCell.setPosition(position);
    triggerCell.setMipPt(value);
    // The charges are copied from the input cell with the same index and are not rescaled; they do
    // not follow the decoded energy.
    triggerCell.setUncompressedCharge(static_cast<uint32_t>(cells.uncompressedCharge[k]));
    triggerCell.setCompressedCharge(static_cast<uint32_t>(cells.compressedCharge[k]));
  }
}

// The 16 encoded values as data words on the module's cell (0, 0), at "maxBitsPerOutput" bits.
void VexelConcentratorAutoEncoderImpl::saveEncodedWords(const VexelTriggerDetId& firstId,
                                                        std::vector<l1t::VexelConcentratorData>& out) const {
  // With 5 bits the scale is 32, so 0.75 is written as 24. A count of zero gives a scale of 1, and
  // then just the whole part of each value is kept.
  const double wordScale = scaleOfBits(maxBitsPerOutput_);
  const VexelTriggerDetId wordId(firstId.subdet(), firstId.zside(), firstId.type(), firstId.layer(), firstId.waferU(),
                                 firstId.waferV(), 0, 0);
  // The position j is stored as the word's index because all the words share one id. Negative
  // values wrap to 32 bits: -0.25 at 5 bits is -8, written as 0xfffffff8.
  for (unsigned j = 0; j < kNEncodedLayerNodes_; ++j)
    out.emplace_back(truncateToWord(ae_encodedLayer_[j] * wordScale), j, wordId.rawId());
}
