// Where fail_terminate becomes the handler std::terminate calls.
//
// LLVM's libc++abi, which every Zig build links statically, keeps that handler in a variable it
// defines, together with set_terminate() and a default handler, in one object of the library. The
// default handler demangles the uncaught exception's type for its message, and so links in the
// whole Itanium demangler, which nothing else in the program needs, with the many relocations its
// tables cost every start (doc/benchmarks.md, toolchains). Defining that object's variables here,
// with fail_terminate as the handler, means the object, and with it the demangler, is never taken
// from the library. Nothing in the program calls set_terminate(), set_unexpected() or
// set_new_handler(), which live in the same object: a use of any of them would bring it in and
// fail the link on the variables defined twice, and a check in the tests (tests/CMakeLists.txt,
// kestravon-hub.no_demangler) fails if the demangler comes back.
//
// Every other C++ runtime gets the handler from std::set_terminate() at the start of main.
#include <exception>

#include "fatal.hpp"

#if KESTRAVON_STATIC_LIBCXXABI

namespace {

[[noreturn]] void terminate_handler() { kestravon::fail_terminate(); }

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cppcoreguidelines-avoid-non-const-global-variables)
// libc++abi's names, which its cxa_handlers.h declares with C linkage; std::terminate and
// std::get_terminate read the first.
extern "C" {
void (*__cxa_terminate_handler)() = terminate_handler;
void (*__cxa_unexpected_handler)() = std::terminate;
void (*__cxa_new_handler)() = nullptr;
}
// NOLINTEND(bugprone-reserved-identifier,cppcoreguidelines-avoid-non-const-global-variables)

namespace kestravon {

void install_terminate_handler() noexcept {}  // done as the program was linked

}  // namespace kestravon

#else

namespace kestravon {

void install_terminate_handler() noexcept {
  std::set_terminate([] { fail_terminate(); });
}

}  // namespace kestravon

#endif
