# The format decoders: our own GIF, PSD, TGA and BMP readers, and the adaptors over
# libpng, libtiff, OpenJPEG and LibRaw.
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4>=4.5)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2>=2.5)
# LibRaw's pkg-config flags carry -fopenmp, which our compile does not need (and clang
# builds may not have): only the library itself is linked.
find_library(LIBRAW_LIBRARY NAMES raw_r REQUIRED)

target_sources(tomelet_imaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PicloGif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloPsd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloTga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloBmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloPng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloTiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloJpeg2000.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloDng.cpp
)
target_link_libraries(tomelet_imaging PRIVATE
  PNG::PNG PkgConfig::TIFF PkgConfig::OPENJP2 ${LIBRAW_LIBRARY})
