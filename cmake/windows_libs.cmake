# The libraries of pluvimport, and libdeflate, for the Windows build: static
# libraries that scripts/windows-libs cross-builds into one prefix.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DPLUV_WINDOWS_LIBS=$(scripts/windows-libs)
# Defines the imported targets under the names the Linux build gets from
# pkg-config and CMake's find modules: PkgConfig::ARCHIVE, PkgConfig::HDF5,
# PkgConfig::PROJ, PkgConfig::ISAL, PkgConfig::DEFLATE, CURL::libcurl, BZip2::BZip2 and
# ZLIB::ZLIB (Debian's static MinGW zlib), each with what it needs after it
# on the link line, and nlohmann_json::nlohmann_json (headers only), as
# nlohmann-json3-dev's CMake files name it. Programs that use them link
# with -static.
include_guard(GLOBAL)
if(NOT MINGW)
  message(FATAL_ERROR "PLUV_WINDOWS_LIBS holds libraries for MinGW-w64 builds")
endif()

# One imported static library of the prefix: pluv_windows_library(target
# file [DEFINES d...] [LINKS l...]).
function(pluv_windows_library target file)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "DEFINES;LINKS")
  set(path ${PLUV_WINDOWS_LIBS}/lib/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "No ${path}: PLUV_WINDOWS_LIBS must name the prefix that "
                        "scripts/windows-libs prints")
  endif()
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${path}
    IMPORTED_LINK_INTERFACE_LANGUAGES C
    INTERFACE_INCLUDE_DIRECTORIES ${PLUV_WINDOWS_LIBS}/include
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${ARG_LINKS}")
endfunction()

# The static libz.a by name: a plain find would take the import library
# libz.dll.a, and the programs would need zlib1.dll.
find_library(PLUV_WINDOWS_ZLIB NAMES libz.a REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${PLUV_WINDOWS_ZLIB})

pluv_windows_library(BZip2::BZip2 libbz2.a)
pluv_windows_library(PkgConfig::DEFLATE libdeflate.a)
pluv_windows_library(PkgConfig::ISAL libisal.a)
# Without LIBARCHIVE_STATIC its header declares the functions as imported
# from a DLL. Its random numbers come from the CryptoAPI (ADVAPI32).
pluv_windows_library(PkgConfig::ARCHIVE libarchive.a DEFINES LIBARCHIVE_STATIC LINKS advapi32)
# HDF5 asks ADVAPI32 for the user's name.
pluv_windows_library(PkgConfig::HDF5 libhdf5.a LINKS ZLIB::ZLIB advapi32)
# SQLite serves PROJ alone. PROJ_DLL is empty as in PROJ's own static
# builds; PROJ finds the user's data folder through SHELL32.
pluv_windows_library(pluv_windows_sqlite3 libsqlite3.a)
pluv_windows_library(PkgConfig::PROJ libproj.a DEFINES PROJ_DLL= LINKS pluv_windows_sqlite3 shell32)
set_target_properties(PkgConfig::PROJ PROPERTIES IMPORTED_LINK_INTERFACE_LANGUAGES CXX)
# libcurl with Schannel: sockets (WS2_32), certificates (CRYPT32) and
# random numbers (bcrypt); it loads the security DLL itself.
pluv_windows_library(CURL::libcurl libcurl.a DEFINES CURL_STATICLIB LINKS ws2_32 crypt32 bcrypt advapi32)
# nlohmann-json: its headers in the prefix.
if(NOT EXISTS ${PLUV_WINDOWS_LIBS}/include/nlohmann/json.hpp)
  message(FATAL_ERROR "No ${PLUV_WINDOWS_LIBS}/include/nlohmann/json.hpp: PLUV_WINDOWS_LIBS must name "
                      "the prefix that scripts/windows-libs prints")
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PLUV_WINDOWS_LIBS}/include)
set(PLUV_WINDOWS_LIBS_FOUND ON)
