/*
 * Stores log lines in a fixed array behind one atomic counter, which Sink advances, Clear rewinds
 * and Lines reads up to.
 */
#include "line_slots.h"

#include <string.h>

namespace kvtest {

namespace {

std::atomic<size_t> g_next{0};
char g_slots[LineSlots::kCapacity][LineSlots::kLineBytes];

}  // namespace

void KELVANE_CALL LineSlots::Sink(const char *line) {
  const size_t slot = g_next.fetch_add(1, std::memory_order_relaxed);
  // The counter has already moved on, so Received also counts the lines dropped here.
  if (slot >= kCapacity) return;
  strncpy(g_slots[slot], line, kLineBytes - 1);
  // strncpy writes no NUL when the line has 639 or more characters.
  g_slots[slot][kLineBytes - 1] = '\0';
}

// Old text stays in the slots, unread until Sink overwrites it.
void LineSlots::Clear() { g_next.store(0, std::memory_order_relaxed); }

int32_t LineSlots::InitializeLibrary() {
  KelvaneOpenGL_InitInfo info = {};
  info.size = sizeof info;
  info.version = KELVANE_OPENGL_ABI_VERSION;
  info.logFn = Sink;
  return KelvaneOpenGL_Initialize(&info);
}

size_t LineSlots::Received() { return g_next.load(std::memory_order_relaxed); }

std::vector<std::string> LineSlots::Lines() {
  std::vector<std::string> lines;
  const size_t count = Received() < kCapacity ? Received() : kCapacity;
  for (size_t i = 0; i < count; ++i) lines.emplace_back(g_slots[i]);
  return lines;
}

}  // namespace kvtest
