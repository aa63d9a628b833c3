# The guide for the browser: engine, app and player built with emscripten into build/web/,
# against the libraries scripts/web-deps built from Debian's sources (GUIDA_WEB_DEPS, its
# prefix). The engine's own CMake files are read as they are: the targets they link to are
# given here by the same names.
set(GUIDA_WEB_DEPS "" CACHE PATH "Prefix of the browser build's libraries (scripts/web-deps)")
if(NOT GUIDA_WEB_DEPS)
  message(FATAL_ERROR "GUIDA_WEB_DEPS: the prefix that scripts/web-deps prints")
endif()
set(_deps ${GUIDA_WEB_DEPS})
# A routine that awaits another resumes it by a tail call (symmetric transfer); browsers have
# run WebAssembly tail calls since 2023.
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
# This toolchain's libc++ has only <experimental/coroutine>; its compiler warns on every routine.
add_compile_options(-Wno-deprecated-experimental-coroutine)

function(guida_web_import name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include")
  set(_libs)
  foreach(lib ${ARGN})
    list(APPEND _libs ${_deps}/lib/lib${lib}.a)
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${_libs}")
endfunction()
guida_web_import(ZLIB::ZLIB z)
guida_web_import(PNG::PNG png16 z)
guida_web_import(JPEG::JPEG jpeg)
guida_web_import(CURL::libcurl curl)
guida_web_import(SDL2::SDL2 SDL2)
guida_web_import(SDL2_ttf::SDL2_ttf SDL2_ttf freetype z)
guida_web_import(PkgConfig::UNIBREAK unibreak)
guida_web_import(PkgConfig::UTF8PROC utf8proc)
guida_web_import(PkgConfig::ESPEAK)
guida_web_import(PkgConfig::HTTPLIB)
guida_web_import(Threads::Threads)
# nlohmann json: the system's header-only package serves as it is.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/nlohmann-include")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/nlohmann-include)
file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/nlohmann-include/nlohmann SYMBOLIC)
set(HYPHEN_LIBRARY ${_deps}/lib/libhyphen.a)
set(HYPHEN_INCLUDE_DIR ${_deps}/include)
# SDL's headers as <SDL2/SDL.h>: the prefix holds include/SDL2.

function(guida_library name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/${dir}/*.cpp)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
add_subdirectory(engine)
# espeak-ng is the desktop's voice; the page speaks with the browser's.
set_target_properties(engine_audio PROPERTIES EXCLUDE_FROM_ALL TRUE)
# The browser's own services beside the desktop's: fetch() for HTTP.
get_target_property(_net engine_net SOURCES)
list(FILTER _net EXCLUDE REGEX "/HttpClient\\.cpp$")
set_target_properties(engine_net PROPERTIES SOURCES "${_net}")
target_sources(engine_net PRIVATE ${PROJECT_SOURCE_DIR}/engine/net/web/FetchHttpClient.cpp)
# The Push API for notifications.
target_sources(engine_platform PRIVATE ${PROJECT_SOURCE_DIR}/engine/platform/web/BrowserPushClient.cpp)
add_subdirectory(app)

file(GLOB _player_src ${PROJECT_SOURCE_DIR}/player/*.cpp)
# The page opens addresses and speaks (player/web/SystemServices.cpp): no espeak-ng, no xdg-open.
list(REMOVE_ITEM _player_src ${PROJECT_SOURCE_DIR}/player/main.cpp ${PROJECT_SOURCE_DIR}/player/SystemServices.cpp)
add_executable(guida ${_player_src} ${PROJECT_SOURCE_DIR}/player/web/WebMain.cpp ${PROJECT_SOURCE_DIR}/player/web/SystemServices.cpp)
target_include_directories(guida PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(guida PRIVATE guida_app engine_render nlohmann_json::nlohmann_json)
set(_web ${PROJECT_SOURCE_DIR}/web)
set(_assets ${CMAKE_BINARY_DIR}/assets)
file(MAKE_DIRECTORY ${_assets}/fonts ${_assets}/hyphen)
foreach(f DejaVuSans.ttf DejaVuSans-Bold.ttf)
  configure_file(/usr/share/fonts/truetype/dejavu/${f} ${_assets}/fonts/${f} COPYONLY)
endforeach()
# The dictionaries go prepared (engine/ui/HyphenPack.h): built from the patterns here, by the
# packer built for node, they read back a slice a frame instead of freezing the page for the
# seconds German's patterns take.
add_executable(hyphen_pack ${PROJECT_SOURCE_DIR}/tools/hyphen_pack.cpp ${PROJECT_SOURCE_DIR}/engine/ui/HyphenPack.cpp)
target_include_directories(hyphen_pack PRIVATE ${PROJECT_SOURCE_DIR} ${_deps}/include)
target_link_libraries(hyphen_pack PRIVATE ${_deps}/lib/libhyphen.a)
# Node 18 runs no WebAssembly tail calls without a flag; the packer has no routines.
set_target_properties(hyphen_pack PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
# Compiled at once from the file: Node 18 and 20 have a fetch() that cannot read a file path.
target_link_options(hyphen_pack PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0)
# emscripten's node, without the flags its toolchain file gives it (Node 20 refuses one).
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _node)
set(_packs)
foreach(f hyph_it_IT.dic hyph_en_US.dic hyph_de_DE.dic)
  # The patterns themselves stay behind (a folder of an older build may hold them).
  file(REMOVE ${_assets}/hyphen/${f})
  add_custom_command(OUTPUT ${_assets}/hyphen/${f}.pack
    COMMAND ${_node} $<TARGET_FILE:hyphen_pack> /usr/share/hyphen/${f} ${_assets}/hyphen/${f}.pack
    DEPENDS hyphen_pack /usr/share/hyphen/${f}
    COMMENT "Preparing the hyphenation dictionary ${f}")
  list(APPEND _packs ${_assets}/hyphen/${f}.pack)
endforeach()
add_custom_target(hyphen_packs DEPENDS ${_packs})
set_target_properties(guida PROPERTIES OUTPUT_NAME guida SUFFIX .js)
# The runtime switches on every WebGL extension the browser offers when the context is made,
# each a wait on the GPU process (some 30 ms of the start); SDL's renderer draws with none.
target_link_options(guida PRIVATE -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0)
target_link_options(guida PRIVATE
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1048576
  -sEXPORTED_FUNCTIONS=_main,_guida_run,_guida_wake,_guida_waiting,_guida_frame_events,_guida_mirror,_guida_start,_guida_back_depth,_guida_press_back,_guida_wants_text,_guida_text_field_at,_guida_type,_guida_compose,_guida_key,_guida_set_safe_area,_guida_set_reduced_motion,_guida_comune,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8,stackAlloc,FS,IDBFS,ENV,addRunDependency,removeRunDependency
  -sMODULARIZE=0 -sENVIRONMENT=web
  -lidbfs.js
  "SHELL:--preload-file ${_assets}/fonts@/fonts" "SHELL:--preload-file ${_assets}/hyphen@/hyphen"
  "SHELL:--js-library ${_web}/guida-library.js")
set_property(TARGET guida APPEND PROPERTY LINK_DEPENDS ${_web}/guida-library.js ${_packs})
add_dependencies(guida hyphen_packs)
target_compile_definitions(guida PRIVATE GUIDA_WEB=1)
# The installed guide: its names, language, colours and logo, and the push service's key.
set(GUIDA_APP_NAME "Guida di Castelvento" CACHE STRING "The installed guide's name")
set(GUIDA_APP_SHORT_NAME "Castelvento" CACHE STRING "The installed guide's name under its icon")
set(GUIDA_APP_LANG "it" CACHE STRING "The installed guide's language")
set(GUIDA_APP_LOGO "${PROJECT_SOURCE_DIR}/content/demo/DATA/${GUIDA_IDCOMUNE}/home/Logo.png" CACHE FILEPATH
  "The municipality's logo (PNG or JPG), drawn into the home-screen icons")
set(GUIDA_APP_THEME_COLOUR "1F5F6B" CACHE STRING "Colour of the bars around the installed guide (RRGGBB)")
set(GUIDA_APP_BACKGROUND_COLOUR "1F5F6B" CACHE STRING "Colour of its launch screen and of the icons' mask (RRGGBB)")
set(GUIDA_PUSH_KEY "" CACHE STRING "The application server key notifications are subscribed with (guida-server push-key)")
configure_file(${_web}/web-settings.cmake.in ${CMAKE_BINARY_DIR}/web-settings.cmake @ONLY)

# The icons, drawn by our own picture code built for node at build time, as the packer is
# (no tail calls, compiled at once from the file).
add_executable(make_app_icons ${PROJECT_SOURCE_DIR}/tools/make_app_icons.cpp ${PROJECT_SOURCE_DIR}/engine/media/ImageCodec.cpp
  ${PROJECT_SOURCE_DIR}/engine/media/AreaReducer.cpp)
target_include_directories(make_app_icons PRIVATE ${PROJECT_SOURCE_DIR} ${_deps}/include)
target_link_libraries(make_app_icons PRIVATE ${_deps}/lib/libpng16.a ${_deps}/lib/libjpeg.a ${_deps}/lib/libz.a)
set_target_properties(make_app_icons PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
target_link_options(make_app_icons PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0)
set(_icons ${CMAKE_BINARY_DIR}/icons)
set(_icon_files ${_icons}/icon-192.png ${_icons}/icon-512.png ${_icons}/icon-maskable-512.png ${_icons}/apple-touch-icon.png)
add_custom_command(OUTPUT ${_icon_files}
  COMMAND ${_node} $<TARGET_FILE:make_app_icons> ${GUIDA_APP_LOGO} ${_icons} ${GUIDA_APP_BACKGROUND_COLOUR}
  DEPENDS make_app_icons ${GUIDA_APP_LOGO}
  COMMENT "The installed guide's icons")
add_custom_target(app_icons DEPENDS ${_icon_files})
add_dependencies(guida app_icons)

# The page beside the program.
add_custom_command(TARGET guida POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR} -DSOURCE=${_web} -P ${_web}/HashNames.cmake
  COMMENT "Hashed names of the browser build's files, its manifest and service worker")
configure_file(${_web}/guida-page.js ${CMAKE_BINARY_DIR}/guida-page.js COPYONLY)
set_property(TARGET guida APPEND PROPERTY LINK_DEPENDS ${_web}/index.html ${_web}/guida-page.js ${_web}/HashNames.cmake ${_web}/sw.js
  ${CMAKE_BINARY_DIR}/web-settings.cmake ${_icon_files})
