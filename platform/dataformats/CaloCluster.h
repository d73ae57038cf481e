/*
 * Holds the result of calorimeter clustering as a plain value that algorithms fill and later code
 * reads. The constructor takes the energy, position and cell list as given, and the setters change
 * one field each. Nothing is recomputed from the cells, so whoever adds a cell must also keep
 * energy, position and seed in step.
 */
#ifndef PLATFORM_DATAFORMATS_CALOCLUSTER_H
#define PLATFORM_DATAFORMATS_CALOCLUSTER_H

// A calorimeter cluster: energy, position, the calorimeter parts it comes from, seed cell, the
// list of (cell, fraction) pairs and the id of the algorithm that made it.

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/dataformats/CaloID.h"
#include "platform/dataformats/DetId.h"
#include "platform/math/Point3D.h"

namespace reco {

  class CaloCluster {
  public:
    // Algorithm ids; the layer-clustering algorithms give their clusters `undefined`.
    enum AlgoId : int { undefined = 1000 };

    CaloCluster() = default;
    // Seed, flags and corrected energy keep their defaults here and need their setters.
    CaloCluster(double energy, const math::XYZPoint& position, const CaloID& caloID,
                std::vector<std::pair<DetId, float>> usedHitsAndFractions, AlgoId algoId)
        : energy_(energy),
          position_(position),
          caloID_(caloID),
          hitsAndFractions_(std::move(usedHitsAndFractions)),
          algoId_(algoId) {}
    // Declaring a destructor suppresses the implicit moves, so they are requested below; without
    // them, moving a cluster would copy its cell list.
    virtual ~CaloCluster() = default;
    CaloCluster(const CaloCluster&) = default;
    CaloCluster& operator=(const CaloCluster&) = default;
    CaloCluster(CaloCluster&&) = default;
    CaloCluster& operator=(CaloCluster&&) = default;

    double energy() const { return energy_; }
    void setEnergy(double e) { energy_ = e; }
    // Stays at -1 until setCorrectedEnergy is called; it does not fall back to energy().
    double correctedEnergy() const { return correctedEnergy_; }
    void setCorrectedEnergy(double e) { correctedEnergy_ = e; }

    const math::XYZPoint& position() const { return position_; }
    void setPosition(const math::XYZPoint& p) { position_ = p; }
    double x() const { return position_.x(); }
    double y() const { return position_.y(); }
    double z() const { return position_.z(); }
    double eta() const { return position_.Eta(); }
    double phi() const { return position_.Phi(); }

    const CaloID& caloID() const { return caloID_; }
    void setCaloId(const CaloID& id) { caloID_ = id; }

    DetId seed() const { return seed_; }
    void setSeed(DetId id) { seed_ = id; }

    const std::vector<std::pair<DetId, float>>& hitsAndFractions() const { return hitsAndFractions_; }
    // Appends without looking for the cell: adding one twice gives two entries, and size() counts
    // both.
    void addHitAndFraction(DetId id, float fraction) { hitsAndFractions_.emplace_back(id, fraction); }
    std::size_t size() const { return hitsAndFractions_.size(); }

    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t f) { flags_ = f; }
    int algoID() const { return algoId_; }
    // The enum has int as its fixed underlying type, so converting an id without an enumerator,
    // such as the default -1, is well defined.
    AlgoId algo() const { return AlgoId(algoId_); }
    void setAlgoId(int a) { algoId_ = a; }

  protected:
    double energy_ = 0;
    double correctedEnergy_ = -1.0;
    math::XYZPoint position_;
    CaloID caloID_;
    DetId seed_;
    std::vector<std::pair<DetId, float>> hitsAndFractions_;
    uint32_t flags_ = 0;
    // A cluster whose algorithm was never set has -1, distinct from `undefined`, which is 1000.
    int algoId_ = -1;
  };

  // One line: energy, corrected energy, position, seed and number of cells.
  inline std::ostream& operator<<(std::ostream& os, const CaloCluster& c) {
    return os << "  CaloCluster E=" << c.energy() << " correctedE=" << c.correctedEnergy() << " pos=(" << c.x() << ","
              << c.y() << "," << c.z() << ") eta=" << c.eta() << " phi=" << c.phi() << " seed=" << c.seed().rawId()
              << " ncells=" << c.size();
  }

}  // namespace reco

#endif
