# Folders in dependency order, lowest first. A folder takes part once it has a CMakeLists.txt.
set(PAYQUILL_ENGINE_DIRS textutil platform engine memo expr index table tools)
set(PAYQUILL_QT_DIRS controls printing app)

# payquill_subdirs(<root>): add every folder of the layout that exists under <root>.
function(payquill_subdirs root)
  set(dirs ${PAYQUILL_ENGINE_DIRS})
  if(PAYQUILL_WITH_QT)
    list(APPEND dirs ${PAYQUILL_QT_DIRS})
  endif()
  foreach(d IN LISTS dirs)
    if(EXISTS ${root}/${d}/CMakeLists.txt)
      add_subdirectory(${root}/${d})
    endif()
  endforeach()
endfunction()

# Files written by other dBASE programs live in shared/fixtures beside the repository (read-only);
# a work tree nested deeper finds them in a folder further up.
set(PAYQUILL_FIXTURE_DIR "" CACHE PATH "Folder of fixtures written by other dBASE programs")
if(NOT PAYQUILL_FIXTURE_DIR)
  set(dir ${PROJECT_SOURCE_DIR})
  foreach(level RANGE 3)
    get_filename_component(dir ${dir} DIRECTORY)
    if(EXISTS ${dir}/shared/fixtures)
      set(PAYQUILL_FIXTURE_DIR ${dir}/shared/fixtures CACHE PATH "" FORCE)
      break()
    endif()
  endforeach()
endif()

# payquill_test(<name> SOURCES <files...> LIBS <targets...> [QT] [TIMEOUT <s>])
# One GoogleTest executable; every TEST becomes its own ctest entry. QT tests get a
# QApplication (tests/support/qt_test_main.cc) and run on the offscreen platform.
# Every test may arm faults through platform::FaultInjectionEnv (engine_test_support.h does).
function(payquill_test name)
  cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  list(APPEND T_LIBS payquill_fault_injection)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PAYQUILL_FIXTURE_DIR="${PAYQUILL_FIXTURE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Unoptimised code under the sanitizers runs 5 to 100 times slower (the randomised index
  # model run and the multi-process stress runs most of all): the same work gets longer.
  if(PAYQUILL_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  if(T_QT)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/qt_test_main.cc)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt6::Test Qt6::Widgets)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${T_TIMEOUT}
      DISCOVERY_MODE PRE_TEST)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT}
      DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# payquill_library(<folder> [QT] DEPS <targets...>)
# One library target per folder, named payquill_<folder>, holding every .cc of the folder.
# Headers are included as "<folder>/<file>.h" from src/.
function(payquill_library folder)
  cmake_parse_arguments(L "QT" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(payquill_${folder} STATIC ${sources})
  target_include_directories(payquill_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(payquill_${folder} PUBLIC ${L_DEPS})
endfunction()

# payquill_test_folder(<folder> [QT] LIBS <targets...> [TIMEOUT <s>])
# Every *_test.cc of a tests/<folder> becomes part of one executable, test_<folder>.
function(payquill_test_folder folder)
  cmake_parse_arguments(F "QT" "TIMEOUT" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  set(extra)
  if(F_QT)
    set(extra QT)
  endif()
  if(F_TIMEOUT)
    list(APPEND extra TIMEOUT ${F_TIMEOUT})
  endif()
  payquill_test(test_${folder} SOURCES ${sources} LIBS ${F_LIBS} ${extra})
endfunction()

# payquill_counted_readers_test(<test target> <gtest filter>)
# Runs the chosen tests of <test target> again with every reader counted
# (PAYQUILL_LOCKED_READS): the read brackets of network and user-space file systems, and of
# programs that count every reader. Slower, so a longer timeout (longer still under the
# sanitizers). The test is named <test target>_counted_readers.
function(payquill_counted_readers_test target filter)
  if(PAYQUILL_SANITIZE)
    set(timeout 960)
  else()
    set(timeout 240)
  endif()
  add_test(NAME ${target}_counted_readers COMMAND ${target} --gtest_filter=${filter})
  set_tests_properties(${target}_counted_readers PROPERTIES
    ENVIRONMENT PAYQUILL_LOCKED_READS=1 TIMEOUT ${timeout})
endfunction()

# payquill_fuzz(<name> SOURCES <files...> LIBS <targets...>)
# A libFuzzer target (PAYQUILL_FUZZ=ON, clang): the sources define LLVMFuzzerTestOneInput.
function(payquill_fuzz name)
  cmake_parse_arguments(Z "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${Z_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
