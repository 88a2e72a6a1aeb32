# The stream path of the media library: random bytes after a valid stream header.
telvista_add_fuzzer(media_stream_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/tests/media/stream_fuzz.cpp
  LIBS tkl_player_core telvista_platform)
# File mode through the library's functions: a recording opened, sought and stepped.
telvista_add_fuzzer(media_file_fuzz
  SOURCES ${PROJECT_SOURCE_DIR}/tests/media/file_mode_fuzz.cpp
  LIBS TKL_Player telvista_common telvista_platform PkgConfig::FFMPEG)
