# The browser build's half of the top CMakeLists: the cross-built libraries as imported targets
# and the player's link. Configured by `make web` through emcmake.
set(KORU_WEB_DEPS "${CMAKE_BINARY_DIR}/../deps/prefix" CACHE PATH
    "Prefix of the libraries scripts/web-deps cross-built")
get_filename_component(KORU_WEB_DEPS "${KORU_WEB_DEPS}" ABSOLUTE)
if(NOT EXISTS "${KORU_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "no cross-built libraries in ${KORU_WEB_DEPS}: run scripts/web-deps first")
endif()

set(KORU_WITH_TOOLS OFF)

# The browser's C library has no cp932: the conversion tables are made here from this machine's
# iconv, the converter of the desktop build (src/platform/text_encoding.cpp).
set(koru_generated "${CMAKE_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${koru_generated}")
execute_process(
  COMMAND python3 "${CMAKE_SOURCE_DIR}/scripts/cp932-table" "${koru_generated}/cp932_table.inc"
  RESULT_VARIABLE koru_table_result)
if(NOT koru_table_result EQUAL 0)
  message(FATAL_ERROR "scripts/cp932-table could not make the cp932 tables")
endif()
include_directories("${koru_generated}")
# The subsystems' link group: WebAssembly's linker, like lld, finds symbols in archives whatever
# their order, so the group only needs to be accepted.
set(CMAKE_CXX_LINK_GROUP_USING_RESCAN "LINKER:--start-group" "LINKER:--end-group")
set(CMAKE_CXX_LINK_GROUP_USING_RESCAN_SUPPORTED TRUE)
# SSE2 intrinsics compile to WebAssembly SIMD, so the span loops take the same path (and the
# same rounding) as on a desktop.
add_compile_options(-fexceptions -msimd128 -msse2)
add_link_options(-fexceptions)

function(koru_web_library name)
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
  set(libs "")
  foreach(lib ${ARGN})
    list(APPEND libs "${KORU_WEB_DEPS}/lib/lib${lib}.a")
  endforeach()
  set_target_properties(PkgConfig::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${KORU_WEB_DEPS}/include"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()
koru_web_library(PIXMAN pixman-1)
target_include_directories(PkgConfig::PIXMAN INTERFACE "${KORU_WEB_DEPS}/include/pixman-1")
koru_web_library(PNG png z)
koru_web_library(FREETYPE freetype)
target_include_directories(PkgConfig::FREETYPE INTERFACE "${KORU_WEB_DEPS}/include/freetype2")
koru_web_library(FONTCONFIG)
koru_web_library(VORBIS vorbisfile vorbisenc vorbis ogg)
# FFmpeg's resampler only: the browser build plays no movies.
koru_web_library(FFMPEG swresample avutil)
koru_web_library(SDL2 SDL2)
target_include_directories(PkgConfig::SDL2 INTERFACE "${KORU_WEB_DEPS}/include/SDL2")
add_library(Threads::Threads INTERFACE IMPORTED)

# The player: koru.js and koru.wasm. The engine's loops stay as on a desktop; Asyncify lets
# each frame's wait hand the browser its turn (docs/architecture.md says why). The page's
# loader (web/koru-page.js) fills the file system and calls main itself.
function(koru_web_player)
  add_executable(koru ${CMAKE_SOURCE_DIR}/apps/koru/main.cpp)
  target_link_libraries(koru PRIVATE koru_lib koru_sdl)
  target_link_options(koru PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sTOTAL_STACK=8388608
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web
    -sEXPORTED_RUNTIME_METHODS=[FS,callMain,IDBFS]
    # SDL's audio reaches two helpers of the runtime by name (they are linked only on request;
    # their names begin with a dollar, which a file keeps away from make and the shell).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/runtime-helpers.json
    -lidbfs.js)
endfunction()
