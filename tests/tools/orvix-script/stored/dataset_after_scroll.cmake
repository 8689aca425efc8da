# The oracle: the same steps on Free Pascal's fcl-db (dataset_after_scroll_fcldb.pp) must print
# what dataset_after_scroll.expected holds, which the stored program must print too.
include(${CMAKE_CURRENT_LIST_DIR}/fcldb_oracle.cmake)
