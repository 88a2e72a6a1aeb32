# `ninja format-check` fails when a source file differs from .clang-format; `ninja format` fixes it.
find_program(CLANG_FORMAT NAMES clang-format clang-format-14)
if(CLANG_FORMAT)
  file(GLOB_RECURSE TELVISTA_FORMAT_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/platform/*.[ch] ${PROJECT_SOURCE_DIR}/platform/*.[ch]pp
    ${PROJECT_SOURCE_DIR}/common/*.[ch]pp ${PROJECT_SOURCE_DIR}/common/*.h
    ${PROJECT_SOURCE_DIR}/control/*.[ch]pp ${PROJECT_SOURCE_DIR}/control/*.h
    ${PROJECT_SOURCE_DIR}/player/*.[ch]pp ${PROJECT_SOURCE_DIR}/player/*.h
    ${PROJECT_SOURCE_DIR}/tkl_player/*.[ch]pp ${PROJECT_SOURCE_DIR}/tkl_player/*.h
    ${PROJECT_SOURCE_DIR}/tools/*.[ch]pp ${PROJECT_SOURCE_DIR}/tools/*.h
    ${PROJECT_SOURCE_DIR}/tests/*.[ch]pp ${PROJECT_SOURCE_DIR}/tests/*.h
    ${PROJECT_SOURCE_DIR}/bench/*.[ch]pp ${PROJECT_SOURCE_DIR}/bench/*.h)
  add_custom_target(format-check
    COMMAND ${CLANG_FORMAT} --dry-run --Werror ${TELVISTA_FORMAT_SOURCES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "Checking formatting")
  add_custom_target(format
    COMMAND ${CLANG_FORMAT} -i ${TELVISTA_FORMAT_SOURCES}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} COMMENT "Formatting sources")
endif()
