#ifndef TRIGGER_FRONTEND_AUTOENCODER_VEXELCONCENTRATORAUTOENCODERIMPL_H
#define TRIGGER_FRONTEND_AUTOENCODER_VEXELCONCENTRATORAUTOENCODERIMPL_H

// Concentrator method "autoEncoder": compresses the trigger cells of one silicon module with a
// neural-network encoder into 16 values, quantised to the bits the module's links carry,
// optionally writes them out as data words, and rebuilds the module's trigger cells from them
// with the matching decoder, scaled back to the module's energy and zero-suppressed.
//
// Configuration (all required): "cellRemap", "cellRemapNoDuplicates", "encoderShape",
// "decoderShape", "nBitsPerInput", "maxBitsPerOutput", "bitsPerLink", "modelFiles" (each with
// "encoderModelFile" and "decoderModelFile"), "linkToGraphMap", "zeroSuppresionThreshold",
// "bitShiftNormalization", "saveEncodedValues", "preserveModuleSum".
//
// Inside a module a trigger cell is addressed by its cell coordinates (u, v), each 0 to 7, or by
// a cell index 0 to 47; cellUVremap_ and ae_outputCellU_/ae_outputCellV_ convert between them.
//
// Every graph pair is checked at construction by one evaluation on a zero input: the encoder
// must give 16 values and the decoder at least one value per encoder input. select() keeps its
// tensors and buffers from one module to the next, so it is not reentrant on one instance.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/EventSetup.h"
#include "platform/framework/ParameterSet.h"
#include "platform/nn/TensorFlow.h"
#include "trigger/dataformats/VexelConcentratorData.h"
#include "trigger/dataformats/VexelTriggerCell.h"
#include "trigger/frontend/tools/VexelTriggerTools.h"

class VexelConcentratorAutoEncoderImpl {
public:
  static constexpr unsigned kNTriggerCells_ = 48;
  static constexpr unsigned kMaxNumberOfInputs_ = 192;
  static constexpr unsigned kNEncodedLayerNodes_ = 16;
  static constexpr unsigned kNLinkAllocations_ = 13;  // numbers of links 0 to 13
  static constexpr unsigned kEncoderShapeNDims_ = 4;
  static constexpr unsigned kDecoderShapeNDims_ = 2;
  static constexpr unsigned kCellTableSide_ = 8;
  // Bit counts are turned into scales 2^n formed as 32-bit shifts.
  static constexpr int kMaxBits_ = 30;

  // Cell index of trigger cell (u, v) of a module, -1 where (u, v) is no trigger cell.
  static const int cellUVremap_[kCellTableSide_][kCellTableSide_];
  // (u, v) of every cell index: the inverse of cellUVremap_.
  static const int ae_outputCellU_[kNTriggerCells_];
  static const int ae_outputCellV_[kNTriggerCells_];

  explicit VexelConcentratorAutoEncoderImpl(const edm::ParameterSet& conf);
  ~VexelConcentratorAutoEncoderImpl();
  VexelConcentratorAutoEncoderImpl(const VexelConcentratorAutoEncoderImpl&) = delete;
  VexelConcentratorAutoEncoderImpl& operator=(const VexelConcentratorAutoEncoderImpl&) = delete;

  void eventSetup(const edm::EventSetup& es) { triggerTools_.eventSetup(es); }
  // For tests and for owners that hold the geometry themselves.
  VexelTriggerTools& triggerTools() { return triggerTools_; }

  // Encodes and decodes one module: appends the rebuilt trigger cells (in cell-index order) to
  // trigCellVecOutput and, with "saveEncodedValues", the 16 data words to ae_EncodedOutput.
  // A module with a cell that is not silicon, or whose MIP transverse energies do not sum to
  // a positive value, appends nothing.
  void selectCells(unsigned nLinks, std::span<const l1t::VexelTriggerCell> trigCellVecInput,
                   std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
                   std::vector<l1t::VexelConcentratorData>& ae_EncodedOutput);
  void select(unsigned nLinks, const std::vector<l1t::VexelTriggerCell>& trigCellVecInput,
              std::vector<l1t::VexelTriggerCell>& trigCellVecOutput,
              std::vector<l1t::VexelConcentratorData>& ae_EncodedOutput) {
    selectCells(nLinks, std::span<const l1t::VexelTriggerCell>(trigCellVecInput), trigCellVecOutput, ae_EncodedOutput);
  }

  // The encoded values of the last module encoded.
  const std::array<double, kNEncodedLayerNodes_>& encodedLayer() const { return ae_encodedLayer_; }
  unsigned nInputs() const { return nInputs_; }
  unsigned nGraphs() const { return static_cast<unsigned>(sessions_encoder_.size()); }
  const std::string& encoderInputNodeName() const { return inputTensorName_encoder_; }
  const std::string& encoderOutputNodeName() const { return outputTensorName_encoder_; }
  const std::string& decoderInputNodeName() const { return inputTensorName_decoder_; }
  const std::string& decoderOutputNodeName() const { return outputTensorName_decoder_; }

private:
  // One module's trigger cells by cell index.
  struct ModuleCells {
    std::array<double, kNTriggerCells_> mipPt{};
    std::array<double, kNTriggerCells_> uncompressedCharge{};
    std::array<double, kNTriggerCells_> compressedCharge{};
    double modSum = 0;
  };

  // Construction phases.
  void checkShapes() const;
  void checkRemaps() const;
  void checkBitCounts() const;
  void loadGraphs();
  void checkLinkToGraphMap() const;
  void prepareTensors();

  // Phases of select().
  bool gatherModule(std::span<const l1t::VexelTriggerCell> trigCellVecInput, ModuleCells& cells) const;
  double normalizeInputs(const ModuleCells& cells, std::array<double, kMaxNumberOfInputs_>& ae_inputArray) const;
  void encode(unsigned graph, const std::array<double, kMaxNumberOfInputs_>& inputs, int linkBits);
  double decode(unsigned graph, double normalization, std::array<double, kNTriggerCells_>& ae_outputArray);
  void rebuildCells(std::span<const l1t::VexelTriggerCell> trigCellVecInput, const ModuleCells& cells,
                    const std::array<double, kNTriggerCells_>& ae_outputArray, double normalization,
                    double renormalizationFactor, const VexelTriggerDetId& firstId,
                    std::vector<l1t::VexelTriggerCell>& trigCellVecOutput) const;
  void saveEncodedWords(const VexelTriggerDetId& firstId, std::vector<l1t::VexelConcentratorData>& out) const;

  // Runs graph pair g once on a zero input and checks the sizes of what comes back.
  void checkGraphPair(unsigned g, const edm::ParameterSet& files);
  void runEncoder(unsigned g);
  void runDecoder(unsigned g);

  unsigned nInputs_;
  std::vector<int> cellRemap_;
  std::vector<int> cellRemapNoDuplicates_;
  std::vector<unsigned> encoderShape_;
  std::vector<unsigned> decoderShape_;
  int nBitsPerInput_;
  int maxBitsPerOutput_;
  std::vector<int> outputBitsPerLink_;
  std::vector<edm::ParameterSet> modelFilePaths_;

  std::string inputTensorName_encoder_;
  std::string outputTensorName_encoder_;
  std::unique_ptr<tensorflow::GraphDef> graphDef_encoder_;
  std::vector<std::unique_ptr<tensorflow::Session>> sessions_encoder_;

  std::string inputTensorName_decoder_;
  std::string outputTensorName_decoder_;
  std::unique_ptr<tensorflow::GraphDef> graphDef_decoder_;
  std::vector<std::unique_ptr<tensorflow::Session>> sessions_decoder_;

  std::vector<unsigned> linkToGraphMap_;
  double zeroSuppresionThreshold_;
  bool bitShiftNormalization_;
  bool saveEncodedValues_;
  bool preserveModuleSum_;

  std::array<double, kNEncodedLayerNodes_> ae_encodedLayer_{};

  VexelTriggerTools triggerTools_;

  // Reused from module to module: the named input tensors, the output names and the output
  // tensors of both graphs.
  tensorflow::NamedTensorList encoderInput_;
  tensorflow::NamedTensorList decoderInput_;
  std::vector<std::string> encoderOutputNames_;
  std::vector<std::string> decoderOutputNames_;
  std::vector<tensorflow::Tensor> encoderOutputs_;
  std::vector<tensorflow::Tensor> decoderOutputs_;
};

#endif
