# Precompiled headers: most of a source's compile time here is spent reading the standard library's
# and Qt's headers again. Four headers (cmake/pch/*.h: core, gui, widgets, tests) are compiled once
# each, in a target of their own, and every library and test program reuses the one its Qt layer
# allows. CORVANE_PCH=OFF builds without them, which also shows a source that leans on a header it
# does not include itself.
option(CORVANE_PCH "Precompile the common headers of the libraries and test programs" ON)

# corvane_pch_donors(): the four targets that build the precompiled headers.
function(corvane_pch_donors)
  if(NOT CORVANE_PCH)
    return()
  endif()
  set(core_LIBS Qt6::Core)
  set(gui_LIBS Qt6::Gui)
  set(widgets_LIBS Qt6::Widgets)
  set(tests_LIBS Qt6::Widgets GTest::gtest)
  set(kinds core gui widgets)
  if(TARGET GTest::gtest)
    list(APPEND kinds tests)
  endif()
  foreach(kind ${kinds})
    add_library(corvane_pch_${kind} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/donor.cpp)
    target_link_libraries(corvane_pch_${kind} PRIVATE ${${kind}_LIBS})
    target_precompile_headers(corvane_pch_${kind} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/${kind}.h)
  endforeach()
endfunction()

# corvane_pch(target core|gui|widgets|tests)
function(corvane_pch target kind)
  if(NOT CORVANE_PCH OR NOT TARGET corvane_pch_${kind})
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM corvane_pch_${kind})
endfunction()
