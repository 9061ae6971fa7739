# The program's layers, each a static library over one folder of the same name:
#
#   base <- platform <- notes <- contacts <- net <- outbox <- cli <- ui <- app
#                                                   (ui links net; app links cli and ui)
#
# A layer includes only from its own folder and from the layers it links, and the build holds
# it to that twice:
# - for includes, a layer's target sees a folder of the build holding one link, to its own
#   folder; the layers it links bring theirs. A header of a layer above is not found.
# - before its sources compile, cmake/CheckLayers.cmake reads their #include lines and names
#   every one that reaches a project folder the layer does not see, or climbs out with "..".
#
#   quillpost_layer(<name> SOURCES <file>... [LIBRARIES <target>...])
#
# defines quillpost_<name> from the calling folder (which must be <name>/) and links LIBRARIES
# publicly. Sources are listed one by one: a new file is added to its folder's list.

set(QUILLPOST_LAYER_VIEWS ${PROJECT_BINARY_DIR}/layers)

function(quillpost_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    set(target quillpost_${name})
    add_library(${target} STATIC ${arg_SOURCES})
    target_link_libraries(${target} PUBLIC ${arg_LIBRARIES})

    # What the layer may include: its own folder and what the layers it links may include.
    set(sees ${name})
    foreach(library ${arg_LIBRARIES})
        if(TARGET ${library})
            get_target_property(below ${library} QUILLPOST_LAYER_SEES)
            if(below)
                list(APPEND sees ${below})
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES sees)
    set_target_properties(${target} PROPERTIES QUILLPOST_LAYER_SEES "${sees}")

    set(view ${QUILLPOST_LAYER_VIEWS}/${name})
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${name} RESULT linked SYMBOLIC)
    if(linked STREQUAL "0")
        target_include_directories(${target} PUBLIC ${view})
    else()
        # Without symbolic links (some Windows hosts) only the check below holds the layers.
        message(STATUS "${name}: no symbolic link (${linked}); includes see every folder")
        target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    endif()

    set(absolute "")
    foreach(source ${arg_SOURCES})
        get_filename_component(path ${source} ABSOLUTE)
        list(APPEND absolute ${path})
    endforeach()
    set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}-sources.txt)
    list(JOIN absolute "\n" lines)
    file(WRITE ${list} "${lines}\n")
    list(JOIN sees "," seesText)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-includes-checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DSEES=${seesText} -DROOT=${PROJECT_SOURCE_DIR}
                -DSOURCES=${list} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${absolute} ${list} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
        COMMENT "Checking the includes of the ${name} layer"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
endfunction()
