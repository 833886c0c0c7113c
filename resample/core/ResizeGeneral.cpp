#include "resample/core/Drivers.h"
