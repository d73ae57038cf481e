#ifndef PLATFORM_EXPRESSION_COMPILEDEXPRESSION_H
#define PLATFORM_EXPRESSION_COMPILEDEXPRESSION_H

// A numeric expression over named variables, parsed once with muparser and evaluated from any
// number of threads at once (each thread evaluates its own copy of the parsed form).
//
// Grammar: numbers, variables, + - * / ^, comparisons (< <= > >= == !=), && || and prefix !,
// parentheses, and the functions abs, sqrt, pow(x, y), min, max, exp, log (natural), log10,
// sin, cos, tan, atan2... A variable may be written with or without "()": "pt() > 10".
// An unknown name or a syntax error fails at construction with edm::Exception of the
// Configuration category and the message: failed to parse "<text>".

#include <memory>
#include <string>
#include <vector>

namespace vyr::expression {

  class CompiledExpression {
  public:
    // `variables`: every name the expression may use, in a fixed order.
    CompiledExpression(const std::string& text, const std::vector<std::string>& variables);
    ~CompiledExpression();
    CompiledExpression(CompiledExpression&&) noexcept;
    CompiledExpression& operator=(CompiledExpression&&) noexcept;

    const std::string& text() const { return text_; }
    // Indices (into `variables`) of the names the expression uses: only these need values.
    const std::vector<unsigned>& usedVariables() const { return used_; }

    // Evaluates with `fill(index, values)` called once to store the used variables' values
    // into values[index] for each used index.
    template <typename Fill>
    double evaluate(Fill&& fill) const {
      double* values = threadValues();
      for (unsigned i : used_)
        values[i] = fill(i);
      return evaluateThreadCopy();
    }

  private:
    struct Impl;
    double* threadValues() const;
    double evaluateThreadCopy() const;

    std::string text_;
    std::vector<unsigned> used_;
    std::unique_ptr<Impl> impl_;
  };

}  // namespace vyr::expression

#endif
