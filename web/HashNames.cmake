# Run after each link of the browser build (cmake -P, DIR and SOURCE set): copies guida.js,
# guida.wasm and guida.data to names that carry their content hash, which servers may let
# browsers keep a year, and writes the entry page that names them (revalidated on every load).
set(_files)
foreach(ext js wasm data)
  file(GLOB _old ${DIR}/guida.????????????????.${ext})
  if(_old)
    file(REMOVE ${_old})
  endif()
  file(SHA256 ${DIR}/guida.${ext} _hash)
  string(SUBSTRING ${_hash} 0 16 _hash)
  file(COPY_FILE ${DIR}/guida.${ext} ${DIR}/guida.${_hash}.${ext})
  set(GUIDA_${ext} guida.${_hash}.${ext})
endforeach()
file(READ ${SOURCE}/index.html _page)
string(REPLACE "@GUIDA_JS@" "${GUIDA_js}" _page "${_page}")
string(REPLACE "@GUIDA_FILES@" "{\"guida.wasm\":\"${GUIDA_wasm}\",\"guida.data\":\"${GUIDA_data}\"}" _page "${_page}")
file(WRITE ${DIR}/index.html "${_page}")
