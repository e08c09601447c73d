/*
 * Starts the tool with posix_spawn, with its stdout and stderr on two pipes, reads both pipes
 * together until each ends, and then waits for the child's exit status. The pipes are
 * close-on-exec, so the child keeps only the copies duplicated onto 1 and 2. The parent closes its
 * own write ends before reading, because without that the reads would never see end of file.
 */
#include "support/tool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace nuvik::testing {

namespace {

// Reads both pipes to their ends at once, so that neither output can fill
// its pipe and hold the child while the other is read.
void DrainBoth(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* texts[2] = {&out, &err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // A read of 0 (end of file), or a failed read that was not interrupted, retires that pipe
      // and lowers the open count; EINTR leaves the pipe for the next poll.
      if (n > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& words) {
  std::vector<std::string> args = words;
  args.insert(args.begin(), NUVIK_TOOL_PATH);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  ToolResult result;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  DrainBoth(out[0], err[0], result.out, result.err);
  // Draining runs even when the spawn failed, so both read ends still get closed; with no child
  // there is nothing to wait for, and status stays -1.
  if (spawned != 0) return result;
  int status;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace nuvik::testing
