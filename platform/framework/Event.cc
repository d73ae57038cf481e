/*
 * Implements the job-wide product index and the per-event storage behind it. Modules' declarations
 * are added to the registry first; resolve then writes the registry indices back into them, so
 * that event access needs no search. Each principal has one slot per index and is reset for the
 * next event. The error texts live here, outside the templates.
 */
#include "platform/framework/Event.h"

#include <sstream>

namespace edm {

  namespace detail {
    void throwNotFound(const std::string& why) { throw Exception(errors::ProductNotFound) << why; }

    std::string notFoundMessage(const std::string& typeName, const InputTag& tag, const char* why) {
      std::ostringstream os;
      os << "product of type " << typeName << " with label '" << tag.label() << "' and instance '" << tag.instance()
         << "'";
      if (!tag.process().empty())
        os << " of process '" << tag.process() << "'";
      os << " not found: " << why;
      return os.str();
    }

    void throwUndeclaredPut(const std::string& module, const std::string& typeName, const std::string& instance) {
      throw Exception(errors::LogicError) << "module '" << module << "' puts " << typeName << " with instance '"
                                          << instance << "' without declaring it with produces";
    }
    void throwDoublePut(const std::string& module, const std::string& typeName, const std::string& instance) {
      throw Exception(errors::InsertFailure)
          << "module '" << module << "' puts " << typeName << " with instance '" << instance << "' twice in one event";
    }
  }  // namespace detail

  // The returned index is also the slot number. The process name takes no part in the duplicate
  // check.
  unsigned ProductRegistry::add(ProductDescription d) {
    for (const auto& p : products_)
      if (p.type == d.type && p.moduleLabel == d.moduleLabel && p.instance == d.instance)
        throw Exception(errors::Configuration) << "product " << d.typeName << " of module '" << d.moduleLabel
                                               << "' with instance '" << d.instance << "' declared twice";
    products_.push_back(std::move(d));
    return static_cast<unsigned>(products_.size() - 1);
  }

  // With an empty process in the tag, the first match in order of declaration wins.
  int ProductRegistry::find(std::type_index type, const InputTag& tag) const {
    for (std::size_t i = 0; i < products_.size(); ++i) {
      const auto& p = products_[i];
      if (p.type == type && p.moduleLabel == tag.label() && p.instance == tag.instance() &&
          (tag.process().empty() || tag.process() == p.process))
        return static_cast<int>(i);
    }
    return -1;
  }

  // Has to run after all products are added: a consumed product not found gets -1, which getHandle
  // reports as made by no module.
  void ProductRegistry::resolve(ModuleBase& module) const {
    for (auto& c : module.consumedProducts())
      c.productIndex = find(c.type, c.tag);
    for (auto& p : module.producedProducts())
      p.productIndex = find(p.type, InputTag(module.moduleLabel(), p.instance, process_));
  }

  // Slots are counted once, here, so a product registered later would have none.
  EventPrincipal::EventPrincipal(const ProductRegistry* registry, StreamID stream)
      : registry_(registry), stream_(stream), slots_(registry->products().size()) {}

  void EventPrincipal::reset(const EventID& id) {
    id_ = id;
    // Destroys the previous event's products but keeps the slots; pointers taken from handles end
    // here.
    for (auto& s : slots_)
      s.reset();
  }

}  // namespace edm
