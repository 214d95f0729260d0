# The symbol table in Symbol.h, read so the build embeds exactly its icons: symbol_sets and
# symbol_icons hold each entry's icon set and icon name, in table order.
file(READ ${CMAKE_CURRENT_LIST_DIR}/Symbol.h symbol_header)
string(REGEX MATCHALL "X\\([A-Za-z]+, [A-Za-z]+, \"[^\"]+\"\\)" symbol_entries "${symbol_header}")
set(symbol_sets)
set(symbol_icons)
foreach(entry ${symbol_entries})
    string(REGEX REPLACE "X\\([A-Za-z]+, ([A-Za-z]+), \"([^\"]+)\"\\)" "\\1;\\2" parts "${entry}")
    list(GET parts 0 set)
    list(GET parts 1 icon)
    list(APPEND symbol_sets ${set})
    list(APPEND symbol_icons ${icon})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Symbol.h)
