# The databases of dialect 1 and 3 that tibxsqlvar_members.pas opens by name, as db_unit_semantics.pas has them.
include(${CMAKE_CURRENT_LIST_DIR}/db_unit_semantics.cmake)
