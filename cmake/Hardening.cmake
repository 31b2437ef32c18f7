# The hardening a distribution's package carries, for every target of ours (the program, its tests,
# the benches, the fuzz targets): the program parses every answer a reader sends, so a fault there
# should meet a stack protector, fortified library calls and a read-only table of its links, not an
# open door. Included from the top CMakeLists.txt before any target is made.
#
# - A stack protector on every function with a local array or address taken, and stack clash
#   protection (each page of a large frame touched in turn, so no frame jumps over the guard page).
# - Control-flow protection (CET: IBT and shadow stack markings) on x86-64.
# - Calls of the C library whose buffer size the compiler knows checked at run time:
#   _FORTIFY_SOURCE=3 where the compiler and the C library have it (GCC 12 and glibc 2.34 on: Debian
#   12 and 13), else 2. It needs optimisation, so a Debug build (-O0) goes without; and the sanitizer,
#   ThreadSanitizer and fuzz builds go without too, as the sanitizers watch the plain calls and miss
#   what a fortified one does.
# - Executables position independent (PIE), and full RELRO: every symbol bound at start (-z now) and
#   the tables made read-only after that (-z relro).
# TWINSIFT_HARDENING=OFF builds without any of it, for a comparison.

option(TWINSIFT_HARDENING "Build with stack protection, fortified calls, PIE and full RELRO" ON)
if(NOT TWINSIFT_HARDENING)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

foreach(flag IN ITEMS -fstack-protector-strong -fstack-clash-protection)
  string(MAKE_C_IDENTIFIER "TWINSIFT_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  check_cxx_compiler_flag(-fcf-protection TWINSIFT_HAS_CF_PROTECTION)
  if(TWINSIFT_HAS_CF_PROTECTION)
    add_compile_options(-fcf-protection)
  endif()
endif()

set(twinsift_sanitized OFF)
if(TWINSIFT_FUZZ OR "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "-fsanitize=")
  set(twinsift_sanitized ON)
endif()
if(NOT twinsift_sanitized)
  # Level 3 sizes what the compiler can only work out at run time too (__builtin_dynamic_object_size).
  set(CMAKE_REQUIRED_FLAGS "-O2")
  check_cxx_source_compiles("
#include <cstdio>
#if defined(__GLIBC_PREREQ) && defined(__has_builtin)
#if __GLIBC_PREREQ(2, 34) && __has_builtin(__builtin_dynamic_object_size)
#define LEVEL_3
#endif
#endif
#ifndef LEVEL_3
#error no _FORTIFY_SOURCE=3
#endif
int main() { return 0; }" TWINSIFT_HAS_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  if(TWINSIFT_HAS_FORTIFY_3)
    set(twinsift_fortify 3)
  else()
    set(twinsift_fortify 2)
  endif()
  # Any level the compiler sets by itself is replaced, not defined twice.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${twinsift_fortify}>")
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
check_pie_supported(LANGUAGES CXX)
add_link_options(LINKER:-z,relro LINKER:-z,now)
