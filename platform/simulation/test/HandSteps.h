#ifndef PLATFORM_SIMULATION_TEST_HANDSTEPS_H
#define PLATFORM_SIMULATION_TEST_HANDSTEPS_H

// Steps made by hand for tests of sensitive detectors and watchers: a chain of placed volumes
// (innermost first) giving a touchable, and a step with its track and points.

#include <memory>
#include <string>
#include <vector>

#include "platform/simulation/G4LogicalVolume.h"
#include "platform/simulation/G4Material.h"
#include "platform/simulation/G4ParticleDefinition.h"
#include "platform/simulation/G4Step.h"
#include "platform/simulation/G4TouchableHistory.h"
#include "platform/simulation/G4VPhysicalVolume.h"

namespace simtest {

  inline std::unique_ptr<G4Material> material(const std::string& name, double density = 2.329) {
    return std::make_unique<G4Material>(
        name, G4Material::Properties{density * CLHEP::g / CLHEP::cm3, 14, 28.0855, 93.7, 465.2, 173 * CLHEP::eV});
  }

  // Owns logical and physical volumes; `touchable` builds a history from (logical-volume name,
  // physical-volume name, copy) levels, innermost first.
  class Volumes {
  public:
    struct Level {
      std::string lv, pv;
      int copy;
    };
    explicit Volumes(const G4Material* m) : material_(m) {}
    G4LogicalVolume* logical(const std::string& name) {
      for (auto& lv : lvs_)
        if (lv->GetName() == name)
          return lv.get();
      lvs_.push_back(std::make_unique<G4LogicalVolume>(G4Box{1, 1, 1}, material_, name));
      lvs_.back()->setIndex(lvs_.size() - 1);
      return lvs_.back().get();
    }
    std::unique_ptr<G4TouchableHistory> touchable(const std::vector<Level>& levels) {
      std::vector<const G4VPhysicalVolume*> out;
      for (std::size_t i = 0; i < levels.size(); ++i) {
        G4LogicalVolume* mother = i + 1 < levels.size() ? logical(levels[i + 1].lv) : nullptr;
        pvs_.push_back(std::make_unique<G4VPhysicalVolume>(levels[i].pv, logical(levels[i].lv), mother, G4ThreeVector(),
                                                           levels[i].copy));
        out.push_back(pvs_.back().get());
      }
      return std::make_unique<G4TouchableHistory>(out);
    }

  private:
    const G4Material* material_;
    std::vector<std::unique_ptr<G4LogicalVolume>> lvs_;
    std::vector<std::unique_ptr<G4VPhysicalVolume>> pvs_;
  };

  // A step of one track; the post-step point is attached unless `withPost` is false.
  class HandStep {
  public:
    explicit HandStep(int pdg = 13, bool withPost = true)
        : track_(G4ParticleTable::GetParticleTable()->FindParticle(pdg), 0, G4ThreeVector()) {
      track_.SetTrackID(1);
      step_.SetTrack(&track_);
      step_.SetPreStepPoint(&pre_);
      step_.SetPostStepPoint(withPost ? &post_ : nullptr);
      pre_.SetCharge(track_.GetDefinition()->GetPDGCharge());
    }
    HandStep& in(const G4VTouchable* t, const G4Material* m) {
      pre_.SetTouchable(t);
      pre_.SetMaterial(m);
      return *this;
    }
    HandStep& deposit(double edep, double length = 1.) {
      step_.SetTotalEnergyDeposit(edep);
      step_.SetStepLength(length);
      return *this;
    }
    HandStep& at(double time, double postTime = -1) {
      pre_.SetGlobalTime(time);
      track_.SetGlobalTime(postTime >= 0 ? postTime : time);
      post_.SetGlobalTime(postTime >= 0 ? postTime : time);
      return *this;
    }
    G4Step& step() { return step_; }
    G4Track& track() { return track_; }
    G4StepPoint& pre() { return pre_; }
    G4StepPoint& post() { return post_; }

  private:
    G4Track track_;
    G4StepPoint pre_, post_;
    G4Step step_;
  };

}  // namespace simtest

#endif
