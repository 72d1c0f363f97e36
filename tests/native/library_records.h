// Puts every process-wide record of the companion back as it is at library
// load: runtime, settings, the legacy buffer table, the per-context records
// (backend sets and probe buffers), the kept extension bits, the table of
// context profiles and the debug entry points asked last. Tests that link
// the library statically call it between cases, since nothing else can
// reset those records.
#pragma once

namespace kvtest {

void ResetLibraryRecords();

}  // namespace kvtest
