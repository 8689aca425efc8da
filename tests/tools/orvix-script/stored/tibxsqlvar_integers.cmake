# The databases of dialect 1 and 3 that tibxsqlvar_integers.pas opens by name, as ibx_dialect.pas has them.
include(${CMAKE_CURRENT_LIST_DIR}/ibx_dialect.cmake)
