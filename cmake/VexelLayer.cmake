# vexel_layer(<name> DIRS <dir>... [EXCLUDE <file>...] [PUBLIC <lib>...] [PRIVATE <lib>...])
#
# One engine layer: a static library of every *.cpp under the given directories (relative to the
# repository root). The glob is re-checked at each build, so adding or removing a file needs no
# edit of a list. A layer without sources yet is an INTERFACE library that still carries its
# links, and turns into a real library when its first source appears.
function(vexel_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "DIRS;EXCLUDE;PUBLIC;PRIVATE")

    set(sources "")
    foreach(dir IN LISTS layer_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    foreach(file IN LISTS layer_EXCLUDE)
        list(REMOVE_ITEM sources "${PROJECT_SOURCE_DIR}/${file}")
    endforeach()

    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} PUBLIC ${layer_PUBLIC} PRIVATE ${layer_PRIVATE})
    else()
        # Private dependencies serve only the layer's own sources, which do not exist yet.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${layer_PUBLIC})
    endif()
endfunction()
