// kestravon-hub: prints the hub's status report. Arguments and environment are not read.
#include "fatal.hpp"
#include "runner.hpp"

int main() {
  kestravon::install_terminate_handler();
  kestravon::run_hub();
  return 0;
}
