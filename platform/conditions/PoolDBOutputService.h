#ifndef PLATFORM_CONDITIONS_POOLDBOUTPUTSERVICE_H
#define PLATFORM_CONDITIONS_POOLDBOUTPUTSERVICE_H

// The conditions-database output service: modules write payloads to records, and the service
// adds them to the tags of those records in a SQLite conditions database when the job ends well
// (all in one transaction; a failed job writes nothing).
//
//   "services": { "PoolDBOutputService": {
//       "fileName": "conditions.db",            // created when missing
//       "timetype": "runnumber",                // or "timestamp"
//       "toPut": [ { "record": "MixingRcd", "tag": "MixingConfig_v1" } ] } }
//
//   edm::Service<cond::service::PoolDBOutputService> db;
//   db->writeOne(payload, db->currentTime(), "MixingRcd");
//
// currentTime() is the run being processed ("runnumber") or the time of the call ("timestamp").
// An existing file is checked when the service starts, so a foreign or damaged file stops the
// job before any event.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/conditions/ConditionsDatabase.h"
#include "platform/conditions/PayloadSerialization.h"
#include "platform/conditions/Time.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/Service.h"
#include "platform/framework/TypeName.h"

namespace cond::service {

  class PoolDBOutputService : public edm::ServiceBase {
  public:
    explicit PoolDBOutputService(const edm::ParameterSet& pset);
    ~PoolDBOutputService() override;

    Time_t currentTime() const;
    Time_t beginOfTime() const { return 1; }
    TimeType timeType() const { return timeType_; }
    const std::string& fileName() const { return fileName_; }
    // The tag configured for a record ("UnknownRecord" when none is).
    const std::string& tag(const std::string& record) const;

    // Writes one payload valid from `since` to the record's tag; returns the payload's hash.
    template <typename T>
    requires(!std::is_pointer_v<T>) std::string writeOne(const T& payload, Time_t since, const std::string& record) {
      return queue(record, edm::typeName<T>(), since, serialize(payload));
    }
    template <typename T>
    std::string writeOne(const T* payload, Time_t since, const std::string& record) {
      if (!payload)
        throw vyr::Exception("NullPayload") << "no payload given for record " << record;
      return writeOne(*payload, since, record);
    }

    // The payloads written so far and not yet stored.
    std::size_t pending() const;

    void preBeginRun(unsigned run) override;
    void postEndJob() override;
    void jobFailed() override;

  private:
    std::string queue(const std::string& record, const std::string& objectType, Time_t since, std::string data);

    struct Target {
      std::string record, tag;
    };
    std::string fileName_;
    TimeType timeType_;
    std::vector<Target> targets_;
    std::atomic<unsigned> run_{0};
    mutable std::mutex mutex_;
    std::vector<PayloadWrite> pending_;
  };

}  // namespace cond::service

#endif
