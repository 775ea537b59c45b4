#ifndef KELDRA_DRIVER_OUTPUTCTR_H
#define KELDRA_DRIVER_OUTPUTCTR_H

// Alignment output: the writers of the four alignment formats and the output
// filters applied to every aligned text before it is written.
//
// An alignment is an ordered map from node label to aligned text, in which a
// letter is a base, "-" a deleted base, "+" a gap opposite an insertion in
// another sequence and "=" a base inserted and deleted again. Rows are
// written in the map's order (byte order of the labels).
//
// Calling order: SetFormat once per parameter file, preOutput once on the
// alignment stream, then SaveAlignment once per data set. Every line end is a
// newline followed by a flush of the stream. Nothing here reports errors:
// the caller checks the stream after the last write.

#include <map>
#include <ostream>
#include <string>

// Output format codes (g_fileFormat). Any other code writes Fasta, no header.
enum { FMT_FASTA = 0, FMT_NEXUS = 1, FMT_PHYLIP = 2, FMT_CLUSTAL = 3 };

// Output flag bits, combined in the flag word of SaveAlignment.
enum {
  OUT_LOWERCASE = 1,      // letters A to Z written in lower case
  OUT_GAPPLUS = 2,        // keep "+" and "="; without it both become "-"
  OUT_GAPSINGLECHAR = 4,  // one gap character per gap run, "?" for the rest
  OUT_TRANSLATE = 8       // codons to amino acids; Nexus declares protein data
};

// Output settings of the current parameter file (one set per process).
extern unsigned long g_fileFormat;  // format code; initially FMT_FASTA
// Text written after every Nexus data block, or NULL. Owned by the caller,
// who keeps it valid while alignments are written.
extern const char* g_csBlock;
extern int g_nDataSet;     // number of the last data set written; initially 0
extern int g_nDataSetNum;  // number of data sets the output receives; initially 1

// The standard genetic code with "*" for stop codons, 64 letters and a NUL.
// A codon c1 c2 c3 has the index 16*code(c1) + 4*code(c2) + code(c3), where
// code(c) is bits 1 and 2 of the byte: A/a 0, C/c 1, T/t 2, G/g 3.
extern const char g_csAminoAcid[65];

// Stores the format code, the data-set count and the Nexus extra text (NULL
// for none), and restarts the data-set numbering. Always true.
bool SetFormat(unsigned long format, int dataSets, const char* block);

// Writes the file header of the current format: Nexus and Clustal have one,
// every other code writes nothing.
void preOutput(std::ostream& out);

// Writes one data set: a "SEQDATA:" line with its number when more than one
// data set is expected, then every row passed through FilterSequence, in the
// current format. Always true; stream failures are left to the caller.
bool SaveAlignment(std::ostream& out, const std::map<std::string, std::string>& alignment,
                   unsigned long flags);

// Copies `in` to `out` and applies, in this order, FilterGapSingleChar (when
// OUT_GAPSINGLECHAR), FilterGapNoPlus (unless OUT_GAPPLUS), FilterTranslate
// (when OUT_TRANSLATE) and FilterLowerCase (when OUT_LOWERCASE).
void FilterSequence(const std::string& in, std::string& out, unsigned long flags);

// Keeps the first character of every run of "-" and "=" (mixed) and of every
// run of "+", and turns the rest of the run into "?".
void FilterGapSingleChar(std::string& seq);
// Turns every "+" and "=" into "-".
void FilterGapNoPlus(std::string& seq);
// Replaces the text by one letter per whole codon; one or two characters after
// the last whole codon are dropped. A codon whose first character is below "A"
// as a signed char (gaps, "?", digits, bytes of 128 and above) gives that
// character instead of an amino acid.
void FilterTranslate(std::string& seq);
// Turns the letters A to Z into lower case; nothing else changes.
void FilterLowerCase(std::string& seq);

// The four writers of one data block. Only the Nexus writer reads the flags
// (for its DATATYPE). Lengths in headers are those of the first row in label
// order, 0 for an empty alignment.
void PrintSequencesFasta(std::ostream& out, const std::map<std::string, std::string>& alignment,
                         unsigned long flags);
void PrintSequencesNexus(std::ostream& out, const std::map<std::string, std::string>& alignment,
                         unsigned long flags);
void PrintSequencesPhylip(std::ostream& out, const std::map<std::string, std::string>& alignment,
                          unsigned long flags);
// Blocks of 60 columns over the length of the first row; a shorter row prints
// what it has in each block (possibly nothing after its label), a longer one
// is cut at that length. An empty first row writes nothing.
void PrintSequencesClustal(std::ostream& out, const std::map<std::string, std::string>& alignment,
                           unsigned long flags);

#endif
