/*
 * Splits the output and the golden file into lines, stops at the first unequal pair and compares
 * the line counts last.
 */
#ifndef MIXING_TESTANALYZERS_TEST_GOLDEN_H
#define MIXING_TESTANALYZERS_TEST_GOLDEN_H

// Compares a text line by line with a committed golden file of test/data/, naming the first
// line that differs.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mixtest {

  // getline drops the line ends, so a missing newline at the very end goes unnoticed, while blank
  // lines count.
  inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);)
      lines.push_back(line);
    return lines;
  }

  inline void expectGolden(const std::string& text, const std::string& golden) {
    const std::string path = std::string(VEXEL_SOURCE_DIR) + "/mixing/testanalyzers/test/data/" + golden;
    std::ifstream in(path);
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_TRUE(in.good()) << "missing golden file " << path << "; the output was:\n" << text;
    std::stringstream want;
    want << in.rdbuf();
    const auto got = linesOf(text), expected = linesOf(want.str());
    for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
      ASSERT_EQ(got[i], expected[i]) << golden << " line " << i + 1;
    // Reached when one text is the beginning of the other.
    EXPECT_EQ(got.size(), expected.size()) << golden << ": line counts differ";
  }

}  // namespace mixtest

#endif
