// The Gaussian-mixture builders: sharing, seeds, iterations and convergence, energy norms and
// their errors, and the time term with its chi-square gate.

#include <gtest/gtest.h>

#include <cmath>

#include "reconstruction/particleflow/base/PFClusterBuilderBase.h"
#include "reconstruction/particleflow/base/test/PFTestFixtures.h"
#include "reconstruction/particleflow/builders/Basic2DGenericPFlowClusterizer.h"
#include "reconstruction/particleflow/builders/PFlow2DClusterizerWithTime.h"

namespace {
  // A fragment without outer braces, spliced into the object that builderConf and timeConf
  // assemble.
  const std::string kPosCalc = R"("positionCalc": {"algoName": "Basic2DGenericPFlowPositionCalc",
      "minFractionInCalc": 1e-9, "posCalcNCrystals": -1, "minAllowedNormalization": 1e-9,
      "logWeightDenominator": 0.08})";
  // A complete object, used for both barrel and endcap. With noiseTerm 1 and constantTerm 0.1 a 2
  // GeV hit is expected to have the time variance (1/2)² + 0.1² = 0.26, which
  // TimeDistanceByLayerFamily relies on.
  const std::string kModel = R"({"noiseTerm": 1.0, "constantTerm": 0.1, "noiseTermLowE": 1.0, "corrTermLowE": 0.0,
      "constantTermLowE": 0.1, "threshLowE": 0.5, "threshHighE": 5.0})";

  // The norms go in as raw JSON, and extra follows them directly before the closing brace, so a
  // non-empty extra has to begin with a comma.
  std::string builderConf(const std::string& extra, unsigned maxIterations = 50, bool exclude = true,
                          const std::string& norms = R"([{"detector": "ECAL_BARREL", "recHitEnergyNorm": 0.08}])") {
    return R"({"algoName": "B", "minFractionToKeep": 1e-7, )" + kPosCalc + R"(, "maxIterations": )" +
           std::to_string(maxIterations) + R"(, "stoppingTolerance": 1e-8, "showerSigma": 1.5,
           "excludeOtherSeeds": )" +
           (exclude ? "true" : "false") + R"(, "minFracTot": 1e-20,
           "recHitEnergyNorms": )" +
           norms + extra + "}";
  }

  std::unique_ptr<PFClusterBuilderBase> make(const std::string& name, const std::string& conf) {
    edm::ConsumesCollector& cc = pftest::collector();
    return PFClusterBuilderFactory::get()->create(name, pftest::pset(conf), cc);
  }

  // Puts every hit into one topological cluster with fraction 1. The references are made from the
  // address of hits, so the collection has to outlive the clusters built from it.
  reco::PFCluster topo(const reco::PFRecHitCollection& hits) {
    reco::PFCluster t;
    for (unsigned i = 0; i < hits.size(); ++i)
      t.addRecHitFraction(reco::PFRecHitFraction(reco::PFRecHitRef(&hits, i), 1.0));
    return t;
  }

  // The flags in seedable are indexed like hits. Each call starts with a fresh output vector, so
  // one builder can serve several builds in a test.
  std::vector<reco::PFCluster> build(PFClusterBuilderBase& b, const reco::PFRecHitCollection& hits,
                                     const std::vector<bool>& seedable) {
    std::vector<reco::PFCluster> out;
    b.buildClusters({topo(hits)}, seedable, out);
    return out;
  }

  // Gives 0 both for a hit that is absent from the cluster and for one stored with fraction 0. A
  // test that cares whether a fraction was pruned has to look at the size of recHitFractions as
  // well.
  double fractionOf(const reco::PFCluster& c, unsigned hit) {
    for (const auto& f : c.recHitFractions())
      if (f.recHitRef().key() == hit)
        return f.fraction();
    return 0.;
  }

  // Reports the category of a vyr::Exception. Other exception types are not caught here and fail
  // the test.
  std::string errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const vyr::Exception& e) {
      return e.category();
    }
    return "";
  }
}  // namespace

// The expected values follow max(1, (n - 1)²): n = 4 gives 9, and n = 1 needs the lower bound
// because (1 - 1)² would be 0.
TEST(Basic2DGenericPFlowClusterizer, ToleranceScaling) {
  for (auto [n, s] : {std::pair{0, 1.}, {1, 1.}, {2, 1.}, {3, 4.}, {4, 9.}})
    EXPECT_EQ(Basic2DGenericPFlowClusterizer::toleranceScaling(n), s) << n;
}

// Without a competing seed each hit belongs wholly to the one cluster whatever its distance, so
// the fractions are compared exactly and the energy is 10 + 2 + 1 = 13.
TEST(Basic2DGenericPFlowClusterizer, OneSeedTakesEverythingWithFractionOne) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 10.f, 5, 5);
  g.addCell(PFLayer::ECAL_BARREL, 2.f, 6, 5);
  g.addCell(PFLayer::ECAL_BARREL, 1.f, 7, 5);
  auto b = make("Basic2DGenericPFlowClusterizer", builderConf(""));
  const auto out = build(*b, g.hits, {true, false, false});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].recHitFractions().size(), 3u);
  for (const auto& f : out[0].recHitFractions())
    EXPECT_EQ(f.fraction(), 1.0);
  EXPECT_FLOAT_EQ(out[0].energy(), 13.f);
  EXPECT_EQ(out[0].seed().rawId(), g.hits[0].detId());
  // The positions converge: fewer iterations than allowed.
  const auto* gmm = dynamic_cast<const Basic2DGenericPFlowClusterizer*>(b.get());
  // The cast gives null if the factory returned another type; the assertion ends the test before
  // the pointer is used.
  ASSERT_NE(gmm, nullptr);
  // 50 is the default maxIterations of builderConf, so the two numbers have to change together.
  EXPECT_LT(gmm->lastIterations(), 50u);
  EXPECT_GE(gmm->lastIterations(), 1u);
}

// The 0.5 GeV hit lies one cell from each of two 10 GeV seeds. Energy and distance are both equal,
// so neither side may be favoured, whether or not seeds are shared.
TEST(Basic2DGenericPFlowClusterizer, EqualSeedsShareAnEquidistantHitEqually) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 10.f, 5, 5);
  g.addCell(PFLayer::ECAL_BARREL, 0.5f, 5, 6);
  g.addCell(PFLayer::ECAL_BARREL, 10.f, 5, 7);
  for (bool exclude : {true, false}) {
    auto b = make("Basic2DGenericPFlowClusterizer", builderConf("", 50, exclude));
    const auto out = build(*b, g.hits, {true, false, true});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(fractionOf(out[0], 1), 0.5, 1e-6);
    EXPECT_NEAR(fractionOf(out[1], 1), 0.5, 1e-6);
    // The seeds' own fractions are checked only with exclusion on. Each cluster then keeps its own
    // seed at 1 and the middle hit at 0.5, which makes two entries.
    if (exclude) {
      EXPECT_EQ(fractionOf(out[0], 0), 1.0);
      EXPECT_EQ(out[0].recHitFractions().size(), 2u);  // the other seed's 0 was pruned
    }
  }
}

// With maxIterations 0 no sharing takes place: the cluster stays at its seed's 10 GeV and the 2
// GeV neighbour is left out.
TEST(Basic2DGenericPFlowClusterizer, NoIterationsKeepSeedsOnly) {
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 10.f, 5, 5);
  g.addCell(PFLayer::ECAL_BARREL, 2.f, 6, 5);
  // The temporary builder lives until the end of the full expression, long enough for build to
  // return its clusters by value.
  const auto out = build(*make("Basic2DGenericPFlowClusterizer", builderConf("", 0)), g.hits, {true, false});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].recHitFractions().size(), 1u);
  EXPECT_FLOAT_EQ(out[0].energy(), 10.f);
  // A topological cluster without a seedable hit yields no cluster at all, even with iterations
  // allowed.
  EXPECT_TRUE(build(*make("Basic2DGenericPFlowClusterizer", builderConf("")), g.hits, {false, false}).empty());
}

// Norms are looked up while building, so a layer without an entry passes construction and fails
// only when a hit of it arrives. The repeated RING0 entry has to be accepted; which of its two
// values is used is not tested here.
TEST(Basic2DGenericPFlowClusterizer, NormsByLayerKeyAtTheFloatEdge) {
  const std::string norms = R"([{"detector": "HCAL_BARREL2_RING0", "recHitEnergyNorm": 0.5},
                                {"detector": "HCAL_BARREL2_RING0", "recHitEnergyNorm": 99.0},
                                {"detector": "HCAL_BARREL1", "depths": [1, 2], "recHitEnergyNorm": [0.8, 0.8]}])";
  auto b = make("Basic2DGenericPFlowClusterizer", builderConf("", 5, true, norms));
  struct Case {
    PFLayer::Layer layer;
    float eta;
    int depth;
    const char* error;
  };
  // One float step below the ring boundary still belongs to RING0, while 0.34f itself does not.
  // The comparison therefore has to be made in float and be strict.
  const float below = std::nextafter(0.34f, 0.f);  // 0.3399999737739563
  for (const auto& k :
       {Case{PFLayer::HCAL_BARREL2, below, 4, ""}, Case{PFLayer::HCAL_BARREL2, 0.34f, 4, "InvalidPFRecHitThreshold"},
        Case{PFLayer::HCAL_BARREL1, 0.1f, 2, ""}, Case{PFLayer::HCAL_BARREL1, 0.1f, 3, "InvalidPFRecHitThreshold"},
        Case{PFLayer::ECAL_BARREL, 0.1f, 1, "InvalidPFRecHitThreshold"}}) {
    // With z = r · sinh(η) the position has exactly the wanted pseudorapidity, up to rounding.
    const double r = 400.;
    reco::PFRecHitCollection hits{reco::PFRecHit(
        7, k.layer, 5.f, CaloCellGeometry(GlobalPoint(float(r), 0.f, float(r * std::sinh(double(k.eta))))), k.depth)};
    // The position is stored in floats, so this confirms that η survives the round trip bit for
    // bit; otherwise the edge cases would test a different side of the boundary.
    ASSERT_EQ(hits[0].caloCell().etaPos(), k.eta);
    EXPECT_EQ(errorOf([&] { build(*b, hits, {true}); }), k.error) << PFLayer::name(k.layer) << " " << k.eta;
  }
}

// All these errors have to appear at construction, before any hit is seen.
TEST(Basic2DGenericPFlowClusterizer, ConfigurationErrors) {
  struct Case {
    std::string conf;
    const char* category;
  };
  const std::string noCalc = R"({"algoName": "B", "minFractionToKeep": 1e-7, "maxIterations": 5,
      "stoppingTolerance": 1e-8, "showerSigma": 1.5, "excludeOtherSeeds": true, "minFracTot": 1e-20,
      "recHitEnergyNorms": []})";
  // In order: no position calculator, three depths with only two norms, an unknown detector name,
  // and HCAL_BARREL2 without the ring suffix that the lookup test uses.
  const Case cases[] = {
      {noCalc, "BadConfiguration"},
      {builderConf("", 5, true,
                   R"([{"detector": "HCAL_ENDCAP", "depths": [1, 2, 3], "recHitEnergyNorm": [0.8, 0.8]}])"),
       "InvalidPFRecHitThreshold"},
      {builderConf("", 5, true, R"([{"detector": "VEXEL", "recHitEnergyNorm": 1}])"), "InvalidDetectorLayer"},
      {builderConf("", 5, true, R"([{"detector": "HCAL_BARREL2", "recHitEnergyNorm": 1}])"), "InvalidDetectorLayer"}};
  for (const auto& k : cases)
    EXPECT_EQ(errorOf([&] { make("Basic2DGenericPFlowClusterizer", k.conf); }), k.category) << k.conf;
}

namespace {
  // std::to_string writes six decimals, so a minChi2Prob below about 5e-7 would turn into 0.
  // Passing models = false leaves out both time resolution objects.
  std::string timeConf(double minChi2Prob, bool models = true) {
    std::string conf = R"({"algoName": "T", "minFractionToKeep": 1e-7, )" + kPosCalc + R"(, "maxIterations": 50,
        "stoppingTolerance": 1e-8, "showerSigma": 1.5, "timeSigmaEB": 10, "timeSigmaEE": 10,
        "excludeOtherSeeds": true, "minFracTot": 1e-20, "maxNSigmaTime": 2, "minChi2Prob": )" +
                       std::to_string(minChi2Prob) + R"(, "clusterTimeResFromSeed": false,
        "recHitEnergyNorms": [{"detector": "ECAL_BARREL", "recHitEnergyNorm": 0.08}])";
    if (models)
      conf += R"(, "timeResolutionCalcBarrel": )" + kModel + R"(, "timeResolutionCalcEndcap": )" + kModel;
    return conf + "}";
  }
}  // namespace

TEST(PFlow2DClusterizerWithTime, TimeTermDecidesTheShare) {
  // Two equal seeds at times 0 and 5 ns, a hit between them at time 0: the late seed is far in
  // time (beyond "maxNSigmaTime"), so the hit goes wholly to the early one.
  pftest::HitGrid g(0.0174, 0.0174);
  g.addCell(PFLayer::ECAL_BARREL, 10.f, 5, 5, 1, 0.f);
  g.addCell(PFLayer::ECAL_BARREL, 0.5f, 5, 6, 1, 0.f);
  g.addCell(PFLayer::ECAL_BARREL, 10.f, 5, 7, 1, 5.f);
  auto b = make("PFlow2DClusterizerWithTime", timeConf(0.));
  const auto out = build(*b, g.hits, {true, false, true});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(fractionOf(out[0], 1), 1.0, 1e-6);
  EXPECT_EQ(fractionOf(out[1], 1), 0.);
  EXPECT_NEAR(out[1].time(), 5.f, 1e-4);
  // In time, the share is even again.
  g.hits[2].setTime(0.f);
  // The same builder runs again on changed hits, so this also shows that the times of the first
  // build do not carry over.
  const auto even = build(*b, g.hits, {true, false, true});
  EXPECT_NEAR(fractionOf(even[0], 1), 0.5, 1e-6);
}

// The cases form one sequence and depend on their order, because accepted terms accumulate in chi2
// and ndf.
TEST(PFlow2DClusterizerWithTime, Chi2Gate) {
  auto b = make("PFlow2DClusterizerWithTime", timeConf(0.05));
  auto* t = dynamic_cast<PFlow2DClusterizerWithTime*>(b.get());
  ASSERT_NE(t, nullptr);
  // Both vectors start empty and are grown by passChi2Prob to cover the cluster index it is given.
  std::vector<double> chi2;
  std::vector<uint64_t> ndf;
  struct Case {
    std::size_t cluster;
    double term;
    bool pass;
  };
  // The first term of a cluster always passes; later ones are tested with the accepted count as
  // degrees of freedom: P(χ² > 1 + 2, 1) = 0.083 passes, P(3 + 9, 2) = 0.0025 does not.
  for (const auto& k :
       {Case{0, 50., true}, Case{1, 1., true}, Case{1, 2., true}, Case{1, 9., false}, Case{1, 0.5, true}})
    EXPECT_EQ(t->passChi2Prob(k.cluster, k.term, chi2, ndf), k.pass) << k.cluster << " " << k.term;
  // Cluster 1 accepts 1, 2 and 0.5, giving a count of 3 and a sum of 3.5. The rejected 9 must
  // leave both untouched: had it been added, the final 0.5 would be tested on top of 12 instead of
  // 3.
  EXPECT_EQ(ndf, (std::vector<uint64_t>{1, 3}));
  EXPECT_DOUBLE_EQ(chi2[1], 3.5);
}

// The hit has 2 GeV and time 1 ns, so a cluster time of 1.5 gives a squared difference of 0.25 and
// a time of 3 gives 4.
TEST(PFlow2DClusterizerWithTime, TimeDistanceByLayerFamily) {
  auto b = make("PFlow2DClusterizerWithTime", timeConf(0.));
  auto* t = dynamic_cast<PFlow2DClusterizerWithTime*>(b.get());
  reco::PFRecHitCollection hits{reco::PFRecHit(1, PFLayer::ECAL_BARREL, 2.f, pftest::cellAt(0.1, 0.), 1, 1.f)};
  reco::PFCluster c;
  c.setTime(3.f);
  const reco::PFRecHitRef ref(&hits, 0);
  const double model = 0.25 + 0.01;  // (1/2)² + 0.1²
  c.setTime(1.5f);
  // With -1 the resolution comes from the model, and the last argument is added to it as a
  // variance: 0.25 / (0.26 + 0.5).
  EXPECT_DOUBLE_EQ(t->dist2Time(c, ref, -1, 0.5), 0.25 / (model + 0.5));
  c.setTime(3.f);
  // With 0 or 200 the fixed timeSigma of 10 is used, so the divisor is 10² = 100 and the last
  // argument does not enter.
  EXPECT_DOUBLE_EQ(t->dist2Time(c, ref, 0, 0.5), 4. / 100.);
  EXPECT_DOUBLE_EQ(t->dist2Time(c, ref, 200, 0.5), 4. / 100.);
  c.setTime(100.f);
  EXPECT_EQ(t->dist2Time(c, ref, -2, 0.5), 999.);  // beyond maxNSigmaTime²
  c.setTime(1.5f);
  EXPECT_DOUBLE_EQ(t->dist2Time(c, ref, 0, 0.5), 0.25 / 100.);
}

// The configuration is otherwise the one the tests above accept, so the refusal can only come from
// the absent models.
TEST(PFlow2DClusterizerWithTime, MissingTimeModelsAreRefused) {
  EXPECT_EQ(errorOf([&] { make("PFlow2DClusterizerWithTime", timeConf(0., false)); }), "BadConfiguration");
}
