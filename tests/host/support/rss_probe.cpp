// rss_probe REPORT COMMAND ARGS...: runs COMMAND and writes its peak
// resident set size in KiB to the file REPORT; exits with its status.
//
// Linux counts the memory a process had before exec into the peak of what
// it runs, so a large test process cannot measure its own children fairly.
// This small program can: what it starts is forked from it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  const pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 125;
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 125;
  std::fprintf(report, "%ld\n", usage.ru_maxrss);
  std::fclose(report);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
