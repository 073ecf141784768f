# SPDX-License-Identifier: MIT
# `format` formats the tree with the repository's .clang-format; `format-check` fails on any file it
# would change (./run tests runs it). `tidy` runs clang-tidy with the repository's .clang-tidy over src/.
find_program(TALLYWICK_CLANG_FORMAT NAMES clang-format-14 clang-format)
find_program(TALLYWICK_RUN_CLANG_TIDY NAMES run-clang-tidy-14 run-clang-tidy)
file(GLOB_RECURSE TALLYWICK_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
    ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
    ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h
    ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h
    ${PROJECT_SOURCE_DIR}/fuzz/*.cpp ${PROJECT_SOURCE_DIR}/fuzz/*.h)
if(TALLYWICK_CLANG_FORMAT)
    add_custom_target(format
        COMMAND ${TALLYWICK_CLANG_FORMAT} -i ${TALLYWICK_SOURCES}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Formatting the sources")
    add_custom_target(format-check
        COMMAND ${TALLYWICK_CLANG_FORMAT} --dry-run --Werror ${TALLYWICK_SOURCES}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Checking the format of the sources (cmake --build build --target format mends it)")
endif()
if(TALLYWICK_RUN_CLANG_TIDY)
    # Every source of src/ in the compile database, in parallel; any finding fails (.clang-tidy).
    add_custom_target(tidy
        COMMAND ${TALLYWICK_RUN_CLANG_TIDY} -p ${PROJECT_BINARY_DIR} -quiet "${PROJECT_SOURCE_DIR}/src/.*\\.cpp"
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "clang-tidy over src/")
endif()
