// Readable test failure messages for the hub's records.
#pragma once

#include <ostream>

#include "hub/adapter_slot.hpp"
#include "hub/agent_fleet.hpp"
#include "hub/text.hpp"

namespace kestravon {

// GoogleTest finds these overloads by argument-dependent lookup. The bytes go out as they are: a
// quote or line feed inside the text is not escaped.
inline void PrintTo(const Text& text, std::ostream* out) { *out << '"' << text.view() << '"'; }

// kind is printed as its integer value, not as an enumerator name.
inline void PrintTo(const Agent& agent, std::ostream* out) {
  *out << "{id \"" << agent.id.view() << "\", name \"" << agent.name.view() << "\", status \""
       << agent.status.view() << "\", footprint " << agent.footprint_bytes << ", kind "
       << static_cast<int>(agent.kind) << "}";
}

// size is the exact byte count, so adapters whose MB figures round alike still differ here.
inline void PrintTo(const LoraAdapter& adapter, std::ostream* out) {
  *out << "{name \"" << adapter.name.view() << "\", base_model \"" << adapter.base_model.view()
       << "\", size " << adapter.size_bytes << ", counter " << adapter.counter << ", timestamp "
       << adapter.timestamp_ms << "}";
}

}  // namespace kestravon
