# vemmo_module(NAME dir DEPENDS ... EXCLUDE ...): a static library of every .cpp file in src/<dir>
# but those named after EXCLUDE.
# vemmo_tests(NAME dir DEPENDS ...): one GoogleTest executable of every *_test.cpp in tests/<dir>.
function(vemmo_module name dir)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp)
    foreach(excluded ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${dir}/${excluded})
    endforeach()
    if(sources)
        add_library(vemmo_${name} STATIC ${sources})
        set(scope PUBLIC)
    else()
        add_library(vemmo_${name} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(vemmo_${name} ${scope} ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(vemmo_${name} ${scope} ${ARG_DEPENDS})
endfunction()

function(vemmo_tests name dir)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(test_${name} PRIVATE
        VEMMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VEMMO_BINARY_DIR="${CMAKE_BINARY_DIR}")
    # No test reads the games in the developer's own data folder.
    gtest_discover_tests(test_${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-user-data)
endfunction()
