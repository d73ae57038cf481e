/*
 * Exercises the logger's thresholds and the test capture. Thresholds are shared state reached
 * through free functions, so the first test resets them before and after its changes to keep them
 * from leaking into other tests. The second test logs through the normal classes and reads the
 * stored messages back in logging order.
 */
#include <gtest/gtest.h>

#include "platform/framework/Exception.h"
#include "platform/framework/MessageLogger.h"
#include "platform/testing/LogCapture.h"

namespace {
  // Counts how often it is formatted.
  struct Expensive {
    int* formatted;
  };
  std::ostream& operator<<(std::ostream& os, const Expensive& e) {
    ++*e.formatted;
    return os << "expensive";
  }
}  // namespace

TEST(MessageLogger, FormatsOnlyEnabledSeverities) {
  int formatted = 0;
  edm::messagelogger::resetThresholds();
  edm::messagelogger::setThreshold(edm::Severity::Warning);
  // Info and Debug lie below Warning, so both streams must skip operator<<; a single formatting
  // would leave the counter at 1.
  edm::LogInfo("Quiet") << Expensive{&formatted};
  LogDebug("Quiet") << Expensive{&formatted};
  EXPECT_EQ(formatted, 0);
  edm::messagelogger::setCategoryThreshold("Chatty", edm::Severity::Debug);
  EXPECT_TRUE(edm::messagelogger::enabled(edm::Severity::Debug, "Chatty"));
  EXPECT_FALSE(edm::messagelogger::enabled(edm::Severity::Info, "Quiet"));
  EXPECT_TRUE(edm::messagelogger::enabled(edm::Severity::Error, "Quiet"));
  edm::messagelogger::resetThresholds();
}

TEST(MessageLogger, CaptureRecordsSeverityCategoryAndText) {
  edm::test::LogCapture capture;
  edm::LogWarning("VexelTriggerGeometry") << "wafer " << 3 << " has no module";
  edm::LogError("Other") << "bad";
  edm::LogVerbatim("Verbatim") << "plain";
  auto msgs = capture.messages();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].severity, edm::Severity::Warning);
  EXPECT_EQ(msgs[0].category, "VexelTriggerGeometry");
  EXPECT_EQ(msgs[0].text, "wafer 3 has no module");
  EXPECT_EQ(capture.count(edm::Severity::Error, "Other"), 1u);
  EXPECT_EQ(capture.count(edm::Severity::Info, "Verbatim"), 1u);
  // Only one capture may be alive at a time, and `capture` still is.
  EXPECT_THROW(edm::test::LogCapture second, vyr::Exception);
}
