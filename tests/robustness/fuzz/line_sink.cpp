#include "line_sink.h"

#include <string.h>

#include "fuzz_check.h"

namespace kvfuzz {

namespace {

std::vector<SinkLine> g_lines;

bool StartsWith(const char *line, const char *prefix) {
  return strncmp(line, prefix, strlen(prefix)) == 0;
}

void Receive(int sink, const char *line) {
  FUZZ_CHECK(line != nullptr, "null line");
  // Find the NUL within the largest buffer a line comes from; reading past
  // the companion's buffer would show as an ASan report here.
  const void *end = memchr(line, 0, 640);
  FUZZ_CHECK(end != nullptr, "line without a NUL in 640 bytes");
  const size_t length = static_cast<size_t>(static_cast<const char *>(end) - line);
  if (StartsWith(line, "frame heartbeat "))
    FUZZ_CHECK(length < 224, "heartbeat line of %zu characters", length);
  if (StartsWith(line, "OpenGL context observed "))
    FUZZ_CHECK(length < 512, "context line of %zu characters", length);
  g_lines.push_back({sink, std::string(line, length)});
}

void KELVANE_CALL SinkA(const char *line) { Receive(0, line); }
void KELVANE_CALL SinkB(const char *line) { Receive(1, line); }

}  // namespace

KelvaneOpenGL_LogFn Sink(int which) { return which == 0 ? SinkA : SinkB; }

std::vector<SinkLine> TakeLines() {
  std::vector<SinkLine> lines;
  lines.swap(g_lines);
  return lines;
}

}  // namespace kvfuzz
