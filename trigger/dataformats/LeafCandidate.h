#ifndef TRIGGER_DATAFORMATS_LEAFCANDIDATE_H
#define TRIGGER_DATAFORMATS_LEAFCANDIDATE_H

// A candidate without daughters: vertex, four-momentum, three times the charge, particle id
// and status word.
//
// The four-momentum is held twice, in polar form (pt, eta, phi, mass; the master form) and in
// Cartesian form (px, py, pz, E). Every setter brings both up to date at once, so reading
// either costs nothing. pt, eta, phi and mass are read from the polar form, px, py, pz, E, p
// and theta from the Cartesian form.

#include <string>

#include "trigger/dataformats/Candidate.h"

namespace reco {

  class LeafCandidate : public Candidate {
  public:
    LeafCandidate() = default;
    LeafCandidate(int charge, const LorentzVector& p4, const Point& vertex = Point(0, 0, 0), int pdgId = 0,
                  int status = 0);
    LeafCandidate(int charge, const PolarLorentzVector& p4, const Point& vertex = Point(0, 0, 0), int pdgId = 0,
                  int status = 0);
    ~LeafCandidate() override = default;
    // The destructor would otherwise suppress the moves: a std::move would copy.
    LeafCandidate(const LeafCandidate&) = default;
    LeafCandidate(LeafCandidate&&) noexcept = default;
    LeafCandidate& operator=(const LeafCandidate&) = default;
    LeafCandidate& operator=(LeafCandidate&&) noexcept = default;

    // Three times the charge divided by 3, truncated toward zero.
    int charge() const override { return qx3_ / 3; }
    void setCharge(int q) override { qx3_ = 3 * q; }
    int threeCharge() const override { return qx3_; }
    void setThreeCharge(int qx3) override { qx3_ = qx3; }
    const LorentzVector& p4() const override { return p4Cartesian_; }
    const PolarLorentzVector& polarP4() const override { return p4Polar_; }
    Vector momentum() const override { return p4Cartesian_.Vect(); }
    Vector boostToCM() const override { return p4Cartesian_.BoostToCM(); }
    double p() const override { return p4Cartesian_.P(); }
    double energy() const override { return p4Cartesian_.E(); }
    // 0 for pt <= 0; negative for a negative energy.
    double et() const override { return pt() <= 0 ? 0 : p4Cartesian_.Et(); }
    double et2() const override { return pt() <= 0 ? 0 : p4Cartesian_.Et2(); }
    // Negative for a space-like four-momentum.
    double mass() const override { return p4Polar_.M(); }
    double massSqr() const override {
      const double m = mass();
      return m * m;
    }
    double mt() const override;
    // pt^2 + m |m|: a negative mass subtracts m^2.
    double mtSqr() const override { return p4Polar_.Mt2(); }
    double px() const override { return p4Cartesian_.Px(); }
    double py() const override { return p4Cartesian_.Py(); }
    double pz() const override { return p4Cartesian_.Pz(); }
    double pt() const override { return p4Polar_.Pt(); }
    double phi() const override { return p4Polar_.Phi(); }
    double theta() const override { return p4Cartesian_.Theta(); }
    double eta() const override { return p4Polar_.Eta(); }
    double rapidity() const override { return p4Polar_.Rapidity(); }
    double y() const override { return rapidity(); }
    void setP4(const LorentzVector& p4) override;
    void setP4(const PolarLorentzVector& p4) override;
    // Both forms given, for a caller that converted the polar form itself (with the trigonometry
    // of a fixed direction done once); they must be the same vector.
    void setP4(const PolarLorentzVector& polar, const LorentzVector& cartesian) {
      p4Polar_ = polar;
      p4Cartesian_ = cartesian;
    }
    // A negative mass whose square exceeds p^2 becomes minus the momentum magnitude.
    void setMass(double m) override;
    // Keeps px, py and E.
    void setPz(double pz) override;
    const Point& vertex() const override { return vertex_; }
    double vx() const override { return vertex_.X(); }
    double vy() const override { return vertex_.Y(); }
    double vz() const override { return vertex_.Z(); }
    void setVertex(const Point& vertex) override { vertex_ = vertex; }
    int pdgId() const override { return pdgId_; }
    void setPdgId(int pdgId) override { pdgId_ = pdgId; }
    // The whole status word, flag bits included; setStatus replaces it whole.
    int status() const override { return status_; }
    void setStatus(int status) override { status_ = status; }
    void setLongLived() override { status_ |= longLivedTag; }
    bool longLived() const override { return (status_ & longLivedTag) != 0; }
    void setMassConstraint() override { status_ |= massConstraintTag; }
    bool massConstraint() const override { return (status_ & massConstraintTag) != 0; }
    // A plain LeafCandidate copy of the candidate part, whatever the object's own class.
    LeafCandidate* clone() const override { return new LeafCandidate(*this); }
    size_type numberOfDaughters() const override { return 0; }
    const Candidate* daughter(size_type) const override { return nullptr; }
    Candidate* daughter(size_type) override { return nullptr; }
    Candidate* daughter(const std::string&) override { return nullptr; }
    const Candidate* daughter(const std::string&) const override { return nullptr; }
    size_type numberOfMothers() const override { return 0; }
    const Candidate* mother(size_type = 0) const override { return nullptr; }
    // A leaf candidate comes from no vertex fit: chi2, degrees of freedom and covariance are 0.
    double vertexChi2() const override { return 0; }
    double vertexNdof() const override { return 0; }
    double vertexNormalizedChi2() const override { return 0; }
    double vertexCovariance(int i, int j) const override;
    CovarianceMatrix vertexCovariance() const override;
    void fillVertexCovariance(CovarianceMatrix&) const override {}
    bool hasMasterClone() const override { return false; }
    bool hasMasterClonePtr() const override { return false; }
    bool isElectron() const override { return false; }
    bool isMuon() const override { return false; }
    bool isStandAloneMuon() const override { return false; }
    bool isGlobalMuon() const override { return false; }
    bool isTrackerMuon() const override { return false; }
    bool isCaloMuon() const override { return false; }
    bool isPhoton() const override { return false; }
    bool isConvertedPhoton() const override { return false; }
    bool isJet() const override { return false; }
    // Same four-momentum, vertex and charge.
    bool overlap(const Candidate& other) const override;

  protected:
    // Equality of the candidate part (for the equality of derived classes).
    bool sameCandidate(const LeafCandidate& other) const;

  private:
    Point vertex_;
    PolarLorentzVector p4Polar_;
    LorentzVector p4Cartesian_;
    int qx3_ = 0;
    int pdgId_ = 0;
    int status_ = 0;
  };

}  // namespace reco

#endif
