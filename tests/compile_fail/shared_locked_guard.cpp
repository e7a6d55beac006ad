// Callables whose results would point into a guarded value after its lock is let go. Built once
// per case (GUARD_CASE_<name>); each case must fail to compile with the guard's own message, and
// the "owning" case, the same shapes with owned copies, must compile.
#include <functional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/agent_fleet.hpp"
#include "hub/shared_locked.hpp"

namespace kestravon {

void use_guarded_values() {
  const auto numbers = make_shared_locked<std::vector<int>>();
  const AgentFleet fleet = make_agent_fleet();
#if defined(GUARD_CASE_iterator)
  (void)numbers.write([](std::vector<int>& v) { return v.begin(); });
#elif defined(GUARD_CASE_const_iterator)
  (void)numbers.read([](const std::vector<int>& v) { return v.cbegin(); });
#elif defined(GUARD_CASE_text_view)
  (void)fleet.read([](const AgentList& agents) { return agents[0].name.view(); });
#elif defined(GUARD_CASE_span)
  (void)numbers.read([](const std::vector<int>& v) { return std::span(v); });
#elif defined(GUARD_CASE_reference_wrapper)
  (void)numbers.write([](std::vector<int>& v) { return std::ref(v); });
#elif defined(GUARD_CASE_reference)
  (void)numbers.read([](const std::vector<int>& v) -> const std::vector<int>& { return v; });
#elif defined(GUARD_CASE_pointer)
  (void)numbers.read([](const std::vector<int>& v) { return v.data(); });
#elif defined(GUARD_CASE_function_pointer)
  (void)numbers.read([](const std::vector<int>&) { return &use_guarded_values; });
#elif defined(GUARD_CASE_member_pointer)
  const auto pairs = make_shared_locked<std::pair<int, int>>();
  (void)pairs.read([](const std::pair<int, int>&) { return &std::pair<int, int>::first; });
#elif defined(GUARD_CASE_subrange)
  (void)numbers.read(
      [](const std::vector<int>& v) { return std::ranges::subrange(v.begin(), v.end()); });
#elif defined(GUARD_CASE_ref_view)
  (void)numbers.read([](const std::vector<int>& v) { return std::ranges::ref_view(v); });
#elif defined(GUARD_CASE_owning)
  (void)numbers.read([](const std::vector<int>& v) { return std::vector<int>(v); });
  (void)numbers.read([](const std::vector<int>& v) { return v.size(); });
  (void)fleet.read([](const AgentList& agents) { return std::string(agents[0].name.view()); });
  (void)fleet.read([](const AgentList& agents) { return agents[0]; });
  numbers.write([](std::vector<int>& v) { v.push_back(1); });
#else
#error "no GUARD_CASE_ given"
#endif
}

}  // namespace kestravon
