# The build's version: the project version plus the git commit it was built from.
execute_process(
    COMMAND git describe --always --dirty --abbrev=10
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE VEMMO_GIT_DESCRIBE
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
if(NOT VEMMO_GIT_DESCRIBE)
    set(VEMMO_GIT_DESCRIBE "unknown")
endif()
string(TIMESTAMP VEMMO_BUILD_DATE "%Y-%m-%d" UTC)
configure_file(${CMAKE_SOURCE_DIR}/src/util/version.h.in ${CMAKE_BINARY_DIR}/generated/util/version.h @ONLY)
