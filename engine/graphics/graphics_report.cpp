/*
 * Builds each message, stores and counts it in one shared record, then passes the stored text to
 * the sink if one is set.
 */
#include "engine/graphics/graphics_report.h"

#include <string>

namespace vk {
namespace {

struct ReportState {
  GraphicsReportSink sink = nullptr;
  std::string last;
  uint32_t count = 0;
};

// Created on first use and never deleted, so reporting works during static construction and
// destruction too.
ReportState& State() {
  static ReportState* state = new ReportState;
  return *state;
}

}  // namespace

void SetGraphicsReportSink(GraphicsReportSink sink) {
  State().sink = sink;
}

void GraphicsReport(const char* text, const char* arg) {
  ReportState& s = State();
  std::string message = text;
  // Without a "%s" in the text, the argument is dropped.
  if (arg != nullptr) {
    size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, arg);
  }
  s.last = message;
  ++s.count;
  if (s.sink != nullptr) s.sink(s.last.c_str());
}

const char* LastGraphicsReport() {
  return State().last.c_str();
}
uint32_t GraphicsReportCount() {
  return State().count;
}

void ClearGraphicsReports() {
  State().last.clear();
  State().count = 0;
}

}  // namespace vk
