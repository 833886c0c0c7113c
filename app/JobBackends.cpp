#include "app/JobBackend.h"

namespace tomelet {

// Defined beside the library each one wraps; built only when that library is.
std::unique_ptr<IBookBuilder> MakeVornBookBuilder();
std::unique_ptr<IPageConverter> MakePicloPageConverter();

SJobBackends MakeDefaultBackends() {
  SJobBackends backends;
#ifdef TOMELET_HAVE_CONTAINER
  backends.book = MakeVornBookBuilder();
#endif
#ifdef TOMELET_HAVE_IMAGING
  backends.converter = MakePicloPageConverter();
#endif
  return backends;
}

}  // namespace tomelet
