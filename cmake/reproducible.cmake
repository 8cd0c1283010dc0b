# The same commit gives the same programs, byte for byte, whatever folder it is built in and
# whenever: the paths the compiler writes into a program (the file names of assertions and of
# debugging information) are relative to the source and the build folder, and a Windows program's
# header carries no link time. The Debian package takes the times of its members from
# SOURCE_DATE_EPOCH, which scripts/package.sh sets from the last commit.
# The fuzzing build, which is never shipped, keeps whole paths: its crash reports and coverage
# point into the source tree.
if(NOT MSVC AND NOT VELLOR_FUZZ)
  # The build folder's map is given last so that it is tried first: a build folder inside the
  # source folder maps to "build", not to "./build".
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>
    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)
  if(MINGW)
    add_link_options(LINKER:--no-insert-timestamp)
  endif()
endif()
