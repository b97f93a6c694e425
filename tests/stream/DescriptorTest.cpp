// Waits on a descriptor end when an interrupt has been recorded, whenever it came.
#include "stream/Descriptor.h"
#include "stream/Interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quib {
namespace {

// Runs `body` in a child process, which the recorded interrupt cannot leak out
// of; an alarm ends a child that would wait for ever. Returns its wait status.
template <class Body> int inChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(5);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(Descriptor, InterruptRecordedBeforeAWaitEndsIt) {
  // The interrupt arrives between a read or write that found the descriptor
  // not ready and the wait that follows: the wait must not start.
  const struct {
    const char *name;
    bool reading;
  } cases[] = {{"read", true}, {"write", false}};
  for (const auto &c : cases) {
    const int status = inChild([&] {
      int ends[2];
      if (::pipe2(ends, O_NONBLOCK) != 0)
        return 2;
      if (!c.reading) {
        static char fill[1 << 16];
        while (::write(ends[1], fill, sizeof fill) > 0) {
        }
      }
      recordInterrupt();
      char byte = 'x';
      try {
        if (c.reading)
          (void)detail::readSome(ends[0], &byte, 1);
        else
          (void)detail::writeAll(ends[1], &byte, 1);
      } catch (const Interrupted &) {
        return 0;
      }
      return 1;
    });
    EXPECT_TRUE(WIFEXITED(status)) << c.name << ": still waiting, ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << c.name;
  }
}

} // namespace
} // namespace quib
