# Each layer's headers are reached through an include root of its own in the
# build tree, holding one link named after the layer to the layer's folder.
# A target sees only the roots of what it links, so an include against the
# layers' direction (the console reaching for platform/terminal.h, the game
# for the platform) fails to compile instead of building quietly.
function(krawls_include_root target name folder)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The roots cannot see an include written with "../": a scan at every build
# refuses those. The console library, which everything links, waits for it.
add_custom_target(relative_includes
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/relative_includes.cmake
  COMMENT "Checking that no include climbs out of its folder"
  VERBATIM)
