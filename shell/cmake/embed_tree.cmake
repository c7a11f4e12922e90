# Writes an assembler file that embeds every file under APP_DIR with .incbin,
# plus a C++ table of {url path, data, size} for those files.
#
# Run at build time (cmake -P) so added, removed and changed files are picked
# up on every build. Outputs are rewritten only when their text changes, so an
# unchanged tree causes no reassembly. Each file's size and MD5 are written
# into the assembler text: the assembler does not track .incbin inputs, so a
# changed file must change the .S itself to force reassembly.
#
# Inputs: -DAPP_DIR=<folder> -DOUT_DIR=<folder>
cmake_minimum_required(VERSION 3.25)

if(NOT APP_DIR OR NOT OUT_DIR)
  message(FATAL_ERROR "embed_tree.cmake needs -DAPP_DIR=... and -DOUT_DIR=...")
endif()
if(NOT IS_DIRECTORY "${APP_DIR}")
  message(FATAL_ERROR
    "The studio page tree was not found at '${APP_DIR}'. "
    "Build the page first, or configure with -DKINDRA_APP_DIR=<folder>.")
endif()
file(REAL_PATH "${APP_DIR}" app_dir)

# Paths below the tree are cut from the globbed ones as text: CMake's path
# commands would turn a backslash into a separator.
string(LENGTH "${app_dir}/" prefix_length)
file(GLOB_RECURSE found LIST_DIRECTORIES false "${app_dir}/*")
set(files "")
foreach(path IN LISTS found)
  if(IS_DIRECTORY "${path}")
    continue()
  endif()
  string(SUBSTRING "${path}" ${prefix_length} -1 rel)
  if(rel MATCHES "\\\\")
    # The server refuses backslashes in request paths, so such a file could
    # never be requested.
    message(WARNING "Not embedding '${rel}': a path with a backslash cannot be requested.")
    continue()
  endif()
  list(APPEND files "${path}")
endforeach()
list(SORT files)

# Text inside a double-quoted string, for both the assembler and C++.
string(ASCII 1 first_control)
string(ASCII 31 last_control)
string(ASCII 127 delete_char)
function(quote_for_string out text)
  if(text MATCHES "[${first_control}-${last_control}${delete_char}]")
    message(FATAL_ERROR "Cannot embed a file whose path has control characters: ${text}")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  # Keep "??x" from ever being read as a trigraph.
  string(REPLACE "?" "\\?" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(asm "/* Generated at build time by embed_tree.cmake. Do not edit. */\n")
string(APPEND asm "\t.section .rodata.kindra_app_tree,\"a\",@progbits\n")
set(decls "")
set(rows "")
set(index 0)
foreach(path IN LISTS files)
  string(SUBSTRING "${path}" ${prefix_length} -1 rel)
  file(SIZE "${path}" size)
  file(MD5 "${path}" md5)
  quote_for_string(asm_path "${path}")
  quote_for_string(url "/${rel}")
  set(sym "kindra_app_file_${index}")
  string(APPEND asm
    "\n/* file ${index}: ${size} bytes, md5 ${md5} */\n"
    "\t.balign 16\n"
    "\t.globl ${sym}_begin\n\t.hidden ${sym}_begin\n"
    "${sym}_begin:\n"
    "\t.incbin \"${asm_path}\"\n"
    "\t.globl ${sym}_end\n\t.hidden ${sym}_end\n"
    "${sym}_end:\n")
  string(APPEND decls
    "extern const unsigned char ${sym}_begin[];\n"
    "extern const unsigned char ${sym}_end[];\n")
  string(APPEND rows
    "      {\"${url}\", ${sym}_begin,\n"
    "       static_cast<std::size_t>(${sym}_end - ${sym}_begin)},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND asm "\n\t.section .note.GNU-stack,\"\",@progbits\n")

set(cpp "// Generated at build time by embed_tree.cmake. Do not edit.\n")
string(APPEND cpp "#include \"embedded_tree.h\"\n\n")
if(index GREATER 0)
  string(APPEND cpp "extern \"C\" {\n${decls}}\n\n")
  string(APPEND cpp
    "namespace kindra::shell {\n\n"
    "std::span<const EmbeddedFile> embeddedFiles() {\n"
    "  static const EmbeddedFile files[] = {\n${rows}  };\n"
    "  return files;\n}\n\n"
    "}  // namespace kindra::shell\n")
else()
  string(APPEND cpp
    "namespace kindra::shell {\n\n"
    "std::span<const EmbeddedFile> embeddedFiles() { return {}; }\n\n"
    "}  // namespace kindra::shell\n")
endif()

function(write_if_changed dest text)
  file(WRITE "${dest}.tmp" "${text}")
  file(COPY_FILE "${dest}.tmp" "${dest}" ONLY_IF_DIFFERENT)
  file(REMOVE "${dest}.tmp")
endfunction()

file(MAKE_DIRECTORY "${OUT_DIR}")
write_if_changed("${OUT_DIR}/app_tree.S" "${asm}")
write_if_changed("${OUT_DIR}/app_tree_table.cpp" "${cpp}")
