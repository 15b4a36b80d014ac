# cmake -DNM=<GNU nm> -DELF=<bfd target> -DLIBRARY=<libviet.a> -P library_symbols.cmake
#
# The library never prints, never ends the process and never allocates: a
# caller hands it every buffer and reports every error itself.  This check
# fails when an object of the library refers to a function that writes to
# a stream or a descriptor, ends the process, or takes memory from the heap
# or the kernel, however the reference got there: a debugging printf left
# in, a std::string in a helper, an assert, an exception thrown.
#
# nm reads each object as plain ELF (-DELF=elf64-little, say), the machine
# code's own symbol table.  Left to itself, GNU nm loads the LTO plugin and
# lists the symbol table of a fat LTO object's bitcode instead, and GCC
# leaves its builtins out of that one: printf, malloc, abort and most of
# the names below would never show.
#
# Formatting into a caller's buffer (snprintf) prints nothing and is not
# listed.  Neither are the calls the compiler's own hardening may plant
# (__stack_chk_fail, __chk_fail) or the sanitizers' runtimes.

cmake_minimum_required(VERSION 3.25)
if(NOT NM OR NOT ELF OR NOT LIBRARY)
  message(FATAL_ERROR "usage: cmake -DNM=<nm> -DELF=<bfd target> -DLIBRARY=<archive> -P library_symbols.cmake")
endif()

# Exact names: output, ending the process, the C heap and the kernel's.
set(forbidden
  printf fprintf vprintf vfprintf dprintf vdprintf
  __printf_chk __fprintf_chk __vprintf_chk __vfprintf_chk __dprintf_chk __vdprintf_chk
  puts fputs putchar putc fputc _IO_putc putchar_unlocked putc_unlocked fputc_unlocked
  fputs_unlocked fwrite fwrite_unlocked fflush perror
  write writev pwrite pwrite64
  stdout stderr _IO_2_1_stdout_ _IO_2_1_stderr_
  abort exit _exit _Exit quick_exit __assert_fail _ZSt9terminatev
  malloc calloc realloc reallocarray free aligned_alloc posix_memalign memalign
  valloc pvalloc strdup strndup mmap mmap64 munmap sbrk
  __cxa_allocate_exception __cxa_throw)
# Mangled C++ families, as patterns: operator new and new[] (any
# overload), operator delete and delete[], the standard library's throw
# helpers (std::__throw_length_error and its kin), the standard streams
# and std::ostream's members and inserters.
set(forbidden_patterns
  "^_Zn[wa]" "^_Zd[la]" "^_ZSt[0-9]+__throw_"
  "^_ZSt[0-9]+w?c(out|err|log)$" "^_ZNSo" "^_ZStlsI")

execute_process(COMMAND "${NM}" "--target=${ELF}" -A -P "${LIBRARY}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY} (${status}): ${errors}")
endif()

# Each line of `nm -A -P`: "archive[member]: name type [value size]".
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(defined 0)
set(offences "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^(.*): ([^ ]+) ([A-Za-z?]) *([0-9a-f]*) *([0-9a-f]*)")
    continue()
  endif()
  set(member "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(type "${CMAKE_MATCH_3}")
  set(size "${CMAKE_MATCH_5}")
  if(NOT type STREQUAL "U")
    # A function of machine code has a size; a bitcode symbol has none.
    if(name MATCHES "VnCompare" AND type MATCHES "[Tt]" AND NOT size STREQUAL "")
      math(EXPR defined "${defined} + 1")
    endif()
    continue()
  endif()
  set(bad OFF)
  if(name IN_LIST forbidden)
    set(bad ON)
  else()
    foreach(pattern IN LISTS forbidden_patterns)
      if(name MATCHES "${pattern}")
        set(bad ON)
        break()
      endif()
    endforeach()
  endif()
  if(bad)
    string(APPEND offences "\n  ${member}: ${name}")
  endif()
endforeach()

# An nm that lists the bitcode's table, or objects of slim LTO bitcode
# that hold no machine code, would pass anything: insist on seeing the
# library's own functions, with their sizes, first.
if(defined EQUAL 0)
  message(FATAL_ERROR "${NM} lists no function VnCompare of machine code in ${LIBRARY}: "
                      "it does not read the objects' code, so their references are unknown")
endif()
if(offences)
  message(FATAL_ERROR "${LIBRARY} refers to output, exit or allocation functions:${offences}")
endif()
message(STATUS "${LIBRARY}: no reference to output, exit or allocation functions")
