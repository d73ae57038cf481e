#ifndef PLATFORM_FRAMEWORK_PLUGINFACTORY_H
#define PLATFORM_FRAMEWORK_PLUGINFACTORY_H

// Plug-in factories: makers registered by name at load time, objects created by name.
//
// A factory is declared once, in the header of the interface it creates:
//
//   using VexelVFEProcessorBaseFactory =
//       edmplugin::PluginFactory<VexelVFEProcessorBase*(const edm::ParameterSet&)>;
//   EDM_DECLARE_PLUGIN_FACTORY(VexelVFEProcessorBaseFactory);
//
// defined once, in one source of the library unit that owns the interface:
//
//   EDM_DEFINE_PLUGIN_FACTORY(VexelVFEProcessorBaseFactory, "VexelVFEProcessorBaseFactory");
//
// and each plug-in registers itself from its own source:
//
//   EDM_REGISTER_PLUGIN(VexelVFEProcessorBaseFactory, VexelVFEProcessorSums, "VexelVFEProcessorSums");
//
// Creation: `VexelVFEProcessorBaseFactory::get()->create("VexelVFEProcessorSums", pset)` gives a
// std::unique_ptr owned by the caller, or throws for a name that is not registered (the message
// names the category and lists the registered names). The factory of a category is one
// process-wide instance, created on first use (thread-safe) and announced to the PluginManager.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace edmplugin {

  class PluginFactoryBase {
  public:
    explicit PluginFactoryBase(std::string category);
    virtual ~PluginFactoryBase();
    const std::string& category() const { return category_; }
    virtual std::vector<std::string> names() const = 0;

  protected:
    [[noreturn]] void throwNotFound(const std::string& name) const;
    void reportDuplicate(const std::string& name) const;

  private:
    std::string category_;
  };

  // Keeps the list of factory categories and loads the plug-in libraries.
  class PluginManager {
  public:
    static PluginManager& get();
    void announce(PluginFactoryBase* factory);
    std::vector<std::string> categories() const;
    PluginFactoryBase* factory(const std::string& category) const;

    // Loads every shared library found in the folders (not recursing). A library that cannot
    // be loaded throws with the loader's message. Returns the number of libraries loaded.
    std::size_t loadPluginDirectories(const std::vector<std::string>& dirs);
    // The build's plug-in folder.
    static std::string defaultPluginDirectory();

  private:
    mutable std::mutex mutex_;
    std::map<std::string, PluginFactoryBase*> factories_;
    std::vector<std::string> loaded_;
  };

  template <typename Signature>
  class PluginFactory;

  template <typename R, typename... Args>
  class PluginFactory<R*(Args...)> : public PluginFactoryBase {
  public:
    using Maker = std::function<std::unique_ptr<R>(Args...)>;

    explicit PluginFactory(std::string category) : PluginFactoryBase(std::move(category)) {
      PluginManager::get().announce(this);
    }

    // Defined by EDM_DEFINE_PLUGIN_FACTORY in the library unit that owns the category.
    static PluginFactory* get();

    void registerMaker(const std::string& name, Maker maker) {
      std::unique_lock lock(mutex_);
      if (!makers_.emplace(name, std::move(maker)).second)
        reportDuplicate(name);
    }

    template <typename... CallArgs>
    std::unique_ptr<R> create(const std::string& name, CallArgs&&... args) const {
      const Maker* m = find(name);
      if (!m)
        throwNotFound(name);
      return (*m)(std::forward<CallArgs>(args)...);
    }

    // Like create, but returns null for a name that is not registered.
    template <typename... CallArgs>
    std::unique_ptr<R> tryToCreate(const std::string& name, CallArgs&&... args) const {
      const Maker* m = find(name);
      return m ? (*m)(std::forward<CallArgs>(args)...) : nullptr;
    }

    bool has(const std::string& name) const { return find(name) != nullptr; }

    std::vector<std::string> names() const override {
      std::shared_lock lock(mutex_);
      std::vector<std::string> out;
      for (const auto& [n, m] : makers_)
        out.push_back(n);
      return out;
    }

  private:
    const Maker* find(const std::string& name) const {
      std::shared_lock lock(mutex_);
      auto it = makers_.find(name);
      return it == makers_.end() ? nullptr : &it->second;
    }

    mutable std::shared_mutex mutex_;
    std::map<std::string, Maker> makers_;  // map nodes are stable: pointers survive later inserts
  };

  namespace detail {
    template <typename Factory, typename T>
    struct MakerFor;
    template <typename R, typename... Args, typename T>
    struct MakerFor<PluginFactory<R*(Args...)>, T> {
      static std::unique_ptr<R> make(Args... args) { return std::make_unique<T>(std::forward<Args>(args)...); }
    };

    template <typename Factory, typename T>
    struct PluginRegistrar {
      explicit PluginRegistrar(const char* name) { Factory::get()->registerMaker(name, &MakerFor<Factory, T>::make); }
    };
  }  // namespace detail

}  // namespace edmplugin

#define EDM_PLUGIN_CONCAT_(a, b) a##b
#define EDM_PLUGIN_CONCAT(a, b) EDM_PLUGIN_CONCAT_(a, b)

#define EDM_DECLARE_PLUGIN_FACTORY(FACTORY) \
  template <>                               \
  FACTORY* FACTORY::get()

#define EDM_DEFINE_PLUGIN_FACTORY(FACTORY, CATEGORY) \
  template <>                                        \
  FACTORY* FACTORY::get() {                          \
    static FACTORY instance(CATEGORY);               \
    return &instance;                                \
  }

#define EDM_REGISTER_PLUGIN(FACTORY, TYPE, NAME)                                                          \
  static const ::edmplugin::detail::PluginRegistrar<FACTORY, TYPE> EDM_PLUGIN_CONCAT(edmPluginRegistrar_, \
                                                                                     __COUNTER__)(NAME)

#endif
