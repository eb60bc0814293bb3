# A test program of the project's CLAP host: the module it loads and the references its audio and
# state tests compare with (quorvelle-render, the VST3, the stored states) reach it as definitions.
function (quorvelle_add_clap_test_program name)
    add_executable (${name} ${ARGN})
    target_include_directories (${name} SYSTEM PRIVATE "${QUORVELLE_CLAP_INCLUDE_DIR}")
    target_compile_definitions (${name} PRIVATE
        QUORVELLE_CLAP_MODULE="$<TARGET_FILE:QuorvelleFree_CLAP>"
        QUORVELLE_VST3_MODULE="$<TARGET_FILE:QuorvelleFree_VST3>"
        QUORVELLE_RENDER_PATH="$<TARGET_FILE:quorvelle-render>"
        QUORVELLE_TEST_DATA="${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../data")
    target_link_libraries (${name} PRIVATE quorvelle_hosting_core GTest::gtest)
    target_compile_options (${name} PRIVATE ${QUORVELLE_WARNINGS})
    add_dependencies (${name} QuorvelleFree_CLAP QuorvelleFree_VST3 quorvelle-render)
endfunction()
