/*
 * Starts a program as a child process with its standard descriptors sent to scratch files or
 * pseudo-terminals, then collects its exit status, output and, on request, peak memory. The
 * constructor does the redirection and the spawn; wait reaps the child, then reads and deletes the
 * scratch files. A nonzero pid_ means a child still to be reaped, so wait is for one call per
 * object, and the destructor kills and reaps a child that was not waited for.
 */
#include "tests/host/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace hosttest {
namespace {

// Returns the master side. The far side can be opened by name only after the grant and the unlock;
// O_NOCTTY keeps the terminal from becoming the test's controlling one.
int open_terminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  return master;
}

}  // namespace

RunningXdlhost::RunningXdlhost(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                               const RunOptions& options)
    : options_(options) {
  // Each run its own files, so that runs at once in one folder do not mix.
  static std::atomic<int> runs{0};
  // The process id keeps test processes apart and the counter the runs within one: the third run
  // of process 812 gets 812-2.
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(runs++);
  out_path_ = options.standard_output.empty() ? scratch / (".stdout-" + tag) : options.standard_output;
  err_path_ = scratch / (".stderr-" + tag);
  report_path_ = scratch / (".peak-rss-" + tag);
  const std::string in_path = options.standard_input.empty() ? "/dev/null" : options.standard_input.string();

  std::vector<std::string> words;
  // The probe goes first because it takes everything after the report path as the command to run,
  // wrapper included.
  if (options.measure_peak_rss) words = {RSS_PROBE_PATH, report_path_.string()};
  words.insert(words.end(), options.wrapper.begin(), options.wrapper.end());
  if (options.program.empty()) words.push_back(XDLHOST_PATH);
  words.insert(words.end(), options.program.begin(), options.program.end());
  words.insert(words.end(), arguments.begin(), arguments.end());
  // These pointers borrow the strings in words, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Overridden keys are left out here and appended below, so the child does not see two values
    // for one.
    if (!options.environment.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  for (const auto& [key, value] : options.environment) environment.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  if (options.output_on_terminal) {
    output_terminal_ = open_terminal();
    posix_spawn_file_actions_addopen(&actions, 1, ptsname(output_terminal_), O_RDWR | O_NOCTTY, 0);
  } else if (options.close_standard_output) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else {
    const int out_mode = options.standard_output_appends ? O_APPEND : O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | out_mode, 0644);
  }
  if (options.error_terminal_columns > 0) {
    error_terminal_ = open_terminal();
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.error_terminal_columns);
    size.ws_row = 24;
    // Set before the spawn, so the child's first query already sees this width.
    ioctl(error_terminal_, TIOCSWINSZ, &size);
    posix_spawn_file_actions_addopen(&actions, 2, ptsname(error_terminal_), O_RDWR | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // A child inherits what is ignored: ignore it here for as long as it takes.
  std::vector<struct sigaction> saved(options.ignored_signals.size());
  for (size_t i = 0; i < saved.size(); ++i) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(options.ignored_signals[i], &ignore, &saved[i]);
  }
  pid_t child = 0;
  // posix_spawn does not search PATH, so the first word has to be a path.
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  // Restored before the result is checked, so a failed spawn does not leave the test process
  // ignoring signals.
  for (size_t i = 0; i < saved.size(); ++i) sigaction(options.ignored_signals[i], &saved[i], nullptr);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start xdlhost");
  pid_ = child;
}

RunningXdlhost::~RunningXdlhost() {
  close_terminals();
  if (pid_ == 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void RunningXdlhost::close_terminals() {
  // Resetting to -1 makes a second call harmless: the destructor calls this again after wait, when
  // the number may belong to another file.
  for (int* terminal : {&output_terminal_, &error_terminal_}) {
    if (*terminal >= 0) close(*terminal);
    *terminal = -1;
  }
}

void RunningXdlhost::send(int signal_number) const {
  // kill with pid 0 would signal the test's own process group.
  if (pid_ != 0) kill(pid_, signal_number);
}

bool RunningXdlhost::wait_for_error_text(const std::string& text, int timeout_ms) const {
  // Only the sleeps count towards the limit: 1000 ms means at most 200 reads of the file.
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
  // Cleared at once, so that if something below throws, the destructor does not signal a reaped
  // pid.
  pid_ = 0;
  std::string terminal_text;
  if (error_terminal_ >= 0) {
    // What xdlhost wrote is still in the terminal's buffer; the closed far
    // side ends it with an error rather than an end of file.
    fcntl(error_terminal_, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(error_terminal_, buffer, sizeof buffer)) > 0;) terminal_text.append(buffer, size_t(n));
  }
  close_terminals();
  RunResult result;
  // Exit code 3 gives status 3 and signal 0. Under rss_probe a command ended by a signal shows as
  // status 125, since the probe itself exits normally.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  if (options_.measure_peak_rss) {
    const Bytes report = read_file(report_path_);
    result.peak_rss_kib = std::atol(std::string(report.begin(), report.end()).c_str());
    std::filesystem::remove(report_path_);
  }
  // A file the caller named is kept and not read; out stays empty then.
  if (options_.standard_output.empty() && !options_.output_on_terminal && !options_.close_standard_output) {
    result.out = read_file(out_path_);
    std::filesystem::remove(out_path_);
  }
  const Bytes err = read_file(err_path_);
  result.err = options_.error_terminal_columns > 0 ? terminal_text : std::string(err.begin(), err.end());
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
  // The error_code form reports a failed removal without throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

long build_overhead_rss_kib() {
  static const long overhead = [] {
    constexpr long plain_build_kib = 8 * 1024;  // 4.6 MiB measured, with room
    const ScratchDir scratch;
    RunOptions options;
    options.measure_peak_rss = true;
    const RunResult help = run_xdlhost({"--help"}, scratch.path(), options);
    // A peak of 60000 KiB gives 60000 - 8192 = 51808; one of 5000 gives 0.
    return help.peak_rss_kib > plain_build_kib ? help.peak_rss_kib - plain_build_kib : 0L;
  }();
  return overhead;
}

}  // namespace hosttest
