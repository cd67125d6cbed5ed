# What the tool does to a user's project folders is written once, in
# README.md's section between "<!-- what-it-does: begin" and
# "<!-- what-it-does: end -->", and the man page and the Windows README.txt
# are made from it. The section is kept to what reads the same as Markdown,
# as roff and as plain text: paragraphs and "- " lists, double quotes, and
# lines a Windows editor shows whole.
#
# tandrels_what_it_does(ROFF_VAR TEXT_VAR) sets ROFF_VAR to the section as man
# page text and TEXT_VAR to it as plain text, and makes CMake read README.md
# again when it changes. tandrels_configure_crlf(TEMPLATE OUT) writes OUT from
# TEMPLATE as configure_file(@ONLY) does, every line ended with CRLF.
function(tandrels_what_it_does roff_var text_var)
  set(_readme ${PROJECT_SOURCE_DIR}/README.md)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_readme})
  file(READ ${_readme} _all)
  string(FIND "${_all}" "<!-- what-it-does: begin" _begin)
  string(FIND "${_all}" "<!-- what-it-does: end -->" _end)
  if(_begin LESS 0 OR _end LESS _begin)
    message(FATAL_ERROR "README.md: no section between \"<!-- what-it-does: begin\" and \"<!-- what-it-does: end -->\"")
  endif()
  math(EXPR _length "${_end} - ${_begin}")
  string(SUBSTRING "${_all}" ${_begin} ${_length} _text)
  # The begin mark is a comment for the README's editors; the text follows it.
  string(FIND "${_text}" "-->\n" _open_end)
  if(_open_end LESS 0)
    message(FATAL_ERROR "README.md: the what-it-does begin mark is not closed with \"-->\" at a line end")
  endif()
  math(EXPR _open_end "${_open_end} + 4")
  string(SUBSTRING "${_text}" ${_open_end} -1 _text)
  string(STRIP "${_text}" _text)

  # Whatever Markdown would show otherwise than the man page and the plain
  # text (code, emphasis, links, HTML, escapes, tables, headings, quotes,
  # numbered lists) is refused, as are lines too long for README.txt.
  if(_text MATCHES "[`*<>[\\|]" OR _text MATCHES "(^|\n)[ ]*([#+]|[0-9]+[.)])"
     OR _text MATCHES "(^|[ (\"])_|_([ ).,;:\"]|$)")
    message(FATAL_ERROR "README.md's what-it-does section holds Markdown that the man page and "
                        "README.txt cannot show as it reads there: ${CMAKE_MATCH_0}")
  endif()
  string(REPLACE ";" "," _lines "${_text}")  # the same widths, as a list of lines
  string(REPLACE "\n" ";" _lines "${_lines}")
  foreach(line IN LISTS _lines)
    string(LENGTH "${line}" _width)
    if(_width GREATER 78)
      message(FATAL_ERROR "README.md's what-it-does section: a line of more than 78 characters: ${line}")
    endif()
  endforeach()

  # roff: a paragraph is .PP, a list item .IP with a bullet (a list goes on
  # from the paragraph before it); quotes are the typographic ones, with the
  # name in them never hyphenated, and no line of text starts with a control
  # character.
  string(REGEX REPLACE "\"([^\"]*)\"" "\\\\%\\\\(lq\\1\\\\(rq" _roff "${_text}")
  if(_roff MATCHES "\"")
    message(FATAL_ERROR "README.md's what-it-does section: a double quote without its pair")
  endif()
  string(REGEX REPLACE "(^|\n)([ ]*)([.'])" "\\1\\2\\\\&\\3" _roff "${_roff}")
  string(REPLACE "\n\n- " "\n- " _roff "${_roff}")
  string(REPLACE "\n\n" "\n.PP\n" _roff "${_roff}")
  string(REGEX REPLACE "(^|\n)- " "\\1.IP \\\\(bu 2\n" _roff "${_roff}")
  string(REGEX REPLACE "\n[ ]+" "\n" _roff "${_roff}")
  if(NOT _roff MATCHES "^\\.IP")
    set(_roff ".PP\n${_roff}")
  endif()

  set(${roff_var} "${_roff}" PARENT_SCOPE)
  set(${text_var} "${_text}" PARENT_SCOPE)
endfunction()

# configure_file's NEWLINE_STYLE ends the template's lines with CRLF but
# leaves the line ends inside a value it fills in, so the text is filled in
# first and its line ends are made CRLF afterwards.
function(tandrels_configure_crlf template output)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
  file(READ ${template} _text)
  string(CONFIGURE "${_text}" _text @ONLY)
  string(REPLACE "\r\n" "\n" _text "${_text}")
  string(REPLACE "\n" "\r\n" _text "${_text}")
  # Written only when it changed, as configure_file does.
  if(EXISTS ${output})
    file(READ ${output} _old)
    if(_old STREQUAL _text)
      return()
    endif()
  endif()
  file(WRITE ${output} "${_text}")
endfunction()
