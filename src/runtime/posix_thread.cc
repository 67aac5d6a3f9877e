#include "runtime/posix_thread.h"

namespace collect {

int sys_start_thread(void* (*routine)(void*), void* argument,
                     SysThread* thread) {
  // The function returns the error number itself and leaves errno alone.
  const int error = ::pthread_create(&thread->id, nullptr, routine, argument);
  thread->started = error == 0;
  return error;
}

void sys_join_thread(SysThread* thread) {
  if (!thread->started) return;
  (void)::pthread_join(thread->id, nullptr);
  thread->started = false;
}

}  // namespace collect
