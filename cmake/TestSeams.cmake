# tandrels_add_test_seams(<name> <library> <seam sources>...)
#
# The test build of a library's seams. Every source of <library> that includes
# its SeamHooks.h is compiled once more, with TANDRELS_TEST_SEAMS and the
# library's own settings, into the object library <name>, together with the
# <seam sources> that give the hooks their test behaviour. A test program links
# <name> directly: its objects then define every symbol of the library's
# hooked units, so the linker never takes those units from the library's
# archive, and the tool, which links the archive only, has no seam in it.
# <name> offers the library's testseams/include folder.
function(tandrels_add_test_seams name library)
  get_target_property(sources ${library} SOURCES)
  set(hooked)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} uses REGEX "^#include \"(debug/)?SeamHooks\\.h\"")
    if(uses)
      list(APPEND hooked ${source})
    endif()
  endforeach()
  add_library(${name} OBJECT ${hooked} ${ARGN})
  target_compile_definitions(${name} PRIVATE TANDRELS_TEST_SEAMS
                             $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
  target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/testseams/include)
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_OPTIONS>)
  target_link_libraries(${name} PUBLIC ${library})
endfunction()
