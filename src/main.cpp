// kestravon-hub: prints the hub's status report. Arguments and environment are not read.
#include "runner.hpp"

int main() {
  kestravon::run_hub();
  return 0;
}
