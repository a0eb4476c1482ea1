// A small PE32+ image with the header settings, data directories, imports and
// thread-local storage of the bare launcher, made in memory so the tool's
// tests need no cross build.
#pragma once

#include "tools/byte_buffer.h"

byte_buffer synthetic_stub();
