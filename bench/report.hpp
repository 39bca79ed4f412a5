// The benchmark's report of its runs: a table of medians with their spread, a column per
// subject, and the same figures as JSON; and whether every figure was measured. JSON is
// written through nlohmann-json, which writes a figure not measured (NaN) as null.
//   print_table(all_figures, subjects, results);
//   write_json("build/bench/results.json", all_figures, settings, subjects, results);
#pragma once

#include "bench/figures.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Each subject's name and program, in the order they run and are shown.
using Subjects = std::vector<std::pair<std::string, std::string>>;
// Each subject's figures, a run each.
using Results = std::map<std::string, std::vector<Figures>>;

// Medians with min-max, a column per subject.
void print_table(const std::vector<std::string>& figure_names, const Subjects& subjects, const Results& results);
// True when every figure of every run was measured and no key press went unseen; else
// one line for each subject and figure that was not.
bool all_measured(const std::vector<std::string>& figure_names, const Subjects& subjects, const Results& results);
// The machine, the settings and each figure's median, min and max: a figure not measured
// is null. Throws when the file cannot be written.
void write_json(const std::string& path, const std::vector<std::string>& figure_names, const Settings& settings,
                const Subjects& subjects, const Results& results);

// `json` written to `path`, indented; throws when it cannot be.
void write_json_file(const std::string& path, const nlohmann::ordered_json& json);

}  // namespace bench
