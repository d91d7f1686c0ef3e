# What Debian's policy asks of the package besides the programs: copyright,
# changelog and manual pages (compressed as policy wants) and a menu entry.
set(ZEMKO_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZEMKO_DEBIAN_OUT ${PROJECT_BINARY_DIR}/debian)
set(ZEMKO_DEBIAN_GZ changelog agentzemko.1 zemko-nmhost.1)
set(ZEMKO_DEBIAN_GZ_FILES)
foreach(name ${ZEMKO_DEBIAN_GZ})
  # The version comes from the project's one statement of it.
  configure_file(${ZEMKO_DEBIAN_DIR}/${name}.in ${ZEMKO_DEBIAN_OUT}/${name} @ONLY)
  add_custom_command(OUTPUT ${ZEMKO_DEBIAN_OUT}/${name}.gz
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${ZEMKO_DEBIAN_OUT}/${name} ${ZEMKO_DEBIAN_OUT}/${name}.gz
    DEPENDS ${ZEMKO_DEBIAN_OUT}/${name}
    VERBATIM)
  list(APPEND ZEMKO_DEBIAN_GZ_FILES ${ZEMKO_DEBIAN_OUT}/${name}.gz)
endforeach()
add_custom_target(zemkodebianfiles ALL DEPENDS ${ZEMKO_DEBIAN_GZ_FILES})

install(FILES ${ZEMKO_DEBIAN_DIR}/copyright ${ZEMKO_DEBIAN_OUT}/changelog.gz DESTINATION share/doc/agentzemko)
install(FILES ${ZEMKO_DEBIAN_OUT}/agentzemko.1.gz ${ZEMKO_DEBIAN_OUT}/zemko-nmhost.1.gz DESTINATION share/man/man1)
install(FILES ${ZEMKO_DEBIAN_DIR}/agentzemko.desktop DESTINATION share/applications)
# The browsers' files under /etc (extension/) are the administrator's to change.
list(JOIN ZEMKO_CONFFILES "\n" zemko_conffiles)
file(WRITE ${ZEMKO_DEBIAN_OUT}/conffiles "${zemko_conffiles}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ZEMKO_DEBIAN_OUT}/conffiles)
install(FILES ${ZEMKO_DEBIAN_DIR}/lintian-overrides DESTINATION share/lintian/overrides RENAME agentzemko)
