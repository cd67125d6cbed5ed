# cmake -DFILE=PATH -DMESSAGE=TEXT -P RequireFile.cmake: fails the build step,
# with TEXT, when PATH is missing (a generated input the build cannot make).
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "${MESSAGE}")
endif()
