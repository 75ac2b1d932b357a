# The device library vemmo-devices.so: the only part of Vemmo that links FluidSynth, RtMidi and
# JACK. The programs open it at run time, beside themselves, when a command wants sound, so that an
# export starts without loading any audio, MIDI-port or GUI library.
#
# vemmo_device_code is the same code as a static library, for the tests of the devices.
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
# The MIDI devices ask the JACK library quietly whether a server runs before RtMidi connects to it.
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
# The consoles' own sound: RtAudio plays it, libsndfile writes it into WAV files.
pkg_check_modules(RTAUDIO REQUIRED IMPORTED_TARGET rtaudio)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# The GBA mixer's rate to the output's.
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)

list(TRANSFORM device_sources PREPEND ${CMAKE_SOURCE_DIR}/src/midi/ OUTPUT_VARIABLE device_code)
list(FILTER device_code EXCLUDE REGEX "/device_plugin\\.cpp$")
add_library(vemmo_device_code STATIC ${device_code})
set_target_properties(vemmo_device_code PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(vemmo_device_code PUBLIC vemmo_midi PkgConfig::RTMIDI PkgConfig::FLUIDSYNTH
                                               PkgConfig::JACK PkgConfig::RTAUDIO PkgConfig::SNDFILE PkgConfig::SOXR)

add_library(vemmo_devices MODULE ${CMAKE_SOURCE_DIR}/src/midi/device_plugin.cpp)
set_target_properties(vemmo_devices PROPERTIES
    PREFIX "" OUTPUT_NAME vemmo-devices
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(vemmo_devices PRIVATE vemmo_device_code)
# Our static libraries stay inside: the library exports its table alone and binds its own calls.
target_link_options(vemmo_devices PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic)
if(NOT VEMMO_SANITIZE AND NOT VEMMO_FUZZ)
    # The sanitizers' run-time lives in the program, so their builds leave symbols open here.
    target_link_options(vemmo_devices PRIVATE -Wl,--no-undefined)
endif()
