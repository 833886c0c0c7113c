#include "app/JobBackend.h"

namespace tomelet {

// Defined beside the library each one wraps.
std::unique_ptr<IBookBuilder> MakeVornBookBuilder();
std::unique_ptr<IPageConverter> MakePicloPageConverter();

SJobBackends MakeDefaultBackends() {
  SJobBackends backends;
  backends.book = MakeVornBookBuilder();
  backends.converter = MakePicloPageConverter();
  return backends;
}

}  // namespace tomelet
