#pragma once
// This test program's own operator new (JobMemoryShortage.cpp), which fails on the
// thread armed, at the allocation asked for.

namespace tomelet::test {

// The failAt-th allocation of the armed thread from its arming fails once, with
// std::bad_alloc (0: none does); seen counts them.
struct SShortage {
  long failAt = 0;
  long seen = 0;
};

// Arms the calling thread until it ends (or is armed with null).
void ArmShortage(SShortage* shortage);

}  // namespace tomelet::test
