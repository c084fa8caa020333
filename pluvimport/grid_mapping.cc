#include "pluvimport/grid_mapping.h"
