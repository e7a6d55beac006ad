#include "runner.hpp"

#include "decimal_text.hpp"
#include "fatal.hpp"
#include "platform/platform.hpp"

namespace kestravon {

namespace {

WriteStatus write_fleet_line(LineWriter& out, const std::vector<Agent>& agents) {
  return write_line(out,
                    {"[FLEET] Active Agent Pods: ", format_unsigned(agents.size()).view(), "\n"});
}

WriteStatus write_adapter_line(LineWriter& out, const LoraAdapter& adapter) {
  return write_line(out, {"[LORA] Adapter: ", adapter.name.view(), " (",
                          format_fixed_2(size_mib(adapter)).view(), " MB)\n"});
}

}  // namespace

WriteStatus report_hub(const HubSeed& seed, LineWriter& out) {
  if (const WriteStatus status = write_line(out, {report_banner}); status.failed) {
    return status;
  }

  // Locals go in reverse order of declaration: the slot is released before the fleet.
  AgentFleet fleet = make_agent_fleet();
  for (const AgentRow& row : seed.agents) {
    register_agent(fleet, row.id, row.name, row.kind, row.footprint_bytes);
  }
  AdapterSlot slot = make_adapter_slot(
      seed.adapter ? std::optional(make_lora_adapter(*seed.adapter)) : std::nullopt);

  if (const WriteStatus status = write_fleet_line(out, snapshot(fleet)); status.failed) {
    return status;
  }
  if (const std::optional<LoraAdapter> adapter = snapshot(slot)) {
    if (const WriteStatus status = write_adapter_line(out, *adapter); status.failed) {
      return status;
    }
  }
  return out.status;
}

void run_hub() {
  platform::prepare_output();
  // Exempt from the hardened builds' zeroing of locals: make_line_writer sets what is read.
  __attribute__((uninitialized)) LineWriter out = make_line_writer(platform::standard_output());
  const WriteStatus status = report_hub(builtin_hub_seed, out);
  if (!status.failed) {
    // Every line has been flushed at its line feed, so this only matters if a line was left
    // open; a failure here is not reported.
    (void)flush(out);
    return;
  }
  fail_write(status.error);
}

}  // namespace kestravon
