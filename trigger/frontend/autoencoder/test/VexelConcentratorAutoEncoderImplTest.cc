// The autoencoder method: configuration checks, graph loading, and the encoding and decoding of
// modules with the exact graph pair (inputs given back unchanged) and the convolutional pair.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dataformats/VexelTriggerDetId.h"
#include "platform/framework/Exception.h"
#include "trigger/frontend/autoencoder/VexelConcentratorAutoEncoderImpl.h"
#include "trigger/frontend/autoencoder/test/AutoEncoderTestSetup.h"
#include "trigger/testing/ConcentratorTestGeometry.h"

namespace {

  using aetest::Config;
  using conctest::cell;
  using conctest::eeTC;
  using testing::HasSubstr;
  using AE = VexelConcentratorAutoEncoderImpl;

  // Returns the exception text instead of failing, so callers can compare whole messages. Only
  // vyr::Exception is caught: another type, such as std::out_of_range, leaves the function and
  // fails the test.
  template <typename F>
  std::string errorOf(F&& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.what();
    }
    // Matches none of the expected messages, so a missing throw shows up as a readable mismatch.
    return "no error";
  }

  // Building the object is enough: configuration and graph files are checked in the constructor,
  // without any call to select.
  std::string constructionError(const Config& c) {
    return errorOf([&] { AE ae(c.pset()); });
  }

  // Trigger-cell id of cell index k on the default wafer of the test helpers.
  uint32_t idOfIndex(int k, int layer = 5, int type = 1, int waferU = 1, int waferV = 2, int side = 1) {
    // k indexes the tables directly and must be a valid cell index, 0 to 47. The defaults have to
    // agree with those of eeTC, because tests compare ids from both.
    return eeTC(AE::ae_outputCellU_[k], AE::ae_outputCellV_[k], layer, type, waferU, waferV, side);
  }

  // Checks all 64 table positions. Each valid k must lead back to its own (u, v), so no two
  // positions can share an index.
  TEST(AutoEncoderTables, CellIndexTablesAreInverse) {
    int valid = 0;
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v) {
        const int k = AE::cellUVremap_[u][v];
        // A negative entry marks a position of the 8x8 table that has no trigger cell on the
        // wafer.
        if (k < 0)
          continue;
        ++valid;
        EXPECT_EQ(AE::ae_outputCellU_[k], u);
        EXPECT_EQ(AE::ae_outputCellV_[k], v);
        EXPECT_TRUE(conctest::onWafer(u, v)) << u << " " << v;
      }
    EXPECT_EQ(valid, 48);
  }

  // ---- construction ----------------------------------------------------------------------

  struct ErrorCase {
    const char* name;
    // Edits a default Config, which is valid as it stands, so the edit alone causes the error.
    std::function<void(Config&)> change;
    // The complete text of what(), compared for equality: spacing and the order of the checks
    // matter too.
    std::string message;
  };

  class AutoEncoderConstruction : public testing::TestWithParam<ErrorCase> {};

  TEST_P(AutoEncoderConstruction, Error) {
    Config c;
    GetParam().change(c);
    EXPECT_EQ(constructionError(c), GetParam().message);
  }

  const std::string kBad = "BadInitialization: ";

  // Several cases break more than one rule and so fix which check reports first. Popping one
  // cellRemap entry, for example, leaves 15 values against both the 16 of the shape and the 16 of
  // cellRemapNoDuplicates, and the shape is the one named.
  INSTANTIATE_TEST_SUITE_P(
      Messages, AutoEncoderConstruction,
      testing::Values(
          ErrorCase{"EncoderShapeSize",
                    [](Config& c) {
                      // Three values instead of four, although 4 x 4 x 1 still gives the right
                      // number of inputs.
                      c.encoderShape = {4, 4, 1};
                    },
                    kBad + "Encoder input shapes are currently expected to be 4 values"},
          ErrorCase{"DecoderShapeSize", [](Config& c) { c.decoderShape = {16}; },
                    kBad + "Decoder input shapes are currently expected to be 2 values"},
          ErrorCase{"CellRemapSize", [](Config& c) { c.cellRemap.pop_back(); },
                    kBad + "Size of cellRemap (15) does not agree with the total size specified for the encoder "
                           "inputs based on the encoderShape variable (16)"},
          ErrorCase{"RemapSizesDiffer", [](Config& c) { c.cellRemapNoDuplicates.pop_back(); },
                    kBad + "Size of cellRemap (16) does not agree with size of cellRemapNoDuplicates (15)"},
          ErrorCase{"CellRemapValue", [](Config& c) { c.cellRemap[3] = 48; },
                    kBad + "cellRemap value 48 is larger than the number of trigger cells 48"},
          ErrorCase{"OutputRemapValue", [](Config& c) { c.cellRemapNoDuplicates[15] = 60; },
                    kBad + "cellRemapNoDuplicates value 60 is larger than the number of trigger cells 48"},
          ErrorCase{"InputRemapCheckedFirstInEachSlot",
                    [](Config& c) {
                      // Slot 2 is bad in both tables. The message must name the 49 of cellRemap,
                      // so that table is looked at first within a slot.
                      c.cellRemapNoDuplicates[2] = 50;
                      c.cellRemap[2] = 49;
                    },
                    kBad + "cellRemap value 49 is larger than the number of trigger cells 48"},
          ErrorCase{"LinkMapTooShort", [](Config& c) { c.linkToGraphMap.resize(13); },
                    kBad + "Autoencoder graph number must be specified for all link allocation possibilities. "
                           "Only 13 values specified while 13links are possible"},
          ErrorCase{"GraphNumberTooLarge", [](Config& c) { c.linkToGraphMap[7] = 1; },
                    kBad + "Autoencoder graph number  1 is larger than the size of the provided list of graphs 1"},
          ErrorCase{"NoGraphs", [](Config& c) { c.modelFiles.clear(); },
                    kBad + "Autoencoder graph number  0 is larger than the size of the provided list of graphs 0"},
          // Beyond the supported configuration: rejected rather than overrun a buffer or a shift.
          ErrorCase{"EncoderShapeTooLarge",
                    [](Config& c) {
                      // 4 x 4 x 13 is 208 inputs. Both remap tables grow to 208 entries so that
                      // their sizes agree with the shape and only the limit of 192 is broken.
                      c.encoderShape = {1, 4, 4, 13};
                      c.cellRemap = c.cellRemapNoDuplicates = std::vector<int>(208, -1);
                    },
                    kBad + "Encoder input shape (1,4,4,13) has more than 192 values, the largest number of "
                           "encoder inputs supported"},
          ErrorCase{"EncoderShapeOverflowingProduct",
                    [](Config& c) {
                      // The product is 2^36, which wraps to 0 in 32 bits and would then pass as
                      // small. The remap tables keep 16 entries, so the limit must be reported
                      // before any size disagreement.
                      c.encoderShape = {65536, 65536, 1, 16};
                    },
                    kBad + "Encoder input shape (65536,65536,1,16) has more than 192 values, the largest number "
                           "of encoder inputs supported"},
          ErrorCase{"DecoderShapeTooSmall",
                    [](Config& c) {
                      // Two values, as required, but their product of 8 cannot take the 16 encoded
                      // values.
                      c.decoderShape = {1, 8};
                    },
                    kBad + "Decoder input shape (1,8) has 8 values, fewer than the 16 encoded values it receives"},
          ErrorCase{"InputBits", [](Config& c) { c.nBitsPerInput = 31; },
                    kBad + "nBitsPerInput value 31 is too large: bit counts of at most 30 are supported (they are "
                           "applied as 32-bit shifts)"},
          ErrorCase{"OutputBits", [](Config& c) { c.maxBitsPerOutput = 32; },
                    kBad + "maxBitsPerOutput value 32 is too large: bit counts of at most 30 are supported (they "
                           "are applied as 32-bit shifts)"},
          ErrorCase{"LinkBits", [](Config& c) { c.bitsPerLink[13] = 40; },
                    kBad + "bitsPerLink value 40 is too large: bit counts of at most 30 are supported (they are "
                           "applied as 32-bit shifts)"}),
      [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

  // One set of node names for a second graph pair, with the message its first difference from the
  // default pair must give.
  struct NodeNameCase {
    const char* name;
    std::vector<std::string> names;  // encoder in, encoder out, decoder in, decoder out of the second pair
    std::string message;
  };

  class AutoEncoderNodeNames : public testing::TestWithParam<NodeNameCase> {};

  // The first pair keeps the default names, so every difference comes from the pair written here.
  // All pairs must share their four node names, since the object reports just one name for each
  // role.
  TEST_P(AutoEncoderNodeNames, DifferingNamesAreRejected) {
    const auto& n = GetParam().names;
    Config c;
    c.modelFiles.push_back(aetest::writePair(GetParam().name, n[0], n[1], n[2], n[3]));
    EXPECT_EQ(constructionError(c), kBad + GetParam().message);
  }

  INSTANTIATE_TEST_SUITE_P(Messages, AutoEncoderNodeNames,
                           testing::Values(NodeNameCase{"EncoderInput",
                                                        {"input_1", "encoded", "decoder_input", "decoded"},
                                                        "provided list of encoder graphs have different input nodes"},
                                           NodeNameCase{"EncoderOutput",
                                                        {"encoder_input", "latent", "decoder_input", "decoded"},
                                                        "provided list of encoder graphs have different output nodes"},
                                           NodeNameCase{"DecoderInput",
                                                        {"encoder_input", "encoded", "latent_input", "decoded"},
                                                        "provided list of decoder graphs have different input nodes"},
                                           NodeNameCase{"DecoderOutput",
                                                        {"encoder_input", "encoded", "decoder_input", "output"},
                                                        "provided list of decoder graphs have different output nodes"},
                                           // The encoder names are compared first.
                                           NodeNameCase{"AllDiffer",
                                                        {"a", "b", "c", "d"},
                                                        "provided list of encoder graphs have different input nodes"}),
                           [](const testing::TestParamInfo<NodeNameCase>& info) {
                             // GoogleTest builds the test name from this, so case names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                           });

  // The same files may be listed twice, and a link map longer than the 14 required entries is
  // accepted.
  TEST(AutoEncoderGraphs, SeveralPairsWithTheSameNamesAndLinkMap) {
    Config c;
    c.modelFiles.push_back(aetest::writePair("second"));
    c.modelFiles.push_back(c.modelFiles.front());
    // 2 is the largest graph number allowed with three pairs; 3 would be rejected.
    c.linkToGraphMap = std::vector<unsigned>(20, 2);
    c.linkToGraphMap[4] = 1;
    AE ae(c.pset());
    EXPECT_EQ(ae.nGraphs(), 3u);
    // The product of the default encoder shape, 1 x 4 x 4 x 1.
    EXPECT_EQ(ae.nInputs(), 16u);
    EXPECT_EQ(ae.encoderInputNodeName(), "encoder_input");
    EXPECT_EQ(ae.encoderOutputNodeName(), "encoded");
    EXPECT_EQ(ae.decoderInputNodeName(), "decoder_input");
    EXPECT_EQ(ae.decoderOutputNodeName(), "decoded");
  }

  // Only the upper end of the remap values is restricted: any negative number passes, not just -1.
  TEST(AutoEncoderGraphs, NegativeRemapEntriesAreAccepted) {
    Config c;
    c.cellRemap[0] = -1;
    c.cellRemapNoDuplicates[5] = -7;
    EXPECT_NO_THROW(AE(c.pset()));
  }

  // The configuration is consistent in itself, so the mismatch of 12 against 16 can only be found
  // from the graph. Substrings are matched because the message goes on with file paths.
  TEST(AutoEncoderGraphs, EncoderWithOtherThanSixteenOutputs) {
    Config c;
    c.modelFiles = {{aetest::writeDenseGraph("twelve-encoder.pb", "encoder_input", "encoded", {4, 4, 1}, 12),
                     aetest::kExactDecoder}};
    const std::string error = constructionError(c);
    EXPECT_THAT(error, HasSubstr("BadInitialization: Autoencoder encoder graph 0 gives 12 encoded values while 16 "
                                 "are expected (checking the graphs of modelFiles entry 0: encoder '"));
    EXPECT_THAT(error, HasSubstr("twelve-encoder.pb"));
  }

  // The convolutional configuration has 48 encoder inputs, and each needs a decoded value to be
  // rebuilt from. A decoder giving 40 would leave the last 8 without one.
  TEST(AutoEncoderGraphs, DecoderShorterThanItsInputs) {
    Config c = Config::conv();
    c.modelFiles = {
        {aetest::kConvEncoder, aetest::writeDenseGraph("short-decoder.pb", "decoder_input", "decoded", {16}, 40)}};
    EXPECT_THAT(constructionError(c),
                HasSubstr("BadInitialization: Autoencoder decoder graph 0 gives 40 values, fewer than the 48 encoder "
                          "inputs (checking the graphs of modelFiles entry 0"));
  }

  TEST(AutoEncoderGraphs, EncoderShapeNotFittingTheGraph) {
    Config c;
    // The number of values still agrees with the remap tables, so the configuration checks pass
    // and the error has to come from trying the graph.
    c.encoderShape = {1, 2, 8, 1};  // 16 inputs, but the graph's placeholder is [-1,4,4,1]
    const std::string error = constructionError(c);
    EXPECT_THAT(error, HasSubstr("encoder input shape (1,2,8,1)"));
    EXPECT_THAT(error, HasSubstr("exact_encoder.pb"));
  }

  // Zero bytes are a valid, empty protobuf message, so parsing alone would accept this file. The
  // error must come from looking for nodes, and must name the file.
  TEST(AutoEncoderGraphs, GraphWithoutNodes) {
    const std::string path = testing::TempDir() + "vexel-autoencoder-test-empty.pb";
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    Config c;
    c.modelFiles = {{path, aetest::kExactDecoder}};
    const std::string error = constructionError(c);
    EXPECT_THAT(error, HasSubstr("no node"));
    EXPECT_THAT(error, HasSubstr(path));
  }

  TEST(AutoEncoderGraphs, TruncatedGraphFile) {
    std::ifstream in(std::string(VEXEL_SOURCE_DIR) + "/" + aetest::kExactEncoder, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = testing::TempDir() + "vexel-autoencoder-test-truncated.pb";
    // Half of a real graph file: the start is well formed and the data breaks off later. The test
    // asks only that the error names the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size() / 2));
    Config c;
    c.modelFiles = {{path, aetest::kExactDecoder}};
    EXPECT_THAT(constructionError(c), HasSubstr(path));
  }

  TEST(AutoEncoderGraphs, MissingModelFile) {
    Config c;
    c.modelFiles = {{"platform/nn/data/no_such_encoder.pb", aetest::kExactDecoder}};
    EXPECT_THAT(constructionError(c), HasSubstr("no_such_encoder.pb"));
  }

  // ---- one module ------------------------------------------------------------------------

  class AutoEncoderModule : public testing::Test {
  protected:
    // Construction first, then eventSetup, then select: rebuilding cells needs the geometry that
    // eventSetup provides. The setup belongs to the fixture and outlives the object returned here.
    std::unique_ptr<AE> make(const Config& c) {
      auto ae = std::make_unique<AE>(c.pset());
      ae->eventSetup(setup_.eventSetup());
      return ae;
    }
    // Clears the outputs first, because AE::select appends to them. After each call they hold the
    // results of that one module.
    void select(AE& ae, const std::vector<l1t::VexelTriggerCell>& cells, unsigned nLinks = 2) {
      outCells_.clear();
      outWords_.clear();
      ae.select(nLinks, cells, outCells_, outWords_);
    }
    // Cells at the given indices with the given MIP transverse energies; the first has
    // pt = 2 x mipPt, hardware pt 100 and eta 2.
    static std::vector<l1t::VexelTriggerCell> module(const std::vector<std::pair<int, double>>& cells) {
      std::vector<l1t::VexelTriggerCell> v;
      for (const auto& [k, mip] : cells) {
        // v.empty() is evaluated before push_back inserts, so it is true for the first cell only.
        // Later cells get hardware pt 7 and pt 1, which makes a ratio taken from the wrong cell
        // visible.
        v.push_back(cell(idOfIndex(k), mip, v.empty() ? 100 : 7, v.empty() ? 2. * mip : 1., 2., 0.5));
        // The charges encode the cell index, so a rebuilt cell shows which input cell its charges
        // came from.
        v.back().setUncompressedCharge(1000 + k);
        v.back().setCompressedCharge(10 + k);
      }
      return v;
    }
    // Keeps the output order, so comparing with a list also checks the order of the rebuilt cells.
    std::vector<double> outMipPts() const {
      std::vector<double> m;
      for (const auto& tc : outCells_)
        m.push_back(tc.mipPt());
      return m;
    }
    std::vector<uint32_t> outIds() const {
      std::vector<uint32_t> ids;
      for (const auto& tc : outCells_)
        ids.push_back(tc.detId());
      return ids;
    }

    // GoogleTest creates a new fixture for each test, so a change to this geometry does not reach
    // other tests.
    conctest::GeometrySetup setup_;
    std::vector<l1t::VexelTriggerCell> outCells_;
    std::vector<l1t::VexelConcentratorData> outWords_;
  };

  // Follows a module through the whole chain: normalise, encode, decode, scale back, rebuild. The
  // exact pair changes no value, so any difference comes from the code around the graphs.
  TEST_F(AutoEncoderModule, ExactPairRebuildsTheModule) {
    Config c;
    c.saveEncodedValues = false;
    auto ae = make(c);
    // Sum 16: the normalised inputs are exact in single precision. Cell 20 feeds no encoder
    // input but counts in the module sum.
    const auto in = module({{3, 2.}, {0, 1.}, {9, 6.}, {15, 4.}, {20, 3.}});
    select(*ae, in);
    // saveEncodedValues is off: the cells are still rebuilt, but no words are written.
    EXPECT_TRUE(outWords_.empty());
    // Output follows ascending cell index, not the input order 3, 0, 9, 15. Cell 20 is absent
    // because no decoded value belongs to it.
    ASSERT_EQ(outIds(), (std::vector<uint32_t>{idOfIndex(0), idOfIndex(3), idOfIndex(9), idOfIndex(15)}));
    EXPECT_EQ(outMipPts(), (std::vector<double>{1., 2., 6., 4.}));
    // In this configuration encoder input j is cell j, and the exact encoder hands it on as
    // encoded value j.
    EXPECT_DOUBLE_EQ(ae->encodedLayer()[3], 2. / 16.);
    EXPECT_DOUBLE_EQ(ae->encodedLayer()[9], 6. / 16.);

    // Ratios from the first input cell: transverse energy 4 for 2 MIPs, hardware pt 100 at eta 2.
    const float energyRatio = 2.f;
    // The first input cell is cell 3 with 2 MIPs: 100 / (cosh(2) x 2) is about 13.29 hardware
    // counts per MIP of full, not transverse, energy. It is held as float because the result is
    // truncated and compared exactly below.
    const float hwRatio = static_cast<float>(100. / (std::cosh(2.) * 2.));
    const std::vector<uint32_t> charges{1000, 1003, 1009, 1015};
    for (unsigned i = 0; i < outCells_.size(); ++i) {
      const auto& tc = outCells_[i];
      SCOPED_TRACE(i);
      const GlobalPoint pos = setup_.geometry->getTriggerCellPosition(tc.detId());
      EXPECT_EQ(tc.position(), pos);
      const float rho = std::sqrt(pos.x() * pos.x() + pos.y() * pos.y());
      // asinh(z / rho) is the pseudorapidity; it keeps the sign of z.
      const float eta = std::asinh(pos.z() / rho);
      const float phi = std::atan2(pos.y(), pos.x());
      EXPECT_NEAR(tc.eta(), eta, 1e-6);
      EXPECT_NEAR(tc.phi(), phi, 1e-6);
      EXPECT_NEAR(tc.pt(), energyRatio * tc.mipPt(), 1e-9);
      EXPECT_NEAR(tc.mass(), 0., 1e-9);
      // cosh(eta) turns transverse into full energy at the position of the rebuilt cell, not at
      // the eta of 2 given to the input cells. The product is cut to an integer, not rounded.
      EXPECT_EQ(tc.hwPt(), static_cast<int>(double(std::cosh(eta)) * tc.mipPt() * hwRatio));
      EXPECT_EQ(tc.hwEta(), 0);
      EXPECT_EQ(tc.hwPhi(), 0);
      EXPECT_EQ(tc.hwQual(), 0);
      EXPECT_EQ(tc.uncompressedCharge(), charges[i]);
      // The helper sets 1000 + k and 10 + k, which differ by 990.
      EXPECT_EQ(tc.compressedCharge(), charges[i] - 990);
    }
  }

  struct NormalisationCase {
    double sum;
    bool bitShift;
    // The divisor expected for this sum and mode.
    double normalisation;
  };

  class AutoEncoderNormalisation : public AutoEncoderModule, public testing::WithParamInterface<NormalisationCase> {};

  TEST_P(AutoEncoderNormalisation, InputsAreCellsOverTheNormalisation) {
    Config c;
    c.bitShiftNormalization = GetParam().bitShift;
    auto ae = make(c);
    const double sum = GetParam().sum;
    select(*ae, module({{0, 0.25 * sum}, {5, 0.75 * sum}}));
    // For a sum of 10 with bit shifts the divisor is 8, so the inputs are 2.5 / 8 = 0.3125 and 7.5
    // / 8 = 0.9375. They need not add up to 1.
    EXPECT_FLOAT_EQ(ae->encodedLayer()[0], 0.25 * sum / GetParam().normalisation);
    EXPECT_FLOAT_EQ(ae->encodedLayer()[5], 0.75 * sum / GetParam().normalisation);
    // The decoded values are scaled back by the same normalisation.
    EXPECT_THAT(outMipPts(),
                testing::ElementsAre(testing::DoubleNear(0.25 * sum, 1e-6), testing::DoubleNear(0.75 * sum, 1e-6)));
  }

  // With bit shifts the divisor is 2 to the power of log2(sum) cut towards zero. For 10, 3.32
  // becomes 3 and gives 8; for 0.3, -1.74 becomes -1 and gives 0.5; for 0.7, -0.51 becomes 0 and
  // gives 1. Below 1 the divisor is therefore larger than the sum.
  INSTANTIATE_TEST_SUITE_P(Sums, AutoEncoderNormalisation,
                           testing::Values(NormalisationCase{10., true, 8.}, NormalisationCase{0.7, true, 1.},
                                           NormalisationCase{0.3, true, 0.5}, NormalisationCase{16., true, 16.},
                                           NormalisationCase{10., false, 10.}, NormalisationCase{0.3, false, 0.3}));

  TEST_F(AutoEncoderModule, InputQuantisation) {
    Config c;
    // Inputs are rounded to multiples of 1/2^8 before the encoder sees them.
    c.nBitsPerInput = 8;
    auto ae = make(c);
    // 1/3 and 2/3 of the module: 85.33 and 170.67 in units of 1/256.
    select(*ae, module({{0, 1.}, {1, 2.}}));
    EXPECT_EQ(ae->encodedLayer()[0], 85. / 256.);
    EXPECT_EQ(ae->encodedLayer()[1], 171. / 256.);
    for (int j = 2; j < 16; ++j)
      EXPECT_EQ(ae->encodedLayer()[j], 0.);
    // Halves are rounded away from zero: 1/512 and -1/512 of the module are +-0.5 units.
    select(*ae, module({{0, 1.}, {1, 511.}}));
    EXPECT_EQ(ae->encodedLayer()[0], 1. / 256.);
    // The sum is 512, so the inputs are -0.5 and 256.5 units. Neither result is clamped to the
    // range 0 to 1.
    select(*ae, module({{0, -1.}, {1, 513.}}));
    EXPECT_EQ(ae->encodedLayer()[0], -1. / 256.);
    EXPECT_EQ(ae->encodedLayer()[1], 257. / 256.);  // 256.5 units, rounded up to 257
  }

  TEST_F(AutoEncoderModule, OutputQuantisationAndWords) {
    Config c;
    c.maxBitsPerOutput = 8;
    // Two bit counts act here: the one for the link count sets the rounding step, and
    // maxBitsPerOutput sets the scale of the words.
    c.bitsPerLink[3] = 4;  // three links: encoded values in units of 1/16
    auto ae = make(c);
    const auto in = module({{0, 3.}, {1, 7.}});
    select(*ae, in, 3);
    EXPECT_EQ(ae->encodedLayer()[0], 5. / 16.);   // 0.3 -> 4.8/16
    EXPECT_EQ(ae->encodedLayer()[1], 11. / 16.);  // 0.7 -> 11.2/16
    ASSERT_EQ(outWords_.size(), 16u);
    // Words describe a whole module, so all 16 carry the wafer's id with cell coordinates 0, 0.
    const uint32_t wordId = eeTC(0, 0);
    for (uint32_t j = 0; j < 16; ++j) {
      EXPECT_EQ(outWords_[j].index(), j);
      EXPECT_EQ(outWords_[j].detId(), wordId);
    }
    // 5/16 x 2^8 = 80, and 11/16 x 2^8 = 176 below. The scale stays 2^8 although only 4 bits were
    // kept.
    EXPECT_EQ(outWords_[0].data(), 80u);
    EXPECT_EQ(outWords_[1].data(), 176u);
    EXPECT_EQ(outWords_[2].data(), 0u);
    // The decoder receives the rounded values, so the cells come back as 3.125 and 6.875 instead
    // of 3 and 7.
    EXPECT_THAT(outMipPts(), testing::ElementsAre(5. / 16. * 10., 11. / 16. * 10.));

    // Two links carry 0 bits: no quantisation, the words hold the values at 2^8.
    select(*ae, in, 2);
    EXPECT_EQ(ae->encodedLayer()[0], double(0.3f));
    // The word is truncated, not rounded: 0.3 x 256 = 76.8 gives 76. The float constant is needed
    // because the graphs work in single precision.
    EXPECT_EQ(outWords_[0].data(), static_cast<uint32_t>(double(0.3f) * 256.));
    EXPECT_EQ(outWords_[1].data(), static_cast<uint32_t>(double(0.7f) * 256.));
  }

  TEST_F(AutoEncoderModule, NoOutputBitsMeansNoQuantisationAndUnitWordScale) {
    Config c;
    // With 0 here, the 4 bits set for three links have no effect, and the words are scaled by 2^0
    // = 1.
    c.maxBitsPerOutput = 0;
    c.bitsPerLink[3] = 4;
    auto ae = make(c);
    // Inputs above 1 (negative cells elsewhere) show the truncation at scale 1.
    select(*ae, module({{0, 3.}, {1, 7.}, {2, -8.}}), 3);
    // The sum is 3 + 7 - 8 = 2, giving 1.5, 3.5 and -4. Rounding to 1/16 would leave these values
    // unchanged too; the word values below show the scale.
    EXPECT_EQ(ae->encodedLayer()[0], 1.5);
    EXPECT_EQ(ae->encodedLayer()[1], 3.5);
    EXPECT_EQ(ae->encodedLayer()[2], -4.);
    ASSERT_EQ(outWords_.size(), 16u);
    EXPECT_EQ(outWords_[0].data(), 1u);
    EXPECT_EQ(outWords_[1].data(), 3u);
    // Going through a signed integer keeps the low bits, 4294967292 here; converting a negative
    // floating-point value straight to uint32_t is undefined in C++.
    EXPECT_EQ(outWords_[2].data(), static_cast<uint32_t>(-4));  // low 32 bits of -4
  }

  // Uses a wafer that differs from the helper defaults in layer, type, position and side, so a
  // field lost on the way to a word or a rebuilt cell shows up.
  TEST_F(AutoEncoderModule, WordsCarryTheWaferOfTheFirstCell) {
    Config c;
    c.maxBitsPerOutput = 4;
    auto ae = make(c);
    std::vector<l1t::VexelTriggerCell> in;
    in.push_back(cell(idOfIndex(4, 9, 2, -3, 2, -1), 2., 10, 4.));
    in.push_back(cell(idOfIndex(6, 9, 2, -3, 2, -1), 2., 10, 4.));
    select(*ae, in);
    ASSERT_EQ(outWords_.size(), 16u);
    const uint32_t wordId = eeTC(0, 0, 9, 2, -3, 2, -1);
    for (const auto& w : outWords_)
      EXPECT_EQ(w.detId(), wordId);
    EXPECT_EQ(outWords_[4].data(), 8u);  // 0.5 x 2^4
    EXPECT_EQ(outIds(), (std::vector<uint32_t>{idOfIndex(4, 9, 2, -3, 2, -1), idOfIndex(6, 9, 2, -3, 2, -1)}));
    // The wafer is on side -1, so positions taken from the geometry have negative eta.
    for (const auto& tc : outCells_)
      EXPECT_LT(tc.eta(), 0.);
  }

  TEST_F(AutoEncoderModule, ZeroSuppression) {
    Config c;
    // Compared with the decoded value after scaling back, in MIPs. The module sum is 8, so 1/8,
    // 2/8 and 5/8 are exact and the cell on the threshold really decodes to 2.
    c.zeroSuppresionThreshold = 2.;
    auto ae = make(c);
    select(*ae, module({{0, 1.}, {1, 2.}, {2, 5.}}));
    // Cell 0 is below the threshold; cell 1 sits exactly on it and is kept.
    EXPECT_EQ(outIds(), (std::vector<uint32_t>{idOfIndex(1), idOfIndex(2)}));
    EXPECT_EQ(outMipPts(), (std::vector<double>{2., 5.}));
  }

  TEST_F(AutoEncoderModule, PreservedModuleSum) {
    Config c;
    c.nBitsPerInput = 3;  // 1/3 becomes 3/8: the decoded cells sum to 3.375
    const auto in = module({{0, 1.}, {7, 1.}, {12, 1.}});
    auto plain = make(c);
    select(*plain, in);
    // Each 3/8 is multiplied by the module sum of 3, giving 1.125.
    EXPECT_EQ(outMipPts(), (std::vector<double>{1.125, 1.125, 1.125}));

    // The object built above keeps its own settings; this change affects only the next one. The
    // decoded values are then scaled by 3 / 3.375, which brings each cell back to 1.
    c.preserveModuleSum = true;
    auto preserving = make(c);
    select(*preserving, in);
    const auto mips = outMipPts();
    ASSERT_EQ(mips.size(), 3u);
    EXPECT_NEAR(std::accumulate(mips.begin(), mips.end(), 0.), 3., 1e-12);
    for (double m : mips)
      EXPECT_NEAR(m, 1., 1e-12);
  }

  // One object handles three modules that use different cells, so sums, inputs or charges left
  // over from an earlier module would spoil a later one.
  TEST_F(AutoEncoderModule, ModulesOneAfterAnother) {
    Config c;
    c.preserveModuleSum = true;
    c.nBitsPerInput = 4;
    c.zeroSuppresionThreshold = 0.5;
    auto ae = make(c);
    // Module by module: each keeps its own sum; words and cells follow each module.
    const std::vector<std::vector<std::pair<int, double>>> modules{
        {{0, 3.}, {1, 5.}, {2, 0.1}}, {{8, 10.}, {9, 1.}, {10, 1.}, {11, 1.}}, {{14, 7.}}};
    for (const auto& m : modules) {
      const auto in = module(m);
      select(*ae, in);
      double sumIn = 0, sumKept = 0;
      for (const auto& [k, mip] : m)
        sumIn += mip;
      for (double v : outMipPts())
        sumKept += v;
      EXPECT_EQ(outWords_.size(), 16u);
      // Every decoded cell above the threshold, rescaled so that the decoded sum is the module sum.
      double decodedSum = 0;
      // The exact decoder returns the encoded values, so their sum stands in for the decoded sum.
      // It includes cells that the threshold removes later.
      for (int j = 0; j < 16; ++j)
        decodedSum += ae->encodedLayer()[j];
      for (const auto& tc : outCells_) {
        // Gets the cell index back from the id; in this configuration it is also the position in
        // the encoded layer.
        const int k = AE::cellUVremap_[VexelTriggerDetId(tc.detId()).triggerCellU()]
                                      [VexelTriggerDetId(tc.detId()).triggerCellV()];
        // Second module: 10/13 and three times 1/13 round to 12/16 and 1/16, together 15/16. Cell
        // 8 becomes 12/16 x 13 / (15/16) = 10.4 and the others about 0.867, which add up to 13
        // again.
        EXPECT_NEAR(tc.mipPt(), ae->encodedLayer()[k] * sumIn / decodedSum, 1e-9);
      }
      // Scaling comes before the threshold, so dropped cells can only lower the sum. The small
      // margin allows for rounding.
      EXPECT_LE(sumKept, sumIn + 1e-9);
    }
  }

  TEST_F(AutoEncoderModule, ScintillatorCellStopsTheModule) {
    Config c;
    auto ae = make(c);
    select(*ae, module({{0, 2.}, {1, 6.}}));
    // A copy, since the next select could change the layer it is compared with.
    const auto before = ae->encodedLayer();
    auto in = module({{0, 1.}, {1, 3.}});
    // The scintillator cell comes last, after two usable silicon cells, and still nothing is
    // written. The unchanged encoded layer shows that the module was left before encoding.
    in.push_back(cell(conctest::scTC(3, 5), 2.));
    select(*ae, in);
    EXPECT_TRUE(outCells_.empty());
    EXPECT_TRUE(outWords_.empty());
    EXPECT_EQ(ae->encodedLayer(), before);
  }

  TEST_F(AutoEncoderModule, ZeroModuleSumRunsTheGraphsAndAppendsNothing) {
    Config c;
    auto ae = make(c);
    select(*ae, module({{0, 2.}, {1, 6.}}));
    // Makes sure the layer is not zero beforehand, so the zeros found later prove that the encoder
    // ran again.
    EXPECT_NE(ae->encodedLayer()[0], 0.);
    select(*ae, module({{0, 0.}, {1, 0.}}));
    EXPECT_TRUE(outCells_.empty());
    EXPECT_TRUE(outWords_.empty());
    for (double e : ae->encodedLayer())
      EXPECT_EQ(e, 0.);
    // The sum is -1: a negative sum gives no output, just like zero, even though cell 1 has
    // positive energy.
    select(*ae, module({{0, -2.}, {1, 1.}}));
    EXPECT_TRUE(outCells_.empty());
    EXPECT_TRUE(outWords_.empty());
    // A cell of undefined energy leaves the module sum undefined: nothing is rebuilt either.
    select(*ae, module({{0, 2.}, {1, std::nan("")}}));
    EXPECT_TRUE(outCells_.empty());
    EXPECT_TRUE(outWords_.empty());
  }

  // An id the geometry calls invalid drops only that cell; the cells after it are still rebuilt.
  TEST_F(AutoEncoderModule, InvalidRebuiltCellIsSkipped) {
    Config c;
    auto ae = make(c);
    setup_.geometry->invalid.insert(idOfIndex(1));
    select(*ae, module({{0, 2.}, {1, 2.}, {2, 4.}}));
    EXPECT_EQ(outIds(), (std::vector<uint32_t>{idOfIndex(0), idOfIndex(2)}));
  }

  TEST_F(AutoEncoderModule, SameCellTwice) {
    Config c;
    auto ae = make(c);
    // The later cell's values are encoded, both count in the module sum (8).
    auto in = module({{0, 1.}, {0, 3.}, {1, 4.}});
    select(*ae, in);
    EXPECT_EQ(ae->encodedLayer()[0], 3. / 8.);
    EXPECT_EQ(ae->encodedLayer()[1], 4. / 8.);
    // The 1 MIP of the first entry is not rebuilt: the cells add up to 7 although the module sum
    // is 8.
    EXPECT_EQ(outMipPts(), (std::vector<double>{3., 4.}));
    EXPECT_EQ(outCells_[0].uncompressedCharge(), 1000u);
  }

  struct InvalidCellCase {
    int u, v;
    std::string message;
  };

  class AutoEncoderInvalidCell : public AutoEncoderModule, public testing::WithParamInterface<InvalidCellCase> {};

  // The bad cell follows a good one, so every cell is checked, not just the first. The error
  // appears in select, since cell coordinates are unknown at construction.
  TEST_P(AutoEncoderInvalidCell, Throws) {
    Config c;
    auto ae = make(c);
    auto in = module({{0, 1.}});
    in.push_back(cell(eeTC(GetParam().u, GetParam().v), 1.));
    EXPECT_EQ(errorOf([&] { select(*ae, in); }), kBad + GetParam().message);
  }

  // The first two cases lie inside the 8x8 table but hold no cell; the other two lie outside it,
  // so the range has to be checked before the table is read.
  INSTANTIATE_TEST_SUITE_P(
      Coordinates, AutoEncoderInvalidCell,
      testing::Values(InvalidCellCase{0, 4, "Invalid index provided for trigger cell u=0 v=4 in cellUVRemap[0][4]"},
                      InvalidCellCase{7, 0, "Invalid index provided for trigger cell u=7 v=0 in cellUVRemap[7][0]"},
                      // Beyond the 8x8 table (the id fields reach 15): no trigger cell either.
                      InvalidCellCase{8, 4, "Invalid index provided for trigger cell u=8 v=4 in cellUVRemap[8][4]"},
                      InvalidCellCase{4, 15,
                                      "Invalid index provided for trigger cell u=4 v=15 in cellUVRemap[4][15]"}));

  // Valid link counts run from 0 to 13, one entry each in bitsPerLink and linkToGraphMap. The
  // standard exception is expected here, so errorOf would not catch it.
  TEST_F(AutoEncoderModule, LinkCountsOutsideTheTables) {
    Config c;
    auto ae = make(c);
    EXPECT_THROW(select(*ae, module({{0, 1.}}), 14), std::out_of_range);
    // Lengthening bitsPerLink alone leaves the link map as the table that is too short.
    c.bitsPerLink.resize(20, 0);
    auto longer = make(c);
    EXPECT_THROW(select(*longer, module({{0, 1.}}), 14), std::out_of_range);  // linkToGraphMap has 14
  }

  // Four links use graph pair 0 and five links use pair 1, whose encoder doubles its inputs.
  TEST_F(AutoEncoderModule, GraphChosenByTheNumberOfLinks) {
    Config c;
    c.modelFiles.push_back(aetest::writePair("doubling", "encoder_input", "encoded", "decoder_input", "decoded", 2.f));
    c.linkToGraphMap[5] = 1;
    auto ae = make(c);
    const auto in = module({{0, 1.}, {1, 3.}});
    select(*ae, in, 4);
    EXPECT_EQ(ae->encodedLayer()[1], 0.75);
    EXPECT_EQ(outMipPts(), (std::vector<double>{1., 3.}));
    select(*ae, in, 5);
    EXPECT_EQ(ae->encodedLayer()[1], 1.5);
    // The factor of 2 acts once, in the encoder: 3/4 becomes 1.5, and 1.5 x 4 gives 6.
    EXPECT_EQ(outMipPts(), (std::vector<double>{2., 6.}));
  }

  // A first cell with 0 MIPs would mean dividing by zero, so the ratios come from the next cell
  // with energy: 6 / 2 = 3. The third cell's ratio of 0.5 must not be used.
  TEST_F(AutoEncoderModule, FirstCellWithoutEnergyGivesNoRatio) {
    Config c;
    auto ae = make(c);
    std::vector<l1t::VexelTriggerCell> in;
    in.push_back(cell(idOfIndex(0), 0., 0, 0.));
    in.push_back(cell(idOfIndex(1), 2., 50, 6.));  // 3 GeV per MIP
    in.push_back(cell(idOfIndex(2), 2., 50, 1.));
    select(*ae, in);
    // Cell 0 decodes to zero and is not rebuilt.
    ASSERT_EQ(outCells_.size(), 2u);
    for (const auto& tc : outCells_) {
      EXPECT_TRUE(std::isfinite(tc.pt()));
      EXPECT_NEAR(tc.pt(), 3. * tc.mipPt(), 1e-6);
      EXPECT_GT(tc.hwPt(), 0);
    }
  }

  TEST_F(AutoEncoderModule, DecodedSumNotPositiveKeepsTheDecodedValues) {
    Config c;
    c.preserveModuleSum = true;
    auto ae = make(c);
    // Cell 20 feeds no encoder input: the module sums to 4 while the decoded cells sum to -2
    // (or 0), which cannot be scaled to 4.
    select(*ae, module({{0, 1.}, {1, -3.}, {20, 6.}}));
    // Scaling by 4 / -2 would turn 1 into -2 and -3 into 6, swapping which cell survives. Without
    // scaling, cell 0 keeps its 1 MIP and the negative cell is dropped.
    EXPECT_EQ(outIds(), (std::vector<uint32_t>{idOfIndex(0)}));
    EXPECT_EQ(outMipPts(), (std::vector<double>{1.}));
    // Here the decoded sum is 0, and scaling would divide by it.
    select(*ae, module({{0, 2.}, {1, -2.}, {20, 4.}}));
    EXPECT_EQ(outMipPts(), (std::vector<double>{2.}));
  }

  TEST_F(AutoEncoderModule, ConvolutionalPairKeepsTheModuleSum) {
    Config c = Config::conv();
    auto ae = make(c);
    std::vector<std::pair<int, double>> cells;
    double sum = 0;
    for (int k = 0; k < 48; k += 1) {
      // Gives uneven energies between 0.5 and 10.5. None is zero, so all 48 cells are expected
      // back.
      const double mip = 0.5 + (k * 7 % 11);
      cells.emplace_back(k, mip);
      sum += mip;
    }
    select(*ae, module(cells));
    ASSERT_EQ(outCells_.size(), 48u);
    const auto mips = outMipPts();
    EXPECT_NEAR(std::accumulate(mips.begin(), mips.end(), 0.), sum, 1e-4 * sum);
    // Each position's three channels share their sum evenly.
    EXPECT_NEAR(mips[0], (cells[0].second + cells[1].second + cells[2].second) / 3., 1e-4);
  }

  TEST_F(AutoEncoderModule, AppendsToTheOutputs) {
    Config c;
    auto ae = make(c);
    select(*ae, module({{0, 1.}}));
    std::vector<l1t::VexelTriggerCell> cells = outCells_;
    std::vector<l1t::VexelConcentratorData> words = outWords_;
    // Calls the object directly because the fixture's select clears its outputs. One cell and 16
    // words are already there, and the second module adds as many again.
    ae->select(2, module({{1, 1.}}), cells, words);
    EXPECT_EQ(cells.size(), 2u);
    EXPECT_EQ(words.size(), 32u);
  }

}  // namespace
