# How the tests and benchmarks are built: they are compiled on every clean build (CI) and linked into many
# executables, so their debug information and their links cost more than anything else they carry.

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold PELLIQUART_HAVE_GOLD)

# Every C++ target defined in `dir` and below it.
function(pelliquart_cxx_targets dir out)
    set(found "")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        if(sources MATCHES "\\.cpp(;|$)")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        pelliquart_cxx_targets(${subdir} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Tests and benchmarks (with their helpers) keep line tables only: file and line in every backtrace and sanitizer
# report, without the full debug information that cost a quarter of each of their compiles and most of the bytes
# of their links. Their executables link with gold (binutils, there with the compiler), which needs half the
# time of the default linker for the same output. The delivered program is built as before.
function(pelliquart_lighten_test_builds)
    pelliquart_cxx_targets(${PROJECT_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        get_target_property(dir ${target} SOURCE_DIR)
        if(NOT dir MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)(/|$)")
            continue()
        endif()
        target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE" AND PELLIQUART_HAVE_GOLD)
            target_link_options(${target} PRIVATE -fuse-ld=gold)
        endif()
    endforeach()
endfunction()
