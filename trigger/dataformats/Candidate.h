/*
 * Declares the interface through which code reads and changes a particle without knowing its
 * concrete class. It holds no data: the implementing class stores the values and has to keep the
 * Cartesian and polar momentum in step, whichever setter is called. Most queries are pure virtual,
 * so a concrete class must define them, while a few carry a fallback answer.
 */
#ifndef TRIGGER_DATAFORMATS_CANDIDATE_H
#define TRIGGER_DATAFORMATS_CANDIDATE_H

// The abstract particle candidate: four-momentum, vertex, charge, particle id and status.
// reco::LeafCandidate implements it; every trigger object is one.
//
// The interface gives defaults only for what a candidate without source objects or tracks
// has: no source candidates, no best track, zero impact-parameter errors.

#include <cstddef>
#include <string>

#include "platform/math/LorentzVector.h"
#include "platform/math/Point3D.h"
#include "platform/math/SymMatrix3D.h"
#include "platform/math/Vector3D.h"

namespace reco {

  // A forward declaration is enough because bestTrack only passes a pointer; code that follows it
  // needs the full class.
  class Track;

  class Candidate {
  public:
    using size_type = std::size_t;
    using LorentzVector = math::XYZTLorentzVector;
    using PolarLorentzVector = math::PtEtaPhiMLorentzVector;
    using Point = math::XYZPoint;
    using Vector = math::XYZVector;
    using CovarianceMatrix = math::SymMatrix3D;

    // Status-word bits of the two flags.
    static constexpr int longLivedTag = 1 << 16;
    // Both flags share one int with the status code: status 1 with both set reads 1 + 65536 +
    // 131072 = 196609, so comparing status() with a plain code fails once a flag is set.
    static constexpr int massConstraintTag = 1 << 17;

    Candidate() = default;
    Candidate(const Candidate&) = default;
    // Declared because the user-declared destructor and copies suppress the implicit moves;
    // noexcept lets std::vector move elements when it reallocates.
    Candidate(Candidate&&) noexcept = default;
    Candidate& operator=(const Candidate&) = default;
    Candidate& operator=(Candidate&&) noexcept = default;
    // Virtual because clone() hands out an owning base pointer, and deleting through it must run
    // the derived destructor.
    virtual ~Candidate() = default;

    virtual int charge() const = 0;
    virtual void setCharge(int q) = 0;
    // Counting in thirds keeps fractional charges exact: 2 stands for +2/3, which LeafCandidate's
    // charge() truncates to 0.
    virtual int threeCharge() const = 0;
    virtual void setThreeCharge(int qx3) = 0;
    // Returning a reference obliges the implementation to keep this form stored; the reference
    // must not outlive the candidate.
    virtual const LorentzVector& p4() const = 0;
    virtual const PolarLorentzVector& polarP4() const = 0;
    virtual Vector momentum() const = 0;
    virtual Vector boostToCM() const = 0;
    virtual double p() const = 0;
    virtual double energy() const = 0;
    virtual double et() const = 0;
    virtual double et2() const = 0;
    virtual double mass() const = 0;
    virtual double massSqr() const = 0;
    virtual double mt() const = 0;
    virtual double mtSqr() const = 0;
    virtual double px() const = 0;
    virtual double py() const = 0;
    virtual double pz() const = 0;
    virtual double pt() const = 0;
    virtual double phi() const = 0;
    virtual double theta() const = 0;
    virtual double eta() const = 0;
    virtual double rapidity() const = 0;
    virtual double y() const = 0;
    // A class that overrides just one of the two setP4 overloads hides the other from calls made
    // through that class.
    virtual void setP4(const LorentzVector& p4) = 0;
    virtual void setP4(const PolarLorentzVector& p4) = 0;
    virtual void setMass(double m) = 0;
    virtual void setPz(double pz) = 0;
    virtual const Point& vertex() const = 0;
    virtual double vx() const = 0;
    virtual double vy() const = 0;
    virtual double vz() const = 0;
    virtual void setVertex(const Point& vertex) = 0;
    virtual int pdgId() const = 0;
    virtual void setPdgId(int pdgId) = 0;
    virtual int status() const = 0;
    virtual void setStatus(int status) = 0;
    virtual void setLongLived() = 0;
    virtual bool longLived() const = 0;
    virtual void setMassConstraint() = 0;
    virtual bool massConstraint() const = 0;
    // A new candidate, owned by the caller.
    virtual Candidate* clone() const = 0;
    virtual size_type numberOfDaughters() const = 0;
    virtual const Candidate* daughter(size_type i) const = 0;
    virtual Candidate* daughter(size_type i) = 0;
    virtual Candidate* daughter(const std::string& name) = 0;
    virtual const Candidate* daughter(const std::string& name) const = 0;
    virtual size_type numberOfMothers() const = 0;
    // Default arguments follow the static type of the call, so an override should repeat the 0.
    virtual const Candidate* mother(size_type i = 0) const = 0;
    virtual size_type numberOfSourceCandidatePtrs() const { return 0; }
    virtual double vertexChi2() const = 0;
    virtual double vertexNdof() const = 0;
    virtual double vertexNormalizedChi2() const = 0;
    virtual double vertexCovariance(int i, int j) const = 0;
    virtual CovarianceMatrix vertexCovariance() const = 0;
    // Writes into the caller's matrix; LeafCandidate leaves it as passed in.
    virtual void fillVertexCovariance(CovarianceMatrix& v) const = 0;
    virtual bool hasMasterClone() const = 0;
    virtual bool hasMasterClonePtr() const = 0;
    virtual const Track* bestTrack() const { return nullptr; }
    virtual double dzError() const { return 0; }
    virtual double dxyError() const { return 0; }
    virtual bool isElectron() const = 0;
    virtual bool isMuon() const = 0;
    virtual bool isStandAloneMuon() const = 0;
    virtual bool isGlobalMuon() const = 0;
    virtual bool isTrackerMuon() const = 0;
    virtual bool isCaloMuon() const = 0;
    virtual bool isPhoton() const = 0;
    virtual bool isConvertedPhoton() const = 0;
    virtual bool isJet() const = 0;
    virtual bool overlap(const Candidate& other) const = 0;
  };

}  // namespace reco

#endif
