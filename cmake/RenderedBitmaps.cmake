# Where no SVG renderer is linked (the Windows build), the program's SVG pictures are rendered to
# PNG files when the build is configured: the buttons' bitmaps at the whole scales 1 to 4
# (bitmaps/bmp<N>-x<scale>.png) and the program's icon at the usual icon sizes
# (icons/quillpost-<size>.png). Sets out_qrc to a resource file that holds them all.
function(quillpost_render_bitmaps folder out_qrc)
    find_program(QUILLPOST_RSVG rsvg-convert REQUIRED)
    file(GLOB bitmaps CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/bitmaps/*.svg)
    set(icon ${CMAKE_SOURCE_DIR}/res/quillpost.svg)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${bitmaps} ${icon})
    file(MAKE_DIRECTORY ${folder}/bitmaps ${folder}/icons)
    set(entries "")
    foreach(svg ${bitmaps})
        get_filename_component(name ${svg} NAME_WE)
        foreach(scale 1 2 3 4)
            set(png bitmaps/${name}-x${scale}.png)
            execute_process(COMMAND ${QUILLPOST_RSVG} --zoom=${scale} --output=${folder}/${png}
                                    ${svg} RESULT_VARIABLE failed)
            if(failed)
                message(FATAL_ERROR "Could not render ${svg}")
            endif()
            string(APPEND entries "        <file>${png}</file>\n")
        endforeach()
    endforeach()
    foreach(size 16 24 32 48 64 128 256)
        set(png icons/quillpost-${size}.png)
        execute_process(COMMAND ${QUILLPOST_RSVG} --width=${size} --height=${size}
                                --keep-aspect-ratio --output=${folder}/${png} ${icon}
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "Could not render ${icon}")
        endif()
        string(APPEND entries "        <file>${png}</file>\n")
    endforeach()
    file(WRITE ${folder}/rendered.qrc.new
         "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/\">\n${entries}"
         "    </qresource>\n</RCC>\n")
    # Rewritten only when it changes, so that an unchanged configure recompiles nothing.
    file(COPY_FILE ${folder}/rendered.qrc.new ${folder}/rendered.qrc ONLY_IF_DIFFERENT)
    set(${out_qrc} ${folder}/rendered.qrc PARENT_SCOPE)
endfunction()
