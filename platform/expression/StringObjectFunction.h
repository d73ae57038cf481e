#ifndef PLATFORM_EXPRESSION_STRINGOBJECTFUNCTION_H
#define PLATFORM_EXPRESSION_STRINGOBJECTFUNCTION_H

// Expressions over the numeric accessors of an object type, written as text in configurations:
//
//   StringCutObjectSelector<l1t::VexelMulticluster> cut("pt > 10 && abs(eta) < 2.5");
//   StringObjectFunction<l1t::VexelMulticluster> score("hOverE()");
//   if (cut(cluster)) ... score(cluster) ...
//
// A type makes its accessors available by specialising ExpressionAccessors<T>:
//
//   template <> struct vyr::expression::ExpressionAccessors<MyType> {
//     static const AccessorTable<MyType>& table();
//   };
//
// Both classes are safe to evaluate from several threads at once.

#include <string>
#include <utility>
#include <vector>

#include "platform/expression/CompiledExpression.h"

namespace vyr::expression {

  template <typename T>
  struct AccessorTable {
    std::vector<std::string> names;
    std::vector<double (*)(const T&)> getters;
    AccessorTable& add(std::string name, double (*getter)(const T&)) {
      names.push_back(std::move(name));
      getters.push_back(getter);
      return *this;
    }
  };

  template <typename T>
  struct ExpressionAccessors;

}  // namespace vyr::expression

template <typename T>
class StringObjectFunction {
public:
  explicit StringObjectFunction(const std::string& text, bool /*lazy*/ = false)
      : table_(&vyr::expression::ExpressionAccessors<T>::table()), expression_(text, table_->names) {}
  double operator()(const T& object) const {
    return expression_.evaluate([&](unsigned i) { return table_->getters[i](object); });
  }
  const std::string& text() const { return expression_.text(); }

private:
  const vyr::expression::AccessorTable<T>* table_;
  vyr::expression::CompiledExpression expression_;
};

template <typename T>
class StringCutObjectSelector {
public:
  explicit StringCutObjectSelector(const std::string& text, bool lazy = false) : function_(text, lazy) {}
  bool operator()(const T& object) const { return function_(object) != 0; }
  const std::string& text() const { return function_.text(); }

private:
  StringObjectFunction<T> function_;
};

#endif
