# Reads the alignment writers' output back with an independent reader
# (Biopython), when the system Python has it.
execute_process(COMMAND /usr/bin/python3 -c "import Bio"
                RESULT_VARIABLE KELDRA_BIOPYTHON_MISSING
                OUTPUT_QUIET ERROR_QUIET)
if(KELDRA_BIOPYTHON_MISSING EQUAL 0)
  add_executable(outputCtr_write outputCtr_write.cpp)
  target_link_libraries(outputCtr_write PRIVATE
    keldra_driver keldra_evolution keldra_promoter keldra_param)
  add_test(NAME outputCtr_readers
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/readers_check.py
                   $<TARGET_FILE:outputCtr_write>)
  set_tests_properties(outputCtr_readers PROPERTIES TIMEOUT 60)
else()
  message(STATUS "Biopython not found for /usr/bin/python3: alignment reader check skipped")
endif()
