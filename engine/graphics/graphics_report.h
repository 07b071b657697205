// Where the graphics subsystem sends its script-level reports.
//
// Every failing graphics operation reports one message (code page 932) and
// goes on with a neutral result. The start-up code points the sink at the
// script error reporter; until then, and in tests, reports are only counted
// and the last one kept.
#pragma once

#include <cstdint>

namespace vk {

using GraphicsReportSink = void (*)(const char* text);

void SetGraphicsReportSink(GraphicsReportSink sink);

// Reports `text`; with `arg` set, `text` holds one "%s" that is replaced by
// it (file names).
void GraphicsReport(const char* text, const char* arg = nullptr);

// The last report since start-up or the last ClearGraphicsReports, "" when
// none, and the number of reports since then.
const char* LastGraphicsReport();
uint32_t GraphicsReportCount();
void ClearGraphicsReports();

}  // namespace vk
