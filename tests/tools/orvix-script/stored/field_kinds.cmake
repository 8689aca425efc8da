# The oracle: the same steps on Free Pascal's fcl-db (field_kinds_fcldb.pp) must print what
# field_kinds.expected holds, which the stored program must print too.
include(${CMAKE_CURRENT_LIST_DIR}/fcldb_oracle.cmake)
