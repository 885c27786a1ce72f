# Compiler flags shared by every target of the tree, and the compiler cache.

# An Error nobody looks at is a build error: pass it on, act on it, or drop it with (void) and why.
add_compile_options(-Wall -Wextra -Werror=unused-result)

# __FILE__ relative to the repository root: error reports name "core/foo.cpp", and objects do not
# depend on where the tree was cloned. ccache (below) hands the compiler paths relative to the build
# folder, where Ninja runs every command, so that form is mapped too.
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
file(RELATIVE_PATH vexel_source_from_build "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "/$" "" vexel_source_from_build "${vexel_source_from_build}")
if(vexel_source_from_build)
    add_compile_options("-fmacro-prefix-map=${vexel_source_from_build}/=")
endif()

# Keep build folders small: a CI host holds two of them at once. Debug sections of linked programs
# are stored compressed (debuggers read them as they are), and static libraries are thin archives
# that point at the objects instead of copying them. Neither touches the compile command, so the
# compiler cache is unaffected.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" VEXEL_LINK_COMPRESS_DEBUG)
if(VEXEL_LINK_COMPRESS_DEBUG)
    add_link_options("-Wl,--compress-debug-sections=zlib")
endif()
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

find_program(VEXEL_CCACHE ccache)
if(VEXEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # Paths under the tree are hashed relative to it and the build directory is left out, so a
    # fresh clone elsewhere hits the cache filled by another. Set here rather than in the shell so
    # that plain cmake/ninja builds get it too.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true "${VEXEL_CCACHE}")
endif()

if(VEXEL_SANITIZE)
    # GCC's undefined group leaves out float-cast-overflow: a real converted to an integer it does
    # not fit is undefined all the same, and stops the run here as in the fuzzers' clang build.
    set(vexel_sanitize_flags -fsanitize=address,undefined,float-cast-overflow
                             -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
    add_compile_options(${vexel_sanitize_flags})
    add_link_options(${vexel_sanitize_flags})
    # Line tables only: reports still name file and line, and the folder and its build take a
    # fraction of full debug info's disk and time. Compile options follow the build type's flags
    # on the command line, so this -g1 wins over RelWithDebInfo's -g.
    add_compile_options(-g1)
    # Forced inlining builds functions so large that instrumenting them takes GCC many minutes (the
    # 2D separating-axis tests: over half an hour for one file); the checked build only needs the
    # code to be correct, so the compiler decides what to inline there.
    add_compile_definitions(_FORCE_INLINE_=inline)
endif()

if(VEXEL_TSAN)
    if(VEXEL_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined: use separate build folders")
    endif()
    set(vexel_tsan_flags -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${vexel_tsan_flags})
    add_link_options(${vexel_tsan_flags})
endif()

if(VEXEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VEXEL_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Everything is instrumented for coverage, ASan and UBSan (undefined behaviour stops the run,
    # as in the sanitizer pass); only the fuzzer executables link libFuzzer's main
    # (tests/CMakeLists.txt).
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # The script machines' run budgets per input (modules/vxscript/vxscript_function.h, the step
    # limit in modules/visual_script/visual_script.h).
    add_compile_definitions(VEXEL_FUZZ_BUDGET)
endif()
