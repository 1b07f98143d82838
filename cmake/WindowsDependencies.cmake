# The dependencies of the Windows build. The header-only ones come from their Debian packages:
# a folder of the build holds links to their headers alone, so that no header of the build
# machine's C library comes in with them. GoogleTest is built from the sources Debian ships.
# hwloc has no Windows build: the platform layer reads the topology from Windows itself.
set(kelvara_headers ${CMAKE_BINARY_DIR}/windows-headers)
file(MAKE_DIRECTORY ${kelvara_headers})
foreach(folder nlohmann CLI hwy)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run ./setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${kelvara_headers}/${folder} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
# Highway's kernels are headers; the choice among them at run time is the vector test's own.
add_library(PkgConfig::HWY INTERFACE IMPORTED GLOBAL)
foreach(target nlohmann_json::nlohmann_json CLI11::CLI11 PkgConfig::HWY)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${kelvara_headers})
endforeach()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
