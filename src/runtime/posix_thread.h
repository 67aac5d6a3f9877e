// The platform layer's threads, for the one program part that writes while
// it reads (collect-table's data file). collect itself starts no thread.
#pragma once

#include <pthread.h>

namespace collect {

// A thread that sys_start_thread started, to be waited for once.
struct SysThread {
  pthread_t id{};
  bool started = false;
};

// Runs `routine(argument)` on a thread of its own. 0, or the errno of the
// failure (EAGAIN when the system gives no more threads), and then nothing
// runs.
int sys_start_thread(void* (*routine)(void*), void* argument,
                     SysThread* thread);

// Waits for a started thread to end, once; nothing for one not started.
void sys_join_thread(SysThread* thread);

}  // namespace collect
