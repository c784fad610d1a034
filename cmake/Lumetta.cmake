# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# Sources compiled in batches count as included files: file-local test fixtures would warn on every test.
set(LUMETTA_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND LUMETTA_WARNINGS -Wno-subobject-linkage)
endif()
# Test code does little work of its own: the engine and libraries it drives keep their optimisation, the tests
# themselves compile at half the cost without it.
set(LUMETTA_TEST_OPTIMISATION -O0)

# The toolkit's precompiled header is made once for the libraries and once for the test programs (whose
# optimisation differs), and every target reuses one of the two instead of compiling its own.
function(lumetta_wx_pch_carriers)
    if(TARGET lumetta_wx_pch)
        return()
    endif()
    set(source ${PROJECT_SOURCE_DIR}/cmake/pch_carrier.cpp)
    add_library(lumetta_wx_pch STATIC ${source})
    target_compile_options(lumetta_wx_pch PRIVATE ${LUMETTA_WARNINGS})
    target_link_libraries(lumetta_wx_pch PUBLIC lumetta::wx)
    target_precompile_headers(lumetta_wx_pch PRIVATE <wx/wx.h> <string> <vector> <memory>)
    add_executable(lumetta_wx_test_pch ${PROJECT_SOURCE_DIR}/cmake/pch_carrier_main.cpp)
    target_compile_options(lumetta_wx_test_pch PRIVATE ${LUMETTA_WARNINGS} ${LUMETTA_TEST_OPTIMISATION})
    target_link_libraries(lumetta_wx_test_pch PRIVATE lumetta::wx GTest::gtest)
    target_precompile_headers(lumetta_wx_test_pch PRIVATE <wx/wx.h> <gtest/gtest.h>)
    set_target_properties(lumetta_wx_pch lumetta_wx_test_pch PROPERTIES UNITY_BUILD OFF EXCLUDE_FROM_ALL TRUE)
endfunction()

# GoogleTest's precompiled headers for test programs that use no toolkit, made once at the top of the tree.
add_executable(lumetta_gtest_pch ${PROJECT_SOURCE_DIR}/cmake/pch_carrier_main.cpp)
target_compile_options(lumetta_gtest_pch PRIVATE ${LUMETTA_WARNINGS} ${LUMETTA_TEST_OPTIMISATION} -pthread)
target_link_libraries(lumetta_gtest_pch PRIVATE GTest::gtest GTest::gmock)
target_precompile_headers(lumetta_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>)
set_target_properties(lumetta_gtest_pch PROPERTIES UNITY_BUILD OFF EXCLUDE_FROM_ALL TRUE)
set(LUMETTA_TEST_HOME ${CMAKE_BINARY_DIR}/testhome)

# The main of every test program (cmake/test_main), compiled once for all of them: what differs between programs (their
# folders, the services they register) is read from the two small units each program writes for itself.
add_library(lumetta_test_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_main/test_main.cpp)
target_compile_options(lumetta_test_main PRIVATE ${LUMETTA_WARNINGS} ${LUMETTA_TEST_OPTIMISATION} -pthread)
target_link_libraries(lumetta_test_main PRIVATE GTest::gtest)
set_target_properties(lumetta_test_main PROPERTIES UNITY_BUILD OFF)
if(LUMETTA_SANITIZE)
    # As the test code of the sanitizer build (lumetta_tests).
    target_compile_options(lumetta_test_main PRIVATE -fno-sanitize=undefined)
endif()

# lumetta_library(<target> [GUI] [SOURCES_FROM <dir>...] [DEPS <targets>...])
# One static library per folder. Sources are every .cpp below the folder except tests/ and main.cpp.
# GUI libraries link wxWidgets and get the wx precompiled header.
function(lumetta_library target)
    cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    list(FILTER sources EXCLUDE REGEX "/tests/")
    # A sub-folder with a CMakeLists.txt of its own is a library of its own.
    file(GLOB_RECURSE sublists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(sublist IN LISTS sublists)
        get_filename_component(subfolder ${sublist} DIRECTORY)
        set(kept)
        foreach(source IN LISTS sources)
            string(FIND "${source}" "${subfolder}/" at)
            if(NOT at EQUAL 0)
                list(APPEND kept ${source})
            endif()
        endforeach()
        set(sources ${kept})
    endforeach()
    # A program's main function belongs to its executable, not to the folder's library.
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    if(sources)
        add_library(${target} STATIC ${sources})
        set(scope PUBLIC)
        # The sanitizer build compiles only what its tests link: window tests never run there.
        if(LUMETTA_SANITIZE)
            set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        endif()
    else()
        add_library(${target} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
    # The include check knows each library by its folder.
    set_property(GLOBAL APPEND PROPERTY LUMETTA_LIBRARY_FOLDERS "${target}=${CMAKE_CURRENT_SOURCE_DIR}")
    if(sources)
        target_compile_options(${target} PRIVATE ${LUMETTA_WARNINGS})
    endif()
    target_link_libraries(${target} ${scope} ${ARG_DEPS} Threads::Threads)
    if(ARG_GUI)
        lumetta_use_wx(${target})
    endif()
endfunction()

# wxWidgets through wx-config, once, as an imported target.
function(lumetta_use_wx target)
    if(NOT TARGET lumetta::wx)
        find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base adv html xml xrc richtext aui)
        add_library(lumetta::wx INTERFACE IMPORTED GLOBAL)
        target_link_libraries(lumetta::wx INTERFACE ${wxWidgets_LIBRARIES})
        target_include_directories(lumetta::wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
        target_compile_definitions(lumetta::wx INTERFACE ${wxWidgets_DEFINITIONS})
        target_compile_options(lumetta::wx INTERFACE ${wxWidgets_CXX_FLAGS})
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_link_libraries(${target} INTERFACE lumetta::wx)
    else()
        target_link_libraries(${target} PUBLIC lumetta::wx)
        lumetta_wx_pch_carriers()
        if(type STREQUAL "STATIC_LIBRARY")
            target_precompile_headers(${target} REUSE_FROM lumetta_wx_pch)
        endif()
    endif()
endfunction()

# lumetta_uses_wx(<target> <variable>): whether the target links wxWidgets, directly or through the libraries it links.
# lumetta_linked(<target> <variable>): every name <target> links, directly or through the libraries it links.
function(lumetta_linked target variable)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending item)
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        if(NOT TARGET ${item})
            continue()
        endif()
        get_target_property(type ${item} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${item} LINK_LIBRARIES)
            if(direct)
                list(APPEND pending ${direct})
            endif()
        endif()
        get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND pending ${interface})
        endif()
    endwhile()
    set(${variable} ${seen} PARENT_SCOPE)
endfunction()

function(lumetta_uses_wx target variable)
    lumetta_linked(${target} linked)
    if("lumetta::wx" IN_LIST linked)
        set(${variable} TRUE PARENT_SCOPE)
    else()
        set(${variable} FALSE PARENT_SCOPE)
    endif()
endfunction()

# lumetta_linked_services(<target>)
# Writes <target>'s registerLinkedServices() (cmake/linked_services): it calls the registration function of each
# library in LUMETTA_SERVICE_LIBRARIES that the target links, directly or through others. A library that offers
# services joins that list, in the order of the libraries.
set(LUMETTA_SERVICE_LIBRARIES framework_platform framework_platform_toolkit graphics_dialogs render_enginelink
    render_preview authoring app_core_dialogs app_core_catalogues app_core_themes app_core_kenburns app_shell
    app_production app_project)
# lumetta_registers_linked_services(<target>): the same, read once the whole tree is configured, so that libraries
# linked to <target> after this call count too. For every program whose main calls registerLinkedServices().
function(lumetta_registers_linked_services target)
    # A deferred call reads its arguments when it runs: the name is written into it now.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL lumetta_linked_services [[${target}]])")
endfunction()

function(lumetta_linked_services target)
    lumetta_linked(${target} seen)
    set(defines)
    foreach(library IN LISTS LUMETTA_SERVICE_LIBRARIES)
        if(library IN_LIST seen)
            string(APPEND defines "#define LUMETTA_LINKS_${library} 1\n")
        endif()
    endforeach()
    # Written only when it changes, so a new configure rebuilds nothing.
    set(source ${CMAKE_BINARY_DIR}/linked_services/${target}.cpp)
    set(body ${PROJECT_SOURCE_DIR}/cmake/linked_services/linked_services_body.h)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Written by the build for ${target}.\n${defines}#include \"${body}\"\n" @ONLY)
    target_sources(${target} PRIVATE ${source})
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES
        SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# lumetta_tests(<library> [GUI] [DEPS <targets>...])
# One GoogleTest executable per library from tests/*.cpp, its cases registered with CTest (lumetta_register_tests).
# Tests get private HOME and XDG folders and the null audio device (see test_main). GUI tests get
# the label "gui" and run under a virtual X server.
function(lumetta_tests library)
    cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(exe ${library}_tests)
    add_executable(${exe} ${sources})
    # Window tests need a virtual X server and see the toolkit's own allocations: the sanitizer build leaves them
    # out (the target stays, so folders can still add sources to it).
    if(LUMETTA_SANITIZE AND (ARG_GUI OR NOT exe IN_LIST LUMETTA_SANITIZE_TESTS))
        set_target_properties(${exe} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        target_link_libraries(${exe} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock)
        return()
    endif()
    target_compile_options(${exe} PRIVATE ${LUMETTA_WARNINGS} ${LUMETTA_TEST_OPTIMISATION})
    target_link_libraries(${exe} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock)
    if(LUMETTA_SANITIZE)
        # The libraries under test carry both sanitizers; the test code itself keeps AddressSanitizer only, which
        # takes a third off its compile. Linked at fixed addresses, a test process starts without first relocating
        # its instrumented tables.
        target_compile_options(${exe} PRIVATE -fno-sanitize=undefined)
        target_link_options(${exe} PRIVATE -no-pie)
    endif()
    # Test programs of libraries that use the toolkit reuse the test programs' precompiled toolkit and test headers.
    # The others reuse a precompiled GoogleTest. (The sanitizer build compiles test code with other flags than the
    # carriers.)
    lumetta_uses_wx(${exe} uses_wx)
    if(ARG_GUI OR (uses_wx AND NOT LUMETTA_SANITIZE))
        lumetta_wx_pch_carriers()
        target_precompile_headers(${exe} REUSE_FROM lumetta_wx_test_pch)
    elseif(NOT LUMETTA_SANITIZE)
        # Some libraries pass the threads flag on and others not: every test program takes it, as the carrier does.
        target_compile_options(${exe} PRIVATE -pthread)
        target_precompile_headers(${exe} REUSE_FROM lumetta_gtest_pch)
    endif()
    if(ARG_GUI)
        set(labels gui)
        # Window tests share one X server with no window manager: pointer and keyboard input and grabs of one
        # test would reach another's windows, so they take turns.
        set(lock RESOURCE_LOCK x_display)
    elseif(exe IN_LIST LUMETTA_SANITIZE_TESTS)
        # Run by the sanitizer build; the main build's test command leaves them to it.
        set(labels sanitized)
        set(lock)
    else()
        set(labels unit)
        set(lock)
    endif()
    lumetta_test_main(${exe})
    lumetta_register_tests(${exe} LABELS "${labels}" ${lock})
endfunction()

# lumetta_gui_tests(<library> [DEPS <targets>...])
# Window tests of a library whose other tests run headless: tests/gui/*.cpp in an executable of their own, with
# the toolkit started under the virtual X server. Not in the sanitizer build.
function(lumetta_gui_tests library)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    if(LUMETTA_SANITIZE)
        return()
    endif()
    find_package(X11 REQUIRED)
    set(exe ${library}_gui_tests)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/gui/*.cpp)
    add_executable(${exe} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/wx_test_environment.cpp)
    target_compile_options(${exe} PRIVATE ${LUMETTA_WARNINGS} ${LUMETTA_TEST_OPTIMISATION})
    target_link_libraries(${exe} PRIVATE ${library} ${ARG_DEPS} X11::X11 GTest::gtest)
    lumetta_wx_pch_carriers()
    target_precompile_headers(${exe} REUSE_FROM lumetta_wx_test_pch)
    lumetta_test_main(${exe})
    lumetta_register_tests(${exe} LABELS gui RESOURCE_LOCK x_display)
endfunction()

# lumetta_register_tests(<exe> LABELS <labels> [RESOURCE_LOCK <lock>])
# Registers a test program's cases with CTest, listed when CTest starts. Window tests and the sanitizer builds start a
# process per suite (see lumetta_suite_tests); the other tests a process per case.
function(lumetta_register_tests exe)
    cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "LABELS" ${ARGN})
    if("gui" IN_LIST ARG_LABELS OR LUMETTA_SANITIZE OR LUMETTA_SUITE_PROCESSES)
        lumetta_suite_tests(${exe} ${ARGN})
        return()
    endif()
    set(lock)
    if(ARG_RESOURCE_LOCK)
        set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${exe}
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
        PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600 ${lock})
endfunction()

# Cases of window tests that need a process of their own: the program's start-up (its single-instance lock and
# process-wide start state; each case of the road test starts the whole program) and the adding of files (a case
# ends, and deletes its pictures, while the program's background check of them may still run: in a shared process a
# late check reports them missing to the next case's window).
set(LUMETTA_GUI_OWN_PROCESS "^(ProgramStart|Answers/ProgramStartError|FileAdd|RoadTest)\\.")
# The sanitizer builds run a process per suite (the thread sanitizer's build through this option). Cases their script
# selects or leaves out by name keep a process of their own: it passes their pattern when it configures the build.
option(LUMETTA_SUITE_PROCESSES "Run a process per test suite rather than per case" OFF)
set(LUMETTA_OWN_PROCESS_CASES "" CACHE STRING "Cases that keep a process of their own where suites share one")

# lumetta_suite_tests(<exe> LABELS <labels> [RESOURCE_LOCK <lock>])
# One CTest test per suite, whose cases run in one process: starting the toolkit, or an instrumented program, and a
# suite's shared set-up (media written once for all its cases) cost more than most cases. Each process starts with
# the private folders test_main gives it. Cases matching the own-process pattern keep a test and a process of their
# own (cmake/SuiteTests.cmake).
function(lumetta_suite_tests exe)
    cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "LABELS" ${ARGN})
    if("gui" IN_LIST ARG_LABELS)
        set(own "${LUMETTA_GUI_OWN_PROCESS}")
    else()
        set(own "${LUMETTA_OWN_PROCESS_CASES}")
    endif()
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${exe})
    string(CONCAT content
        "if(EXISTS [==[$<TARGET_FILE:${exe}>]==])\n"
        "  if(NOT EXISTS [==[${base}_suites.cmake]==] OR\n"
        "     NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${exe}>]==] OR\n"
        "     NOT [==[${base}_suites.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
        "    include([==[${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake]==])\n"
        "    lumetta_write_suite_tests(EXECUTABLE [==[$<TARGET_FILE:${exe}>]==]\n"
        "      WORKING_DIR [==[${CMAKE_BINARY_DIR}/bin]==] CTEST_FILE [==[${base}_suites.cmake]==]\n"
        "      OWN_PROCESS [==[${own}]==] LABELS [==[${ARG_LABELS}]==] LOCK [==[${ARG_RESOURCE_LOCK}]==] TIMEOUT 600)\n"
        "  endif()\n"
        "  include([==[${base}_suites.cmake]==])\n"
        "else()\n"
        "  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)\n"
        "endif()\n")
    file(GENERATE OUTPUT ${base}_suites_include.cmake CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_suites_include.cmake)
endfunction()

# Every test executable gets our own main, which gives the process a private HOME, XDG and
# temporary folders and the null audio device before any test runs.
function(lumetta_test_main exe)
    target_link_libraries(${exe} PRIVATE lumetta_test_main)
    # Shared by test programs: compiled on their own, never merged with a program's tests, and once for all of them
    # (lumetta_share_test_environments).
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/wx_test_environment.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/wx_console_environment.cpp
        TARGET_DIRECTORY ${exe} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL lumetta_share_test_environments [[${exe}]])")
    # The folders and programs a test program's cases use are written into one small unit of its own (read through
    # cmake/test_main/test_paths.h), never onto every unit's command line: an absolute path there would keep the
    # compiler cache from serving a clone in another folder.
    lumetta_test_paths(${exe} LUMETTA_TEST_HOME "${LUMETTA_TEST_HOME}/${exe}")
    set(paths ${CMAKE_CURRENT_BINARY_DIR}/${exe}_test_paths.cpp)
    file(GENERATE OUTPUT ${paths} CONTENT
        "// Written by the build for ${exe}.\n#include \"cmake/test_main/test_paths_body.h\"\nLUMETTA_TEST_PATHS_BEGIN\n$<JOIN:$<TARGET_GENEX_EVAL:${exe},$<TARGET_PROPERTY:${exe},LUMETTA_TEST_PATHS>>,\n>\nLUMETTA_TEST_PATHS_END\n")
    target_sources(${exe} PRIVATE ${paths})
    set_source_files_properties(${paths} TARGET_DIRECTORY ${exe} PROPERTIES
        GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    # The test main registers the services of the libraries linked here, as the program does at start-up.
    lumetta_registers_linked_services(${exe})
endfunction()

# lumetta_share_test_environments(<exe>): the toolkit's start for test programs (tests/support: wx_test_environment.cpp
# for window tests, wx_console_environment.cpp for tests without a display), which folders add to their test programs
# as sources, is compiled once for all of them: each program that lists one links that unit instead. Called once
# the whole tree is configured (see lumetta_test_main), when every folder has added its sources.
function(lumetta_share_test_environments exe)
    get_target_property(sources ${exe} SOURCES)
    set(shared)
    foreach(name wx_test_environment wx_console_environment)
        set(source ${PROJECT_SOURCE_DIR}/tests/support/${name}.cpp)
        if(NOT source IN_LIST sources)
            continue()
        endif()
        if(NOT TARGET lumetta_${name})
            add_library(lumetta_${name} OBJECT ${source})
            target_compile_options(lumetta_${name} PRIVATE ${LUMETTA_WARNINGS} ${LUMETTA_TEST_OPTIMISATION})
            target_include_directories(lumetta_${name} PRIVATE ${PROJECT_SOURCE_DIR})
            target_link_libraries(lumetta_${name} PRIVATE GTest::gtest lumetta::wx)
            # Compiled once, it needs no precompiled header (whose carrier, a program, is compiled for another kind
            # of position-independent code).
            set_target_properties(lumetta_${name} PROPERTIES UNITY_BUILD OFF)
            if(LUMETTA_SANITIZE)
                target_compile_options(lumetta_${name} PRIVATE -fno-sanitize=undefined)
            endif()
        endif()
        list(REMOVE_ITEM sources ${source})
        list(APPEND shared lumetta_${name})
    endforeach()
    if(shared)
        set_property(TARGET ${exe} PROPERTY SOURCES ${sources})
        target_link_libraries(${exe} PRIVATE ${shared})
    endif()
endfunction()

# lumetta_test_paths(<exe> <name> <path> [<name> <path>...])
# Names a folder or program for a test program's cases, which read it as lumetta::test::path("<name>"). The path may
# be a generator expression ($<TARGET_FILE:...>).
function(lumetta_test_paths exe)
    set(entries ${ARGN})
    while(entries)
        list(POP_FRONT entries name path)
        set_property(TARGET ${exe} APPEND PROPERTY LUMETTA_TEST_PATHS "{\"${name}\", R\"lumetta(${path})lumetta\"},")
    endwhile()
endfunction()

# The data folders sit beside the executables, as in an installation: real folders whose files link to the
# sources, so that art drawn at build time can lie beside the hand-written files.
function(lumetta_copy_data)
    file(GLOB entries CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
    foreach(entry IN LISTS entries)
        get_filename_component(name ${entry} NAME)
        if(IS_DIRECTORY ${entry})
            set(target ${CMAKE_BINARY_DIR}/bin/${name})
            if(IS_SYMLINK ${target})
                file(REMOVE ${target}) # a link to the whole folder, as earlier builds made it
            endif()
            file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${entry} ${entry}/*)
            foreach(file IN LISTS files)
                get_filename_component(folder ${target}/${file} DIRECTORY)
                file(MAKE_DIRECTORY ${folder})
                file(CREATE_LINK ${entry}/${file} ${target}/${file} SYMBOLIC)
            endforeach()
        endif()
    endforeach()
endfunction()

# Media libraries from Debian, as imported targets shared by the engine and the program.
function(lumetta_find_media)
    if(TARGET lumetta::ffmpeg)
        return()
    endif()
    pkg_check_modules(LUMETTA_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL
        libavformat libavcodec libswscale libswresample libavutil)
    add_library(lumetta::ffmpeg ALIAS PkgConfig::LUMETTA_FFMPEG)
    pkg_check_modules(LUMETTA_TINYXML REQUIRED IMPORTED_TARGET GLOBAL tinyxml)
    add_library(lumetta::tinyxml ALIAS PkgConfig::LUMETTA_TINYXML)
    find_library(LUMETTA_FREEIMAGE_LIB NAMES freeimage REQUIRED)
    find_path(LUMETTA_FREEIMAGE_INCLUDE FreeImage.h REQUIRED)
    add_library(lumetta::freeimage UNKNOWN IMPORTED GLOBAL)
    set_target_properties(lumetta::freeimage PROPERTIES
        IMPORTED_LOCATION ${LUMETTA_FREEIMAGE_LIB}
        INTERFACE_INCLUDE_DIRECTORIES ${LUMETTA_FREEIMAGE_INCLUDE})
endfunction()
lumetta_find_media()

# Sources that keep file-local helpers under the same names as a neighbour's are compiled on their own rather than
# in a batch (cmake/unity_isolated.cmake lists them, relative to the source root). Called once, after every folder
# has added its targets.
function(lumetta_isolate_unity_sources)
    include(${PROJECT_SOURCE_DIR}/cmake/unity_isolated.cmake)
    list(TRANSFORM LUMETTA_UNITY_ISOLATED PREPEND ${PROJECT_SOURCE_DIR}/)
    lumetta_all_targets(targets)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        if(NOT sources)
            continue()
        endif()
        get_target_property(base ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE path)
            if(path IN_LIST LUMETTA_UNITY_ISOLATED)
                set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endforeach()
endfunction()

# Batches a target's sources as the toolkit's unity build would, but in files that name each source relative to the
# source root: a batch that named them by absolute path would make every clone in another folder miss the compiler
# cache. Called once, after lumetta_isolate_unity_sources, for every target whose UNITY_BUILD is on; the target's own
# unity build is turned off. A source is left to compile on its own where the toolkit's unity build would leave it
# (a source property that changes its compile, SKIP_UNITY_BUILD_INCLUSION), where it lies outside the source root, and
# where another target of its folder compiles it without batches.
function(lumetta_batch_sources)
    lumetta_all_targets(targets)
    set(batched)
    set(batched_sources)
    set(unbatched_sources)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(unity ${target} UNITY_BUILD)
        get_target_property(base ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        if(unity)
            list(APPEND batched ${target})
            # A source two batched targets of one folder share (one main built with other definitions) stays apart:
            # its properties are the folder's, so the batch of one would take it from the other.
            foreach(source IN LISTS sources)
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE path)
                if("${base}|${path}" IN_LIST batched_sources)
                    list(APPEND unbatched_sources "${base}|${path}")
                else()
                    list(APPEND batched_sources "${base}|${path}")
                endif()
            endforeach()
        elseif(sources)
            foreach(source IN LISTS sources)
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE path)
                list(APPEND unbatched_sources "${base}|${path}")
            endforeach()
        endif()
    endforeach()
    foreach(target IN LISTS batched)
        get_target_property(base ${target} SOURCE_DIR)
        get_target_property(binary ${target} BINARY_DIR)
        get_target_property(sources ${target} SOURCES)
        get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
        if(NOT size)
            set(size 16)
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
        if(NOT sources)
            continue()
        endif()
        set(batches)
        foreach(language C CXX)
            if(language STREQUAL "C")
                set(pattern "\\.c$")
                set(ending c)
            else()
                set(pattern "\\.(cpp|cc|cxx)$")
                set(ending cxx)
            endif()
            set(count 0)
            set(index 0)
            set(content "")
            set(members)
            foreach(source IN LISTS sources ITEMS "")
                if(NOT source STREQUAL "")
                    if(source MATCHES "^\\$<" OR NOT source MATCHES "${pattern}")
                        continue()
                    endif()
                    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE OUTPUT_VARIABLE path)
                    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} inside)
                    if(NOT inside OR "${base}|${path}" IN_LIST unbatched_sources)
                        continue()
                    endif()
                    set(alone OFF)
                    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED COMPILE_OPTIONS
                                     COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
                        get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
                        if(value AND NOT value STREQUAL "NOTFOUND")
                            set(alone ON)
                        endif()
                    endforeach()
                    if(alone)
                        continue()
                    endif()
                    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
                    string(APPEND content "#include \"${relative}\"\n")
                    list(APPEND members ${path})
                    math(EXPR count "${count} + 1")
                endif()
                if(count GREATER_EQUAL size OR (source STREQUAL "" AND count GREATER 0))
                    set(batch ${binary}/batches/${target}/batch_${index}.${ending})
                    file(CONFIGURE OUTPUT ${batch} CONTENT "/* written by the build */\n${content}" @ONLY)
                    list(APPEND batches ${batch})
                    set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
                    math(EXPR index "${index} + 1")
                    set(count 0)
                    set(content "")
                    set(members)
                endif()
            endforeach()
        endforeach()
        if(batches)
            target_sources(${target} PRIVATE ${batches})
            target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
        endif()
    endforeach()
endfunction()

# lumetta_all_targets(<variable>): every target the folders of the tree have added, folder by folder.
function(lumetta_all_targets variable)
    set(all)
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        list(APPEND all ${targets})
    endwhile()
    set(${variable} ${all} PARENT_SCOPE)
endfunction()
