# The link's datagram handler, with the media library double of the link tests.
telvista_add_fuzzer(link_datagram_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/tests/link/datagram_handler_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/tests/link/player_double.cpp
  LIBS telvista_link)
