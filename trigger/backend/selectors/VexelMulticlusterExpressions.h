/*
 * Binds the names that a cut string may use to the accessors of a 3D trigger cluster, and supplies
 * the empty output collection that matches an input. An expression parsed for this cluster type
 * looks its names up in the table, which stores for each name a small function from a const
 * cluster to a double. Cuts and value expressions therefore compute in one number type, whether
 * the accessor yields a floating-point quantity or an integer word. A name missing from the table
 * is unknown to the expressions, so a new accessor has to be added here before a configuration can
 * use it.
 */
#ifndef TRIGGER_BACKEND_SELECTORS_VEXELMULTICLUSTEREXPRESSIONS_H
#define TRIGGER_BACKEND_SELECTORS_VEXELMULTICLUSTEREXPRESSIONS_H

// The numeric accessors of a 3D trigger cluster that string expressions may use, by the
// accessor's name: "pt > 10 && abs(eta) < 2.5", "hOverE() < 0.5", "showerLength >= 4".

#include "platform/expression/StringObjectFunction.h"
#include "trigger/dataformats/BXVector.h"
#include "trigger/dataformats/VexelMulticluster.h"

// An explicit specialisation has to be declared before the first use that would instantiate the
// template for this cluster type. Code that builds cuts or functions on these clusters therefore
// includes this header first.
template <>
struct vyr::expression::ExpressionAccessors<l1t::VexelMulticluster> {
  // The table is a function-local static: the first call builds it, later calls return the same
  // object, and the language makes that first construction happen once even when several threads
  // arrive together. The reference stays valid until static objects are destroyed.
  static const AccessorTable<l1t::VexelMulticluster>& table() {
    using C = l1t::VexelMulticluster;
    // The functions capture nothing and see the cluster as const, so evaluating a name needs no
    // state beyond the cluster passed in. The names are plain strings that the compiler doesn't
    // check against the accessor beside them, so a renamed accessor keeps its old name in
    // configurations until the string is changed too. The entry zside is derived here: a centre
    // with negative z gives -1, and any other, z = 0 included, gives +1.
    static const AccessorTable<C> t = AccessorTable<C>()
                                          // candidate
                                          .add("pt", [](const C& c) { return c.pt(); })
                                          .add("eta", [](const C& c) { return c.eta(); })
                                          .add("phi", [](const C& c) { return c.phi(); })
                                          .add("energy", [](const C& c) { return c.energy(); })
                                          .add("et", [](const C& c) { return c.et(); })
                                          .add("mass", [](const C& c) { return c.mass(); })
                                          .add("p", [](const C& c) { return c.p(); })
                                          .add("px", [](const C& c) { return c.px(); })
                                          .add("py", [](const C& c) { return c.py(); })
                                          .add("pz", [](const C& c) { return c.pz(); })
                                          .add("theta", [](const C& c) { return c.theta(); })
                                          .add("rapidity", [](const C& c) { return c.rapidity(); })
                                          .add("charge", [](const C& c) { return double(c.charge()); })
                                          .add("pdgId", [](const C& c) { return double(c.pdgId()); })
                                          .add("status", [](const C& c) { return double(c.status()); })
                                          // hardware words
                                          .add("hwPt", [](const C& c) { return double(c.hwPt()); })
                                          .add("hwEta", [](const C& c) { return double(c.hwEta()); })
                                          .add("hwPhi", [](const C& c) { return double(c.hwPhi()); })
                                          .add("hwQual", [](const C& c) { return double(c.hwQual()); })
                                          .add("hwIso", [](const C& c) { return double(c.hwIso()); })
                                          // cluster sums
                                          .add("mipPt", [](const C& c) { return c.mipPt(); })
                                          .add("seedMipPt", [](const C& c) { return c.seedMipPt(); })
                                          .add("sumPt", [](const C& c) { return c.sumPt(); })
                                          .add("hOverE", [](const C& c) { return double(c.hOverE()); })
                                          .add("savedHOverE", [](const C& c) { return double(c.savedHOverE()); })
                                          .add("zside", [](const C& c) { return c.centre().z() < 0 ? -1.0 : 1.0; })
                                          // shower shapes
                                          .add("showerLength", [](const C& c) { return double(c.showerLength()); })
                                          .add("coreShowerLength",
                                               [](const C& c) { return double(c.coreShowerLength()); })
                                          .add("firstLayer", [](const C& c) { return double(c.firstLayer()); })
                                          .add("maxLayer", [](const C& c) { return double(c.maxLayer()); })
                                          .add("eMax", [](const C& c) { return double(c.eMax()); })
                                          .add("sigmaEtaEtaMax", [](const C& c) { return double(c.sigmaEtaEtaMax()); })
                                          .add("sigmaPhiPhiMax", [](const C& c) { return double(c.sigmaPhiPhiMax()); })
                                          .add("sigmaRRMax", [](const C& c) { return double(c.sigmaRRMax()); })
                                          .add("sigmaEtaEtaTot", [](const C& c) { return double(c.sigmaEtaEtaTot()); })
                                          .add("sigmaPhiPhiTot", [](const C& c) { return double(c.sigmaPhiPhiTot()); })
                                          .add("sigmaRRTot", [](const C& c) { return double(c.sigmaRRTot()); })
                                          .add("sigmaRRMean", [](const C& c) { return double(c.sigmaRRMean()); })
                                          .add("sigmaZZ", [](const C& c) { return double(c.sigmaZZ()); })
                                          .add("meanZ", [](const C& c) { return double(c.meanZ()); })
                                          .add("layer10", [](const C& c) { return double(c.layer10()); })
                                          .add("layer50", [](const C& c) { return double(c.layer50()); })
                                          .add("layer90", [](const C& c) { return double(c.layer90()); })
                                          .add("ntc67", [](const C& c) { return double(c.ntc67()); })
                                          .add("ntc90", [](const C& c) { return double(c.ntc90()); });
    // Callers get a const reference, so entries can't be added after the chain above has run.
    return t;
  }
};

namespace l1t {
  // An empty output over the same crossings as the input, so that every cluster can be
  // written at its own crossing.
  inline BXVector<VexelMulticluster> emptyLike(const BXVector<VexelMulticluster>& input) {
    // Only the range of crossings is taken from the input, not its clusters. An input over
    // crossings -2 to 2 gives an output over -2 to 2 with size 0, including crossings from which
    // nothing will be kept.
    return BXVector<VexelMulticluster>(0, input.getFirstBX(), input.getLastBX());
  }
}  // namespace l1t

#endif
