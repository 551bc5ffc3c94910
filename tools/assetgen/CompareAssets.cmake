# Regenerates every asset into OUTPUT and compares it byte for byte with the copy under COMMITTED.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "assetgen failed with ${result}")
endif()
foreach(asset assets/models/MapDynamic.glb assets/models/Drone.glb assets/models/Rotor.glb
        assets/images/PosterSplash.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT}/${asset} ${COMMITTED}/${asset}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${asset} differs from the generator's output: run assetgen game/ and commit")
  endif()
endforeach()
message(STATUS "all generated assets match")
