#pragma once
// The host's own commands, standing in for the modelling host's:
//   scene     Point, Line, Polyline, Curve, Circle, Box, Sphere, Mesh
//   editing   Move, Rotate, Scale, Copy, Delete, Group, Ungroup, Name, Layer
//   selection SelID, SelName, SelNone, SelAll, SelLast
//   modes     Hide, Show, ShowSelected, Lock, Unlock, UnlockSelected
//   document  Undo, Redo, Save, Open, New
//   host      Wait, List
//   panels    OpenPanel, PanelSize, PanelText, Click, Drag, Key, Type, Wheel,
//             Hover, Snapshot, Answer
//   history   History, RecordHistory, ExtrudeCrv, Block, Insert
//   grips     PointsOn, PointsOff, MoveGrip, Cage
//
// Selection after a command: what a command made or changed is what is
// selected afterwards, alone. A command that adds objects selects them (the
// copies, for Copy); an editing command leaves the objects it changed
// selected; Delete leaves nothing selected. The Sel commands add to the
// selection (SelNone clears it). Editing commands work on the selected
// objects or, when none is selected, on the ids the macro lists up to _Enter.
//
// Each command prints one line for an error of its own ("Box: ...") and ends
// in failure; bad answers to prompts are reported by the prompts and cancel.

namespace vorlane::host {

// Makes sure the command objects are in the program (a static library's
// objects that nothing refers to are left out by the linker) and registered.
// Returns how many built-in commands there are.
int RegisterBuiltinCommands();

// One per source file of commands; each returns how many commands the file defines.
int LinkSceneCommands();
int LinkEditCommands();
int LinkSelectCommands();
int LinkDocumentCommands();
int LinkPanelCommands();
int LinkHistoryCommands();
int LinkGripCommands();
int LinkModeCommands();

// Answers (Answer) that no menu, message box or dialog took are said on the
// command line and dropped once the command they were for, which took none
// of them, is over (see cmd_panels.cpp). ReportAnswersLeft says and drops
// those still queued once the macros ended.
void ReportAnswersLeft();

}  // namespace vorlane::host
