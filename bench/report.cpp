// The benchmark's table and JSON; see report.hpp.
#include "report.hpp"

#include "percentile.hpp"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <thread>

namespace bench {
namespace {

// The figure's values over the runs in which it was measured.
std::vector<double> values_of(const Results& results, const std::string& subject, const std::string& figure)
{
    std::vector<double> values;
    for (const Figures& f : results.at(subject)) {
        if (!std::isnan(f.at(figure))) {
            values.push_back(f.at(figure));
        }
    }
    return values;
}

// A JSON number; null for a figure that was not measured.
std::string json_number(double value)
{
    if (std::isnan(value)) {
        return "null";
    }
    std::ostringstream text;
    text << value;
    return text.str();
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
    std::ofstream json{path};
    json << "{\n  \"cpu\": \"" << cpu_model() << "\",\n  \"cores\": " << std::thread::hardware_concurrency()
         << ",\n  \"renderer\": \"llvmpipe, LP_NUM_THREADS=0\",\n  \"runs\": " << settings.runs
         << ",\n  \"phase_s\": " << in_seconds(settings.phase) << ",\n  \"subjects\": {";
    for (std::size_t s = 0; s < subjects.size(); ++s) {
        json << (s == 0 ? "\n" : ",\n") << "    \"" << subjects[s].first << "\": {";
        for (std::size_t k = 0; k < figure_names.size(); ++k) {
            const auto values = values_of(results, subjects[s].first, figure_names[k]);
            json << (k == 0 ? "\n" : ",\n") << "      \"" << figure_names[k] << R"(": {"median": )"
                 << json_number(percentile(values, 50)) << ", \"min\": " << json_number(percentile(values, 0))
                 << ", \"max\": " << json_number(percentile(values, 100)) << "}";
        }
        json << "\n    }";
    }
    json << "\n  }\n}\n";
}

}  // namespace bench
