// Whether this test process runs with a /dev/shm of its own (see
// private_block.cpp); false when it fell back to the file lock.
#pragma once

namespace vestra {
bool TestsHavePrivateShm();
}  // namespace vestra
