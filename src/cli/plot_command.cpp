#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>

#include "platform/system_files.h"
#else
#include <unistd.h>
#endif

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/plot_options.h"

namespace migrastat::cli {
namespace {

// The folder of the running program, where migrastat-plot is installed with
// it (bin/ of the build or of the install prefix); empty when unknown.
std::filesystem::path programFolder() {
#ifdef _WIN32
  return platform::programPath().parent_path();
#else
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
#endif
}

#ifdef _WIN32
// Windows replaces no process by another: migrastat-plot runs as a child,
// its exit status the command's.
int plot(const PlotOptions& options) {
  const std::filesystem::path folder = programFolder();
  const std::filesystem::path program = folder / (std::string(kPlotProgram) + ".exe");
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_regular_file(program, ec)) {
    std::cerr << "migrastat-cli plot draws with " << kPlotProgram << ", which is not installed next to migrastat-cli"
              << (folder.empty() ? std::string() : " (in " + platform::pathText(folder) + ")")
              << ": the Windows zip has no plots; build the window with Qt 6 for Windows (README, Install).\n";
    return kExitFailure;
  }
  std::vector<std::wstring> args;
  args.push_back(L"\"" + program.wstring() + L"\"");
  for (const std::string& arg : plotArguments(options)) {
    // Quoted as the C runtime splits a command line: backslashes doubled
    // before a quote, quotes escaped.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : platform::fsPath(arg).wstring()) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
      quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    args.push_back(quoted + L"\"");
  }
  std::vector<const wchar_t*> argv;
  for (const std::wstring& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  std::cout.flush();
  const intptr_t status = ::_wspawnv(_P_WAIT, program.c_str(), argv.data());
  if (status < 0) {
    std::cerr << "cannot run " << platform::pathText(program) << ": " << std::strerror(errno) << '\n';
    return kExitFailure;
  }
  return static_cast<int>(status);
}
#else

// Runs migrastat-plot in place of this process, so that its output and exit
// status are the command's; returns only when it cannot.
int plot(const PlotOptions& options) {
  const std::filesystem::path folder = programFolder();
  const std::filesystem::path program = folder / kPlotProgram;
  if (folder.empty() || ::access(program.c_str(), X_OK) != 0) {
    std::cerr << "migrastat-cli plot draws with " << kPlotProgram << ", which is not installed next to migrastat-cli"
              << (folder.empty() ? std::string() : " (in " + folder.string() + ")")
              << ": install the migrastat-gui package, or build with Qt 6 and its SVG module.\n";
    return kExitFailure;
  }
  std::vector<std::string> args = plotArguments(options);
  args.insert(args.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::cout.flush();
  ::execv(program.c_str(), argv.data());
  std::cerr << "cannot run " << program.string() << ": " << std::strerror(errno) << '\n';
  return kExitFailure;
}
#endif

}  // namespace

CommandRunner addPlotCommand(CLI::App& app) {
  auto options = std::make_shared<PlotOptions>();
  CLI::App* command = app.add_subcommand("plot", "Draw the figures of a results file, and of traces when given");
  addPlotOptions(*command, *options);
  return [command, options]() -> int {
    if (!command->parsed()) return -1;
    return plot(*options);
  };
}

}  // namespace migrastat::cli
