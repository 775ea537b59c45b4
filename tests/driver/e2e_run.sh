#!/usr/bin/env bash
# Runs the program once in a scratch copy of the end-to-end data under a
# frozen clock and compares its standard output, error stream, exit status
# and the files it writes with a golden directory; prints a diff on mismatch.
#
#   e2e_run.sh [--emulator QEMU] PROGRAM DATA_DIR GOLDEN_DIR STDIN_FILE -- ARGS...
#
# The clock is fixed by preloading libfaketime directly (never through the
# faketime wrapper, whose shared state hangs a 32-bit program started by the
# 64-bit wrapper). The single quotes keep $LIB for the dynamic loader, which
# expands it to the library folder of the program's own target. With
# --emulator the program runs under that user-mode emulator (qemu-i386), and
# the preload is handed to the emulated program only.
#
# STDIN_FILE is a file of DATA_DIR fed to standard input, or "none".
# GOLDEN_DIR holds "stdout", "stderr", "status" and, under "files/", every
# file the run creates (none when absent). With KELDRA_UPDATE_GOLDEN=1 the
# golden directory is rewritten from the run instead.
set -u
emulator=
if [ "${1:-}" = --emulator ]; then
  emulator=$2
  shift 2
fi
program=$1 data=$2 golden=$3 stdin_file=$4
shift 4
[ "${1:-}" = "--" ] && shift

scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
work=$scratch/work actual=$scratch/actual
mkdir -p "$work" "$actual/files"
cp -R "$data/." "$work/"
# Inputs are dated in the past, so that every file the run writes (also one
# that replaces an input of the same name, like an example's earlier output)
# is newer than they are.
find "$work" -exec touch -h -d '2000-01-01 00:00:00' {} +

# The preloaded library comes before the sanitizer run-time, which a
# sanitizer build must tolerate.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
preload='/usr/$LIB/faketime/libfaketime.so.1'
clock='2020-01-01 00:00:00'
input=/dev/null
[ "$stdin_file" != none ] && input=$work/$stdin_file
# The preload reaches the program alone: a process that loads libfaketime
# first makes shared state of its own and hands it down, which a program of
# the other target cannot read (it hangs).
if [ -n "$emulator" ]; then
  (cd "$work" && "$emulator" -E "LD_PRELOAD=$preload" -E "FAKETIME=$clock" -E TZ=UTC \
      "$program" "$@" < "$input" > "$actual/stdout" 2> "$actual/stderr")
else
  (cd "$work" && LD_PRELOAD=$preload FAKETIME=$clock TZ=UTC \
      "$program" "$@" < "$input" > "$actual/stdout" 2> "$actual/stderr")
fi
echo $? > "$actual/status"

# Every file written by the run is an output.
(cd "$work" && find . -type f -newermt '2001-01-01 00:00:00' | sort) |
  while read -r f; do
    mkdir -p "$actual/files/$(dirname "$f")"
    cp "$work/$f" "$actual/files/$f"
  done

if [ "${KELDRA_UPDATE_GOLDEN:-0}" = 1 ]; then
  rm -rf "$golden"
  mkdir -p "$golden"
  cp -R "$actual/." "$golden/"
  rmdir "$golden/files" 2>/dev/null
  echo "golden output written to $golden"
  exit 0
fi

expected=$scratch/expected
mkdir -p "$expected/files"
cp -R "$golden/." "$expected/" 2>/dev/null
if diff -ru "$expected" "$actual"; then
  exit 0
fi
echo "mismatch with $golden (rerun with KELDRA_UPDATE_GOLDEN=1 to rewrite it)"
exit 1
