# Reads the PE headers of the built files with objdump and checks them:
#   PLUGIN    a 32-bit DLL named KVJFWRIT.KXF that exports exactly
#             KVXDLget_ext @1, KVXDLbegin_write @2, KVXDLwrite_block @3,
#             KVXDLend_write @4, KVXDLget_ver @5 and WEP @100, by those plain
#             names, and nothing else;
#   PLUGIN and every file of PROGRAMS import from system DLLs only
#             (KERNEL32, msvcrt, the api-ms-win-crt sets): the C++, GCC and
#             threads runtimes are linked in, not shipped beside them;
#   every file of LARGE_ADDRESS_AWARE is marked so (4 GiB of address space
#             under 64-bit Windows, not 2).
#
#   cmake -DOBJDUMP=... -DPLUGIN=KVJFWRIT.KXF [-DPROGRAMS=a.exe;b.exe] [-DLARGE_ADDRESS_AWARE=a.exe]
#         -P check_pe.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

function(read_headers file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(check_imports file text)
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${text}")
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND names ${name})
    string(TOLOWER "${name}" lower)
    if(NOT lower MATCHES "^(kernel32\\.dll|msvcrt\\.dll|api-ms-win-crt-[a-z0-9-]+\\.dll)$")
      fail("${file} imports ${name}, which is not a system DLL")
    endif()
  endforeach()
  if(NOT names)
    fail("${file} has no import table")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
  get_filename_component(short ${file} NAME)
  message(STATUS "${short} imports: ${names}")
endfunction()

read_headers(${PLUGIN} text)

if(NOT text MATCHES "file format pei-i386")
  fail("${PLUGIN} is not a 32-bit x86 PE file")
endif()
if(NOT text MATCHES "Characteristics 0x[0-9a-fA-F]+\n([\t ]+[^\n]+\n)*[\t ]+DLL\n")
  fail("${PLUGIN} is not marked as a DLL")
endif()
if(NOT text MATCHES "Name[\t ]+[0-9a-fA-F]+ KVJFWRIT\\.KXF\n")
  fail("the export directory does not name the library KVJFWRIT.KXF")
endif()

# Ordinal of every exported address: [index] +base[ordinal] rva Export RVA.
string(REGEX MATCH "Ordinal Base[\t ]+([0-9]+)" _ "${text}")
set(base ${CMAKE_MATCH_1})
string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] [0-9a-fA-F]+ [A-Za-z]+ RVA" entries "${text}")
set(ordinals "")
foreach(entry ${entries})
  string(REGEX MATCH "\\+base\\[ *([0-9]+)\\] [0-9a-fA-F]+ ([A-Za-z]+) RVA" _ "${entry}")
  list(APPEND ordinals ${CMAKE_MATCH_1})
  if(NOT CMAKE_MATCH_2 STREQUAL "Export")
    fail("ordinal ${CMAKE_MATCH_1} is a ${CMAKE_MATCH_2}")
  endif()
endforeach()
list(SORT ordinals COMPARE NATURAL)
if(NOT ordinals STREQUAL "1;2;3;4;5;100")
  fail("exported ordinals are [${ordinals}], not [1;2;3;4;5;100]")
endif()

# Names and the ordinals they lead to: [index] name, ordinal = base + index.
string(FIND "${text}" "[Ordinal/Name Pointer] Table" at)
set(named "")
if(at LESS 0)
  fail("no name table in the exports")
else()
  string(SUBSTRING "${text}" ${at} -1 names_part)
  string(REGEX REPLACE "\n\n.*" "" names_part "${names_part}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" lines "${names_part}")
  foreach(line ${lines})
    string(REGEX MATCH "\\[ *([0-9]+)\\] ([^\n]+)" _ "${line}")
    math(EXPR ordinal "${base} + ${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" name)
    list(APPEND named "${name}@${ordinal}")
  endforeach()
endif()
list(SORT named)
set(expected "KVXDLbegin_write@2;KVXDLend_write@4;KVXDLget_ext@1;KVXDLget_ver@5;KVXDLwrite_block@3;WEP@100")
if(NOT named STREQUAL expected)
  fail("exported names are [${named}], not [${expected}]")
endif()
get_filename_component(plugin_name ${PLUGIN} NAME)
message(STATUS "${plugin_name} exports: ${named}")

check_imports(${PLUGIN} "${text}")
foreach(program ${PROGRAMS})
  read_headers(${program} program_text)
  check_imports(${program} "${program_text}")
endforeach()

foreach(program ${LARGE_ADDRESS_AWARE})
  read_headers(${program} program_text)
  string(REGEX MATCH "Characteristics 0x[0-9a-fA-F]+\n([\t ]+[^\n]+\n)*" flags "${program_text}")
  if(NOT flags MATCHES "[\t ]large address aware\n")
    fail("${program} is not large-address-aware: ${flags}")
  endif()
  get_filename_component(short ${program} NAME)
  string(REGEX MATCH "Characteristics 0x[0-9a-fA-F]+" word "${flags}")
  message(STATUS "${short}: ${word}, large address aware")
endforeach()

if(failures)
  message(FATAL_ERROR "PE headers not as they should be:\n${failures}")
endif()
