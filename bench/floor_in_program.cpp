// kestravon-hub with the floor's work in place of its run: the program's code and C++ runtime,
// built and linked as kestravon-hub is (kestravon_add_program), but a main that makes
// bench/floor.c's three write calls. Given an argument, which bench/startup.sh never gives, it
// runs the hub as kestravon-hub does, so that all of the program stays linked in. Against the
// floor, it shows what the program's binary costs at start before its run does anything.
#define main floor_main
#include "floor.c"
#undef main

#include "fatal.hpp"
#include "runner.hpp"

int main(int argc, char** /*argv*/) {
  if (argc < 2) {
    return floor_main();
  }
  kestravon::install_terminate_handler();
  kestravon::run_hub();
  return 0;
}
