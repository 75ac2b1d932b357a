# The SoundFont library vemmo-soundfont.so: the SF2 writer of the cartridge's instruments. The
# programs open it at run time, beside themselves, when a command writes or plays the cartridge's
# instruments.
#
# vemmo_soundfont_code is the same code as a static library, for the tests, the fuzz target and
# the benchmark.
add_library(vemmo_soundfont_code STATIC ${CMAKE_SOURCE_DIR}/src/instruments/soundfont_builder.cpp)
set_target_properties(vemmo_soundfont_code PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(vemmo_soundfont_code PUBLIC vemmo_instruments)

add_library(vemmo_soundfont MODULE ${CMAKE_SOURCE_DIR}/src/instruments/soundfont_plugin.cpp)
set_target_properties(vemmo_soundfont PROPERTIES
    PREFIX "" OUTPUT_NAME vemmo-soundfont
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(vemmo_soundfont PRIVATE vemmo_soundfont_code)
target_link_options(vemmo_soundfont PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
if(NOT VEMMO_SANITIZE AND NOT VEMMO_FUZZ)
    target_link_options(vemmo_soundfont PRIVATE -Wl,--no-undefined)
endif()
