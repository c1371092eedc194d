# The plug-in property list, shared by both deliverables: the Windows library
# carries it as a resource, the macOS bundle among its Resources and, in the
# words of its Info.plist, read from the same table. Only property_list.py
# reads the table.
set(QUAYLINE_PROPERTY_TABLE ${CMAKE_CURRENT_LIST_DIR}/PropertyList.txt)
set(quayline_property_writer ${CMAKE_CURRENT_LIST_DIR}/property_list.py)
set(quayline_property_writer_command
    ${CMAKE_COMMAND} -E env PYTHONPATH=${QUAYLINE_PYTHON_SUPPORT} ${Python3_EXECUTABLE} -B ${quayline_property_writer})

# quayline_property_list(OUTPUT <path>)
#
# Writes the plug-in property list (the host's binary form of the table) to
# <path> at build time. Call it in the directory of a target that builds
# <path> (a custom target depending on it will do); the file is rewritten
# whenever the table or its writer changes.
function(quayline_property_list)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT" "")
  if(NOT arg_OUTPUT OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quayline_property_list: usage: quayline_property_list(OUTPUT <path>)")
  endif()
  add_custom_command(
    OUTPUT ${arg_OUTPUT}
    COMMAND ${quayline_property_writer_command} ${QUAYLINE_PROPERTY_TABLE} ${arg_OUTPUT}
    DEPENDS ${QUAYLINE_PROPERTY_TABLE} ${quayline_property_writer} ${QUAYLINE_PYTHON_SUPPORT}/build_output.py
    COMMENT "Writing the plug-in property list ${arg_OUTPUT}"
    VERBATIM)
endfunction()

# quayline_read_property_values()
#
# Sets QUAYLINE_PROPERTY_<key> to the value of each property of the table, for
# a build that writes the values in words as well.
function(quayline_read_property_values)
  set(values ${CMAKE_CURRENT_BINARY_DIR}/PropertyValues.cmake)
  execute_process(
    COMMAND ${quayline_property_writer_command} --cmake-values ${QUAYLINE_PROPERTY_TABLE} ${values}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not read the property table ${QUAYLINE_PROPERTY_TABLE}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUAYLINE_PROPERTY_TABLE}
                                                                 ${quayline_property_writer})
  include(${values})
  foreach(key IN LISTS QUAYLINE_PROPERTY_KEYS)
    set(QUAYLINE_PROPERTY_${key} "${QUAYLINE_PROPERTY_${key}}" PARENT_SCOPE)
  endforeach()
endfunction()
