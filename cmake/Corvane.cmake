# corvane_unity(target): compiles the target's sources in batches of CORVANE_UNITY_BATCH when
# CORVANE_UNITY is on. A batch is one translation unit, so sources that put a namespace in scope
# (`using namespace x;` outside a function) share a batch only with sources that put in the same ones.
function(corvane_unity target)
  if(NOT CORVANE_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(keys)
  foreach(src ${sources})
    file(STRINGS ${src} usings REGEX "^using namespace [A-Za-z0-9_:]+;")
    list(TRANSFORM usings REPLACE "^using namespace " "")
    list(SORT usings)
    string(REGEX REPLACE "[^A-Za-z0-9_]+" "_" key "u${usings}")
    list(APPEND keys ${key})
    list(APPEND sources_${key} ${src})
  endforeach()
  list(REMOVE_DUPLICATES keys)
  # Each set of sources in as few batches as the batch size allows, of even sizes.
  foreach(key ${keys})
    list(LENGTH sources_${key} n)
    math(EXPR batches "(${n} + ${CORVANE_UNITY_BATCH} - 1) / ${CORVANE_UNITY_BATCH}")
    set(i 0)
    foreach(src ${sources_${key}})
      math(EXPR batch "${i} * ${batches} / ${n}")
      math(EXPR i "${i} + 1")
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${batch}")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes a batch's included sources for headers and warns of every class there that holds a
  # file-local type (gtest fixtures in anonymous namespaces); in one source it is not a fault.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Precompiled headers: the standard library's, Qt's and GoogleTest's headers that most sources
# include are parsed once a tree rather than once a compiler run. Each tier's header is built by the
# first target given it and reused by the later ones, whose flags match and whose definitions include
# that target's (clang refuses a header built with a definition the user lacks).
set(CORVANE_PCH_CORE <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <limits>
  <memory> <utility> <vector> <QByteArray> <QCoreApplication> <QDir> <QElapsedTimer> <QFile>
  <QFileInfo> <QHash> <QObject> <QPointer> <QString> <QStringList> <QTimer>)
set(CORVANE_PCH_GUI ${CORVANE_PCH_CORE} <QGuiApplication> <QImage> <QKeyEvent> <QMouseEvent>
  <QPainter> <QPainterPath>)
set(CORVANE_PCH_WIDGETS ${CORVANE_PCH_GUI} <QApplication> <QCheckBox> <QComboBox> <QDialog>
  <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QRadioButton> <QScrollArea> <QToolButton>
  <QVBoxLayout> <QWidget>)
set(CORVANE_PCH_TESTS ${CORVANE_PCH_WIDGETS} <gtest/gtest.h> <map> <random> <set> <stdexcept> <string>
  <thread> <tuple> <QLocale> <QMenu> <QRegularExpression> <QSpinBox> <QTemporaryDir>)

# corvane_pch(target tier): the target's sources start from tier's precompiled header (CORE, GUI,
# WIDGETS or TESTS), made by the first target given that tier.
function(corvane_pch target tier)
  if(NOT CORVANE_PCH)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY CORVANE_PCH_OWNER_${tier})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${CORVANE_PCH_${tier}})
    set_property(GLOBAL PROPERTY CORVANE_PCH_OWNER_${tier} ${target})
    # Without the input files' times in it, clang's header is one ccache can take from its cache.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
endfunction()

# corvane_subsystem(name [DIR folder] [PARTS subfolders...] [QT libs...] [DEPS targets...])
# Makes the library corvane_<name> from src/<folder>/*.cpp and src/<folder>/<part>/*.cpp for each of
# PARTS (rooms of the library's own, compiled into it; a header-only INTERFACE target while the folder
# has no sources yet).
function(corvane_subsystem name)
  cmake_parse_arguments(ARG "" "DIR" "PARTS;QT;DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${name})
  endif()
  set(target corvane_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/*.cpp)
  foreach(part ${ARG_PARTS})
    file(GLOB part_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${ARG_DIR}/${part}/*.cpp)
    list(APPEND sources ${part_sources})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    corvane_unity(${target})
    if("Qt6::Widgets" IN_LIST ARG_QT)
      corvane_pch(${target} WIDGETS)
    elseif("Qt6::Gui" IN_LIST ARG_QT)
      corvane_pch(${target} GUI)
    else()
      corvane_pch(${target} CORE)
    endif()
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
  corvane_unity(${target})
  corvane_pch(${target} TESTS)
  target_link_libraries(${target} PRIVATE corvane_${name} corvane_platform_gui corvane_testsupport GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${CORVANE_TEST_FONTS};QT_QPA_PLATFORM=offscreen;CORVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
