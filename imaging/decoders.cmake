# The format decoders: our own GIF, PSD, TGA and BMP readers, and the adaptors over
# libpng, libtiff and OpenJPEG (the DNG developer lives in the decode helper, helper/).
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4>=4.5)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2>=2.5)

target_sources(tomelet_imaging PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PicloGif.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloPsd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloTga.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloBmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloPng.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloTiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicloJpeg2000.cpp
)
target_link_libraries(tomelet_imaging PRIVATE
  PNG::PNG PkgConfig::TIFF PkgConfig::OPENJP2)
