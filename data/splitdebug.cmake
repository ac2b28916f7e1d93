# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files before it packs them: strips each
# program as Debian's dh_strip does and keeps its debug symbols apart, in
# <name>-dbgsym_<version>_<arch>.ddeb beside the package, found by the program's build id.
# cpack's own CPACK_STRIP_FILES strips before its debug package could take them, so it is not used.
find_program(OBJCOPY objcopy REQUIRED)
find_program(STRIP strip REQUIRED)
find_program(READELF readelf REQUIRED)
find_program(DPKG dpkg REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(FILE_COMMAND file REQUIRED)

set(staged "${CPACK_TEMPORARY_DIRECTORY}")
set(symbols "${CPACK_TOPLEVEL_DIRECTORY}/dbgsym")
file(REMOVE_RECURSE "${symbols}")

file(GLOB_RECURSE candidates LIST_DIRECTORIES false "${staged}/*")
set(build_ids)
foreach(path IN LISTS candidates)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  execute_process(COMMAND env LC_ALL=C ${FILE_COMMAND} -b "${path}" OUTPUT_VARIABLE kind)
  if(NOT kind MATCHES "^ELF.*not stripped")
    continue()
  endif()
  execute_process(COMMAND env LC_ALL=C ${READELF} -n "${path}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${path} has no build id to find its debug symbols by")
  endif()
  set(debug_file "${symbols}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  list(APPEND build_ids "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  get_filename_component(debug_folder "${debug_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${debug_folder}")
  execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections "${path}" "${debug_file}"
    COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded "${path}"
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${OBJCOPY} --add-gnu-debuglink=${debug_file} "${path}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

if(build_ids)
  execute_process(COMMAND ${DPKG} --print-architecture OUTPUT_VARIABLE architecture
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE debug_files "${symbols}/*")
  set(size 0)
  foreach(debug_file IN LISTS debug_files)
    file(SIZE "${debug_file}" bytes)
    math(EXPR size "${size} + (${bytes} + 1023) / 1024")
  endforeach()
  # The copyright and the changelog are the program's, as in Debian's own debug packages.
  file(MAKE_DIRECTORY "${symbols}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc")
  file(CREATE_LINK "${CPACK_PACKAGE_NAME}"
    "${symbols}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)
  list(JOIN build_ids " " build_id_list)
  set(name "${CPACK_PACKAGE_NAME}")
  set(version "${CPACK_PACKAGE_VERSION}")
  file(WRITE "${symbols}/DEBIAN/control"
    "Package: ${name}-dbgsym\n"
    "Source: ${name}\n"
    "Version: ${version}\n"
    "Architecture: ${architecture}\n"
    "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
    "Installed-Size: ${size}\n"
    "Depends: ${name} (= ${version})\n"
    "Section: debug\n"
    "Priority: optional\n"
    "Description: debug symbols for ${name}\n"
    "Auto-Built-Package: debug-symbols\n"
    "Build-Ids: ${build_id_list}\n")
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build "${symbols}"
    "${CPACK_PACKAGE_DIRECTORY}/${name}-dbgsym_${version}_${architecture}.ddeb"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
