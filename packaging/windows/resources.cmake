# orvalin_windows_resources(TARGET): the Windows program's icon (the desktop entry's picture: the
# 32x32 PNG as it is, the other sizes drawn from the SVG), its version information from the
# project's version, and its manifest, compiled in by windres.
function(orvalin_windows_resources target)
    find_program(ORVALIN_RSVG_CONVERT rsvg-convert REQUIRED)
    find_program(ORVALIN_ICOTOOL icotool REQUIRED)
    set(icons ${PROJECT_SOURCE_DIR}/packaging/icons)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/windows-resources)
    set(ORVALIN_WINDOWS_ICON ${out}/orvalin-registrator.ico)
    set(ORVALIN_WINDOWS_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/orvalin_registrator.manifest)
    set(drawn)
    foreach(size 16 24 48 256)
        list(APPEND drawn ${out}/icon-${size}.png)
    endforeach()
    # 256 is stored as PNG, as Windows Vista and later read it; the small ones as bitmaps.
    add_custom_command(
        OUTPUT ${ORVALIN_WINDOWS_ICON}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${ORVALIN_RSVG_CONVERT} -w 16 -h 16 -o ${out}/icon-16.png ${icons}/orvalin-registrator.svg
        COMMAND ${ORVALIN_RSVG_CONVERT} -w 24 -h 24 -o ${out}/icon-24.png ${icons}/orvalin-registrator.svg
        COMMAND ${ORVALIN_RSVG_CONVERT} -w 48 -h 48 -o ${out}/icon-48.png ${icons}/orvalin-registrator.svg
        COMMAND ${ORVALIN_RSVG_CONVERT} -w 256 -h 256 -o ${out}/icon-256.png ${icons}/orvalin-registrator.svg
        COMMAND ${ORVALIN_ICOTOOL} -c -o ${ORVALIN_WINDOWS_ICON} ${out}/icon-16.png ${out}/icon-24.png
                ${icons}/orvalin-registrator-32.png ${out}/icon-48.png -r ${out}/icon-256.png
        DEPENDS ${icons}/orvalin-registrator.svg ${icons}/orvalin-registrator-32.png
        COMMENT "Making the Windows icon"
        VERBATIM)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/orvalin_registrator.rc.in
                   ${out}/orvalin_registrator.rc @ONLY)
    set_source_files_properties(${out}/orvalin_registrator.rc PROPERTIES
        OBJECT_DEPENDS "${ORVALIN_WINDOWS_ICON};${ORVALIN_WINDOWS_MANIFEST}")
    target_sources(${target} PRIVATE ${out}/orvalin_registrator.rc ${ORVALIN_WINDOWS_ICON})
endfunction()
