// The main of every test binary here: GoogleTest's, with two rules of this project.
// - Each pattern of the test filter (--gtest_filter or GTEST_FILTER), wanted or left out,
//   must name at least one test of the binary; one that names none fails the run with one
//   line saying which. So a renamed test cannot drop out of a run that selects it by name.
// - A run in which nothing failed but some test was skipped says, for each, "skipped: " with
//   the test's name and why, and exits 77, which ctest reads as skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// GoogleTest's wildcards: * for any run of characters, ? for one.
bool matches(std::string_view pattern, std::string_view name)
{
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;  // where the last * was, to go back to
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> all_test_names()
{
    std::vector<std::string> names;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            names.push_back(std::string{suite.name()} + "." + suite.GetTestInfo(j)->name());
        }
    }
    return names;
}

// The first pattern of `filter` that names no test, or an empty string.
std::string pattern_naming_nothing(const std::string& filter, const std::vector<std::string>& names)
{
    std::string patterns = filter;
    for (char& c : patterns) {
        if (c == '-') {
            c = ':';  // the patterns left out are checked as the wanted ones are
        }
    }
    std::size_t start = 0;
    while (start <= patterns.size()) {
        const std::size_t end = std::min(patterns.find(':', start), patterns.size());
        std::string pattern = patterns.substr(start, end - start);
        bool named = pattern.empty();
        for (const std::string& name : names) {
            named = named || matches(pattern, name);
        }
        if (!named) {
            return pattern;
        }
        start = end + 1;
    }
    return "";
}

// Why a test was skipped, on one line.
std::string skip_reason(const testing::TestResult& result)
{
    std::string why;
    for (int k = 0; k < result.total_part_count(); ++k) {
        if (result.GetTestPartResult(k).skipped()) {
            why += result.GetTestPartResult(k).message();
        }
    }
    std::ranges::replace(why, '\n', ' ');
    while (!why.empty() && why.back() == ' ') {
        why.pop_back();  // newer GoogleTest ends the message with a newline
    }
    return why.empty() ? "it gave no reason" : why;
}

// Each skipped test's "skipped: " line.
void say_skipped()
{
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& test = *suite.GetTestInfo(j);
            if (test.should_run() && test.result()->Skipped()) {
                std::cout << "skipped: " << suite.name() << "." << test.name() << ": " << skip_reason(*test.result())
                          << "\n";
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const std::string filter = GTEST_FLAG_GET(filter);
    const std::string unnamed = pattern_naming_nothing(filter, all_test_names());
    if (!unnamed.empty()) {
        std::cerr << "error: the test filter's pattern \"" << unnamed << "\" names no test of " << argv[0]
                  << "; a test it named was renamed or removed, so mend the filter\n";
        return 1;
    }
    const int failed = RUN_ALL_TESTS();
    if (failed != 0) {
        return failed;
    }
    say_skipped();
    return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
