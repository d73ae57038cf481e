#ifndef PLATFORM_TESTING_EXPECTTHROW_H
#define PLATFORM_TESTING_EXPECTTHROW_H

// Expects a statement to throw a vyr::Exception (or edm::Exception) of a category whose message
// contains every given text (none: any message).
//
//   EXPECT_THROW_CATEGORY(VexelVFELinearizationImpl lin(p), "BadConfiguration",
//                         "OOT subtraction needs 2 coefficients");
//   EXPECT_THROW_CATEGORY(read(path), "FileNotFound", path, "no such file");
//
// On failure it prints what was thrown instead (or that nothing was).

#include <functional>
#include <initializer_list>
#include <string_view>

#include <gtest/gtest.h>

namespace edm::test {

  ::testing::AssertionResult throwsCategory(const std::function<void()>& statement, std::string_view category,
                                            std::initializer_list<std::string_view> texts);

}  // namespace edm::test

#define EXPECT_THROW_CATEGORY(statement, category, ...) \
  EXPECT_TRUE(::edm::test::throwsCategory([&] { statement; }, category, {__VA_ARGS__})) << #statement

#define ASSERT_THROW_CATEGORY(statement, category, ...) \
  ASSERT_TRUE(::edm::test::throwsCategory([&] { statement; }, category, {__VA_ARGS__})) << #statement

#endif
