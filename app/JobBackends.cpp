#include "app/JobBackend.h"

namespace tomelet {

SJobBackends MakeDefaultBackends() { return {}; }

}  // namespace tomelet
