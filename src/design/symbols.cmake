# The icon names of the symbol table in Symbol.h, so the build embeds exactly those icons.
file(READ ${CMAKE_CURRENT_LIST_DIR}/Symbol.h symbol_header)
string(REGEX MATCHALL "X\\([A-Za-z]+, \"[^\"]+\"\\)" symbol_entries "${symbol_header}")
set(symbol_icons)
foreach(entry ${symbol_entries})
    string(REGEX REPLACE "X\\([A-Za-z]+, \"([^\"]+)\"\\)" "\\1" icon "${entry}")
    list(APPEND symbol_icons ${icon})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Symbol.h)
