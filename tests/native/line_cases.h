// Every kind of line the companion sends, each with what provokes it: the
// stand-in's script before Initialize and the calls after it. The sink tests
// (calling back from a line, leaving a line by longjmp or an exception) run
// their sinks against each case.
#pragma once

#include <functional>
#include <vector>

struct LineCase {
  const char *line;              // the beginning of the line the case provokes
  std::function<void()> script;  // before Initialize
  std::function<void()> action;  // after it
};

const std::vector<LineCase> &LineCases();
// The case whose line begins with `line`; fails the test when there is none.
const LineCase &LineCaseFor(const char *line);

// Calls made by the cases' actions.
void DrawBatches(int count);
void Frames(int count);
