# The framework module that the build compiles from a patched copy instead of Debian's package:
# juce_events, with cmake/patches/juce_events-nested-dispatch.patch (each dispatch pass of the
# Linux run loop keeps its own list of callbacks; see the patch's header). Every build that
# compiles the framework (normal, sanitizers, fuzzing, the MinGW cross-build) compiles the copy;
# a build that links another folder's prebuilt library (TANDREL_JUCE_PREBUILT) compiles neither.
#
# The copy lives in <build folder>/juce_patched/juce_events. Files are rewritten only when their
# content changes, so configuring again recompiles nothing. The configuration stops when the
# packaged source no longer matches the patch (a changed package): the patch must then be made
# again for the new source, or dropped if the package has the fix.
set(TANDREL_JUCE_EVENTS_PATCH ${CMAKE_CURRENT_LIST_DIR}/patches/juce_events-nested-dispatch.patch)
set(TANDREL_JUCE_PATCHED_FILE juce_events/native/juce_linux_Messaging.cpp)
set(TANDREL_JUCE_PATCHED_DIR ${CMAKE_BINARY_DIR}/juce_patched)

find_program(TANDREL_PATCH_PROGRAM patch)
if(NOT TANDREL_PATCH_PROGRAM)
    message(FATAL_ERROR "The framework is built with a patch (${TANDREL_JUCE_EVENTS_PATCH}): "
                        "install the \"patch\" program (scripts/deps.sh does)")
endif()

file(GLOB_RECURSE module_files LIST_DIRECTORIES FALSE RELATIVE ${JUCE_MODULES_DIR}
     ${JUCE_MODULES_DIR}/juce_events/*)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TANDREL_JUCE_EVENTS_PATCH})
foreach(file IN LISTS module_files)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${JUCE_MODULES_DIR}/${file})
    if(NOT file STREQUAL TANDREL_JUCE_PATCHED_FILE)
        get_filename_component(folder ${TANDREL_JUCE_PATCHED_DIR}/${file} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(COPY_FILE ${JUCE_MODULES_DIR}/${file} ${TANDREL_JUCE_PATCHED_DIR}/${file} ONLY_IF_DIFFERENT)
    endif()
endforeach()

# The patch applies to a fresh copy of the packaged file in a folder of its own: exactly (no
# fuzz), once (an already patched source fails too), and without leaving reject files.
set(work_dir ${CMAKE_BINARY_DIR}/juce_patch_work)
file(REMOVE_RECURSE ${work_dir})
file(MAKE_DIRECTORY ${work_dir}/juce_events/native)
file(COPY_FILE ${JUCE_MODULES_DIR}/${TANDREL_JUCE_PATCHED_FILE} ${work_dir}/${TANDREL_JUCE_PATCHED_FILE})
execute_process(
    COMMAND ${TANDREL_PATCH_PROGRAM} --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
            -p0 -d ${work_dir} -i ${TANDREL_JUCE_EVENTS_PATCH}
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)
if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "The framework's source ${JUCE_MODULES_DIR}/${TANDREL_JUCE_PATCHED_FILE} no longer "
                        "matches the patch ${TANDREL_JUCE_EVENTS_PATCH}; the framework cannot be built:\n"
                        "${patch_output}")
endif()
file(COPY_FILE ${work_dir}/${TANDREL_JUCE_PATCHED_FILE} ${TANDREL_JUCE_PATCHED_DIR}/${TANDREL_JUCE_PATCHED_FILE}
     ONLY_IF_DIFFERENT)
file(REMOVE_RECURSE ${work_dir})
message(STATUS "JUCE module juce_events patched: ${TANDREL_JUCE_EVENTS_PATCH}")

# The copy's unit replaces the packaged one (its other modules include the packaged headers,
# which the patch leaves alone).
set_source_files_properties(${JUCE_MODULES_DIR}/juce_events/juce_events.cpp PROPERTIES HEADER_FILE_ONLY ON)
if(NOT TANDREL_JUCE_PREBUILT)
    target_sources(tandrel_juce PRIVATE ${TANDREL_JUCE_PATCHED_DIR}/juce_events/juce_events.cpp)
endif()
