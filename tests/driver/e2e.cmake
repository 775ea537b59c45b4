# End-to-end runs of the built program. Each case runs in its own scratch copy
# of tests/data/e2e under a frozen clock (libfaketime preloaded), so generated
# roots, random trees and fixed "Seed" values repeat, and is compared with
# tests/data/golden/<case>: standard output, error stream, exit status and
# every file written. Rewrite the golden files after an intended change with
#   KELDRA_UPDATE_GOLDEN=1 ctest --test-dir <build> -R '^e2e\.'
# The i386 build registers every case a second time as e2e-qemu.<case>
# (label "qemu"), run explicitly through qemu-i386 when it is installed, so
# the emulated path is checked also where the kernel runs i386 natively.
find_file(KELDRA_LIBFAKETIME libfaketime.so.1
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/faketime NO_DEFAULT_PATH)
if(NOT KELDRA_LIBFAKETIME)
  message(WARNING "libfaketime not found for this target: the end-to-end tests are not registered")
  return()
endif()
if(KELDRA_I386)
  find_program(KELDRA_QEMU_I386 NAMES qemu-i386-static qemu-i386)
endif()

set(KELDRA_E2E_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/e2e_run.sh)
set(KELDRA_E2E_DATA ${CMAKE_CURRENT_SOURCE_DIR}/../data/e2e)
set(KELDRA_E2E_GOLDEN ${CMAKE_CURRENT_SOURCE_DIR}/../data/golden)

# keldra_e2e(<case> [DATA <input directory>] [STDIN <file of the input
#            directory>] ARGS <command-line arguments>)
function(keldra_e2e name)
  cmake_parse_arguments(E "" "DATA;STDIN" "ARGS" ${ARGN})
  if(NOT E_DATA)
    set(E_DATA ${KELDRA_E2E_DATA})
  endif()
  if(NOT E_STDIN)
    set(E_STDIN none)
  endif()
  set(run $<TARGET_FILE:keldra> ${E_DATA} ${KELDRA_E2E_GOLDEN}/${name} ${E_STDIN}
          -- ${E_ARGS})
  add_test(NAME e2e.${name} COMMAND ${KELDRA_E2E_RUNNER} ${run})
  set_tests_properties(e2e.${name} PROPERTIES LABELS e2e TIMEOUT 60)
  if(KELDRA_QEMU_I386)
    add_test(NAME e2e-qemu.${name}
             COMMAND ${KELDRA_E2E_RUNNER} --emulator ${KELDRA_QEMU_I386} ${run})
    set_tests_properties(e2e-qemu.${name} PROPERTIES LABELS "e2e;qemu" TIMEOUT 60)
  endif()
endfunction()

# The examples of the README run to completion.
keldra_e2e(example_promoters DATA ${PROJECT_SOURCE_DIR}/examples ARGS promoters.kld)
keldra_e2e(example_random_tree DATA ${PROJECT_SOURCE_DIR}/examples ARGS random_tree.kld)

# Formats, output settings and run shapes.
keldra_e2e(fasta ARGS promoter.kld)
keldra_e2e(nexus_given_root ARGS nexus.kld)
keldra_e2e(phylip_gap_plus ARGS phylip.kld)
keldra_e2e(clustal_single_gap_lower ARGS clustal.kld)
keldra_e2e(translate ARGS translate.kld)
keldra_e2e(repeat3_steps ARGS repeat3.kld)
keldra_e2e(output_files ARGS outfiles.kld)
keldra_e2e(same_output_file ARGS same_file.kld)
keldra_e2e(random_tree ARGS randtree.kld)
keldra_e2e(random_tree_given_root ARGS randtree4.kld)
keldra_e2e(random_tree_for_tree_and_number ARGS tree_and_number.kld)
keldra_e2e(error_random_tree_file_blocked
  DATA ${KELDRA_E2E_DATA}/blocked ARGS random.kld)
keldra_e2e(markov_roots ARGS markov.kld)
keldra_e2e(sections ARGS sections.kld)
keldra_e2e(defaults ARGS small.kld)
keldra_e2e(stdin STDIN promoter.kld ARGS -)
keldra_e2e(repeat0 ARGS repeat0.kld)
keldra_e2e(unlabelled_root ARGS unlabelled_root.kld)
keldra_e2e(full_disk ARGS full_disk.kld)

# Switches.
keldra_e2e(switch_no_alignment ARGS -S nexus.kld)
keldra_e2e(switch_no_report ARGS -M promoter.kld)
keldra_e2e(switch_neither_to_files ARGS -s -m outfiles.kld)
keldra_e2e(switch_buffered ARGS -B small.kld)
keldra_e2e(switch_unbuffered ARGS -uS nexus.kld)
keldra_e2e(switch_version ARGS -V small.kld)
keldra_e2e(switch_unknown ARGS -Sx small.kld)
keldra_e2e(no_arguments)

# Several files: a failure in the middle does not stop the others.
keldra_e2e(three_files_middle_fails ARGS small.kld bad_syntax.kld nexus.kld)
keldra_e2e(three_files_middle_run_fails ARGS small.kld err/format.kld small.kld)
keldra_e2e(missing_file ARGS no_such.kld small.kld)

# Errors: one row per message, with its stream and exit status.
foreach(case
    notree treepara3 treepara_neg treepara_str basefreqs gapparams tfxor tfor
    format translate model model_params evolution root_char seqfile motiffile
    element element6 seq_size seq_constraint noroot length_size
    transprob_none transprob_format transprob_size unable_root width matrix tss)
  keldra_e2e(error_${case} ARGS err/${case}.kld)
endforeach()

# Root generation that ends the program names its reason without DEBUG.
keldra_e2e(error_site_before_start ARGS err/site_before_start.kld)
keldra_e2e(error_threshold_above_one ARGS err/threshold.kld)
