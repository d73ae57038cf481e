#ifndef PLATFORM_ROOTIO_TFILESERVICE_H
#define PLATFORM_ROOTIO_TFILESERVICE_H

// The file service: owns the job's output ROOT file, named by its parameter "fileName".
// Modules make histograms and trees through it (see TFileDirectory); when the job ends the
// service writes them all and closes the file. A job that fails leaves no output file (the
// partial file is removed), so a file with that name is always complete.
//
// Job configuration:  "services": { "TFileService": { "fileName": "histograms.root" } }
// Modules that use it declare the shared resource "TFileService".

#include <memory>
#include <string>

#include "platform/framework/ParameterSet.h"
#include "platform/framework/Service.h"
#include "platform/rootio/TFile.h"
#include "platform/rootio/TFileDirectory.h"

class TFileService : public edm::ServiceBase, public TFileDirectory {
public:
  static constexpr const char* kSharedResource = "TFileService";

  explicit TFileService(const edm::ParameterSet& pset);
  ~TFileService() override;

  TFile& file() const;
  const std::string& fileName() const { return fileName_; }

  // Writes everything made through the service and closes the file.
  void postEndJob() override;
  // Drops the partial file.
  void jobFailed() override;

private:
  std::string fileName_;
  std::unique_ptr<TFile> file_;
};

#endif
