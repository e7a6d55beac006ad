/* The floor: the least a program can do to print the hub's report, three write calls from a
   static C program. bench/startup.sh measures kestravon-hub against it. */
#include <unistd.h>

static const char banner[] =
    "\xF0\x9F\xA7\xA0 KESTRAVON 100KB AGENT & LORA HUB | Continuous On-Device Brain Trainer\n";
static const char fleet[] = "[FLEET] Active Agent Pods: 4\n";
static const char adapter[] = "[LORA] Adapter: Company_Domain_LoRA_v1 (14.13 MB)\n";

int main(void) {
  if (write(1, banner, sizeof banner - 1) < 0 || write(1, fleet, sizeof fleet - 1) < 0 ||
      write(1, adapter, sizeof adapter - 1) < 0) {
    return 1;
  }
  return 0;
}
