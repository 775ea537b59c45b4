#ifndef KELDRA_PROMOTER_FUNCCONSTRAINTS_H
#define KELDRA_PROMOTER_FUNCCONSTRAINTS_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "promoter/Scan4Motif.h"

// Rule on the sites of one factor. Distances are counted from the TSS to a
// site's start (tss - pos).
struct element_cstr {
  element_cstr() = default;
  // v = {min_dist, max_dist, strand code, min_copy, max_copy}; strand code 0
  // gives '.', 1 '+', -1 '-'. Another count of values writes
  // "input error for element: NAME" on the error stream and exits with 1;
  // another strand code is reported and the rule applies to either strand.
  element_cstr(std::string name, std::vector<int> v);

  std::string name;
  int min_dist = 0, max_dist = 0;
  char strand = '.';  // '+', '-' or '.' (either)
  int min_copy = 0, max_copy = 0;
};

// Rule on the sites of two factors: the start of a name2 site lies
// min_dist .. max_dist from the start of the first name1 site; orientation
// > 0: at or after it, < 0: at or before it, 0: either side.
struct pair_cstr {
  pair_cstr() = default;
  // v = {min_dist, max_dist, orientation}; orientation keeps the low 16 bits
  // of v[2] as a signed number. Another count of values writes
  // "input error for pair: NAME1 NAME2" on the error stream and exits with 1.
  pair_cstr(std::string name1, std::string name2, std::vector<int> v);

  std::string name1, name2;
  int min_dist = 0, max_dist = 0;
  std::int16_t orientation = 0;
};

// GC-content range of a whole sequence (both bounds inclusive).
struct overall_cstr {
  std::string name;
  double gc_min = 0, gc_max = 0;
};

// A pair rule is found by its two factor names (name1, name2).
using pair_key = std::pair<std::string, std::string>;

// Orders pair keys as their names joined (name1 followed by name2) sort,
// byte by byte; keys whose joined names are equal ("AB" + "C", "A" + "BC")
// follow by name1. The pair pass of the generator places sites in this order.
struct pair_key_order {
  bool operator()(const pair_key& x, const pair_key& y) const;
};

// The constraint set of a run. Callers read and write the members directly.
class constraints {
 public:
  // Copies lib, stores tss, and reseeds the C library stream with
  // glibc_srandom(ClockSeconds() cut to 32 bits).
  constraints(const scanmotif& lib, int tss);

  bool debug = false;  // when true every failing check writes one line on stderr
  int tss = 0;         // replaced by the sequence length in every scanning check_ok
  double step_time = 0;
  bool has_overall = false;
  bool step_enabled = false;
  std::map<pair_key, pair_cstr, pair_key_order> pairwise_cstrs;
  std::map<std::string, element_cstr> single_cstrs;
  scanmotif motif_lib;
  std::map<std::string, int> copy_count;  // sites per factor of the last scan
  std::string overall_name;
  double gc_min = 0, gc_max = 0;
  std::set<std::string> pair_tfs, or_tfs, xor_tfs;
  std::string xor_first;

  // Each stores a copy (replacing an earlier rule under the same key); 1.
  int add_single_cstr(element_cstr& e);
  int add_pairwise_cstr(pair_cstr& p);
  int add_overall_cstr(overall_cstr& o);

  // True when seq keeps every rule. Unless the set accepts everything (then
  // true at once, nothing changed), scans seq: seq ends lower case with every
  // site found in upper case, tss becomes seq's length and copy_count is
  // rebuilt.
  [[nodiscard]] bool check_ok(std::string& seq);
  // True when check_ok accepts every sequence: the set has no element, pair
  // or GC rule.
  bool accepts_all() const;

  // Component checks of check_ok.
  bool chk_or_cstr(const std::vector<motif>& hits);
  bool chk_single_cstr(const motif& hit);
  bool chk_copy_no();
  bool chk_pairwise_cstr(const motif& a, const motif& b);
  // Fraction of 'g' and 'c' in seq as it stands (0 when empty); no scan.
  double cal_gc_content(const std::string& seq) const;
  bool chk_overall_cstr(const std::string& seq) const;

  // A random promoter of seq_length bases (base_freqs: A, C, G, T) keeping
  // every rule; false when this attempt failed (the caller may try again).
  // Ends the program with status 1, its reason on the error stream whatever
  // debug says, when tss > seq_length, on a negative length, when a site
  // cannot be sampled or placed before the sequence start, and on a
  // malformed Markov table.
  [[nodiscard]] bool rand_promoter(int seq_length, double* base_freqs, std::string& seq);
  // Same, the background drawn from a Markov table of order k >= 1: keys of
  // k+1 letters over "acgt", the value for context c and base b being
  // P(b | c); the first k bases come from base_freqs. A table of fewer than
  // 16 entries leaves the background to base_freqs.
  [[nodiscard]] bool rand_promoter(int seq_length, double* base_freqs,
                                   std::map<std::string, double> trans_probs,
                                   std::string& seq);

  // Places e.min_copy sites of e's factor inside e's window and strand, not
  // overlapping fixed_bases; records their upper-case bases and appends their
  // starts. False after 1000 overlapping tries for one copy; ends the
  // program as rand_promoter does when a site cannot be sampled or would
  // start before the sequence.
  bool addElem2Map(element_cstr& e, std::map<int, char>& fixed_bases,
                   std::vector<int>& starts);
  // Background fill around fixed_bases, up to 100 tries until check_ok and the
  // GC range accept it.
  bool add_rand_seq(std::map<int, char>& fixed_bases, double* base_freqs,
                    std::string& seq);
  bool add_rand_seq(std::map<int, char>& fixed_bases, double* base_freqs,
                    std::map<std::string, double> trans_probs, std::string& seq);

 private:
  // Checks the length, sets tss and sizes seq (steps shared by both forms).
  void start_promoter(int seq_length, std::string& seq);
  // Pair pass then element pass; false when a placement failed.
  bool place_sites(std::map<int, char>& fixed_bases);
  // One fill try: draws every unfixed base; returns the count of drawn c/g.
  // markov_order < 0 draws every base from base_freqs.
  std::size_t fill_once(const std::map<int, char>& fixed_bases, const double* base_freqs,
                        const std::map<std::string, double>* cumulative,
                        int markov_order, std::string& seq) const;
  // Up to 100 fills until check_ok and the GC range accept one.
  bool fill_until_ok(const std::map<int, char>& fixed_bases, const double* base_freqs,
                     const std::map<std::string, double>* cumulative,
                     int markov_order, std::string& seq);
};

#endif
