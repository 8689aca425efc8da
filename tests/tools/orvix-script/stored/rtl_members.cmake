# The oracle: the same steps on Free Pascal (rtl_members_fcldb.pp) must print what
# rtl_members.expected holds, which the stored program must print too.
include(${CMAKE_CURRENT_LIST_DIR}/fcldb_oracle.cmake)
