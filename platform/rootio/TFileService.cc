/*
 * Owns the job's output file and hands out directories in which modules make histograms and trees.
 * mkdir passes its mutex on, so the directories derived from one service share a lock with the
 * end-of-job calls. postEndJob writes and closes the file; jobFailed and the destructor discard
 * one that is still open. After that, checkedDirectory throws on further use.
 */
#include "platform/rootio/TFileService.h"

#include "platform/framework/Exception.h"

TFileDirectory TFileDirectory::mkdir(const std::string& name, const std::string& title) const {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  return TFileDirectory(checkedDirectory()->mkdir(name.c_str(), title.c_str(), kTRUE), mutex_);
}

std::string TFileDirectory::fullPath() const { return dir_ ? dir_->GetPath() : std::string(); }

TDirectory* TFileDirectory::checkedDirectory() const {
  if (!dir_ || !dir_->GetFile() || !dir_->GetFile()->IsOpen())
    throw vyr::Exception("TFileService") << "the output file is closed; histograms and trees can only be made "
                                            "while the job runs";
  return dir_;
}

namespace {
  std::unique_ptr<TFile> openOutput(const std::string& name) {
    if (name.empty())
      throw edm::Exception(edm::errors::Configuration) << "TFileService: \"fileName\" is empty";
    TDirectory::TContext keep;  // opening the file must not change other code's current directory
    return std::make_unique<TFile>(name.c_str(), "RECREATE");
  }
}  // namespace

// The base starts with a null directory because file_ does not exist yet. fileName_ is declared
// before file_, so it is ready when openOutput reads it.
TFileService::TFileService(const edm::ParameterSet& pset)
    : TFileDirectory(nullptr, std::make_shared<std::recursive_mutex>()),
      fileName_(pset.getParameter<std::string>("fileName")),
      file_(openOutput(fileName_)) {
  dir_ = file_.get();
}

TFileService::~TFileService() {
  // Destroyed without the end of the job: the file is not complete.
  if (file_ && file_->IsOpen())
    file_->Discard();
}

TFile& TFileService::file() const { return *file_; }

void TFileService::postEndJob() {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (!file_->IsOpen())
    return;
  file_->Write();
  file_->Close();
}

void TFileService::jobFailed() {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  if (file_->IsOpen())
    file_->Discard();
}

EDM_REGISTER_SERVICE(TFileService);
