#pragma once
// The state one export run hands from phase to phase on the UI thread: the
// manager and document, the progress display, the switches read at the
// start, the call pose, the candidates and the start-pose maps. The command
// owns every member's storage for the length of the click; the phases read
// what earlier phases left and add their own results in their own records.
#include "export/ExportCandidates.h"
#include "export/ExportStartPose.h"

struct AbcExportBake;
class ExportProgressSink;

struct ExportSession {
  ExportCollectionContext context;  // manager, document, export debug switch
  // The switches, read once when the export starts; the phases never read the environment.
  bool groupDebug = false;                 // TMN_ABC_GROUP_DEBUG
  bool viewPreview = true;                 // TMN_ABC_EXPORT_VIEW_PREVIEW
  bool keyframeOnlySwitch = true;          // TMN_ABC_EXPORT_KEYFRAME_ONLY
  bool gd1FlipDebug = false;               // TMN_ABC_GD1_FLIP_DEBUG
  ExportProgressSink* progress = nullptr;  // may be null (tests, benchmarks)
  double callTime = 0.0;                   // the manager's current time at the click
  CallPoseMap callPose;                    // bounding-box centres at the click, U taken off
  ExportCollection collection;             // candidates in export order and their classification
  BZ1GroupDriverMap bz1Drivers;            // top group -> BZ1 driver
  BZ1BaselinePivotMap bz1BaselinePivots;   // grouped objects' pivots without the driver's offset
  AbcExportBake* bake = nullptr;           // the record being filled; owned by the command
  int skippedNoMesh = 0;                   // candidates skipped for lack of a render mesh
};
