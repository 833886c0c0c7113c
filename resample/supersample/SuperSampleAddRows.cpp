// Column-sum helpers of the generic class (see SuperSampleAddRows.h).

#include <cstdint>

#include "resample/supersample/SuperSampleAddRows.h"

namespace tomelet {
TOMELET_SUPERSAMPLE_ADD_ROWS(uint8_t, uint32_t, SuperSampleAddRows_8u_C1) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, 1, 1);
}
TOMELET_SUPERSAMPLE_ADD_ROWS(uint8_t, uint32_t, SuperSampleAddRows_8u_C4) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, 4, 4);
}
TOMELET_SUPERSAMPLE_ADD_ROWS_C3(uint8_t, uint32_t, SuperSampleAddRows_8u_C3) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, channels, 3);
}
TOMELET_SUPERSAMPLE_ADD_ROWS(uint16_t, uint32_t, SuperSampleAddRows_16u_C1) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, 1, 1);
}
TOMELET_SUPERSAMPLE_ADD_ROWS(uint16_t, uint32_t, SuperSampleAddRows_16u_C4) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, 4, 4);
}
TOMELET_SUPERSAMPLE_ADD_ROWS_C3(uint16_t, uint32_t, SuperSampleAddRows_16u_C3) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, channels, 3);
}
TOMELET_SUPERSAMPLE_ADD_ROWS(float, float, SuperSampleAddRows_32f_C1) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, 1, 1);
}
TOMELET_SUPERSAMPLE_ADD_ROWS(float, float, SuperSampleAddRows_32f_C4) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, 4, 4);
}
TOMELET_SUPERSAMPLE_ADD_ROWS_C3(float, float, SuperSampleAddRows_32f_C3) {
  supersample::AddBand(srcRow, srcStep, srcColumns, rows, accumulator, channels, 3);
}

}  // namespace tomelet
