#ifndef PLATFORM_ROOTIO_TFILEDIRECTORY_H
#define PLATFORM_ROOTIO_TFILEDIRECTORY_H

// A directory of the file service's output file. make<T>(...) creates a histogram or tree in it;
// the file service owns what is made and writes it when the job ends.
//
//   edm::Service<TFileService> fs;
//   TH1F* h = fs->make<TH1F>("energy", "energy;E [GeV]", 100, 0., 50.);
//   TFileDirectory layers = fs->mkdir("layers");
//   TTree* t = layers.make<TTree>("hits", "hits");

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/framework/Exception.h"
#include "platform/rootio/TDirectory.h"

class TFileDirectory {
public:
  template <typename T, typename... Args>
  T* make(Args&&... args) const {
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    TDirectory* dir = checkedDirectory();
    TDirectory::TContext context(dir);  // histograms and trees attach to the current directory
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* p = object.get();
    dir->Adopt(std::move(object));
    return p;
  }

  // A subdirectory (the existing one if it was made before).
  TFileDirectory mkdir(const std::string& name, const std::string& title = "") const;
  TDirectory* getBareDirectory() const { return dir_; }
  std::string fullPath() const;

protected:
  TFileDirectory(TDirectory* dir, std::shared_ptr<std::recursive_mutex> mutex) : dir_(dir), mutex_(std::move(mutex)) {}
  TDirectory* checkedDirectory() const;

  TDirectory* dir_;
  std::shared_ptr<std::recursive_mutex> mutex_;
};

#endif
