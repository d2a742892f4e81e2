# One interface target carries the language level, warnings and Qt defines for every target.
add_library(seo_options INTERFACE)
target_compile_features(seo_options INTERFACE cxx_std_20)
# Aggregates are filled in part on purpose: every member has a default initializer.
# A shadowed name, an unused parameter and a C cast each hid a fault once; pedantic keeps the
# code to the language, not to one compiler's extensions.
target_compile_options(seo_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wunused-parameter
                                             -Wold-style-cast -Wno-missing-field-initializers)
# The CI build (scripts/build.sh under CI=true) turns every warning into an error.
option(SEO_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(SEO_WARNINGS_AS_ERRORS)
  target_compile_options(seo_options INTERFACE -Werror)
endif()
# Text never turns into a QString, a QUrl or back without saying its encoding, a connection never
# narrows an argument silently, every connection to a lambda names the object whose life bounds it
# (Qt enforces that one from 6.7 on), and joined strings are built in one allocation.
target_compile_definitions(seo_options INTERFACE
  QT_NO_FOREACH
  QT_DISABLE_DEPRECATED_BEFORE=0x060000
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_URL_CAST_FROM_STRING)
target_include_directories(seo_options INTERFACE ${PROJECT_SOURCE_DIR})

# seo_library(name SOURCES ... PUBLIC ... PRIVATE ...): one static library per folder.
# PUBLIC: what the library's headers include (their users compile against it too).
# PRIVATE: what only its .cpp files use. A user that includes a library's headers links that
# library itself; nothing reaches a user through a PRIVATE link.
function(seo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "seo_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC seo_options ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# seo_test(name LABEL folder SOURCES ... LINKS ...): a QtTest binary run by ctest.
# Chromium flags travel through the environment; a QtTest binary rejects unknown options.
function(seo_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE seo_options Qt6::Test ${ARG_LINKS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABEL}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox;SEO_SERVICE_BIN=$<TARGET_FILE:seo-service>;SEO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# seo_folder_library(name PUBLIC ... PRIVATE ...): the folder's library from every source file
# beside it.
function(seo_folder_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "seo_folder_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  seo_library(${name} SOURCES ${sources} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# Adds every subfolder that has a CMakeLists.txt (tests/ and bench/ keep one folder per subsystem).
function(seo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# seo_test_variant(name suffix label env): registers test name once more as name_suffix, with one
# more label and the extra environment settings env (a ;-list).
function(seo_test_variant name suffix label env)
  get_test_property(${name} LABELS labels)
  get_test_property(${name} TIMEOUT timeout)
  get_test_property(${name} ENVIRONMENT environment)
  add_test(NAME ${name}_${suffix} COMMAND ${name})
  set_tests_properties(${name}_${suffix} PROPERTIES
    LABELS "${labels};${label}"
    TIMEOUT ${timeout}
    ENVIRONMENT "${environment};${env}")
endfunction()

# seo_pooled_test(name): registers test name a second time as name_pooled, reaching PostgreSQL
# through the test command's PgBouncer in transaction mode instead of directly.
function(seo_pooled_test name)
  seo_test_variant(${name} pooled pooled "SEO_PG_THROUGH_POOLER=1")
endfunction()

# seo_guarded_test(name): registers test name twice more, as name_guarded (straight to
# PostgreSQL) and name_guarded_pooled (through the test command's PgBouncer), with the service
# database in the guarded deployment (SEO_PG_GUARDED=1): the client role calls the service's
# functions with a session instead of running statements.
function(seo_guarded_test name)
  seo_test_variant(${name} guarded guarded "SEO_PG_GUARDED=1")
  seo_test_variant(${name} guarded_pooled "guarded;pooled" "SEO_PG_GUARDED=1;SEO_PG_THROUGH_POOLER=1")
endfunction()
