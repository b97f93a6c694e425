// Waits on a descriptor end when an interrupt has been recorded, whenever it
// came, and only once: the flushes on the way out wait as usual.
#include "stream/Descriptor.h"
#include "ChildState.h"
#include "stream/Interrupt.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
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
      std::size_t written = 0;
      try {
        if (c.reading)
          (void)detail::readSome(ends[0], &byte, 1);
        else
          (void)detail::writeAll(ends[1], &byte, 1, written);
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

TEST(Descriptor, InterruptDuringALongWriteEndsItBeforeTheRest) {
  // A blocking write that an interrupt cuts short returns what it got through;
  // the rest is not written, however soon the reader would take it, and the
  // count written tells exactly what went out.
  const int status = inChild([] {
    struct sigaction action {};
    action.sa_handler = [](int) { recordInterrupt(); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    int ends[2];
    if (::pipe(ends) != 0)
      return 2;
    static char data[1 << 20];
    const pthread_t writer = ::pthread_self();
    const pid_t writerId = ::gettid();
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    std::size_t drained = 0;
    std::thread reader([&] {
      // Once the pipe is full, the write waits for room.
      if (!test::eventually(
              [&] { return test::bytesWaiting(ends[0]) == capacity && test::sleeping(writerId); }))
        return;
      ::pthread_kill(writer, SIGINT);
      static char sink[1 << 16];
      for (ssize_t n; (n = ::read(ends[0], sink, sizeof sink)) > 0;)
        drained += static_cast<std::size_t>(n);
    });
    int result = 1;
    std::size_t written = 0;
    try {
      (void)detail::writeAll(ends[1], data, sizeof data, written);
    } catch (const Interrupted &) {
      result = 0;
    }
    ::close(ends[1]);
    reader.join();
    return result == 0 && drained < sizeof data && written == drained ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Descriptor, WaitsOnTheWayOutAfterTheInterruptWasTaken) {
  // The flush of standard output while the run ends by an interrupt still
  // waits for room in a full pipe.
  const int status = inChild([] {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK) != 0)
      return 2;
    static char fill[1 << 16];
    while (::write(ends[1], fill, sizeof fill) > 0) {
    }
    recordInterrupt();
    try {
      throwIfInterrupted();
      return 3;
    } catch (const Interrupted &) {
    }
    const pid_t writerId = ::gettid();
    std::thread reader([&] {
      // Room is made only once the write waits for it.
      if (test::eventually([&] { return test::sleeping(writerId); }))
        (void)::read(ends[0], fill, sizeof fill);
    });
    const char byte = 'x';
    int result = 1;
    std::size_t written = 0;
    try {
      result = detail::writeAll(ends[1], &byte, 1, written);
    } catch (const Interrupted &) {
      result = 4;
    }
    reader.join();
    return result == 0 && written == 1 ? 0 : 5;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace quib
