#!/bin/sh
# Keldra side by side with INDELible on the same unconstrained jobs.
#
#   bench/peer.sh [runs] [keldra binary]
#
# runs: timed runs of each program per job (default 5); the binary defaults
# to build/keldra under the repository root. INDELible (Debian package
# "indelible") and GNU time (package "time") are installed with apt-get when
# missing (through sudo when not root).
#
# Jobs: a balanced binary tree, every branch 0.1, one data set, Jukes-Cantor:
#   a  64 leaves, root length 10000, no rate variation, no indels
#   b  as a, continuous gamma of shape 0.5, insertions and deletions at 0.05
#      each, negative binomial lengths with r = 2 and q = 0.5 (mean 3)
#   c  as b with 1000 leaves and root length 1000
# INDELible runs with its default algorithm ([TYPE] NUCLEOTIDE 1) and its
# faster one ([TYPE] NUCLEOTIDE 2). Both programs write their alignment to a
# file in FASTA form.
#
# Output: one line per job and INDELible algorithm: minimum and median wall
# time of each program, the ratio of the medians (Keldra / INDELible), the
# peak resident memory of each (largest over the runs) and its ratio.
set -eu

runs=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
keldra=${2:-$root/build/keldra}
case $keldra in /*) ;; *) keldra=$(pwd)/$keldra ;; esac
[ -x "$keldra" ] || { echo "peer.sh: no Keldra binary at $keldra" >&2; exit 1; }

install() {
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y -qq "$@" >/dev/null
  else sudo apt-get install -y -qq "$@" >/dev/null; fi
}
command -v indelible >/dev/null 2>&1 || install indelible
[ -x /usr/bin/time ] || install time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Balanced binary Newick tree of $1 leaves T1..Tn, every branch $2.
tree() {
  awk -v n="$1" -v b="$2" '
    function t(k,   h) {
      if (k == 1) return "T" (++leaf) ":" b
      h = int(k / 2)
      return "(" t(h) "," t(k - h) "):" b
    }
    BEGIN { s = t(n); sub(/:[^:]*$/, "", s); print s ";" }'
}

# keldra_input job leaves length indels
keldra_input() {
  {
    echo "Tree = $(tree "$2" 0.1)"
    echo "Length = $3"
    echo "Seed = 1"
    if [ "$4" = yes ]; then
      echo "Alpha = 0.5"
      echo "Lambda = {0.05, 0.05}"
      echo "GapModel = \"NB\""
      echo "GapParams = {2, 0.5}"
    fi
    echo "Format = \"Fasta\""
    echo "seqFile = \"aln.fas\""
    echo "motifFile = \"sites.txt\""
  } > "$work/$1.kld"
}

# indelible_input job leaves length indels algorithm
indelible_input() {
  dir=$work/$1-indelible$5
  mkdir -p "$dir"
  {
    echo "[TYPE] NUCLEOTIDE $5"
    echo "[SETTINGS]"
    echo "  [output] FASTA"
    echo "  [randomseed] 1"
    echo "[MODEL] m1"
    echo "  [submodel] JC"
    if [ "$4" = yes ]; then
      echo "  [rates] 0 0.5 0"
      echo "  [indelmodel] NB 0.5 2"
      echo "  [insertrate] 0.05"
      echo "  [deleterate] 0.05"
    fi
    echo "[TREE] t1 $(tree "$2" 0.1)"
    echo "[PARTITIONS] p1 [t1 m1 $3]"
    echo "[EVOLVE] p1 1 out"
  } > "$dir/control.txt"
}

# measure dir command...: runs the command $runs times in dir; writes the
# wall times (seconds, one a line) to dir/times and the peak memory in KiB
# (largest of the runs) to dir/peak.
measure() {
  dir=$1
  shift
  : > "$dir/times"
  peak=0
  i=0
  while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%N)
    (cd "$dir" && /usr/bin/time -v -o "$dir/time.txt" "$@" >/dev/null 2>&1)
    end=$(date +%s%N)
    echo "$start $end" | awk '{ printf "%.4f\n", ($2 - $1) / 1e9 }' >> "$dir/times"
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$dir/time.txt")
    [ "$kb" -gt "$peak" ] && peak=$kb
    i=$((i + 1))
  done
  echo "$peak" > "$dir/peak"
}

# stats file: "min median"
stats() {
  sort -n "$1" | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%.3f %.3f", v[1], m }'
}

echo "Keldra: $keldra"
echo "INDELible: $(command -v indelible) ($(dpkg-query -W -f='${Version}' indelible 2>/dev/null || echo '?'))"
echo "CPU: $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1); runs per program and job: $runs"
echo
printf '%-4s %-9s %9s %9s %9s %9s %7s %10s %10s %7s\n' job INDELible \
  k_min k_med i_min i_med t_ratio k_peakKiB i_peakKiB m_ratio

for job in a b c; do
  case $job in
    a) leaves=64 length=10000 indels=no ;;
    b) leaves=64 length=10000 indels=yes ;;
    c) leaves=1000 length=1000 indels=yes ;;
  esac
  mkdir -p "$work/$job-keldra"
  keldra_input "$job" "$leaves" "$length" "$indels"
  mv "$work/$job.kld" "$work/$job-keldra/job.kld"
  for algorithm in 1 2; do
    indelible_input "$job" "$leaves" "$length" "$indels" "$algorithm"
  done
  measure "$work/$job-keldra" "$keldra" job.kld
  measure "$work/$job-indelible1" indelible
  measure "$work/$job-indelible2" indelible
  [ -s "$work/$job-keldra/aln.fas" ] || { echo "peer.sh: Keldra wrote no alignment for job $job" >&2; exit 1; }
  for algorithm in 1 2; do
    d=$work/$job-indelible$algorithm
    [ -s "$d/out_TRUE.fas" ] || [ -s "$d/out.fas" ] ||
      { echo "peer.sh: INDELible wrote no alignment for job $job" >&2; exit 1; }
    name=default
    [ "$algorithm" = 2 ] && name=fast
    set -- $(stats "$work/$job-keldra/times") $(stats "$d/times")
    kp=$(cat "$work/$job-keldra/peak")
    ip=$(cat "$d/peak")
    printf '%-4s %-9s %9s %9s %9s %9s %7s %10s %10s %7s\n' "$job" "$name" "$1" "$2" "$3" "$4" \
      "$(awk -v k="$2" -v i="$4" 'BEGIN { printf "%.3f", k / i }')" "$kp" "$ip" \
      "$(awk -v k="$kp" -v i="$ip" 'BEGIN { printf "%.3f", k / i }')"
  done
done
