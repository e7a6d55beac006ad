#include "runner.hpp"

#include "decimal_text.hpp"
#include "fatal.hpp"
#include "platform/platform.hpp"

namespace kestravon {

namespace {

WriteStatus write_fleet_line(LineWriter& out, const std::vector<Agent>& agents) {
  (void)write_text(out, "[FLEET] Active Agent Pods: ");
  (void)write_text(out, format_unsigned(agents.size()).view());
  return write_text(out, "\n");
}

WriteStatus write_adapter_line(LineWriter& out, const LoraAdapter& adapter) {
  (void)write_text(out, "[LORA] Adapter: ");
  (void)write_text(out, adapter.name.view());
  (void)write_text(out, " (");
  (void)write_text(out, format_fixed_2(size_mib(adapter)).view());
  return write_text(out, " MB)\n");
}

}  // namespace

WriteStatus report_hub(const HubSeed& seed, LineWriter& out) {
  if (const WriteStatus status = write_text(out, report_banner); status.failed) {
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
  LineWriter out = make_line_writer(platform::standard_output());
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
