/*
 * Writes alignments in four formats from settings held in globals. SetFormat stores the format,
 * the data-set count and the Nexus extra block, and preOutput writes the header. SaveAlignment
 * numbers each data set, runs every row through FilterSequence into a copy and hands the copy to
 * the writer chosen by g_fileFormat.
 */
#include "driver/outputCtr.h"

#include <algorithm>
#include <cstddef>
#include <limits>

unsigned long g_fileFormat = FMT_FASTA;
const char* g_csBlock = nullptr;
int g_nDataSet = 0;
int g_nDataSetNum = 1;

// Rows by first base, then second, then third, each in the order A C T G.
const char g_csAminoAcid[65] =
    "KNNKTTTTIIIMRSSR"
    "QHHQPPPPLLLLRRRR"
    "*YY*SSSSLFFL*CCW"
    "EDDEAAAAVVVVGGGG";

namespace {

using Alignment = std::map<std::string, std::string>;

constexpr std::size_t kFastaLine = 60;
constexpr std::size_t kClustalBlock = 60;
// Nexus and Clustal labels are padded to 15 characters, then a space precedes the text.
constexpr std::size_t kLabelField = 15;
// Phylip labels are cut and padded to exactly 10, with no space after, so the text starts at
// column 11.
constexpr std::size_t kPhylipLabel = 10;
constexpr const char* kCreator = "KLD";

// Writes the label left-justified in a field of `width` characters; a longer
// label is written whole. Leaves the stream's formatting flags untouched.
void WriteLabel(std::ostream& out, const std::string& label, std::size_t width) {
  out << label;
  if (label.size() < width) out << std::string(width - label.size(), ' ');
}

// The first row in label order fixes header lengths and Clustal blocks; other rows are not
// compared with it.
std::size_t FirstLength(const Alignment& alignment) {
  return alignment.empty() ? 0 : alignment.begin()->second.size();
}

// Only bits 1 and 2 are read, so either case gives the same code; ATG gives 16*0 + 4*2 + 3 = 11,
// the M of the table.
unsigned BaseCode(char c) {
  return (static_cast<unsigned char>(c) >> 1) & 3u;
}

}  // namespace

// Restarting at 0 makes the file's first SaveAlignment write SEQDATA 1.
bool SetFormat(unsigned long format, int dataSets, const char* block) {
  g_fileFormat = format;
  g_csBlock = block;
  g_nDataSetNum = dataSets;
  g_nDataSet = 0;
  return true;
}

void preOutput(std::ostream& out) {
  switch (g_fileFormat) {
    case FMT_NEXUS:
      out << "#NEXUS" << std::endl;
      out << "[Created by " << kCreator << "]" << std::endl;
      break;
    case FMT_CLUSTAL:
      out << "CLUSTAL multiple sequence alignment (Created by " << kCreator << ")" << std::endl;
      out << std::endl << std::endl;
      break;
    default:
      break;
  }
}

bool SaveAlignment(std::ostream& out, const Alignment& alignment, unsigned long flags) {
  // With a single data set no SEQDATA line is written; with three data sets the lines read 1, 2
  // and 3.
  if (g_nDataSetNum > 1) {
    // The driver writes at most as many data sets as an int counts; the guard
    // only keeps a stray extra call from overflowing.
    if (g_nDataSet < std::numeric_limits<int>::max()) ++g_nDataSet;
    out << "SEQDATA:\t" << g_nDataSet << std::endl;
  }

  Alignment filtered;
  for (const auto& [label, text] : alignment) FilterSequence(text, filtered[label], flags);

  switch (g_fileFormat) {
    case FMT_PHYLIP:
      PrintSequencesPhylip(out, filtered, flags);
      break;
    case FMT_CLUSTAL:
      PrintSequencesClustal(out, filtered, flags);
      break;
    case FMT_NEXUS:
      PrintSequencesNexus(out, filtered, flags);
      break;
    default:
      PrintSequencesFasta(out, filtered, flags);
      break;
  }
  return true;
}

void FilterSequence(const std::string& in, std::string& out, unsigned long flags) {
  // Single-char runs first, while "+" and "-" still differ: "-+" ends as "--", where the reverse
  // order would give "-?". Lower case runs after translation, so it also lowers amino-acid
  // letters.
  out = in;
  if (flags & OUT_GAPSINGLECHAR) FilterGapSingleChar(out);
  if (!(flags & OUT_GAPPLUS)) FilterGapNoPlus(out);
  if (flags & OUT_TRANSLATE) FilterTranslate(out);
  if (flags & OUT_LOWERCASE) FilterLowerCase(out);
}

void FilterGapSingleChar(std::string& seq) {
  enum class Run { None, Gap, Plus };
  Run run = Run::None;
  for (char& c : seq) {
    const Run kind = (c == '-' || c == '=') ? Run::Gap : c == '+' ? Run::Plus : Run::None;
    if (kind != Run::None && kind == run) c = '?';
    run = kind;
  }
}

void FilterGapNoPlus(std::string& seq) {
  for (char& c : seq)
    if (c == '+' || c == '=') c = '-';
}

void FilterTranslate(std::string& seq) {
  // Codon i is written to position i, never ahead of position 3i still to be read; "ATGTAAC"
  // becomes "M*", with the last C dropped.
  const std::size_t codons = seq.size() / 3;
  for (std::size_t i = 0; i < codons; ++i) {
    const char c1 = seq[3 * i];
    // Gap characters, "?", digits and high bytes stand for the whole codon.
    if (static_cast<signed char>(c1) < 'A') {
      seq[i] = c1;
    } else {
      seq[i] = g_csAminoAcid[16 * BaseCode(c1) + 4 * BaseCode(seq[3 * i + 1]) +
                             BaseCode(seq[3 * i + 2])];
    }
  }
  seq.resize(codons);
}

void FilterLowerCase(std::string& seq) {
  for (char& c : seq) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

void PrintSequencesFasta(std::ostream& out, const Alignment& alignment, unsigned long) {
  for (const auto& [label, text] : alignment) {
    out << '>' << label << std::endl;
    // A 130-character text is written as lines of 60, 60 and 10; an empty text writes no text
    // line.
    for (std::size_t p = 0; p < text.size(); p += kFastaLine)
      out.write(text.data() + p, static_cast<std::streamsize>(std::min(kFastaLine, text.size() - p)))
          << std::endl;
    out << std::endl;
  }
}

void PrintSequencesNexus(std::ostream& out, const Alignment& alignment, unsigned long flags) {
  out << "BEGIN DATA;" << std::endl;
  out << "\tDIMENSIONS NTAX=" << alignment.size() << " NCHAR=" << FirstLength(alignment) << ";"
      << std::endl;
  // EQUATE declares "+" and "=" as gaps, for rows kept with OUT_GAPPLUS.
  out << "\tFORMAT DATATYPE=" << ((flags & OUT_TRANSLATE) ? "PROTEIN" : "DNA")
      << " MISSING=? GAP=- MATCHCHAR=. EQUATE=\"+=- ==-\";" << std::endl;
  out << "\tMATRIX" << std::endl;
  for (const auto& [label, text] : alignment) {
    WriteLabel(out, label, kLabelField);
    out << ' ' << text << std::endl;
  }
  out << ";" << std::endl;
  out << "END;" << std::endl;
  out << std::endl;
  // The extra block follows every data block, so it repeats with each data set.
  if (g_csBlock != nullptr) {
    out << g_csBlock << std::endl;
    out << std::endl;
  }
}

void PrintSequencesPhylip(std::ostream& out, const Alignment& alignment, unsigned long) {
  out << alignment.size() << ' ' << FirstLength(alignment) << std::endl;
  for (const auto& [label, text] : alignment) {
    WriteLabel(out, label.substr(0, kPhylipLabel), kPhylipLabel);
    out << text << std::endl;
  }
  out << std::endl;
}

void PrintSequencesClustal(std::ostream& out, const Alignment& alignment, unsigned long) {
  const std::size_t length = FirstLength(alignment);
  // Length 130 gives blocks of 60, 60 and 10 columns; for length 0 the width is 0 and the loop
  // does not start.
  const std::size_t width = std::min(kClustalBlock, length);
  for (std::size_t p = 0; p < length; p += width) {
    const std::size_t count = std::min(width, length - p);
    for (const auto& [label, text] : alignment) {
      WriteLabel(out, label, kLabelField);
      out << ' ';
      // A row shorter than the first prints what it has in this block.
      if (p < text.size())
        out.write(text.data() + p, static_cast<std::streamsize>(std::min(count, text.size() - p)));
      out << std::endl;
    }
    out << std::endl << std::endl;
  }
}
