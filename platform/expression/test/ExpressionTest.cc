/*
 * Checks text expressions against a small object type: results, refused texts and use from several
 * threads. The specialisation of ExpressionAccessors binds names to getters, and both expression
 * classes find it through the type Track, so it has to precede their first use in the tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/expression/StringObjectFunction.h"
#include "platform/framework/Exception.h"
#include "platform/testing/ExpectThrow.h"

namespace {
  struct Track {
    double pt, eta, phi;
    int quality;
  };
}  // namespace

template <>
struct vyr::expression::ExpressionAccessors<Track> {
  // The table is a function-local static because StringObjectFunction keeps a pointer to it; it is
  // built once, even if threads race for it.
  static const AccessorTable<Track>& table() {
    static const AccessorTable<Track> t = AccessorTable<Track>()
                                              .add("pt", [](const Track& x) { return x.pt; })
                                              .add("eta", [](const Track& x) { return x.eta; })
                                              .add("phi", [](const Track& x) { return x.phi; })
                                              .add("hwQual", [](const Track& x) { return double(x.quality); });
    return t;
  }
};

TEST(Expression, EvaluatesArithmeticComparisonsLogicAndFunctions) {
  const Track t{12.5, -1.75, 0.5, 3};
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"pt", 12.5},
      {"pt()", 12.5},
      {"pt ( ) * 2 + eta", 23.25},
      {"abs(eta)", 1.75},
      {"sqrt(pt * 2 * 2 / 12.5)", 2},
      {"pow(hwQual, 2)", 9},
      {"min(pt, 3) + max(eta, -5)", 3 - 1.75},
      {"exp(0) + log(exp(2))", 3},
      {"pt > 10 && abs(eta) < 2", 1},
      {"pt > 10 && abs(eta) < 1.5", 0},
      {"pt < 10 || hwQual == 3", 1},
      {"!(pt > 10)", 0},
      {"!(hwQual != 3)", 1},
      {"pt >= 12.5 && pt <= 12.5", 1},
  };
  // Comparisons and logic yield 1 or 0. "pt ( ) * 2 + eta" is 25 - 1.75 = 23.25; the small
  // tolerance allows for rounding in functions such as exp and log.
  for (const auto& c : cases) {
    StringObjectFunction<Track> f(c.text);
    EXPECT_NEAR(f(t), c.expected, 1e-12) << c.text;
  }
  StringCutObjectSelector<Track> cut("pt > 10 && abs(eta) < 2");
  EXPECT_TRUE(cut(t));
  EXPECT_FALSE(cut(Track{5, 0, 0, 0}));
}

TEST(Expression, ParseErrorsQuoteTheText) {
  for (const char* bad : {"pt >", "unknownThing > 3", "pt + (eta", "", "pt ++* 2", "foo()"}) {
    // The message must quote the text as given: "foo()" keeps its parentheses although they are
    // dropped before parsing.
    EXPECT_THROW_CATEGORY(StringCutObjectSelector<Track> cut(bad), "Configuration",
                          std::string("failed to parse \"") + bad + "\"");
  }
}

TEST(Expression, ConcurrentEvaluationMatchesSerial) {
  StringObjectFunction<Track> f("pt * eta + phi * hwQual");
  std::vector<Track> tracks;
  for (int i = 0; i < 2000; ++i)
    tracks.push_back({i * 0.5, std::sin(i * 1.0), std::cos(i * 1.0), i % 7});
  std::vector<double> serial;
  for (const auto& t : tracks)
    serial.push_back(f(t));
  // All rows are sized before the threads start, so each thread writes into its own row and
  // nothing is reallocated.
  std::vector<std::vector<double>> parallel(8, std::vector<double>(tracks.size()));
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      // Starting points lie 97 tracks apart, so threads work on different values at the same time:
      // for k = 3, i = 1800 the track is 2091 % 2000 = 91. Values shared between threads would
      // show up as wrong results.
      for (std::size_t i = 0; i < tracks.size(); ++i)
        parallel[k][i] = f(tracks[(i + k * 97) % tracks.size()]);
    });
  for (auto& th : threads)
    th.join();
  for (int k = 0; k < 8; ++k)
    for (std::size_t i = 0; i < tracks.size(); ++i)
      ASSERT_EQ(parallel[k][i], serial[(i + k * 97) % tracks.size()]);
}
