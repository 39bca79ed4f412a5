// The tests' main, run on a probe of three tests: a filter pattern that names no test fails
// the run whatever else it names, and a skip exits 77 saying why on one line.
#include "harness/process/program.hpp"
#include "harness/process/time_limit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace {

TEST(TestMain, PatternNamingNoTestFailsTheRunAndASkipSaysWhy)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string says;  // a regular expression over its output and error
    };
    const std::string unnamed = "error: the test filter's pattern \"Probe.Renamed\" names no test of "
                                "[^\n]*main_probe; a test it named was renamed or removed, so mend the filter\n";
    const std::vector<Case> cases = {
        {{"--gtest_filter=Probe.Passes"}, 0, ".*"},
        {{"--gtest_filter=Probe.IsSkipped"}, 77, ".*\nskipped: Probe.IsSkipped: as it says over two lines\n"},
        {{"--gtest_filter=Probe.Passes:Probe.IsSkipped"}, 77, ".*\nskipped: Probe.IsSkipped: [^\n]*\n"},
        {{"--gtest_filter=Probe.IsSkipped:Probe.Fails"}, 1, ".*"},
        {{"--gtest_filter=Probe.Passes:Probe.Renamed"}, 1, unnamed},
        {{"--gtest_filter=Probe.*-Probe.Fails:Probe.Renamed"}, 1, unnamed},
        {{"--gtest_list_tests", "--gtest_filter=Probe.Renamed"}, 1, unnamed},
        {{"--gtest_list_tests", "--gtest_filter=Prob?.*-*Fails"}, 0, "Probe\\.\n  Passes\n  IsSkipped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        harness::Program probe{HELLO_MAIN_PROBE, {.arguments = c.arguments, .unset = {"GTEST_FILTER"}}};
        const auto ending = probe.wait(harness::time_limit(std::chrono::seconds{10}));
        ASSERT_TRUE(ending) << "still running";
        EXPECT_EQ(harness::describe(*ending), "exited with status " + std::to_string(c.status));
        const std::string said = probe.out() + probe.err();
        // As quoted in a failure: ctest takes GoogleTest's own skip marker anywhere in a
        // test's output for a skip, which would hide the failure.
        std::string quoted = said;
        for (auto at = quoted.find("[  SKIPPED ]"); at != std::string::npos; at = quoted.find("[  SKIPPED ]", at)) {
            quoted.replace(at, 12, "[ skipped ]");
        }
        EXPECT_TRUE(std::regex_match(said, std::regex{c.says, std::regex::extended})) << "said: " << quoted;
    }
}

}  // namespace
