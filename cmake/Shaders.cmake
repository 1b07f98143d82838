# Compute shaders compiled to SPIR-V at build time by glslc (Debian's glslc) and embedded: each
# shader NAME.comp becomes NAME.comp.inc in the target's build folder, a brace-enclosed list of
# 32-bit words that a source file includes as an array's initialiser.
find_program(KELVARA_GLSLC glslc REQUIRED)

function(kelvara_embed_shaders target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/shaders)
  file(MAKE_DIRECTORY ${folder})
  foreach(shader IN LISTS ARGN)
    get_filename_component(name ${shader} NAME)
    set(output ${folder}/${name}.inc)
    add_custom_command(OUTPUT ${output}
      COMMAND ${KELVARA_GLSLC} -O --target-env=vulkan1.1 -mfmt=c -o ${output} ${CMAKE_CURRENT_SOURCE_DIR}/${shader}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${shader}
      COMMENT "Compiling the shader ${name}"
      VERBATIM)
    target_sources(${target} PRIVATE ${output})
  endforeach()
  target_include_directories(${target} PRIVATE ${folder})
endfunction()

# Vulkan's headers (Debian's libvulkan-dev) are all the build needs of Vulkan: the loader is
# opened when the program runs. The headers hold no code of a system, so the Windows build takes
# the same ones, copied where its compiler looks without seeing the rest of /usr/include.
find_path(KELVARA_VULKAN_INCLUDE vulkan/vulkan_core.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(KELVARA_VULKAN_HEADERS ${CMAKE_BINARY_DIR}/vulkan-headers)
foreach(folder vulkan vk_video)
  if(EXISTS ${KELVARA_VULKAN_INCLUDE}/${folder})
    file(COPY ${KELVARA_VULKAN_INCLUDE}/${folder} DESTINATION ${KELVARA_VULKAN_HEADERS})
  endif()
endforeach()
