/*
 * Checks that own_executable_path(false) gives a non-empty path.
 */
#include <gtest/gtest.h>

#include "paths/paths.h"

TEST(Smoke, OwnPathIsKnown) { EXPECT_NE(own_executable_path(false)[0], 0); }
