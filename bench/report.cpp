// The benchmark's table and JSON; see report.hpp.
#include "bench/report.hpp"

#include "bench/percentile.hpp"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bench {

// Reduces the figures of repeated runs to median, min and max, for a console table, a completeness
// check and a JSON report. All three get their numbers through values_of, which drops NaN entries,
// so a statistic covers just the runs that measured that figure. write_json builds the report in
// memory and hands it to write_json_file, which the soak also uses. Every subject must be a key of
// results, as the lookup by at() throws otherwise.
void write_json_file(const std::string& path, const nlohmann::ordered_json& json)
{
    std::ofstream out{path};
    out << json.dump(2) << '\n';
    // A failed open or write leaves the stream in a failed state, so this one check after flushing
    // covers opening, writing and flushing.
    if (!out.flush()) {
        throw std::runtime_error{"could not write " + path};
    }
}

namespace {

// The figure's values over the runs in which it was measured.
std::vector<double> values_of(const Results& results, const std::string& subject, const std::string& figure)
{
    std::vector<double> values;
    for (const Figures& f : results.at(subject)) {
        // Runs of 16.6, NaN and 16.8 yield two values; all_measured detects the gap from that
        // shorter length.
        if (!std::isnan(f.at(figure))) {
            values.push_back(f.at(figure));
        }
    }
    return values;
}

}  // namespace

void print_table(const std::vector<std::string>& figure_names, const Subjects& subjects, const Results& results)
{
    std::cout << "\n" << std::left << std::setw(31) << "figure (median [min-max])";
    for (const auto& subject : subjects) {
        std::cout << " | " << std::setw(26) << subject.first;
    }
    std::cout << "\n";
    for (const std::string& figure : figure_names) {
        std::cout << std::setw(31) << figure;
        for (const auto& subject : subjects) {
            const auto values = values_of(results, subject.first, figure);
            std::ostringstream cell;
            // The cell is built in its own stream so that setw pads it as one piece; on std::cout
            // the width would apply to the median alone. Values 1, 2 and 3 give "2.0 [1.0-3.0]".
            cell << std::fixed << std::setprecision(1) << percentile(values, 50) << " [" << percentile(values, 0) << "-"
                 << percentile(values, 100) << "]";
            std::cout << " | " << std::setw(26) << cell.str();
        }
        std::cout << "\n";
    }
}

bool all_measured(const std::vector<std::string>& figure_names, const Subjects& subjects, const Results& results)
{
    bool all = true;
    for (const auto& subject : subjects) {
        for (const std::string& figure : figure_names) {
            const auto values = values_of(results, subject.first, figure);
            const std::size_t runs = results.at(subject.first).size();
            // values never outnumber runs, so the unsigned subtraction below cannot wrap: 3 values
            // in 5 runs report 2 of 5. The loop carries on after a failure, so one call lists them
            // all.
            if (values.size() < runs) {
                std::cerr << "error: " << subject.first << ": " << figure << " could not be measured in "
                          << runs - values.size() << " of " << runs << " runs\n";
                all = false;
            } else if (figure == "latency_missed_presses" && percentile(values, 100) > 0) {
                std::cerr << "error: " << subject.first << ": a key press showed no move within 59 frames "
                          << "(latency_missed_presses); are key presses reaching the window?\n";
                all = false;
            }
        }
    }
    return all;
}

void write_json(const std::string& path, const std::vector<std::string>& figure_names, const Settings& settings,
                const Subjects& subjects, const Results& results)
{
    nlohmann::ordered_json report;
    report["cpu"] = cpu_model();
    // The standard library may return 0 here when the count is unknown.
    report["cores"] = std::thread::hardware_concurrency();
    report["renderer"] = "llvmpipe, LP_NUM_THREADS=0";
    report["runs"] = settings.runs;
    report["phase_s"] = in_seconds(settings.phase);
    for (const auto& [subject, program] : subjects) {
        for (const std::string& figure : figure_names) {
            // A figure not measured in any run is NaN, which the library writes as null.
            const auto values = values_of(results, subject, figure);
            // The nested objects are created on first access and keep insertion order. The
            // reference is used before the next insertion, which could invalidate it.
            nlohmann::ordered_json& entry = report["subjects"][subject][figure];
            entry["median"] = percentile(values, 50);
            entry["min"] = percentile(values, 0);
            entry["max"] = percentile(values, 100);
        }
    }
    write_json_file(path, report);
}

}  // namespace bench
