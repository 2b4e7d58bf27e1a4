#include "tests/host/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace hosttest {
namespace {

int open_terminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  return master;
}

}  // namespace

RunResult run_xdlhost(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                      const RunOptions& options) {
  const std::filesystem::path out_path = scratch / ".stdout";
  const std::filesystem::path err_path = scratch / ".stderr";
  const std::string in_path = options.standard_input.empty() ? "/dev/null" : options.standard_input.string();

  const std::filesystem::path report_path = scratch / ".peak-rss";
  std::vector<std::string> words = {XDLHOST_PATH};
  if (options.measure_peak_rss) words = {RSS_PROBE_PATH, report_path.string(), XDLHOST_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!options.environment.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [key, value] : options.environment) environment.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  int terminal = -1;  // the pseudo-terminal's master side, open while xdlhost runs
  if (options.output_on_terminal) {
    terminal = open_terminal();
    posix_spawn_file_actions_addopen(&actions, 1, ptsname(terminal), O_RDWR | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  int error_terminal = -1;
  if (options.error_terminal_columns > 0) {
    error_terminal = open_terminal();
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.error_terminal_columns);
    size.ws_row = 24;
    ioctl(error_terminal, TIOCSWINSZ, &size);
    posix_spawn_file_actions_addopen(&actions, 2, ptsname(error_terminal), O_RDWR | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start xdlhost");

  int wait_status = 0;
  if (waitpid(child, &wait_status, 0) != child) throw std::runtime_error("lost xdlhost");
  if (terminal >= 0) close(terminal);
  std::string terminal_text;
  if (error_terminal >= 0) {
    // What xdlhost wrote is still in the terminal's buffer; the closed far
    // side ends it with an error rather than an end of file.
    fcntl(error_terminal, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(error_terminal, buffer, sizeof buffer)) > 0;) terminal_text.append(buffer, size_t(n));
    close(error_terminal);
  }
  RunResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  if (options.measure_peak_rss) {
    const Bytes report = read_file(report_path);
    result.peak_rss_kib = std::atol(std::string(report.begin(), report.end()).c_str());
    std::filesystem::remove(report_path);
  }
  if (!options.output_on_terminal) result.out = read_file(out_path);
  const Bytes err = read_file(err_path);
  result.err = options.error_terminal_columns > 0 ? terminal_text : std::string(err.begin(), err.end());
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "xdlhost-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace hosttest
