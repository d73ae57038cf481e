/*
 * Holds the non-template half of the plug-in factories and the process-wide table that maps
 * category names to them. Loading a library runs its static initialisers, whose registrars reach a
 * factory through its get(); the first such call constructs the factory, which then announces
 * itself to the manager. One mutex guards both the category map and the list of loaded paths.
 */
#include "platform/framework/PluginFactory.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"

namespace edmplugin {

  PluginFactoryBase::PluginFactoryBase(std::string category) : category_(std::move(category)) {}
  PluginFactoryBase::~PluginFactoryBase() = default;

  void PluginFactoryBase::throwNotFound(const std::string& name) const {
    vyr::Exception e("PluginNotFound");
    e << "no plug-in named '" << name << "' in category '" << category_ << "'; registered:";
    // names() locks the factory's mutex itself, so the caller must not hold it; create() gets here
    // after find() has released its lock.
    auto all = names();
    if (all.empty())
      e << " none";
    for (const auto& n : all)
      e << " " << n;
    throw e;
  }

  // Runs while registerMaker() holds the factory's exclusive lock, so it must not call names(),
  // which would lock the same mutex again.
  void PluginFactoryBase::reportDuplicate(const std::string& name) const {
    // Called from static initialisers, where an exception would end the process: keep the first.
    std::cerr << "plug-in '" << name << "' registered twice in category '" << category_
              << "'; the first registration is kept\n";
  }

  PluginManager& PluginManager::get() {
    static PluginManager m;
    return m;
  }

  void PluginManager::announce(PluginFactoryBase* f) {
    std::lock_guard<std::mutex> lock(mutex_);
    factories_[f->category()] = f;
  }

  std::vector<std::string> PluginManager::categories() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [c, f] : factories_)
      out.push_back(c);
    return out;
  }

  PluginFactoryBase* PluginManager::factory(const std::string& category) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = factories_.find(category);
    return it == factories_.end() ? nullptr : it->second;
  }

  std::string PluginManager::defaultPluginDirectory() { return VEXEL_PLUGIN_DIR; }

  std::size_t PluginManager::loadPluginDirectories(const std::vector<std::string>& dirs) {
    namespace fs = std::filesystem;
    std::vector<std::string> libs;
    for (const auto& d : dirs) {
      std::error_code ec;
      // With an error_code the test gives false for a missing folder, which is then skipped
      // instead of throwing.
      if (!fs::is_directory(d, ec))
        continue;
      for (const auto& entry : fs::directory_iterator(d))
        if (entry.is_regular_file() && entry.path().extension() == ".so")
          libs.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting by full path fixes the load order, and with it which
    // of two duplicate registrations is kept. The order of dirs does not count: "/b", "/a" loads
    // from "/a" first.
    std::sort(libs.begin(), libs.end());
    std::size_t n = 0;
    for (const auto& lib : libs) {
      {
        // The lock is released before dlopen, because initialisers run by the load may construct a
        // factory, whose announce() takes this same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(loaded_.begin(), loaded_.end(), lib) != loaded_.end())
          continue;
      }
      // Static initialisers of the library register its makers while it loads.
      if (!dlopen(lib.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        const char* err = dlerror();
        throw vyr::Exception("PluginLoadFailure")
            << "cannot load plug-in library '" << lib << "': " << (err ? err : "");
      }
      std::lock_guard<std::mutex> lock(mutex_);
      loaded_.push_back(lib);
      ++n;
    }
    return n;
  }

}  // namespace edmplugin
