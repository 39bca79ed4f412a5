// Measures programs that show the red square, side by side, on a private Xvfb: frames
// presented (counted from the X server's damage reports on the window), frame
// intervals, CPU time per 1000 frames idle and with a key held, start-up time and CPU
// (with Mesa's shader cache and without),
// key-to-screen latency, resident memory, and the CPU spent while another client holds
// the server before the window is shown.
//
//   measure [--quick] [--runs N] --json FILE NAME=PROGRAM...
//   measure --startup N --json FILE NAME=PROGRAM...   start-up alone, N interleaved runs
//   measure --soak MINUTES --json FILE NAME=PROGRAM
#include "bench/figures.hpp"
#include "bench/report.hpp"
#include "bench/soak.hpp"

#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Settings;
using bench::Subjects;
using std::chrono::seconds;

// A whole number above zero, all of `text`; 0 when it is not one.
int positive_count(const std::string& text)
{
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::logic_error&) {
        return 0;
    }
    return used == text.size() && value > 0 ? value : 0;
}

int usage()
{
    std::cerr << "usage: measure [--quick] [--runs N | --startup N] [--soak MINUTES] --json FILE NAME=PROGRAM...\n";
    return 2;
}

// What the command line asks for; nothing when it is not understood.
struct Command {
    Settings settings;
    std::string json_path;
    Subjects subjects;
    int soak_minutes = 0;
};
std::optional<Command> parse(const std::vector<std::string>& args)
{
    Command command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool valued = i + 1 < args.size();
        if (args[i] == "--quick") {
            command.settings = {.phase = seconds{2}, .presses = 4, .runs = 1};
        } else if (args[i] == "--soak" && valued) {
            command.soak_minutes = positive_count(args[++i]);
            if (command.soak_minutes == 0) {
                return std::nullopt;
            }
        } else if (args[i] == "--startup" && valued) {
            command.settings.startup_only = true;
            command.settings.runs = positive_count(args[++i]);
            if (command.settings.runs == 0) {
                return std::nullopt;
            }
        } else if (args[i] == "--runs" && valued) {
            command.settings.runs = positive_count(args[++i]);
            if (command.settings.runs == 0) {
                return std::nullopt;
            }
        } else if (args[i] == "--json" && valued) {
            command.json_path = args[++i];
        } else if (args[i].find('=') != std::string::npos) {
            command.subjects.emplace_back(args[i].substr(0, args[i].find('=')), args[i].substr(args[i].find('=') + 1));
        } else {
            return std::nullopt;
        }
    }
    if (command.subjects.empty() || command.json_path.empty()) {
        return std::nullopt;
    }
    return command;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto command = parse({argv + 1, argv + argc});
    if (!command) {
        return usage();
    }
    const auto& [settings, json_path, subjects, soak_minutes] = *command;
    if (soak_minutes > 0) {
        try {
            return bench::soak(subjects.front().second, soak_minutes, json_path);
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
            return 1;
        }
    }

    std::cout << "machine: " << bench::cpu_model() << ", " << std::thread::hardware_concurrency() << " cores\n"
              << "renderer: Mesa llvmpipe on Xvfb, LP_NUM_THREADS=0 (rendering on the program's thread)\n"
              << "runs: " << settings.runs << " per subject, interleaved; phases of "
              << bench::in_seconds(settings.phase) << " s; " << settings.presses << " key presses\n";
    bench::Results results;
    try {
        for (int run = 0; run < settings.runs; ++run) {
            for (const auto& [name, program] : subjects) {
                std::cout << "  run " << run + 1 << ": " << name << "\n" << std::flush;
                results[name].push_back(settings.startup_only ? bench::measure_startup(program)
                                                              : bench::measure_once(program, settings));
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    const auto& names = settings.startup_only ? bench::startup_figures : bench::all_figures;
    bench::print_table(names, subjects, results);
    try {
        bench::write_json(json_path, names, settings, subjects, results);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    std::cout << "\nJSON: " << json_path << "\n";
    return bench::all_measured(names, subjects, results) ? 0 : 1;
}
