// A check run as a user whom folder permissions bind, also when the tests run as root.
#pragma once

#ifndef _WIN32

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vellor::test {

// Runs the check in a child process; as root the child first drops to the unprivileged user, whom
// folder permissions do bind. Returns the child's exit status (0: the check held, 1: it did not,
// 3: no unprivileged user), or -1 when it could not run.
inline int inUnprivilegedChild(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace vellor::test

#endif
