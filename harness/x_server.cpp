// The X servers' command lines; see x_server.hpp.
#include "harness/x_server.hpp"

#include "harness/process/program.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace harness {
namespace {

// Xorg itself, not its wrapper, which lets only a console's user start it: with the dummy
// driver it needs no device, and so no root.
constexpr const char* xorg = "/usr/lib/xorg/Xorg";

// Xorg's configuration: the dummy driver with one mode of exactly this size (its timings
// only have to lie in the ranges given), and no input devices looked for; keys come
// through XTest.
void write_xorg_config(const std::filesystem::path& path, int width, int height, int depth)
{
    // A mode at 60 frames a second, blanking small: pixels a second, in MHz.
    const int total_width = width + 32;
    const int total_height = height + 8;
    const double clock = total_width * total_height * 60.0 / 1e6;
    const std::string mode = std::to_string(width) + "x" + std::to_string(height);
    std::ofstream{path} << "Section \"ServerFlags\"\n"
                        << "  Option \"AutoAddDevices\" \"false\"\n"
                        << "  Option \"AutoAddGPU\" \"false\"\n"
                        << "EndSection\n"
                        << "Section \"Device\"\n"
                        << "  Identifier \"dummy\"\n"
                        << "  Driver \"dummy\"\n"
                        << "  VideoRam 262144\n"
                        << "EndSection\n"
                        << "Section \"Monitor\"\n"
                        << "  Identifier \"monitor\"\n"
                        << "  HorizSync 1.0-1000.0\n"
                        << "  VertRefresh 1.0-200.0\n"
                        << "  Modeline \"" << mode << "\" " << clock << " " << width << " " << width + 8 << " "
                        << width + 16 << " " << total_width << " " << height << " " << height + 2 << " " << height + 4
                        << " " << total_height << "\n"
                        << "EndSection\n"
                        << "Section \"Screen\"\n"
                        << "  Identifier \"screen\"\n"
                        << "  Device \"dummy\"\n"
                        << "  Monitor \"monitor\"\n"
                        << "  DefaultDepth " << depth << "\n"
                        << "  SubSection \"Display\"\n"
                        << "    Depth " << depth << "\n"
                        << "    Modes \"" << mode << "\"\n"
                        << "    Virtual " << width << " " << height << "\n"
                        << "  EndSubSection\n"
                        << "EndSection\n";
}

}  // namespace

XServer x_server_from_environment()
{
    const char* value = std::getenv("HELLO_X_SERVER");
    const std::string name = value != nullptr ? value : "";
    if (name.empty() || name == "xvfb") {
        return XServer::xvfb;
    }
    if (name == "xorg") {
        return XServer::xorg;
    }
    if (name == "xvnc") {
        return XServer::xvnc;
    }
    throw std::runtime_error{"HELLO_X_SERVER is \"" + name + "\"; it names xvfb, xorg or xvnc"};
}

std::string x_server_name(XServer server)
{
    switch (server) {
    case XServer::xorg:
        return "Xorg";
    case XServer::xvnc:
        return "Xvnc";
    case XServer::xvfb:
        break;
    }
    return "Xvfb";
}

std::vector<std::string> x_server_command(XServer server, int width, int height, int depth,
                                          const std::filesystem::path& dir, Resets resets)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> command;
    switch (server) {
    case XServer::xvfb:
        command = {"Xvfb", "-screen", "0", size + "x" + std::to_string(depth)};
        break;
    case XServer::xorg:
        if (access(xorg, X_OK) != 0) {
            throw std::runtime_error{"Xorg is not installed (./test.sh installs xserver-xorg-core)"};
        }
        write_xorg_config(dir / "xorg.conf", width, height, depth);
        std::filesystem::create_directory(dir / "xorg.conf.d");  // none of the system's
        // No console of its own: it runs beside whatever the machine shows.
        command = {xorg,
                   "-config",
                   (dir / "xorg.conf").string(),
                   "-configdir",
                   (dir / "xorg.conf.d").string(),
                   "-logfile",
                   (dir / "Xorg.log").string(),
                   "-novtswitch",
                   "-sharevts",
                   "-keeptty"};
        break;
    case XServer::xvnc:
        if (!on_path("Xvnc")) {
            throw std::runtime_error{"Xvnc is not installed (./test.sh installs tigervnc-standalone-server)"};
        }
        // No VNC port either, only a socket no one uses (TigerVNC 1.15 wants one or the
        // other): the tests look at the screen through X.
        command = {"Xvnc", "-geometry", size, "-depth",       std::to_string(depth), "-SecurityTypes",
                   "None", "-rfbport",  "-1", "-rfbunixpath", (dir / "vnc").string()};
        break;
    }
    command.insert(command.end(), {"-displayfd", "3", "-nolisten", "tcp"});
    if (resets == Resets::never) {
        command.emplace_back("-noreset");
    }
    return command;
}

}  // namespace harness
