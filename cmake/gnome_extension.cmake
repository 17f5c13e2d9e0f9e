# trelin's GNOME Shell extension (data/gnome-shell/): both of its forms are
# put together in the build tree, gnome-shell/imports/UUID/ for GNOME 43-44
# and gnome-shell/modules/UUID/ for 45 and later (the module form's copy of
# service.js ends with an export line), and one of them is installed to the
# system extensions folder. Which one: TRELIN_GNOME_SHELL_FORM, by default
# the form the gnome-shell found at configure time loads (modules when there
# is none).
include(GNUInstallDirs)
set(TRELIN_GNOME_EXTENSION_UUID trelin@trelin.org)
set(TRELIN_GNOME_EXTENSION_SOURCE ${PROJECT_SOURCE_DIR}/data/gnome-shell)
set(TRELIN_GNOME_EXTENSION_BUILD ${PROJECT_BINARY_DIR}/gnome-shell)

set(trelin_shell_form modules)
find_program(TRELIN_GNOME_SHELL gnome-shell)
if(TRELIN_GNOME_SHELL)
  execute_process(COMMAND ${TRELIN_GNOME_SHELL} --version OUTPUT_VARIABLE trelin_shell_version
                  ERROR_QUIET TIMEOUT 20)
  if(trelin_shell_version MATCHES "([0-9]+)\\.")
    if(CMAKE_MATCH_1 LESS 45)
      set(trelin_shell_form imports)
    endif()
  endif()
endif()
set(TRELIN_GNOME_SHELL_FORM ${trelin_shell_form} CACHE STRING
    "The GNOME Shell extension's form to install: imports (GNOME 43-44) or modules (45 and later)")
set_property(CACHE TRELIN_GNOME_SHELL_FORM PROPERTY STRINGS imports modules)

set(trelin_extension_outputs "")
foreach(form imports modules)
  set(dir ${TRELIN_GNOME_EXTENSION_BUILD}/${form}/${TRELIN_GNOME_EXTENSION_UUID})
  set(export_line "")
  if(form STREQUAL modules)
    set(export_line "export {BUS_NAME, OBJECT_PATH, INTERFACE_XML, WindowListService};")
  endif()
  add_custom_command(
    OUTPUT ${dir}/extension.js ${dir}/metadata.json ${dir}/service.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${TRELIN_GNOME_EXTENSION_SOURCE}/${form}/extension.js
            ${TRELIN_GNOME_EXTENSION_SOURCE}/${form}/metadata.json ${dir}
    COMMAND ${CMAKE_COMMAND} -DIN=${TRELIN_GNOME_EXTENSION_SOURCE}/service.js -DOUT=${dir}/service.js
            "-DAPPEND=${export_line}" -P ${PROJECT_SOURCE_DIR}/cmake/append_line.cmake
    DEPENDS ${TRELIN_GNOME_EXTENSION_SOURCE}/${form}/extension.js
            ${TRELIN_GNOME_EXTENSION_SOURCE}/${form}/metadata.json ${TRELIN_GNOME_EXTENSION_SOURCE}/service.js
            ${PROJECT_SOURCE_DIR}/cmake/append_line.cmake
    COMMENT "Putting together the GNOME Shell extension (${form} form)"
    VERBATIM)
  list(APPEND trelin_extension_outputs ${dir}/extension.js ${dir}/metadata.json ${dir}/service.js)
endforeach()
add_custom_target(trelin_gnome_extension ALL DEPENDS ${trelin_extension_outputs})

install(DIRECTORY ${TRELIN_GNOME_EXTENSION_BUILD}/${TRELIN_GNOME_SHELL_FORM}/${TRELIN_GNOME_EXTENSION_UUID}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions)
