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
find_package(PkgConfig REQUIRED)
pkg_check_modules(Nettle REQUIRED IMPORTED_TARGET GLOBAL nettle)

# libarchive's zip and cpio reading and writing, with bzip2 for zip. What else it needs stays
# shared: Qt loads zlib, xz and zstd anyway, the hashing loads Nettle, and libxml2 is needed
# only by formats the tools' writer pulls in (--as-needed drops it everywhere else). Named
# plainly, so that they follow the archive on every link line.
lumo_static_library(bzip2 libbz2.a)
pkg_check_modules(LibArchiveHeaders REQUIRED libarchive)
lumo_static_library(archive libarchive.a lumo::bzip2 nettle acl lzma zstd z xml2)
target_include_directories(lumo::archive INTERFACE ${LibArchiveHeaders_INCLUDE_DIRS})
