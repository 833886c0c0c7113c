// Where the build put the decode helper; see imaging/PicloIsolate.cpp.
const char* PicloDecodeHelperBuildPath() { return TOMELET_DECODE_HELPER; }
