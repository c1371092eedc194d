# What the build's folders share, included once by the top-level CMakeLists
# before any folder is added.

# Python writes the deliverables' property list, resources and install text,
# and runs many tests; the Linux plug-in with lmhost alone needs none of it.
if(WIN32 OR APPLE OR QUAYLINE_TESTS)
  find_package(Python3 3.6 REQUIRED COMPONENTS Interpreter)
endif()

# The Python modules that build steps, tests and tools share; a script that
# imports one runs with this folder on its PYTHONPATH.
set(QUAYLINE_PYTHON_SUPPORT ${PROJECT_SOURCE_DIR}/python)
# For a test's ENVIRONMENT_MODIFICATION, in the platform's list form.
set(QUAYLINE_PYTHON_SUPPORT_PATH "PYTHONPATH=path_list_prepend:${QUAYLINE_PYTHON_SUPPORT}")

# The plug-in as lmhost loads it: the bundle folder on a Mac, whose Info.plist
# names the executable, the binary itself elsewhere.
if(APPLE)
  set(QUAYLINE_PLUGIN $<TARGET_BUNDLE_DIR:Quayline>)
else()
  set(QUAYLINE_PLUGIN $<TARGET_FILE:Quayline>)
endif()

# The seeded random runs that every build of the plug-in must pass, and the
# first seed, steps and runs of them, for a check that reads their report.
set(QUAYLINE_RANDOM_SEED 1)
set(QUAYLINE_RANDOM_STEPS 300)
set(QUAYLINE_RANDOM_REPEAT 20)
set(QUAYLINE_RANDOM_RUNS
    --random ${QUAYLINE_RANDOM_SEED} --steps ${QUAYLINE_RANDOM_STEPS} --repeat ${QUAYLINE_RANDOM_REPEAT})

# A MinGW toolchain's dlltool makes the import libraries of the bus. It leaves
# empty temporary files behind, so they go to the build folder.
if(WIN32 AND NOT MSVC)
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "dlltool not found: set CMAKE_DLLTOOL to the toolchain's dlltool")
  endif()
  set(quayline_dlltool_temp ${PROJECT_BINARY_DIR}/dlltool-temp)
  file(MAKE_DIRECTORY ${quayline_dlltool_temp})
  set(QUAYLINE_DLLTOOL ${CMAKE_COMMAND} -E env TMPDIR=${quayline_dlltool_temp} ${CMAKE_DLLTOOL}
                       --machine i386:x86-64 --dllname Confluxor.dll)
endif()

# quayline_skipped_test(<name> <tool>)
#
# A check whose tool is missing is registered anyway and reported as skipped,
# with the tool in its name, so that it is never passed silently.
function(quayline_skipped_test name tool)
  add_test(NAME "${name} (needs ${tool})" COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: ${name} needs ${tool}")
  set_tests_properties("${name} (needs ${tool})" PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
  message(STATUS "${name} will be skipped: it needs ${tool}")
endfunction()

# quayline_install_text(<platform> [VALUES NAME=VALUE...] [CHOICES PART=VARIANT...])
#
# Installs INSTALL.txt, the install text of <platform> (windows or macos),
# written from its template by cmake/install_text.py with this version and
# the values and variants given, so the archive's text has one source.
function(quayline_install_text platform)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "VALUES;CHOICES")
  set(script ${PROJECT_SOURCE_DIR}/cmake/install_text.py)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/INSTALL.txt)
  set(options --value VERSION=${PROJECT_VERSION})
  foreach(value IN LISTS arg_VALUES)
    list(APPEND options --value ${value})
  endforeach()
  foreach(choice IN LISTS arg_CHOICES)
    list(APPEND options --choice ${choice})
  endforeach()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -B ${script} ${platform} ${text} ${options}
    OUTPUT_VARIABLE inputs
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not write the install text for ${platform}")
  endif()
  # The script names the templates it read.
  string(STRIP "${inputs}" inputs)
  string(REPLACE "\n" ";" inputs "${inputs}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${inputs})
  install(FILES ${text} DESTINATION .)
endfunction()

# quayline_runtime_dlls_beside(<target>)
#
# Windows finds the DLLs of a program only beside it: a native Windows build
# copies those of everything the executable links (the bus stand-in,
# GoogleTest's) into its folder after each build.
function(quayline_runtime_dlls_beside target)
  if(WIN32 AND NOT CMAKE_CROSSCOMPILING)
    set(dlls $<TARGET_RUNTIME_DLLS:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "$<$<BOOL:${dlls}>:${CMAKE_COMMAND};-E;copy_if_different;${dlls};$<TARGET_FILE_DIR:${target}>>"
      COMMAND_EXPAND_LISTS)
  endif()
endfunction()

# quayline_gtest(<target> [<gtest_discover_tests options>...])
#
# Registers the tests of a GoogleTest program, with its DLLs beside it on
# Windows. A cross build cannot run the program, so it only builds it: that
# shows that the target platform's toolchain compiles and links it, not that
# its tests pass there. The program's files are compiled together, as
# GoogleTest's headers took most of the time of compiling each on its own.
function(quayline_gtest target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  quayline_runtime_dlls_beside(${target})
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()
