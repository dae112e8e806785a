#pragma once
// Runs a program as a child process, without a shell: the arguments reach it
// exactly as given, standard output and error are captured.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace migrastat::test {

// Starts arguments[0] with the arguments in folder, its standard output and
// error into the files out and err; inChild runs in the child just before
// it starts the program (limits, descriptors). The exit status, or -1 when
// it did not exit.
inline int runProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                      const std::filesystem::path& out, const std::filesystem::path& err,
                      const std::function<void()>& inChild = {}) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int inFd = open("/dev/null", O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0 || errFd < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(inFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    if (inChild) inChild();
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct CliOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The answer block a completed run ends its standard output with, from the
// blank line before its heading on; empty when there is none.
inline std::string answerBlock(const std::string& out) {
  const std::size_t at = out.find("\n\n== Answer ==\n");
  return at == std::string::npos ? std::string() : out.substr(at + 1);
}
// Standard output up to the answer block: the log lines.
inline std::string logLines(const std::string& out) { return out.substr(0, out.size() - answerBlock(out).size()); }

// migrastat-cli with the arguments after the program name, run in folder.
inline CliOutcome runCli(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                         const std::function<void()>& inChild = {}) {
  ScratchDir capture;
  std::vector<std::string> argv = {MIGRASTAT_CLI_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  CliOutcome o;
  o.status = runProgram(folder, argv, capture.path("stdout"), capture.path("stderr"), inChild);
  o.out = capture.read("stdout");
  o.err = capture.read("stderr");
  return o;
}

}  // namespace migrastat::test
