/* Times two programs started alternately, A B A B ..., so that drift in the machine's state
   touches both alike. Each run's standard output goes to /dev/null.
     alternate RUNS PROGRAM_A PROGRAM_B
   prints: median_a_ns median_b_ns */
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
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {(char*)program, NULL};
  const long long start = now_ns();
  pid_t pid;
  if (posix_spawn(&pid, program, &actions, NULL, argv, environ) != 0) {
    perror(program);
    exit(2);
  }
  int status;
  waitpid(pid, &status, 0);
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
  if (argc != 4 || atoi(argv[1]) < 1) {
    fprintf(stderr, "usage: alternate RUNS PROGRAM_A PROGRAM_B\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  long long* a = calloc((size_t)runs, sizeof *a);
  long long* b = calloc((size_t)runs, sizeof *b);
  for (int warmup = 0; warmup < 5; ++warmup) {
    run_once(argv[2]);
    run_once(argv[3]);
  }
  for (int i = 0; i < runs; ++i) {
    a[i] = run_once(argv[2]);
    b[i] = run_once(argv[3]);
  }
  printf("%lld %lld\n", median(a, runs), median(b, runs));
  free(a);
  free(b);
  return 0;
}
