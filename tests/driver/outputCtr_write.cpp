// Writes one alignment, read from standard input as "label<TAB>text" lines, in
// the four alignment formats to DIR/aln.fasta, DIR/aln.nex, DIR/aln.phy and
// DIR/aln.aln, with no output flags. Used to check the files with an
// independent reader. Exit status 0 on success, 1 on bad use or a failed write.
#include "driver/outputCtr.h"

#include <fstream>
#include <iostream>
#include <map>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DIR < alignment" << std::endl;
    return 1;
  }
  std::map<std::string, std::string> alignment;
  for (std::string line; std::getline(std::cin, line);) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      std::cerr << "no tab in input line: " << line << std::endl;
      return 1;
    }
    alignment[line.substr(0, tab)] = line.substr(tab + 1);
  }

  const struct {
    unsigned long format;
    const char* file;
  } outputs[] = {{FMT_FASTA, "aln.fasta"},
                 {FMT_NEXUS, "aln.nex"},
                 {FMT_PHYLIP, "aln.phy"},
                 {FMT_CLUSTAL, "aln.aln"}};
  for (const auto& o : outputs) {
    const std::string path = std::string(argv[1]) + "/" + o.file;
    std::ofstream out(path);
    SetFormat(o.format, 1, nullptr);
    preOutput(out);
    SaveAlignment(out, alignment, 0);
    out.close();
    if (!out) {
      std::cerr << "cannot write " << path << std::endl;
      return 1;
    }
  }
  return 0;
}
