#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/engine/system/system.h"

namespace {

// A stop signal sent to a child that caught the stop signals, released them or not: how the
// child ended. Exit 0 means it went on with the signal noted.
int child_status_after_sigterm(bool released) {
    const pid_t child = fork();
    if (child == 0) {
        engine::catch_stop_signals();
        if (released) engine::release_stop_signals();
        std::raise(SIGTERM);
        _exit(engine::caught_stop_signal() == SIGTERM ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

TEST(StopSignals, ACaughtSignalIsNotedAndAReleasedOneEndsTheProcess) {
    const int caught = child_status_after_sigterm(false);
    ASSERT_TRUE(WIFEXITED(caught));
    EXPECT_EQ(WEXITSTATUS(caught), 0) << "the run goes on with SIGTERM noted";

    const int released = child_status_after_sigterm(true);
    ASSERT_TRUE(WIFSIGNALED(released)) << "a released signal ends the process at once";
    EXPECT_EQ(WTERMSIG(released), SIGTERM);
}
