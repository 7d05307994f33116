# Resources compiled into a library: a manifest lists them, one per line,
#   ID TYPE FILE
# ID a number from 1 to 65535, TYPE RCDATA (bytes: PNG images and other
# data), DIALOG (the text of a DIALOGEX statement), ICON (a PNG icon) or any
# other word (a resource type of that name), FILE relative to the manifest.
# '#' starts a comment. The build turns the manifest into a source file that
# registers the resources with the module that contains them when it loads
# (vorlane::win::RegisterModuleResources) and unregisters them when it
# unloads; FindResourceW and friends then find them by id.
#
# Included, this file defines vorlane_embed_resources(TARGET MANIFEST
# FUNCTION); run with cmake -P (MANIFEST, OUTPUT and FUNCTION set) it writes
# the source file. FUNCTION names a C++ function (with its namespace) that
# registers the resources on demand and returns the module handle; the
# static registration calls it too.

function(vorlane_read_resource_manifest manifest out_entries)
  file(STRINGS "${manifest}" _lines)
  get_filename_component(_dir "${manifest}" DIRECTORY)
  set(_entries "")
  set(_line_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _line_number "${_line_number} + 1")
    string(REGEX REPLACE "#.*$" "" _line "${_line}")
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "")
      continue()
    endif()
    string(REGEX MATCH "^([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+(.+)$" _match "${_line}")
    if(NOT _match)
      message(FATAL_ERROR "${manifest}:${_line_number}: expected ID TYPE FILE")
    endif()
    set(_id "${CMAKE_MATCH_1}")
    set(_type "${CMAKE_MATCH_2}")
    set(_file "${_dir}/${CMAKE_MATCH_3}")
    if(_id LESS 1 OR _id GREATER 65535)
      message(FATAL_ERROR "${manifest}:${_line_number}: id ${_id} is not between 1 and 65535")
    endif()
    if(NOT EXISTS "${_file}")
      message(FATAL_ERROR "${manifest}:${_line_number}: no file ${_file}")
    endif()
    list(APPEND _entries "${_id}|${_type}|${_file}")
  endforeach()
  set(${out_entries} "${_entries}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  vorlane_read_resource_manifest("${MANIFEST}" _entries)
  string(REGEX REPLACE "::[^:]*$" "" _namespace "${FUNCTION}")
  string(REGEX REPLACE "^.*::" "" _function "${FUNCTION}")
  set(_arrays "")
  set(_table "")
  set(_index 0)
  foreach(_entry IN LISTS _entries)
    string(REPLACE "|" ";" _parts "${_entry}")
    list(GET _parts 0 _id)
    list(GET _parts 1 _type)
    list(GET _parts 2 _file)
    file(READ "${_file}" _hex HEX)
    string(LENGTH "${_hex}" _hex_length)
    math(EXPR _size "${_hex_length} / 2")
    if(_size EQUAL 0)
      set(_bytes "0")
    else()
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    endif()
    if(_type STREQUAL "RCDATA")
      set(_type_expr "RT_RCDATA")
    elseif(_type STREQUAL "DIALOG")
      set(_type_expr "RT_DIALOG")
    elseif(_type STREQUAL "ICON")
      set(_type_expr "RT_GROUP_ICON")
    else()
      set(_type_expr "L\"${_type}\"")
    endif()
    string(APPEND _arrays "// ${_file}\nconst unsigned char kResource${_index}[] = {${_bytes}};\n")
    string(APPEND _table "    {${_type_expr}, MAKEINTRESOURCEW(${_id}), kResource${_index}, ${_size}},\n")
    math(EXPR _index "${_index} + 1")
  endforeach()
  if(_index EQUAL 0)
    set(_table "    {nullptr, nullptr, nullptr, 0},\n")
  endif()
  set(_source "// Generated from ${MANIFEST} by embed_resources.cmake; edit the manifest instead.
#include \"win_resource.h\"

namespace ${_namespace} {
HMODULE ${_function}();
}  // namespace ${_namespace}

namespace {

${_arrays}
const vorlane::win::ResourceEntry kEntries[] = {
${_table}};
constexpr std::size_t kEntryCount = ${_index};

HMODULE g_module = nullptr;

// Unregisters the resources when the library unloads.
struct Registration {
  Registration() { ${FUNCTION}(); }
  ~Registration() {
    if (g_module) vorlane::win::UnregisterModuleResources(g_module);
  }
} g_registration;

}  // namespace

namespace ${_namespace} {

HMODULE ${_function}() {
  if (!g_module) g_module = vorlane::win::RegisterModuleResources(&g_module, kEntries, kEntryCount);
  return g_module;
}

}  // namespace ${_namespace}
")
  file(WRITE "${OUTPUT}.tmp" "${_source}")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(VORLANE_EMBED_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(vorlane_embed_resources target manifest function)
  vorlane_read_resource_manifest("${manifest}" _entries)
  set(_files "")
  foreach(_entry IN LISTS _entries)
    string(REPLACE "|" ";" _parts "${_entry}")
    list(GET _parts 2 _file)
    list(APPEND _files "${_file}")
  endforeach()
  # A changed manifest can list other files: configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  set(_output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(
    OUTPUT "${_output}"
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUTPUT=${_output} -DFUNCTION=${function}
            -P "${VORLANE_EMBED_RESOURCES_SCRIPT}"
    DEPENDS "${manifest}" ${_files} "${VORLANE_EMBED_RESOURCES_SCRIPT}"
    COMMENT "Embedding the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${_output}")
endfunction()
