// The program where no window can be had: without a display, or with one that refuses
// it or offers no OpenGL the library can use, it says why in one line and exits with
// status 1.
#include "tests/e2e/window_test.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using std::chrono::seconds;

namespace {

namespace fs = std::filesystem;
using namespace e2e;  // the end-to-end tests' shared helpers

// A display number no X server answers on.
std::string unused_display()
{
    for (int n = 500;; ++n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            return ":" + std::to_string(n);
        }
    }
}

// An X authority file of one entry for every display (family FamilyWild), with `cookie`
// as its MIT-MAGIC-COOKIE-1; false when it could not be written.
bool write_xauthority(const fs::path& path, const std::string& cookie)
{
    const auto counted = [](const std::string& text) {
        return std::string{static_cast<char>(text.size() >> 8U), static_cast<char>(text.size() & 0xFFU)} + text;
    };
    std::ofstream file{path, std::ios::binary};
    file << std::string{"\xff\xff"} << counted("") << counted("") << counted("MIT-MAGIC-COOKIE-1") << counted(cookie);
    return static_cast<bool>(file.flush());
}

// Without a display, or one that refuses the program or offers no OpenGL the library can
// use, or with too little of what the process may have, one line names what was tried and
// what went wrong, and nothing else of the program's is written to standard error.
TEST(WithoutWindow, ProgramSaysWhyInOneLineAndExitsWithStatusOne)
{
    const harness::TemporaryDirectory dir{"hello-raylib-refusals"};
    const fs::path server_cookie = dir.path() / "server";
    const fs::path other_cookie = dir.path() / "other";
    ASSERT_TRUE(write_xauthority(server_cookie, "0123456789abcdef") &&
                write_xauthority(other_cookie, "fedcba9876543210"));
    const std::string unused = unused_display();
    const harness::VirtualDisplay without_glx{1024, 768, {"-extension", "GLX"}};
    const harness::VirtualDisplay with_glx;
    // The tests' own connection to it shows the cookie, as its owner's would.
    const auto with_cookie = [&] {
        const harness::ScopedEnvironmentVariable shown{"XAUTHORITY", server_cookie.string()};
        return std::make_unique<harness::VirtualDisplay>(1024, 768,
                                                         std::vector<std::string>{"-auth", server_cookie.string()});
    }();
    struct Case {
        const char* what;
        harness::ProgramOptions run;  // DISPLAY and the rest; a wrapper such as a shell that lowers a limit first
        std::string said;             // all of standard error, a regular expression
    };
    // The program's one line, saying this (a regular expression), and nothing else.
    const auto line = [](const std::string& says) {
        return "hello-raylib: could not open the window: " + says + "[^\n]*\n";
    };
    const std::string refuses = "the X server of the display \"" + with_cookie->name() + "\" refuses this user: ";
    const std::vector<Case> cases = {
        {"DISPLAY unset", {}, line("DISPLAY is unset or empty; run it on a graphical display")},
        {"DISPLAY empty",
         {.environment = {"DISPLAY="}},
         line("DISPLAY is unset or empty; run it on a graphical display")},
        {"no X server there", {.display = unused}, line("no X server answers on the display \"" + unused + "\"")},
        {"no such display", {.display = "garbage"}, line("no X server answers on the display \"garbage\"")},
        {"no such screen",
         {.display = with_glx.name() + ".5"},
         line("the X server of the display \"" + with_glx.name() + ".5\" has no screen 5")},
        {"no authorization",
         {.display = with_cookie->name(), .environment = {"XAUTHORITY=" + (dir.path() / "none").string()}},
         line(refuses + "Authorization required, but no authorization protocol specified; check XAUTHORITY")},
        {"the wrong cookie",
         {.display = with_cookie->name(), .environment = {"XAUTHORITY=" + other_cookie.string()}},
         line(refuses + "Invalid MIT-MAGIC-COOKIE-1 key; check XAUTHORITY")},
        {"too few descriptors",
         {.display = with_glx.name(), .wrapper = {"/bin/sh", "-c", R"(ulimit -n 6 && exec "$0" "$@")"}},
         line("the process may open only 6 files at once \\(ulimit -n\\), too few for the X connection and OpenGL")},
        {"an X server without GLX",
         {.display = without_glx.name()},
         line("the X display \"" + without_glx.name() +
              R"(" offers no OpenGL \(it has no GLX extension\); the program needs (the )?OpenGL)")},
        {"OpenGL older than the library needs",
         {.display = with_glx.name(),
          .environment = {"MESA_GL_VERSION_OVERRIDE=2.0", "MESA_GLSL_VERSION_OVERRIDE=110"}},
         line("the X display \"" + with_glx.name() +
              "\" gave no OpenGL context the library could use; the program needs (the )?OpenGL")},
        // Mesa's loader says first, in its own words, that its driver did not load.
        {"too little memory for the OpenGL driver",
         {.display = with_glx.name(), .wrapper = {"/bin/sh", "-c", R"(ulimit -v 100000 && exec "$0" "$@")"}},
         "(libGL error: [^\n]*\n)*" +
             line("the process may use only 97 MB of memory \\(ulimit -v\\), too little for the library and "
                  "its OpenGL driver; raise the limit")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Program program{program_path(), c.run};
        const auto ending = program.wait(harness::time_limit(seconds{10}));
        ASSERT_TRUE(ending) << "still running without a window";
        EXPECT_TRUE(ending->exited) << harness::describe(*ending);
        EXPECT_EQ(ending->code, 1);
        EXPECT_THAT(program.err(), testing::MatchesRegex(c.said));
    }
}

// Runs the program with standard error a pipe that is full as it starts: the pipe is then
// read out, and what came after the bytes that filled it is written to standard error.
const std::vector<std::string> behind_a_full_pipe = {"/usr/bin/perl", "-e", R"(
    use Fcntl;
    pipe(my $r, my $w) or die "pipe: $!";
    my $flags = fcntl($w, F_GETFL, 0);
    fcntl($w, F_SETFL, $flags | O_NONBLOCK);
    my $filled = 0;
    while (defined(my $n = syswrite($w, "f" x 4096))) { $filled += $n; }
    fcntl($w, F_SETFL, $flags);
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) { close $r; open(STDERR, ">&", $w) or exit 126; exec { $ARGV[0] } @ARGV; exit 127; }
    close $w;
    my $all = "";
    while (sysread($r, my $got, 65536)) { $all .= $got; }
    waitpid($pid, 0);
    print STDERR substr($all, $filled);
    exit(($? & 127) ? 128 + ($? & 127) : $? >> 8);
)"};

// A server's refusal is said in the program's one line by its reason's first line, whatever
// the reason holds, and whatever standard error is: a file, closed (the line is lost, and
// the program still ends with status 1) or a pipe that is full as the program starts.
TEST(WithoutWindow, RefusalIsSaidByTheFirstLineOfTheServersReasonWhateverStandardErrorIs)
{
    struct Case {
        const char* what;
        std::string reason;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"no newline", "Go away", "Go away"},
        {"a newline", "Invalid MIT-MAGIC-COOKIE-1 key\n", "Invalid MIT-MAGIC-COOKIE-1 key"},
        {"two lines", "Authorization required\nbut no authorization protocol specified\n", "Authorization required"},
        {"a blank line first", "\nAfter a blank line\n", "After a blank line"},
        {"255 bytes", std::string(255, 'r'), std::string(255, 'r')},
    };
    for (const Case& c : cases) {
        const harness::RefusingServer server{c.reason};
        const std::string line = "hello-raylib: could not open the window: the X server of the display \"" +
                                 server.name() + "\" refuses this user: " + c.said +
                                 "; check XAUTHORITY, or ask the display's owner to let you in (xhost)\n";
        for (const std::string standard_error : {"a file", "closed", "a full pipe"}) {
            SCOPED_TRACE(std::string{c.what} + ", standard error " + standard_error);
            harness::ProgramOptions run{.display = server.name()};
            if (standard_error == "closed") {
                run.closed = {2};
            }
            if (standard_error == "a full pipe") {
                run.wrapper = behind_a_full_pipe;
            }
            harness::Program program{program_path(), run};
            const auto ending = program.wait(harness::time_limit(seconds{10}));
            ASSERT_TRUE(ending) << "still running without a window";
            EXPECT_TRUE(ending->exited && ending->code == 1) << harness::describe(*ending);
            EXPECT_EQ(program.err(), standard_error == "closed" ? "" : line);
        }
    }
}

}  // namespace
