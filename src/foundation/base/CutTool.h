#pragma once

#include <cstdint>

// The cut tool a shape carries (stored as int32_t in documents and the PID_iToolNo hub property).
// "+ print" tools cut like their plain twin and their line is printed too.
enum TCutTool : int32_t {
    ctPrintOnly = 0, // no cut tool: the shape is only printed
    ctFold = 1,      // fold / score (crease) line
    ctCut = 2,       // the cutting blade
    ctFoldPrint = 3, // fold, line printed too
    ctCutPrint = 4,  // cut, line printed too
    ctPerf = 5,      // full cut (perforation / die-cut)
    ctPerfPrint = 6, // perf, line printed too
};

// The cutter head a job contour is cut with (TSimpleContour::ToolNo once a shape's TCutTool is mapped by
// TCutJob::JobToolID); the cut maker picks its force and speed per head.
enum TJobTool : int32_t {
    jtFold = 1,  // fold / crease head
    jtBlade = 2, // cutting blade (also what 0 or a negative number falls back to)
    jtPerf = 3,  // full cut (perf) head
};
