# Clipper 6.4.2 compiled from Debian's source package with the Z coordinate and open paths.
set(CLIPPER_SOURCE_DIR "${CORVANE_DEPS_DIR}/polyclipping")
if(NOT EXISTS "${CLIPPER_SOURCE_DIR}/clipper.cpp")
  message(FATAL_ERROR "Clipper source not found in ${CLIPPER_SOURCE_DIR}: run scripts/setup.sh")
endif()
# The source is compiled from a copy whose strictly-simple pass takes, for results given as paths,
# the O(n log n) pass of src/weld/clipper/ClipperSimplePass.inc after the paths are built, and only
# when a path repeats a point (same rings; Clipper's own compares every pair of a ring's vertices).
# The package's files are left as they are.
set(CLIPPER_PASS_DIR "${CMAKE_CURRENT_LIST_DIR}/../src/weld/clipper")
get_filename_component(CLIPPER_PASS_DIR "${CLIPPER_PASS_DIR}" ABSOLUTE)
file(READ "${CLIPPER_SOURCE_DIR}/clipper.cpp" CLIPPER_TEXT)
set(CLIPPER_ORIGINAL "${CLIPPER_TEXT}")
string(REPLACE "#include \"clipper.hpp\"" "#include \"clipper.hpp\"\n#include \"${CLIPPER_PASS_DIR}/ClipperSimplePass.h\""
       CLIPPER_TEXT "${CLIPPER_TEXT}")
set(CLIPPER_HEAD "void Clipper::DoSimplePolygons()\n{\n") # file(READ) drops the carriage returns
string(FIND "${CLIPPER_TEXT}" "${CLIPPER_HEAD}" CLIPPER_AT)
if(CLIPPER_AT LESS 0 OR CLIPPER_TEXT STREQUAL CLIPPER_ORIGINAL)
  message(FATAL_ERROR "${CLIPPER_SOURCE_DIR}/clipper.cpp is not the Clipper 6.4.2 source this build expects")
endif()
string(REPLACE "${CLIPPER_HEAD}" "${CLIPPER_HEAD}  if (!m_UsingPolyTree && !SimplePassByPairs()) return;\n"
       CLIPPER_TEXT "${CLIPPER_TEXT}")
# The pass goes before the first Clipper::Execute, which calls it.
string(FIND "${CLIPPER_TEXT}" "bool Clipper::Execute(" CLIPPER_AT)
if(CLIPPER_AT LESS 0)
  message(FATAL_ERROR "${CLIPPER_SOURCE_DIR}/clipper.cpp is not the Clipper 6.4.2 source this build expects")
endif()
string(SUBSTRING "${CLIPPER_TEXT}" 0 ${CLIPPER_AT} CLIPPER_BEFORE)
string(SUBSTRING "${CLIPPER_TEXT}" ${CLIPPER_AT} -1 CLIPPER_AFTER)
set(CLIPPER_TEXT "${CLIPPER_BEFORE}#include \"${CLIPPER_PASS_DIR}/ClipperSimplePass.inc\"\n\n${CLIPPER_AFTER}")
# Path results: the paths are built, and only when one repeats a point are the rings cut and the
# paths built again.
set(CLIPPER_BUILD "  if (succeeded) BuildResult(solution);\n")
string(FIND "${CLIPPER_TEXT}" "${CLIPPER_BUILD}" CLIPPER_AT)
if(CLIPPER_AT LESS 0)
  message(FATAL_ERROR "${CLIPPER_SOURCE_DIR}/clipper.cpp is not the Clipper 6.4.2 source this build expects")
endif()
string(REPLACE "${CLIPPER_BUILD}"
       "${CLIPPER_BUILD}  if (succeeded && m_StrictSimple && !SimplePassByPairs() && PathsRepeatAPoint(solution))\n  {\n    CutSelfTouchingRings(m_PolyOuts, [this] { return CreateOutRec(); });\n    solution.resize(0);\n    BuildResult(solution);\n  }\n"
       CLIPPER_TEXT "${CLIPPER_TEXT}")
set(CLIPPER_COPY "${CMAKE_BINARY_DIR}/polyclipping/clipper.cpp")
set(CLIPPER_OLD "")
if(EXISTS "${CLIPPER_COPY}")
  file(READ "${CLIPPER_COPY}" CLIPPER_OLD)
endif()
if(NOT CLIPPER_OLD STREQUAL CLIPPER_TEXT)
  file(WRITE "${CLIPPER_COPY}" "${CLIPPER_TEXT}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CLIPPER_SOURCE_DIR}/clipper.cpp")
add_library(polyclipping STATIC "${CLIPPER_COPY}")
target_compile_definitions(polyclipping PUBLIC use_xyz use_lines=)
target_include_directories(polyclipping SYSTEM PUBLIC "${CLIPPER_SOURCE_DIR}")
target_include_directories(polyclipping PRIVATE "${CLIPPER_SOURCE_DIR}")
target_compile_options(polyclipping PRIVATE -w)
set_target_properties(polyclipping PROPERTIES POSITION_INDEPENDENT_CODE ON)
