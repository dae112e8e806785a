#pragma once
// migrastat-cli as a child process that the test waits for, signals and
// watches while it runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace migrastat::test {

// migrastat-cli started in folder with the arguments; inChild runs in the
// child just before it starts the program (limits, signal dispositions).
class Child {
 public:
  Child(
      const std::filesystem::path& folder, const std::vector<std::string>& arguments,
      const std::function<void()>& inChild = [] {})
      : out_(capture_.path("stdout")), err_(capture_.path("stderr")) {
    std::vector<std::string> words = {MIGRASTAT_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int inFd = open("/dev/null", O_RDONLY);
      const int outFd = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFd = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (inFd < 0 || outFd < 0 || errFd < 0 || chdir(folder.c_str()) != 0) _exit(126);
      dup2(inFd, STDIN_FILENO);
      dup2(outFd, STDOUT_FILENO);
      dup2(errFd, STDERR_FILENO);
      inChild();
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  // The exit status, or 128 + the signal that ended the program; a program
  // still running after the time allowed is killed (status 128 + 9).
  int wait(int seconds = 120) {
    int status = 0;
    for (int k = 0; k < seconds * 100; ++k) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (done < 0) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    return 128 + SIGKILL;
  }
  void signal(int number) const { kill(pid_, number); }
  pid_t pid() const { return pid_; }
  std::string out() const { return test::ScratchDir::readFile(out_); }
  std::string err() const { return test::ScratchDir::readFile(err_); }
  // Waits until standard output holds the text (at most 30 s).
  bool awaitOutput(const std::string& text) const {
    for (int k = 0; k < 3000; ++k) {
      if (out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  test::ScratchDir capture_;
  std::string out_, err_;
  pid_t pid_ = -1;
};

}  // namespace migrastat::test
