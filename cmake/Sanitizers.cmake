# Sanitizer builds: -DTANDREL_SANITIZE=address (AddressSanitizer with UndefinedBehaviorSanitizer)
# or -DTANDREL_SANITIZE=thread (ThreadSanitizer). Empty (the default) builds without.
# Everything is instrumented, the JUCE library included unless it is linked prebuilt
# (TANDREL_JUCE_PREBUILT, AddressSanitizer only): the JUCE target already exists when this file
# is read, so it gets the flags directly; targets defined later get them through the
# directory-wide options.
set(TANDREL_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
set_property(CACHE TANDREL_SANITIZE PROPERTY STRINGS "" address thread)

if(TANDREL_SANITIZE STREQUAL "")
    return()
elseif(TANDREL_SANITIZE STREQUAL "address")
    set(TANDREL_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined,float-cast-overflow)
elseif(TANDREL_SANITIZE STREQUAL "thread")
    if(TANDREL_JUCE_PREBUILT)
        message(FATAL_ERROR "ThreadSanitizer needs every library instrumented: TANDREL_JUCE_PREBUILT must be empty")
    endif()
    set(TANDREL_SANITIZE_FLAGS -fsanitize=thread)
else()
    message(FATAL_ERROR "TANDREL_SANITIZE must be empty, \"address\" or \"thread\" (got \"${TANDREL_SANITIZE}\")")
endif()

message(STATUS "Sanitizer build: ${TANDREL_SANITIZE}")
if(TARGET tandrel_juce AND NOT TANDREL_JUCE_PREBUILT)
    target_compile_options(tandrel_juce PRIVATE ${TANDREL_SANITIZE_FLAGS})
    # The framework's GIF decoder indexes its own buffer before its start when it decodes the
    # dragging-hand cursor (juce_GIFLoader.cpp): a fault of the framework, not of ours, that the
    # bounds check would stop every drag test on. Our own code keeps the check.
    if(TANDREL_SANITIZE STREQUAL "address")
        target_compile_options(tandrel_juce PRIVATE -fno-sanitize=bounds)
    endif()
endif()
add_compile_options(${TANDREL_SANITIZE_FLAGS})
add_link_options(${TANDREL_SANITIZE_FLAGS})

# The suppressions of cmake/asan-suppressions.txt go into every program of the build through the
# runtime's __asan_default_suppressions hook, so the program, the tests and the programs the tests
# start honour them wherever they run.
if(TANDREL_SANITIZE STREQUAL "address")
    set(suppressions_file ${CMAKE_CURRENT_LIST_DIR}/asan-suppressions.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${suppressions_file})
    file(READ ${suppressions_file} suppressions)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/asan_suppressions.cpp CONTENT
"// Generated from cmake/asan-suppressions.txt by cmake/Sanitizers.cmake.
extern \"C\" const char* __asan_default_suppressions();
extern \"C\" const char* __asan_default_suppressions()
{
    return R\"suppressions(@suppressions@)suppressions\";
}
" @ONLY)
    add_library(tandrel_asan_suppressions OBJECT ${CMAKE_BINARY_DIR}/asan_suppressions.cpp)
    link_libraries(tandrel_asan_suppressions)
endif()

# GCC's flow analysis under AddressSanitizer reports uninitialised values inside the standard
# library's std::regex and std::function code that the normal build does not see.
if(TANDREL_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(tandrel_warnings INTERFACE -Wno-maybe-uninitialized)
endif()

# The logger's rings pair their writers and the flusher with memory fences, which
# ThreadSanitizer does not model; GCC warns about each. The ring's bytes and positions are
# atomics, so the threaded logger tests still run under it without reports.
if(TANDREL_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(basictools/logger/CLogBuffers.cpp PROPERTIES COMPILE_OPTIONS -Wno-tsan)
endif()
