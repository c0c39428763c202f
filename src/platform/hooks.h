// Test hooks of the writers, read once from the environment: a run killed at
// a chosen step, and a run that waits inside its lock. Without their
// variables they do nothing; the tests use them to make kills and races
// repeatable.
//   VORN_TEST_KILL_AT=N    the N-th step (from 1) kills the process (SIGKILL;
//                          on Windows the process ends at once, status 137)
//   VORN_TEST_PAUSE=PATH   once the lock is held, the file PATH is made and the
//                          run waits (60 s at most) until it is removed
//   VORN_TEST_LOCK_WAIT_MS=N  a run waits up to N ms for another run's lock,
//                          not the usual few seconds (a test on a busy machine)
//   VORN_TEST_FAIL_WRITE=NAME  the write in place of the file NAME of a work
//                          directory fails, as a disk error makes it fail
//                          (test builds only: a release build has no such hook)
#pragma once

#include <string_view>

namespace vorn {

// A step between two system calls of a writer: where a kill may fall.
void faultPoint();

// Called once the lock on a work set is held.
void pauseInLock();

// How long to wait for another run's lock: `usual`, unless the tests say.
int lockWaitMs(int usual);

// Whether the write in place of the work file `name` is to fail.
bool writeFails(std::string_view name);

} // namespace vorn
