/*
 * Runs a statement and turns a normal return or a std::exception into a gtest assertion result
 * that says what went wrong.
 */
#include "platform/testing/ExpectThrow.h"

#include <exception>
#include <string>

#include "platform/framework/Exception.h"

namespace edm::test {

  ::testing::AssertionResult throwsCategory(const std::function<void()>& statement, std::string_view category,
                                            std::initializer_list<std::string_view> texts) {
    try {
      statement();
    } catch (const vyr::Exception& e) {
      if (e.category() != category)
        return ::testing::AssertionFailure()
               << "threw category \"" << e.category() << "\", expected \"" << category << "\": " << e.what();
      // The first missing text ends the search; with no texts the loop is skipped and the category
      // alone decides.
      for (std::string_view text : texts)
        if (e.message().find(text) == std::string::npos)
          return ::testing::AssertionFailure() << "the message lacks \"" << text << "\": " << e.what();
      return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
      return ::testing::AssertionFailure() << "threw a std::exception, not a vyr::Exception: " << e.what();
    }
    // Reached only when the statement returned normally, since both handlers return.
    return ::testing::AssertionFailure() << "threw nothing, expected category \"" << category << "\"";
  }

}  // namespace edm::test
