/* Times programs started in turn, A B C A B C ..., so that drift in the machine's state touches
   each alike. Each run's standard output goes to /dev/null; a run that fails stops it.
     alternate RUNS PROGRAM...
   prints the median wall time of each program, in nanoseconds, in the order given. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long run_once(const char* program) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0) {
    perror("posix_spawn_file_actions");
    exit(2);
  }
  char* argv[] = {(char*)program, NULL};
  const long long start = now_ns();
  pid_t pid;
  if (posix_spawn(&pid, program, &actions, NULL, argv, environ) != 0) {
    perror(program);
    exit(2);
  }
  int status;
  if (waitpid(pid, &status, 0) != pid) {
    perror("waitpid");
    exit(2);
  }
  const long long elapsed = now_ns() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s failed\n", program);
    exit(2);
  }
  return elapsed;
}

static int compare(const void* a, const void* b) {
  const long long x = *(const long long*)a, y = *(const long long*)b;
  return (x > y) - (x < y);
}

static long long median(long long* values, int count) {
  qsort(values, (size_t)count, sizeof *values, compare);
  return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
  if (argc < 4 || atoi(argv[1]) < 1) {
    fprintf(stderr, "usage: alternate RUNS PROGRAM PROGRAM...\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const int programs = argc - 2;
  long long* times = calloc((size_t)runs * (size_t)programs, sizeof *times);
  if (times == NULL) {
    perror("calloc");
    return 2;
  }
  for (int warmup = 0; warmup < 5; ++warmup) {
    for (int p = 0; p < programs; ++p) {
      run_once(argv[2 + p]);
    }
  }
  for (int i = 0; i < runs; ++i) {
    for (int p = 0; p < programs; ++p) {
      times[p * runs + i] = run_once(argv[2 + p]);
    }
  }
  for (int p = 0; p < programs; ++p) {
    printf("%s%lld", p ? " " : "", median(times + p * runs, runs));
  }
  printf("\n");
  free(times);
  return 0;
}
