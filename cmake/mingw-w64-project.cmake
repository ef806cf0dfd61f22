# Settings of the MinGW-w64 cross build only, included by the toolchain file at the end of
# project(Tandrel). They are applied once the whole tree is configured, when every target exists.

# Precompiled framework headers: every source of the program's layers and of the tests parses
# the framework's headers, yet loading a precompiled header of them (a quarter of a gigabyte)
# costs about as much as parsing them, so they are off by default.
option(TANDREL_MINGW_PCH "Precompile the framework headers for the MinGW build" OFF)

# The program's version resource is compiled by the resource compiler of the toolchain.
enable_language(RC)

function(tandrel_mingw_build_settings)
    # The program's version resource.
    configure_file(${CMAKE_SOURCE_DIR}/src/Tandrel.rc.in ${CMAKE_BINARY_DIR}/Tandrel.rc @ONLY)
    target_sources(Tandrel PRIVATE ${CMAKE_BINARY_DIR}/Tandrel.rc)
    if(TARGET tandrel_tests)
        target_link_libraries(tandrel_tests PRIVATE version) # reads that resource
    endif()

    # The framework says at compile time that it draws text without DirectWrite under MinGW.
    target_compile_options(tandrel_juce PRIVATE -Wno-cpp)

    if(TANDREL_MINGW_PCH)
        set(framework_headers <juce_gui_basics/juce_gui_basics.h> <juce_audio_devices/juce_audio_devices.h>)
        target_precompile_headers(tandrel_basictools PRIVATE ${framework_headers})
        foreach(target IN ITEMS tandrel_usbmidi tandrel_model tandrel_sim tandrel_app Tandrel tandrel_usbmidi_other_platforms)
            if(TARGET ${target})
                target_precompile_headers(${target} REUSE_FROM tandrel_basictools)
            endif()
        endforeach()
        if(TARGET tandrel_tests)
            target_precompile_headers(tandrel_tests PRIVATE ${framework_headers} <gtest/gtest.h>)
        endif()
    endif()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tandrel_mingw_build_settings)
