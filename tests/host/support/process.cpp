#include "tests/host/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace hosttest {

RunningXdlhost::RunningXdlhost(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                               const RunOptions& options)
    : options_(options) {
  // Each run its own files, so that runs at once in one folder do not mix.
  static std::atomic<int> runs{0};
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(runs++);
  out_path_ = options.standard_output.empty() ? scratch / (".stdout-" + tag) : options.standard_output;
  err_path_ = scratch / (".stderr-" + tag);
  report_path_ = scratch / (".peak-rss-" + tag);
  const std::string in_path = options.standard_input.empty() ? "/dev/null" : options.standard_input.string();

  std::vector<std::string> words = {XDLHOST_PATH};
  if (options.measure_peak_rss) words = {RSS_PROBE_PATH, report_path_.string(), XDLHOST_PATH};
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
  const int out_mode = options.standard_output_appends ? O_APPEND : O_TRUNC;
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | out_mode, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A child inherits what is ignored: ignore it here for as long as it takes.
  std::vector<struct sigaction> saved(options.ignored_signals.size());
  for (size_t i = 0; i < saved.size(); ++i) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(options.ignored_signals[i], &ignore, &saved[i]);
  }
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  for (size_t i = 0; i < saved.size(); ++i) sigaction(options.ignored_signals[i], &saved[i], nullptr);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start xdlhost");
  pid_ = child;
}

RunningXdlhost::~RunningXdlhost() {
  if (pid_ == 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void RunningXdlhost::send(int signal_number) const {
  if (pid_ != 0) kill(pid_, signal_number);
}

bool RunningXdlhost::wait_for_error_text(const std::string& text, int timeout_ms) const {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    const Bytes err = read_file(err_path_);
    if (std::string(err.begin(), err.end()).find(text) != std::string::npos) return true;
    usleep(5000);
  }
  return false;
}

RunResult RunningXdlhost::wait() {
  int wait_status = 0;
  if (waitpid(pid_, &wait_status, 0) != pid_) throw std::runtime_error("lost xdlhost");
  pid_ = 0;
  RunResult result;
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  if (options_.measure_peak_rss) {
    const Bytes report = read_file(report_path_);
    result.peak_rss_kib = std::atol(std::string(report.begin(), report.end()).c_str());
    std::filesystem::remove(report_path_);
  }
  if (options_.standard_output.empty()) {
    result.out = read_file(out_path_);
    std::filesystem::remove(out_path_);
  }
  const Bytes err = read_file(err_path_);
  result.err.assign(err.begin(), err.end());
  std::filesystem::remove(err_path_);
  return result;
}

RunResult run_xdlhost(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                      const RunOptions& options) {
  return RunningXdlhost(arguments, scratch, options).wait();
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
