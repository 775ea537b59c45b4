#ifndef KELDRA_DRIVER_KELDRA_H
#define KELDRA_DRIVER_KELDRA_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The program's top: the command line and one run of a parameter file.

// The usage text written by the switches H and ?.
extern const char Usage[];

// The whole program: reads the switches, then parses and runs every parameter
// file named on the command line, emptying the value store after each.
// Returns the exit status: 0 when every file parsed and ran, 1 when an
// unknown switch was given (after the usage and version text, running no
// file) or when any file failed to parse or run (the remaining files still
// run). Fatal set-up conditions end the process from inside a run.
int KeldraMain(int argc, char** argv);

// Runs the parameter file held by the value store: reads every key, sets up
// the trees, matrix library, constraint set, root sequences and the evolution
// engine, then evolves, reports and writes "Repeat" data sets. `seqOut` false
// writes no alignment (no alignment file is opened); `motifOut` false writes
// no binding-site report (no report file is opened). Returns true when the
// run completed, false after a reported error. Some set-up conditions (a bad
// factor name, a bad element constraint, a given root that breaks the rules,
// no roots at all, root generation failing) end the process with status 1.
[[nodiscard]] bool Simulation(bool seqOut, bool motifOut);

// Checks that every name of `list` is in `names`. The first missing one is
// written as "The PWM of <name> is not provided" on the error stream and ends
// the process with status 1. Returns true otherwise.
bool TFexists(std::set<std::string> names, std::vector<std::string> list);

// The fallback seed sequence: a linear congruential generator on 32 bits,
// started at its first call from the clock (ClockSeconds) plus three times the
// process id, and carried on across parameter files.
std::uint32_t rand_seed();

// The named substitution models: from the model name, its parameters and the
// base frequencies as read, sets the base frequencies (A, C, G, T) and the six
// exchange rates (AC, AG, AT, CG, CT, GT). Reports an unknown model or too
// few parameters with PrintErr and returns false, changing nothing.
[[nodiscard]] bool SetSubstitutionModel(const std::string& model,
                                        const std::vector<double>& params,
                                        double freqs[4], double rates[6]);

// The run's settings read from the value store, from "Width" to "NexusCode",
// with their defaults.
struct RunSettings {
  std::uint64_t width = 1;
  std::vector<double> gamma, iota, scale;  // Width entries each
  std::vector<std::vector<double>> rates;  // one list per tree, or none
  std::uint64_t repeat = 1;
  std::vector<std::uint64_t> seeds;        // empty: drawn from rand_seed
  std::string model = "JC";
  std::vector<double> modelParams;
  double treeScale = 1.0;
  std::string gapModel[2] = {"US", "US"};  // insertion, deletion
  double freqs[4] = {0.25, 0.25, 0.25, 0.25};
  bool gapSingleChar = false, gapPlus = false, lowerCase = false, translate = false;
  double lambda[2] = {0.0, 0.0};            // insertion, deletion
  std::vector<double> gapParams[2] = {{1.0}, {1.0}};
  std::string seqFile = "-", motifFile = "-", format = "Fasta", nexusCode;
};

// Reads the settings for `nTrees` trees. Reports a Width too large for its
// per-position lists, "BaseFreqs" with one to three numbers, and "Lambda"
// without a readable "GapParams", with PrintErr, and returns false.
[[nodiscard]] bool ReadRunSettings(std::size_t nTrees, RunSettings& set);

// Reads "Rates" from the value store for `nTrees` trees: one rate list per
// tree, or an empty result (no rates) when the key is absent or unreadable.
std::vector<std::vector<double>> ReadRates(std::size_t nTrees);

// Reads "GapParams" into the insertion and deletion parameter lists (which
// hold their defaults on entry). False when the key is absent or unreadable.
[[nodiscard]] bool ReadGapParams(std::vector<double> params[2]);

// The binding-site report's view of one aligned row: the bases of the row
// (the characters of "AaCcGgTt") in column order, and for each of them its
// column.
struct UngappedRow {
  std::string text;
  std::vector<int> columns;
};
UngappedRow Ungap(const std::string& row);

// Copies the case marks of a scanned ungapped text back into its aligned
// row: the i-th base of the row becomes the i-th character of `scanned`.
void CopyCaseMarks(const std::string& scanned, std::string& row);

#endif
