# The libraries of pluvimport alone (Debian: libarchive-dev libhdf5-dev
# libproj-dev libisal-dev libbz2-dev libcurl4-openssl-dev pkg-config). Sets
# PLUV_IMPORT_ENABLED and the imported targets PkgConfig::ARCHIVE, HDF5, PROJ,
# ISAL, CURL::libcurl and BZip2::BZip2.
set(PLUV_IMPORT_ENABLED OFF)
if(NOT WIN32 AND NOT PLUV_IMPORT STREQUAL "OFF")
  find_package(PkgConfig QUIET)
  find_package(BZip2 QUIET)
  find_package(CURL QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(ARCHIVE QUIET IMPORTED_TARGET libarchive)
    pkg_check_modules(HDF5 QUIET IMPORTED_TARGET hdf5)
    pkg_check_modules(PROJ QUIET IMPORTED_TARGET proj)
    pkg_check_modules(ISAL QUIET IMPORTED_TARGET libisal)
  endif()
  if(ARCHIVE_FOUND AND HDF5_FOUND AND PROJ_FOUND AND ISAL_FOUND AND BZIP2_FOUND AND CURL_FOUND)
    set(PLUV_IMPORT_ENABLED ON)
    find_package(Threads REQUIRED)
    find_package(ZLIB REQUIRED)
  elseif(PLUV_IMPORT STREQUAL "ON")
    message(FATAL_ERROR "pluvimport needs libarchive-dev libhdf5-dev libproj-dev libisal-dev "
                        "libbz2-dev libcurl4-openssl-dev pkg-config")
  else()
    message(STATUS "pluvimport is not built: it needs libarchive-dev libhdf5-dev libproj-dev "
                   "libisal-dev libbz2-dev libcurl4-openssl-dev pkg-config")
  endif()
endif()
