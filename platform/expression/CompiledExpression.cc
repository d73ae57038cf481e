/*
 * Turns expression text into a muparser form and evaluates it without locks. The constructor
 * strips empty calls, tries the result on a temporary parser to find errors and the used
 * variables, and keeps only the prepared text and the names. Each thread builds its own parser and
 * value array on first use; the caller stores values through threadValues and then runs
 * evaluateThreadCopy on the same thread, which reads that same array.
 */
#include "platform/expression/CompiledExpression.h"

#include <muParser.h>
#include <oneapi/tbb/enumerable_thread_specific.h>

#include <cctype>
#include <cmath>

#include "platform/framework/Exception.h"

namespace vyr::expression {

  namespace {
    double logicalNot(double x) { return x == 0 ? 1.0 : 0.0; }
    double naturalLog(double x) { return std::log(x); }
    double power(double x, double y) { return std::pow(x, y); }

    // "name()" -> "name": accessors are bound as variables, which muparser writes bare.
    std::string dropEmptyCalls(const std::string& text) {
      std::string out;
      out.reserve(text.size());
      for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_') {
          std::size_t j = i + 1;
          // Only the last character of a name may be followed by a call, so inner characters go
          // straight on.
          if (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
            continue;
          std::size_t k = j;
          while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
            ++k;
          if (k < text.size() && text[k] == '(') {
            std::size_t m = k + 1;
            while (m < text.size() && std::isspace(static_cast<unsigned char>(text[m])))
              ++m;
            // Jumps past the closing parenthesis: "pt ( ) * 2" becomes "pt * 2", while "pow(x, 2)"
            // keeps its arguments.
            if (m < text.size() && text[m] == ')')
              i = m;
          }
        }
      }
      return out;
    }

    [[noreturn]] void failed(const std::string& text) {
      throw edm::Exception(edm::errors::Configuration) << "failed to parse \"" << text << "\"";
    }
  }  // namespace

  struct CompiledExpression::Impl {
    struct Copy {
      mu::Parser parser;
      std::vector<double> values;
    };
    std::string prepared;
    std::vector<std::string> names;

    void setUp(Copy& c) const {
      // Sized before binding, because the parser keeps the address of each element; resizing later
      // would leave it with dangling pointers.
      c.values.assign(names.size(), 0.0);
      c.parser.DefineInfixOprt("!", logicalNot);
      c.parser.DefineFun("log", naturalLog);
      c.parser.DefineFun("pow", power);
      for (std::size_t i = 0; i < names.size(); ++i)
        c.parser.DefineVar(names[i], &c.values[i]);
      c.parser.SetExpr(prepared);
    }

    mutable oneapi::tbb::enumerable_thread_specific<std::unique_ptr<Copy>> copies;

    Copy& local() const {
      auto& c = copies.local();
      if (!c) {
        c = std::make_unique<Copy>();
        setUp(*c);
      }
      return *c;
    }
  };

  CompiledExpression::CompiledExpression(const std::string& text, const std::vector<std::string>& variables)
      : text_(text), impl_(std::make_unique<Impl>()) {
    impl_->prepared = dropEmptyCalls(text);
    impl_->names = variables;
    try {
      Impl::Copy probe;
      impl_->setUp(probe);
      const auto& usedMap = probe.parser.GetUsedVar();  // parses; throws on errors
      // The distance from the start of the array is the variable's index, which holds for every
      // thread's copy since setUp binds the names in the same order.
      for (const auto& [name, address] : usedMap)
        used_.push_back(static_cast<unsigned>(address - probe.values.data()));
      // A trial run with all values at zero brings errors that appear only on evaluation into the
      // constructor.
      probe.parser.Eval();
    } catch (const mu::Parser::exception_type&) {
      failed(text);
    }
    if (impl_->prepared.find_first_not_of(" \t\r\n") == std::string::npos)
      failed(text);
  }

  // Defined here, where Impl is complete, as unique_ptr needs for deletion. A moved-from object
  // has no Impl and must not be evaluated.
  CompiledExpression::~CompiledExpression() = default;
  CompiledExpression::CompiledExpression(CompiledExpression&&) noexcept = default;
  CompiledExpression& CompiledExpression::operator=(CompiledExpression&&) noexcept = default;

  double* CompiledExpression::threadValues() const { return impl_->local().values.data(); }

  double CompiledExpression::evaluateThreadCopy() const {
    try {
      return impl_->local().parser.Eval();
    } catch (const mu::Parser::exception_type& e) {
      throw vyr::Exception("ExpressionError") << "evaluating \"" << text_ << "\": " << e.GetMsg();
    }
  }

}  // namespace vyr::expression
