#ifndef PLATFORM_PDT_PARTICLEDATATABLE_H
#define PLATFORM_PDT_PARTICLEDATATABLE_H

// The particle data table of PDTRecord: for each signed PDG id the particle's name, charge,
// mass (GeV) and mean lifetime (s; 0 for a particle taken as stable). Lookups are by hash.
//
// The table is read from a text file of ours (platform/pdt/data/particle_table.txt): '#' starts a
// comment, and every other non-blank line holds five fields
//   pdgId  name  threeCharge  mass  lifetime
// (three times the charge as an integer, mass and lifetime finite and not negative). A malformed
// line, a repeated id or a file without particles is a "BadParticleTable" error naming the
// file and line.

#include <istream>
#include <string>
#include <unordered_map>

namespace HepPDT {

  class ParticleID {
  public:
    explicit ParticleID(int pid) : pid_(pid) {}
    int pid() const { return pid_; }
    int abspid() const { return pid_ < 0 ? -pid_ : pid_; }

  private:
    int pid_;
  };

  class ParticleData {
  public:
    ParticleData(int pid, std::string name, int threeCharge, double mass, double lifetime)
        : id_(pid), name_(std::move(name)), threeCharge_(threeCharge), mass_(mass), lifetime_(lifetime) {}

    ParticleID ID() const { return id_; }
    int pid() const { return id_.pid(); }
    const std::string& name() const { return name_; }
    double charge() const { return threeCharge_ / 3.; }
    int threeCharge() const { return threeCharge_; }
    double mass() const { return mass_; }
    double lifetime() const { return lifetime_; }
    bool isStable() const { return lifetime_ == 0.; }

  private:
    ParticleID id_;
    std::string name_;
    int threeCharge_;
    double mass_;
    double lifetime_;
  };

  class ParticleDataTable {
  public:
    explicit ParticleDataTable(std::string tableName = "") : name_(std::move(tableName)) {}

    // Reads a table in the format above; `where` names the source in errors.
    static ParticleDataTable read(std::istream& in, const std::string& where);
    static ParticleDataTable readFile(const std::string& path);

    // Null for an id the table does not hold.
    const ParticleData* particle(const ParticleID& id) const {
      const auto it = particles_.find(id.pid());
      return it == particles_.end() ? nullptr : &it->second;
    }
    const ParticleData* particle(int pid) const { return particle(ParticleID(pid)); }

    // Adds a particle; false (table unchanged) when the id is already there.
    bool addParticle(const ParticleData& p) { return particles_.emplace(p.pid(), p).second; }
    std::size_t size() const { return particles_.size(); }
    const std::string& tableName() const { return name_; }

  private:
    std::string name_;
    std::unordered_map<int, ParticleData> particles_;
  };

}  // namespace HepPDT

#endif
