# Embeds files as chunked string tables. In a CMakeLists:
#   include(${CMAKE_SOURCE_DIR}/cmake/EmbedAssets.cmake)
#   orvix_embed_assets(OUTPUT <generated .cpp> FUNCTION <name> [NAMESPACE <ns>] FILES <files...>)
# The generated .cpp defines `std::span<const orvix::EmbeddedAsset> <ns>::<name>()`: one entry per
# file, in the order given, named by the file's name and holding its bytes as chunks of at most 4 KiB
# (dashboards/page/EmbeddedAsset.h). Add the .cpp to a library's sources; it is
# rebuilt when a file changes. Bytes are written as escapes, so any content (UTF-8, binary) is kept.
# Run as a script (cmake -DOUTPUT=... -DFUNCTION=... -DNAMESPACE=... -DFILES=a|b -P) it writes the file.
set(orvix_embed_assets_script ${CMAKE_CURRENT_LIST_FILE})

if(CMAKE_SCRIPT_MODE_FILE)
    set(chunk_bytes 4096)
    math(EXPR chunk_hex "${chunk_bytes} * 2")
    string(REPLACE "|" ";" files "${FILES}")
    set(body "// Generated from the asset files by cmake/EmbedAssets.cmake; do not edit.\n")
    string(APPEND body "#include \"dashboards/page/EmbeddedAsset.h\"\n\nnamespace {\n")
    set(entries "")
    set(index 0)
    foreach(file IN LISTS files)
        file(READ "${file}" hex HEX)
        string(LENGTH "${hex}" hex_length)
        get_filename_component(name "${file}" NAME)
        string(APPEND body "// ${name}\nconstexpr std::string_view k${FUNCTION}Chunks${index}[] = {\n")
        set(offset 0)
        set(count 0)
        while(offset LESS hex_length)
            string(SUBSTRING "${hex}" ${offset} ${chunk_hex} chunk)
            string(LENGTH "${chunk}" chunk_length)
            math(EXPR bytes "${chunk_length} / 2")
            # 64 bytes a source line.
            string(REGEX REPLACE "(................................................................................................................................)" "\\1\"\n    \"" chunk "${chunk}")
            string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" chunk "${chunk}")
            string(APPEND body "    std::string_view(\"${chunk}\", ${bytes}),\n")
            math(EXPR offset "${offset} + ${chunk_hex}")
            math(EXPR count "${count} + 1")
        endwhile()
        if(count EQUAL 0)
            string(APPEND body "    std::string_view(),\n")
        endif()
        string(APPEND body "};\n")
        string(APPEND entries "    {\"${name}\", k${FUNCTION}Chunks${index}, ${count}},\n")
        math(EXPR index "${index} + 1")
    endforeach()
    string(APPEND body "}  // namespace\n\n")
    if(NAMESPACE)
        string(APPEND body "namespace ${NAMESPACE} {\n\n")
    endif()
    string(APPEND body "std::span<const orvix::EmbeddedAsset> ${FUNCTION}() {\n")
    if(index EQUAL 0)
        string(APPEND body "    return {};\n}\n")
    else()
        string(APPEND body "    static constexpr orvix::EmbeddedAsset kAssets[] = {\n${entries}    };\n    return kAssets;\n}\n")
    endif()
    if(NAMESPACE)
        string(APPEND body "\n}  // namespace ${NAMESPACE}\n")
    endif()
    file(WRITE "${OUTPUT}.tmp" "${body}")
    file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUTPUT}.tmp")
    return()
endif()

function(orvix_embed_assets)
    cmake_parse_arguments(E "" "OUTPUT;FUNCTION;NAMESPACE" "FILES" ${ARGN})
    if(NOT E_OUTPUT OR NOT E_FUNCTION)
        message(FATAL_ERROR "orvix_embed_assets: OUTPUT and FUNCTION are required")
    endif()
    string(REPLACE ";" "|" file_arg "${E_FILES}")
    add_custom_command(
        OUTPUT ${E_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${E_OUTPUT} -DFUNCTION=${E_FUNCTION} -DNAMESPACE=${E_NAMESPACE}
                "-DFILES=${file_arg}" -P ${orvix_embed_assets_script}
        DEPENDS ${E_FILES} ${orvix_embed_assets_script}
        COMMENT "Embedding ${E_FUNCTION}"
        VERBATIM)
    # Large tables of escapes compile on their own rather than inside a unity unit.
    set_source_files_properties(${E_OUTPUT} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
endfunction()
