// The tests' own child-process runner: what a test sees when the program cannot start,
// and what the child must not inherit.
#include "harness/process/program.hpp"
#include "harness/process/scoped_environment_variable.hpp"
#include "harness/process/time_limit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::seconds;

TEST(Runner, WrapperWordsSplitOnSpacesAndABackslashKeepsOne)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"  valgrind   -q ", {"valgrind", "-q"}},
        {R"(valgrind --suppressions=/my\ checkout/valgrind.supp -q)",
         {"valgrind", "--suppressions=/my checkout/valgrind.supp", "-q"}},
        {R"(a\\ b)", {R"(a\)", "b"}},
        {R"(trailing\)", {R"(trailing\)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(harness::split_words(c.line), c.words) << c.line;
    }
}

TEST(Runner, ProgramThatCannotBeRunSaysWhyAndEndsAtOnce)
{
    harness::Program program{"/nonexistent/hello-raylib"};
    const auto ending = program.wait(harness::time_limit(seconds{10}));
    ASSERT_TRUE(ending) << "still running";
    EXPECT_EQ(harness::describe(*ending), "exited with status 127");
    EXPECT_THAT(program.err(), testing::HasSubstr("/nonexistent/hello-raylib: No such file or directory"));
    EXPECT_THAT(program.report(), testing::StartsWith("the program exited with status 127; its standard error:"));
}

// Each way a child cannot be set up is named on its standard error, with status 126.
TEST(Runner, ChildThatCannotBeSetUpSaysWhy)
{
    const int unopened = 1000;  // no descriptor of this process's
    struct Case {
        const char* what;
        int stdout_fd;
        int keep_fd;
        const char* work_dir;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"standard output", unopened, -1, "", "cannot set up its standard input or output: Bad file descriptor"},
        {"descriptor 3", -1, unopened, "", "cannot hand it descriptor 3: Bad file descriptor"},
        {"working directory", -1, -1, "/nonexistent", "cannot enter /nonexistent: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int err = memfd_create("stderr", MFD_CLOEXEC);
        ASSERT_GE(err, 0);
        harness::ChildOptions options;
        options.argv = {"/bin/true"};
        options.stdout_fd = c.stdout_fd;
        options.stderr_fd = err;
        options.keep_fd = c.keep_fd;
        options.work_dir = c.work_dir;
        const pid_t pid = harness::start_child(options);
        const auto ending = harness::wait_child(pid, harness::time_limit(seconds{10}));
        std::string said(256, '\0');
        said.resize(static_cast<std::size_t>(std::max(pread(err, said.data(), said.size(), 0), ssize_t{0})));
        close(err);
        ASSERT_TRUE(ending) << "still running";
        EXPECT_EQ(harness::describe(*ending), "exited with status 126");
        EXPECT_EQ(said, std::string{"cannot start /bin/true: "} + c.says + "\n");
    }
}

TEST(Runner, ChildHoldsNoDescriptorOfTheCallersButItsOwnThree)
{
    // A descriptor left open across exec, as a caller's pipe often is.
    const int leaked = open("/dev/null", O_RDONLY);
    // ls lists its own descriptors: 0, 1, 2 and the one it reads the listing through.
    harness::Program program{"ls", {.wrapper = {"/bin/sh", "-c", "exec ls /proc/self/fd"}}};
    const auto ending = program.wait(harness::time_limit(seconds{10}));
    close(leaked);
    ASSERT_GE(leaked, 3);
    ASSERT_TRUE(ending && ending->exited && ending->code == 0) << program.report();
    EXPECT_EQ(program.out(), "0\n1\n2\n3\n");
}

// A program ended by its runner takes with it what it started: a helper's own children (a
// shell's, a window manager's) do not outlive it.
TEST(Runner, EndingAProgramEndsWhatItStarted)
{
    int started = -1;
    {
        harness::Program shell{"/bin/sh", {.wrapper = {"/bin/sh", "-c", "sleep 300 & echo $!; wait"}}};
        ASSERT_TRUE(shell.wait_for_output(harness::time_limit(seconds{10}), [](const std::string& out) {
            return out.find('\n') != std::string::npos;
        })) << shell.report();
        const int sleeper = harness::process_descriptor(std::stoi(shell.out()));
        ASSERT_GE(sleeper, 0) << "the shell's child is gone already, or the kernel gives no pidfd";
        started = sleeper;
    }
    // Readable once it has ended.
    pollfd ended{.fd = started, .events = POLLIN, .revents = 0};
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(harness::time_limit(seconds{10}));
    EXPECT_EQ(poll(&ended, 1, static_cast<int>(limit.count())), 1) << "the shell's child outlived it";
    close(started);
}

// A child that ignores SIGTERM is killed once a short wait for its end runs out, however
// long HELLO_TIME_SCALE makes the waits for what the tests wait on: an end already asked
// for is not slower on a slow machine. At 999, as before, the wait ran 83 minutes, past
// this test's time limit.
TEST(RunnerDeathTest, ChildThatIgnoresSigtermIsKilledWhateverTheTimeScale)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, that reads the scale afresh
    const harness::ScopedEnvironmentVariable scale{"HELLO_TIME_SCALE", "999"};
    const auto ended_by_its_runner = [] {
        std::array<int, 2> told{-1, -1};
        if (pipe(told.data()) != 0) {
            std::exit(2);
        }
        harness::ChildOptions deaf;
        deaf.argv = {"/bin/sh", "-c", "trap '' TERM; echo deaf; while :; do sleep 1; done"};
        deaf.stdout_fd = told[1];
        const pid_t child = harness::start_child(deaf);
        close(told[1]);
        std::array<char, 5> said{};
        if (read(told[0], said.data(), said.size()) != static_cast<ssize_t>(said.size())) {
            std::exit(3);  // it never came to ignore SIGTERM
        }
        harness::end_child(child);
        std::exit(kill(child, 0) != 0 && errno == ESRCH ? 0 : 1);
    };
    EXPECT_EXIT(ended_by_its_runner(), testing::ExitedWithCode(0), "");
}

TEST(RunnerDeathTest, TemporaryFilesAreRemovedWhenTheTestsAreStopped)
{
    const harness::TemporaryDirectory dir{"hello-raylib-runner"};
    const std::string scratch = dir.path().string();
    {
        const harness::ScopedEnvironmentVariable tmpdir{"TMPDIR", scratch};
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            const auto stopped_with = [](int stop) {
                const harness::Program program{"/bin/sleep", {.wrapper = {"/bin/sleep", "10"}}};
                // A window manager's home, with what it writes there on start.
                const harness::TemporaryDirectory home{"hello-raylib-home"};
                std::filesystem::create_directories(home.path() / ".config" / "wm");
                std::ofstream{home.path() / ".config" / "wm" / "rc"} << "written\n";
                std::ofstream{program.work_dir() / "written"} << "by the program\n";
                std::raise(stop);
            };
            EXPECT_EXIT(stopped_with(signal), testing::KilledBySignal(signal), "");
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "left in " << scratch;
}

}  // namespace
