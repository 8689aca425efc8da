# Leaflet 1.9.4 as published on npm, for the map module: the tarball is fetched once with `npm pack`
# into the build tree and its sha512 integrity checked against the registry's published value, so
# nothing unverified gets into the program. ORVIX_LEAFLET_TGZ names a tarball to use instead (an
# offline build); it is checked the same way.
set(ORVIX_LEAFLET_TGZ "" CACHE FILEPATH "leaflet-1.9.4.tgz to use instead of fetching it with npm pack")
set(leaflet_integrity "sha512-nxS1ynzJOmOlHp+iL3FyWqK89GtNL8U8rvlMOsQdTTssxZwCXh8N2NB3GDQOL+YR3XnWyZAxwQixURb+FA74PA==")
set(leaflet_dir "${CMAKE_BINARY_DIR}/_deps/leaflet")
set(leaflet_tgz "${leaflet_dir}/leaflet-1.9.4.tgz")

function(orvix_leaflet_integrity file out)
    find_program(ORVIX_NODE node REQUIRED)
    execute_process(
        COMMAND ${ORVIX_NODE} -e "const c=require('crypto'),f=require('fs');process.stdout.write('sha512-'+c.createHash('sha512').update(f.readFileSync(process.argv[1])).digest('base64'))" "${file}"
        OUTPUT_VARIABLE value RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        set(value "")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${leaflet_dir}")
if(ORVIX_LEAFLET_TGZ)
    file(COPY_FILE "${ORVIX_LEAFLET_TGZ}" "${leaflet_tgz}" ONLY_IF_DIFFERENT)
endif()
set(have "")
if(EXISTS "${leaflet_tgz}")
    orvix_leaflet_integrity("${leaflet_tgz}" have)
endif()
if(NOT have STREQUAL leaflet_integrity)
    file(REMOVE "${leaflet_tgz}")
    find_program(ORVIX_NPM npm)
    if(NOT ORVIX_NPM)
        message(FATAL_ERROR "Leaflet 1.9.4: npm not found; install npm (scripts/install-deps.sh) or set "
                            "ORVIX_LEAFLET_TGZ to a leaflet-1.9.4.tgz.")
    endif()
    message(STATUS "Fetching leaflet@1.9.4 with npm pack")
    execute_process(COMMAND ${ORVIX_NPM} pack leaflet@1.9.4 --pack-destination "${leaflet_dir}"
                    WORKING_DIRECTORY "${leaflet_dir}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE npm_err)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${leaflet_tgz}")
        message(FATAL_ERROR "Leaflet 1.9.4 could not be fetched with `npm pack leaflet@1.9.4` (${npm_err}); "
                            "check the registry access or set ORVIX_LEAFLET_TGZ to a leaflet-1.9.4.tgz.")
    endif()
    orvix_leaflet_integrity("${leaflet_tgz}" have)
    if(NOT have STREQUAL leaflet_integrity)
        file(REMOVE "${leaflet_tgz}")
        message(FATAL_ERROR "leaflet-1.9.4.tgz does not match its published integrity "
                            "(expected ${leaflet_integrity}, got '${have}'); it was removed.")
    endif()
endif()
set(leaflet_dist "${leaflet_dir}/package/dist")
if(NOT EXISTS "${leaflet_dist}/leaflet.js" OR NOT EXISTS "${leaflet_dist}/images/layers-2x.png"
   OR "${leaflet_tgz}" IS_NEWER_THAN "${leaflet_dist}/leaflet.js")
    file(REMOVE_RECURSE "${leaflet_dir}/package")
    file(ARCHIVE_EXTRACT INPUT "${leaflet_tgz}" DESTINATION "${leaflet_dir}"
         PATTERNS package/dist/leaflet.js package/dist/leaflet.css package/dist/images/layers.png
                  package/dist/images/layers-2x.png package/LICENSE TOUCH)
endif()
# The files a page embeds. Leaflet's style sheet names the layer switch's pictures by addresses
# relative to the page, which a page saved as one file does not have: the page's copy carries them
# as data: addresses. Everything else is the published file.
set(leaflet_page "${leaflet_dir}/page")
if(NOT EXISTS "${leaflet_page}/leaflet.css" OR "${leaflet_dist}/leaflet.css" IS_NEWER_THAN "${leaflet_page}/leaflet.css")
    file(MAKE_DIRECTORY "${leaflet_page}")
    file(COPY_FILE "${leaflet_dist}/leaflet.js" "${leaflet_page}/leaflet.js")
    find_program(ORVIX_NODE node REQUIRED)
    execute_process(
        COMMAND ${ORVIX_NODE} -e "const f=require('fs'),[css,images,out]=process.argv.slice(1);let n=0;const t=f.readFileSync(css,'latin1').replace(/url\\(images\\/(layers(-2x)?\\.png)\\)/g,(a,name)=>{n++;return 'url(data:image/png;base64,'+f.readFileSync(images+'/'+name).toString('base64')+')'});if(n!==2)process.exit(3);f.writeFileSync(out,t,'latin1')"
                "${leaflet_dist}/leaflet.css" "${leaflet_dist}/images" "${leaflet_page}/leaflet.css"
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        file(REMOVE "${leaflet_page}/leaflet.css")
        message(FATAL_ERROR "Leaflet 1.9.4: the layer pictures could not be put into leaflet.css (${rc}).")
    endif()
endif()
set(ORVIX_LEAFLET_PUBLISHED "${leaflet_dist}" CACHE INTERNAL "Leaflet 1.9.4 dist files as published")
set(ORVIX_LEAFLET_DIST "${leaflet_page}" CACHE INTERNAL "Leaflet 1.9.4 files as pages embed them")
set(ORVIX_LEAFLET_LICENSE "${leaflet_dir}/package/LICENSE")
install(FILES "${ORVIX_LEAFLET_LICENSE}" DESTINATION share/doc/orvix-worker/leaflet)
