#pragma once
// Which processor classes this machine can run: a test of a class whose instructions the
// processor lacks skips it.

namespace tomelet::test {

inline bool ProcessorRunsClass(int cls) {
  switch (cls) {
    case 3: return __builtin_cpu_supports("sse3");
    case 4: return __builtin_cpu_supports("ssse3");
    case 5: return __builtin_cpu_supports("sse4.1");
    default: return true;
  }
}

}  // namespace tomelet::test
