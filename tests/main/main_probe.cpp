// Three tests for the test main's own test (test_main_test.cpp) to select by filter: one
// that passes, one that is skipped and one that fails.
#include <gtest/gtest.h>

TEST(Probe, Passes) { SUCCEED(); }

TEST(Probe, IsSkipped) { GTEST_SKIP() << "as it says\nover two lines"; }

TEST(Probe, Fails) { ADD_FAILURE() << "as it should"; }
