# corvane_subsystem(name [DIR folder] [QT libs...] [DEPS targets...])
# Makes the library corvane_<name> from src/<folder>/*.cpp (a header-only INTERFACE target while the
# folder has no sources yet).
function(corvane_subsystem name)
  cmake_parse_arguments(ARG "" "DIR" "QT;DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  set(target corvane_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_QT} ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_QT} ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY CORVANE_SUBSYSTEMS ${name})
  set_property(GLOBAL PROPERTY CORVANE_DIR_${name} ${ARG_DIR})
endfunction()

# corvane_link_checks(): for each library, a tiny program (not built by default) that links every
# object of it, so an undefined symbol shows a use of a library missing from its DEPS. Target
# corvane_linkcheck builds them all (scripts/check-links.sh).
function(corvane_link_checks)
  add_custom_target(corvane_linkcheck)
  get_property(subsystems GLOBAL PROPERTY CORVANE_SUBSYSTEMS)
  foreach(name ${subsystems})
    get_target_property(type corvane_${name} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      add_executable(linkcheck_${name} EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/linkcheck_main.cpp)
      target_link_libraries(linkcheck_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,corvane_${name}>")
      set_target_properties(linkcheck_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/linkcheck)
      add_dependencies(corvane_linkcheck linkcheck_${name})
    endif()
  endforeach()
endfunction()

# corvane_tests(name): tests/<folder>/*.cpp as one GoogleTest program <name>_tests.
function(corvane_tests name)
  get_property(dir GLOBAL PROPERTY CORVANE_DIR_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE corvane_${name} corvane_platform_gui corvane_testsupport GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CORVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
