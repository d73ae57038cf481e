/*
 * Collects payloads in memory during a job and writes them to the database file in one transaction
 * when the job ends. The constructor builds the record-to-tag list, which queue uses to find an
 * entry's tag before adding it to the pending list. preBeginRun supplies the run number that
 * currentTime returns unless the time type is a timestamp. postEndJob writes the pending list,
 * while jobFailed drops it, so payloads still queued at a failure do not reach the file.
 */
#include "platform/conditions/PoolDBOutputService.h"

#include <chrono>
#include <filesystem>

#include "platform/framework/Exception.h"

namespace cond::service {

  PoolDBOutputService::PoolDBOutputService(const edm::ParameterSet& pset)
      : fileName_(pset.getParameter<std::string>("fileName")),
        timeType_(timeTypeFromName(pset.getUntrackedParameter<std::string>("timetype", "runnumber"),
                                   "PoolDBOutputService.timetype")) {
    if (fileName_.empty())
      throw edm::Exception(edm::errors::Configuration) << "PoolDBOutputService: \"fileName\" is empty";
    for (const auto& entry : pset.getParameter<std::vector<edm::ParameterSet>>("toPut")) {
      Target t{entry.getParameter<std::string>("record"), entry.getParameter<std::string>("tag")};
      if (t.record.empty() || t.tag.empty())
        throw edm::Exception(edm::errors::Configuration)
            << "PoolDBOutputService.toPut: empty \"record\" or \"tag\" (record '" << t.record << "')";
      // tag() returns the first match, so a second entry for the same record could never be
      // reached.
      for (const auto& other : targets_)
        if (other.record == t.record)
          throw edm::Exception(edm::errors::Configuration)
              << "PoolDBOutputService.toPut: record '" << t.record << "' given twice";
      targets_.push_back(std::move(t));
    }
    // An existing file must already be one of ours.
    std::error_code ec;
    // Opening the file now makes a foreign one fail at construction instead of at the end of the
    // job. A missing file is not created until postEndJob has something to write.
    if (std::filesystem::exists(fileName_, ec))
      ConditionsDatabase check(fileName_, ConditionsDatabase::Mode::Create);
  }

  PoolDBOutputService::~PoolDBOutputService() = default;

  const std::string& PoolDBOutputService::tag(const std::string& record) const {
    for (const auto& t : targets_)
      if (t.record == record)
        return t.tag;
    std::string known;
    for (const auto& t : targets_)
      known += (known.empty() ? "" : ", ") + t.record;
    throw vyr::Exception("UnknownRecord")
        << "record '" << record
        << "' is not in PoolDBOutputService.toPut (configured: " << (known.empty() ? "none" : known) << ")";
  }

  Time_t PoolDBOutputService::currentTime() const {
    if (timeType_ == TimeType::Timestamp) {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
      // Seconds go in the upper 32 bits and the remaining microseconds in the lower: 5000007 us
      // becomes (5 << 32) | 7, so later times compare greater.
      return (static_cast<Time_t>(us / 1000000) << 32) | static_cast<Time_t>(us % 1000000);
    }
    const unsigned run = run_.load();
    if (run == 0)
      throw vyr::Exception("NoCurrentRun") << "PoolDBOutputService: the current time is a run number, and no "
                                              "run has begun yet";
    return run;
  }

  std::string PoolDBOutputService::queue(const std::string& record, const std::string& objectType, Time_t since,
                                         std::string data) {
    // tag() throws for a record that is not configured, before anything is queued.
    PayloadWrite w{tag(record), record, objectType, timeType_, since, streamer(), std::move(data)};
    if (w.data.size() > ConditionsDatabase::kMaxPayloadBytes)
      throw vyr::Exception("PayloadTooLarge") << "payload of " << w.data.size() << " bytes for record " << record;
    // Hashed while w still owns the data, and before taking the lock so that other callers do not
    // wait for it.
    std::string hash = ConditionsDatabase::hashOf(w.data);
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(w));
    return hash;
  }

  std::size_t PoolDBOutputService::pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

  void PoolDBOutputService::preBeginRun(unsigned run) { run_.store(run); }

  void PoolDBOutputService::postEndJob() {
    std::lock_guard lock(mutex_);
    // With nothing queued the file is not opened, so such a job does not create it.
    if (pending_.empty())
      return;
    ConditionsDatabase db(fileName_, ConditionsDatabase::Mode::Create);
    db.write(pending_);
    // Reached only when write returns; if it throws, the entries stay pending.
    pending_.clear();
  }

  void PoolDBOutputService::jobFailed() {
    std::lock_guard lock(mutex_);
    pending_.clear();
  }

}  // namespace cond::service

EDM_REGISTER_PLUGIN(edm::ServiceFactory, cond::service::PoolDBOutputService, "PoolDBOutputService");
