/*
 * Implements the parts of the leaf candidate that convert between the two stored momentum forms or
 * compare candidates. Each setter writes the form it changes first, then derives the other from
 * it.
 */
#include "trigger/dataformats/LeafCandidate.h"

#include <cmath>

namespace reco {

  LeafCandidate::LeafCandidate(int charge, const LorentzVector& p4, const Point& vertex, int pdgId, int status)
      : vertex_(vertex), p4Polar_(p4), p4Cartesian_(p4), qx3_(3 * charge), pdgId_(pdgId), status_(status) {}

  LeafCandidate::LeafCandidate(int charge, const PolarLorentzVector& p4, const Point& vertex, int pdgId, int status)
      : vertex_(vertex), p4Polar_(p4), p4Cartesian_(p4), qx3_(3 * charge), pdgId_(pdgId), status_(status) {}

  // Keeps the sign of a negative square instead of returning NaN: mtSqr() of -9 gives -3.
  double LeafCandidate::mt() const {
    const double mt2 = mtSqr();
    return mt2 >= 0 ? std::sqrt(mt2) : -std::sqrt(-mt2);
  }

  void LeafCandidate::setP4(const LorentzVector& p4) {
    p4Cartesian_ = p4;
    p4Polar_ = p4;
  }

  void LeafCandidate::setP4(const PolarLorentzVector& p4) {
    p4Polar_ = p4;
    p4Cartesian_ = p4;
  }

  // Starts from the polar form so that pt, eta and phi stay fixed and the energy follows the new
  // mass.
  void LeafCandidate::setMass(double m) {
    p4Polar_.SetM(m);
    p4Cartesian_ = p4Polar_;
  }

  // With E kept, the new pz changes eta and mass, hence the polar form is rebuilt.
  void LeafCandidate::setPz(double pz) {
    p4Cartesian_.SetPz(pz);
    p4Polar_ = p4Cartesian_;
  }

  double LeafCandidate::vertexCovariance(int i, int j) const {
    return vertexCovariance()(static_cast<unsigned>(i), static_cast<unsigned>(j));
  }

  LeafCandidate::CovarianceMatrix LeafCandidate::vertexCovariance() const {
    CovarianceMatrix m;
    fillVertexCovariance(m);
    return m;
  }

  // Compares charge(), so threeCharge values 1 and 2 both count as 0 here; sameCandidate compares
  // the thirds themselves.
  bool LeafCandidate::overlap(const Candidate& other) const {
    return p4() == other.p4() && vertex() == other.vertex() && charge() == other.charge();
  }

  bool LeafCandidate::sameCandidate(const LeafCandidate& o) const {
    return vertex_ == o.vertex_ && p4Polar_ == o.p4Polar_ && p4Cartesian_ == o.p4Cartesian_ && qx3_ == o.qx3_ &&
           pdgId_ == o.pdgId_ && status_ == o.status_;
  }

}  // namespace reco
