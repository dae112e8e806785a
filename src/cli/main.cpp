#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/usage_errors.h"

namespace {

// Descriptors 0, 1 and 2 closed when the program starts would be the first
// files it opens (a trace on descriptor 1 would receive the log lines):
// each one closed is opened on /dev/null first.
#ifndef _WIN32
void openStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) ::close(opened);  // fd was opened meanwhile
    }
}
#else
// The arguments as the system holds them (UTF-16), in UTF-8 like every name
// the program handles, whatever the console's code page.
std::vector<std::string> utf8Arguments() {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return out;
  for (int k = 0; k < count; ++k) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, arguments[k], -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, arguments[k], -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);
    out.push_back(std::move(text));
  }
  LocalFree(arguments);
  return out;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  std::vector<std::string> arguments = utf8Arguments();
  std::vector<char*> utf8Argv;
  for (std::string& argument : arguments) utf8Argv.push_back(argument.data());
  utf8Argv.push_back(nullptr);
  if (!arguments.empty()) {
    argc = static_cast<int>(arguments.size());
    argv = utf8Argv.data();
  }
  // Log lines reach a pipe or a file as they are written: the C runtime
  // buffers a line as a block, so nothing is buffered.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
  openStandardDescriptors();
  // A closed pipe or a file over the size limit fails the write, which the
  // program reports, instead of ending it without a word.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Log lines reach a pipe or a file as they are written, not in blocks.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
  CLI::App app{"Migrastat: recent migration rates between populations from multilocus genotypes"};
  const std::string version = std::string("migrastat-cli ") + MIGRASTAT_VERSION_TEXT;
  app.set_version_flag("--version", version);
  // Options are --name and -n everywhere: on Windows, CLI11 would also take
  // /name for an option, and so an absolute name written with slashes.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.footer(migrastat::cli::kExitStatusHelp);
  std::vector<migrastat::cli::CommandRunner> commands;
  commands.push_back(migrastat::cli::addRunCommand(app));
  commands.push_back(migrastat::cli::addResumeCommand(app));
  commands.push_back(migrastat::cli::addSimulateCommand(app));
  commands.push_back(migrastat::cli::addDiagnoseCommand(app));
  commands.push_back(migrastat::cli::addConvertCommand(app));
  commands.push_back(migrastat::cli::addPlotCommand(app));
  // Every subcommand answers --version as the program does.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    command->set_version_flag("--version", version);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version end here with status 0; every other parse error
    // of every subcommand is a usage error.
    if (error.get_exit_code() == 0) {
      app.exit(error);
      return migrastat::cli::kExitSuccess;
    }
    std::cerr << migrastat::cli::usageErrorText(app, error) << "\nRun with --help for more information.\n";
    return migrastat::cli::kExitUsage;
  }
  int status = migrastat::cli::kExitSuccess;
  try {
    for (auto& command : commands) {
      status = command();
      if (status >= 0) break;
    }
    if (status < 0) status = migrastat::cli::kExitSuccess;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "migrastat-cli: " << error.what() << '\n';
    return migrastat::cli::kExitFailure;
  }
  // What a command wrote on standard output is part of what it was asked for.
  errno = 0;
  std::cout.flush();
  std::fflush(stdout);
  if ((!std::cout.good() || std::ferror(stdout)) && status == migrastat::cli::kExitSuccess) {
    // The cause, when the last attempt still knows it.
    const int error = errno;
    std::cerr << "Can't write standard output" << (error != 0 ? std::string(": ") + std::strerror(error) : "") << ".\n";
    status = migrastat::cli::kExitFailure;
  }
  return status;
}
