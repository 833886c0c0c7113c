#include "resample/core/RowManagers.h"
