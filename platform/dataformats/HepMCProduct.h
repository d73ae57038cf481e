#ifndef PLATFORM_DATAFORMATS_HEPMCPRODUCT_H
#define PLATFORM_DATAFORMATS_HEPMCPRODUCT_H

// The generator-event product: owns one generator event and remembers whether its vertices were
// already moved onto a smeared collision vertex.

#include <memory>

#include "platform/dataformats/HepMCGenEvent.h"

namespace edm {

  class HepMCProduct {
  public:
    HepMCProduct() = default;
    // Takes ownership of the event.
    explicit HepMCProduct(HepMC::GenEvent* evt) : evt_(evt) {}
    explicit HepMCProduct(std::unique_ptr<HepMC::GenEvent> evt) : evt_(std::move(evt)) {}
    HepMCProduct(const HepMCProduct& o)
        : evt_(o.evt_ ? std::make_unique<HepMC::GenEvent>(*o.evt_) : nullptr), isVtxGenApplied_(o.isVtxGenApplied_) {}
    HepMCProduct(HepMCProduct&&) = default;
    HepMCProduct& operator=(HepMCProduct o) {
      evt_ = std::move(o.evt_);
      isVtxGenApplied_ = o.isVtxGenApplied_;
      return *this;
    }

    const HepMC::GenEvent* GetEvent() const { return evt_.get(); }
    const HepMC::GenEvent& getHepMCData() const { return *evt_; }
    bool isVtxGenApplied() const { return isVtxGenApplied_; }

    // Moves the event onto the vertex (mm) once; later calls do nothing. A null vertex or an
    // empty product is left alone.
    void applyVtxGen(const HepMC::FourVector* vtx) {
      if (!vtx || !evt_ || isVtxGenApplied_)
        return;
      evt_->shift_position_by(*vtx);
      isVtxGenApplied_ = true;
    }

  private:
    std::unique_ptr<HepMC::GenEvent> evt_;
    bool isVtxGenApplied_ = false;
  };

}  // namespace edm

#endif
