// A step a test relies on is checked with ASSERT_TRUE(Done(call)) (or
// EXPECT_TRUE inside a table's loop), so that a failed step stops the test
// with the reason the call gave instead of failing later on its effects.
#pragma once

#include <gtest/gtest.h>

#include "host/result.h"

namespace nuvik::testing {

inline ::testing::AssertionResult Done(const Result& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << result.Reason();
}

}  // namespace nuvik::testing
