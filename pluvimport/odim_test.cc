#include <gtest/gtest.h>

#include "pluvimport/odim.h"
