#!/usr/bin/env python3
"""Reads the alignment writers' output back with Biopython.

Usage: readers_check.py WRITER

WRITER is the outputCtr_write helper. For a few plain DNA alignments, it
writes Fasta, Nexus, strict Phylip and Clustal files, and each must read back
to the same labels and sequences. Prints "N passed, N failed" and exits 1 on
any failure.
"""
import subprocess
import sys
import tempfile
import warnings

from Bio import AlignIO

FILES = [("aln.fasta", "fasta"), ("aln.nex", "nexus"), ("aln.phy", "phylip"),
         ("aln.aln", "clustal")]


def plain_dna(columns):
    # Labels of at most 10 characters, as strict Phylip keeps no more.
    rows = {}
    for r, label in enumerate(["Hum", "Chimp", "Gorilla", "Orang_utan"]):
        text = "".join("ACGT"[(i * (r + 1) + i // 5 + r) % 4] for i in range(columns))
        if r % 2 == 1 and columns > 8:
            text = text[:4] + "---" + text[7:]
        rows[label] = text
    return rows


def main():
    writer = sys.argv[1]
    passed = failed = 0
    warnings.simplefilter("error")  # a reader's warning counts as a failure
    for columns in (7, 60, 61, 121):
        alignment = plain_dna(columns)
        with tempfile.TemporaryDirectory() as tmp:
            stdin = "".join("%s\t%s\n" % kv for kv in alignment.items())
            subprocess.run([writer, tmp], input=stdin, text=True, check=True)
            for name, fmt in FILES:
                where = "%s, %d columns" % (fmt, columns)
                try:
                    got = {rec.id: str(rec.seq) for rec in AlignIO.read(tmp + "/" + name, fmt)}
                except Exception as e:  # report the reader's complaint and go on
                    print("FAIL %s: %s" % (where, e))
                    failed += 1
                    continue
                if got == alignment:
                    passed += 1
                else:
                    print("FAIL %s: read %r, wrote %r" % (where, got, alignment))
                    failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
