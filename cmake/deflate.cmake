# libdeflate, the gzip inflater of the four tools: the imported target
# PkgConfig::DEFLATE. Natively through pkg-config (Debian: libdeflate-dev);
# for the Windows programs the static library cross-built into the prefix
# PLUV_WINDOWS_LIBS, whose module cmake/windows_libs.cmake defines the target.
if(TARGET PkgConfig::DEFLATE)
  return()
endif()
if(WIN32)
  message(FATAL_ERROR "The Windows programs need libdeflate cross-built for Windows: "
                      "-DPLUV_WINDOWS_LIBS=<prefix> (made by scripts/windows-libs)")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
endif()
