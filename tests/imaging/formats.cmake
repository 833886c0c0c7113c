# The format decoders: files made at test time by real tools, hand-made edge cases and
# a table of malformed files per decoder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FORMATS_TIFF REQUIRED IMPORTED_TARGET libtiff-4)

tomelet_add_test(imaging_format_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ImagingTestUtil.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/FormatTestUtil.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/ToolFilesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/DngTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/DngWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/HandMadeFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/OwnDecodersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/LibraryDecodersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formats/MalformedTest.cpp
  LIBS tomelet_imaging tomelet_decode_helper PkgConfig::FORMATS_TIFF JPEG::JPEG)
