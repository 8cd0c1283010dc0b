# The compiler's and the linker's hardening, for every program and library this tree compiles, in
# every build type: the programs read files that come from outside the organisation.
#   Linux:   fortified C library calls (-D_FORTIFY_SOURCE=3, which needs optimisation), the strong
#            stack protector, stack clash protection, control-flow protection of our own code, a
#            position-independent program, and relocations that are read-only once bound, all
#            bound at start (-z relro -z now).
#   MinGW:   the strong stack protector with its runtime (libssp, linked statically like the rest),
#            and the PE flags for ASLR with high-entropy addresses and a non-executable data
#            segment, which the linker sets by default, spelled out so that no default can drop them.
# Debian 12's C start files carry no CET property, so the linker leaves IBT and SHSTK out of the
# programs whatever the compiler marks; they are not forced with -z ibt or -z shstk, which would
# claim protection for start code that does not have it.
option(VELLOR_HARDENING "Compile and link with the hardening flags (off only to measure what they cost)" ON)

if(VELLOR_HARDENING AND NOT MSVC)
  # Compiler flags only: the Windows resource compiler takes none of them.
  set(vellor_c_cxx $<COMPILE_LANGUAGE:C,CXX>)
  add_compile_options($<${vellor_c_cxx}:-fstack-protector-strong>)
  if(MINGW)
    add_link_options(-fstack-protector-strong LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat)
  else()
    add_compile_options($<${vellor_c_cxx}:-fstack-clash-protection> $<${vellor_c_cxx}:-fcf-protection>)
    # Code built against Qt gets CMake's -fPIC after these options, as Qt asks; the programs are
    # linked as PIE either way.
    add_compile_options($<${vellor_c_cxx}:-fPIE>)
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie> LINKER:-z,relro LINKER:-z,now)
    # The sanitizer and fuzzing builds check those calls with AddressSanitizer, which is not
    # meant to be combined with the C library's fortified variants of them.
    if(NOT VELLOR_SANITIZE AND NOT VELLOR_FUZZ)
      set(vellor_optimised $<AND:${vellor_c_cxx},$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>)
      add_compile_options($<${vellor_optimised}:-U_FORTIFY_SOURCE> $<${vellor_optimised}:-D_FORTIFY_SOURCE=3>)
    endif()
  endif()
endif()
