# Two runs of the command-line renderer over a SoundFont from sf2gen give byte-identical files.
# Called as: cmake -DSF2GEN=... -DRENDER=... -DOUT=<folder> -P RenderDeterminism.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SF2GEN} --test ${OUT}/test.sf2 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "sf2gen failed: ${result}")
endif()
foreach(name first.wav second.wav first.aif second.aif)
    execute_process(COMMAND ${RENDER} --sf2 ${OUT}/test.sf2 --note 60 --at 1000 ${OUT}/${name}
                    RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "vellatone-render failed for ${name}: ${result}")
    endif()
endforeach()
foreach(type wav aif)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/first.${type} ${OUT}/second.${type}
                    RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "two renders to .${type} differ")
    endif()
endforeach()
