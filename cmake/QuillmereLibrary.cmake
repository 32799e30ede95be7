# One static library per subsystem folder, built from every source file in
# the folder, compiled against the shared JUCE library with the project's
# warning flags.
add_library(quillmere_warnings INTERFACE)
target_compile_options(quillmere_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

function(quillmere_add_library name)
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC quillmere_juce PRIVATE quillmere_warnings)
endfunction()

# Fails the configuration when a subsystem library links a library of a layer
# above its own (LayerTable.cmake).
function(quillmere_check_link_layers)
    foreach(layer IN LISTS QUILLMERE_LAYERS)
        if(NOT TARGET quillmere_${layer})
            continue()
        endif()
        get_target_property(links quillmere_${layer} LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(link MATCHES "^quillmere_(.+)$")
                set(linked "${CMAKE_MATCH_1}")
                list(FIND QUILLMERE_LAYERS "${linked}" known)
                list(FIND QUILLMERE_BELOW_${layer} "${linked}" fine)
                if(known GREATER -1 AND fine EQUAL -1)
                    message(FATAL_ERROR "quillmere_${layer} links quillmere_${linked}, a layer that is not beneath it")
                endif()
            endif()
        endforeach()
    endforeach()
endfunction()
