#!/usr/bin/env python3
"""Writes the input alignments and the expected writer outputs in this folder.

The writers are re-stated here from the format descriptions, independently of
the C++ code, so that the golden files check it rather than echo it. Run it
from any directory; it rewrites every aln_*.txt and golden file here.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
LABELS = ["Hum", "Chimp_sample", "Gorilla_gorilla_0001"]  # 3, 12 and 20 characters
NEXUS_BLOCK = "BEGIN PAUP;\n\tset criterion=parsimony;\nEND;"
FORMATS = {0: "fasta", 1: "nexus", 2: "phylip", 3: "clustal"}


def row(r, cols, d):
    out = []
    for i in range(cols):
        c = "ACGT"[(i * (r + 1) + i // 5 + d * 5 + r) % 4]
        if (i // 7 + r + d) % 3 != 0:
            c = c.lower()
        if r == 1 and 10 <= i < 14:
            c = "-"
        if r == 2 and 10 <= i < 14:
            c = "+"
        if r == 0 and 30 <= i < 33:
            c = "="
        out.append(c)
    return "".join(out)


def alignment(cols, d):
    return {label: row(r, cols, d) for r, label in enumerate(LABELS)}


def no_plus(text):
    return text.replace("+", "-").replace("=", "-")


def field(label, width):
    return label.ljust(width)


def fasta(aln):
    s = ""
    for label in sorted(aln):
        text = aln[label]
        s += ">" + label + "\n"
        for p in range(0, len(text), 60):
            s += text[p:p + 60] + "\n"
        s += "\n"
    return s


def nexus(aln, block):
    first = aln[sorted(aln)[0]]
    s = "BEGIN DATA;\n"
    s += "\tDIMENSIONS NTAX=%d NCHAR=%d;\n" % (len(aln), len(first))
    s += '\tFORMAT DATATYPE=DNA MISSING=? GAP=- MATCHCHAR=. EQUATE="+=- ==-";\n'
    s += "\tMATRIX\n"
    for label in sorted(aln):
        s += field(label, 15) + " " + aln[label] + "\n"
    s += ";\nEND;\n\n"
    if block is not None:
        s += block + "\n\n"
    return s


def phylip(aln):
    first = aln[sorted(aln)[0]]
    s = "%d %d\n" % (len(aln), len(first))
    for label in sorted(aln):
        s += field(label[:10], 10) + aln[label] + "\n"
    return s + "\n"


def clustal(aln):
    first = aln[sorted(aln)[0]]
    s = ""
    for p in range(0, len(first), 60):
        for label in sorted(aln):
            s += field(label, 15) + " " + aln[label][p:p + 60] + "\n"
        s += "\n\n"
    return s


def header(fmt):
    if fmt == 1:
        return "#NEXUS\n[Created by KLD]\n"
    if fmt == 3:
        return "CLUSTAL multiple sequence alignment (Created by KLD)\n\n\n"
    return ""


def block(fmt, aln, extra):
    filtered = {k: no_plus(v) for k, v in aln.items()}
    if fmt == 1:
        return nexus(filtered, extra)
    if fmt == 2:
        return phylip(filtered)
    if fmt == 3:
        return clustal(filtered)
    return fasta(filtered)


def write(name, text):
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        f.write(text)


def main():
    cases = [("%d" % cols, cols, 1) for cols in (60, 61, 120, 121)] + [("61x3", 61, 3)]
    for tag, cols, sets in cases:
        alns = [alignment(cols, d) for d in range(sets)]
        write("aln_%s.txt" % tag, "//\n".join(
            "".join("%s\t%s\n" % (k, a[k]) for k in LABELS) for a in alns))
        for fmt, name in FORMATS.items():
            extra = NEXUS_BLOCK if sets > 1 else None
            s = header(fmt)
            for d, a in enumerate(alns):
                if sets > 1:
                    s += "SEQDATA:\t%d\n" % (d + 1)
                s += block(fmt, a, extra)
            write("%s_%s.txt" % (name, tag), s)


if __name__ == "__main__":
    main()
