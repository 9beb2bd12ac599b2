# Libraries linked into the programs rather than loaded at start: every shared library a
# program loads costs its start-up the mapping and the symbol look-ups of all its relocations,
# and the installer's first page waits for them.
function(lumo_static_library target archive)
  find_library(${target}_ARCHIVE NAMES ${archive} REQUIRED NO_CACHE)
  add_library(lumo::${target} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(lumo::${target} INTERFACE ${${target}_ARCHIVE} ${ARGN})
endfunction()

lumo_static_library(sodium libsodium.a)
lumo_static_library(sqlite libsqlite3.a m)
