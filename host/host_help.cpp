/*
 * Builds the text that --help prints: usage, notes on macros and options, then one line per
 * registered command. The commands come from the live command table, while their descriptions come
 * from two lookup tables, each filled on first use and kept for the life of the process: a literal
 * one for built-ins and one parsed from Markdown rows for the plug-in. HelpText splits the
 * registered commands into the two groups, sorts each by name and joins names to descriptions. The
 * tables only describe: an entry without a registered command is not printed, and a command
 * without an entry is printed with an empty description.
 */
#include "host_help.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>

#include <dlfcn.h>

#include "host_main.h"
#include "rhinoSdk.h"

namespace vorlane::host {
namespace {

// What each built-in command takes, in the order a macro gives it. "[ids]"
// marks an editing command: it works on the selection, or on ids read up to
// _Enter when nothing is selected.
const std::map<std::wstring, const wchar_t*>& BuiltinSynopses() {
  // Keys must equal EnglishCommandName() exactly, case included, or the command is listed without
  // its synopsis. Inside each text the arguments are padded by hand to 24 characters so that the
  // descriptions line up; a longer argument list, as for Click or History, pushes its description
  // to the right. The values are bare pointers, so they must be string literals or something that
  // lives as long.
  static const std::map<std::wstring, const wchar_t*> synopses = {
      {L"Answer", L"WORD                    answers the next menu, message box, dialog, prompt or file dialog"},
      {L"Clipboard", L"[TEXT]                 sets the clipboard's text (\\n a line break), or prints it"},
      {L"AudioLog", L"                        prints what the headless audio device was asked"},
      {L"Block", L"[ids] BASE NAME         makes a block definition with one instance"},
      {L"Box", L"CORNER CORNER           a box from two opposite corners"},
      {L"Cage", L"[ids]                   a 2 x 2 x 2 cage holding the objects captive"},
      {L"Circle", L"CENTER RADIUS           a circle in the XY plane"},
      {L"Click", L"PANEL ID|x,y, VIEW x,y [WORDS]  presses a control or clicks a point; WORDS answer its prompts"},
      {L"Copy", L"[ids] FROM TO           copies the objects; copies of a group get a group of their own"},
      {L"Curve", L"POINT... _Enter         a cubic curve through the points"},
      {L"Delete", L"[ids]                   deletes the objects"},
      {L"DocText", L"                        prints the document's text strings"},
      {L"Drag", L"PANEL|VIEW x,y x,y      a left-button drag (middle:x,y in a panel: middle button)"},
      {L"ExtrudeCrv", L"[ids] DISTANCE          extrudes curves along world Z"},
      {L"Group", L"[ids]                   groups the objects"},
      {L"Hide", L"[ids]                   hides the objects (not drawn, picked or selected)"},
      {L"History", L"[Record|Update Yes|No]... _Enter   sets and prints the history switches"},
      {L"Hover", L"PANEL ID|x,y            rests the pointer on a control or point; prints the tooltip that shows"},
      {L"Insert", L"NAME POINT              places another instance of a block"},
      {L"Key", L"PANEL KEY               presses and releases a key in a panel"},
      {L"Layer", L"[ids] NAME              moves the objects to a layer"},
      {L"Line", L"START END               a line"},
      {L"List", L"                        one line per object"},
      {L"Lock", L"[ids]                   locks the objects (drawn, not picked or selected)"},
      {L"Mesh", L"CORNER CORNER           a box mesh (a flat one for flat corners); Grid CORNER CORNER N,"
                L" Sphere CENTER R N, Torus CENTER R r N: dense welded test meshes"},
      {L"Move", L"[ids] FROM TO           moves the objects"},
      {L"MoveGrip", L"[ids] INDEX POINT       moves one control-point grip"},
      {L"Name", L"[ids] NAME              names the objects"},
      {L"New", L"                        an empty document in place of the open one"},
      {L"Open", L"FILE                    opens a document"},
      {L"OpenPanel", L"PANEL                   opens a panel by its caption or tab id"},
      {L"PanelSize", L"PANEL W H               resizes an open panel to W x H pixels"},
      {L"PanelText", L"PANEL ID                prints the text of a control of an open panel"},
      {L"Point", L"POINT                   a point object"},
      {L"PointsOff", L"[ids]                   hides the control-point grips"},
      {L"PointsOn", L"[ids]                   shows the control-point grips"},
      {L"Polyline", L"POINT... _Enter         a polyline"},
      {L"RecordHistory", L"                        records history for the next command"},
      {L"Redo", L"                        redoes the last undone command"},
      {L"Rotate", L"[ids] CENTER DEGREES    turns the objects about world Z"},
      {L"Save", L"FILE                    saves the document"},
      {L"Scale", L"[ids] ORIGIN FACTOR     scales the objects"},
      {L"SelAll", L"                        selects every object"},
      {L"SelID", L"ID...                   selects the objects with the ids given on its line"},
      {L"SelLast", L"                        selects what the last command made"},
      {L"SelName", L"NAME                    selects the objects of that name"},
      {L"SelNone", L"                        clears the selection"},
      {L"Show", L"                        shows every hidden object and selects it"},
      {L"ShowSelected", L"ID|@NAME...             shows the hidden objects named on its line"},
      {L"Snapshot", L"PANEL|VIEW|* FILE.png   saves a panel, a view or the main window"},
      {L"Sphere", L"CENTER RADIUS           a sphere"},
      {L"Tolerance", L"NUMBER                  sets the model's absolute tolerance"},
      {L"Type", L"PANEL TEXT              types over the focused edit box of a panel"},
      {L"Undo", L"                        undoes the last command"},
      {L"UndoRecords", L"                        prints how many steps Undo and Redo can give back"},
      {L"Ungroup", L"[ids]                   ungroups the objects"},
      {L"Units", L"NAME                    sets the model's unit system (Millimeters, Meters, Inches...)"},
      {L"Unlock", L"                        unlocks every locked object and selects it"},
      {L"UnlockSelected", L"ID|@NAME...             unlocks the locked objects named on its line"},
      {L"Wait", L"MS                      advances the clock, running timers and idle"},
      {L"WaitForWork", L"MS                      waits as Wait does until background work ends, at most MS"},
      {L"Wheel", L"PANEL x,y DELTA         turns the mouse wheel over a panel point"},
      {L"ZoomExtents", L"VIEW                    fits the view to the objects"},
  };
  return synopses;
}

// The plug-in's commands and what each does, from the command-code table of
// the architecture document (rows "| `CODE` (`ALIAS`) | meaning |").
const std::map<std::wstring, std::wstring, std::less<>>& PlugInMeanings() {
  // The lambda parses the table once, on the first call. std::less<> lets find() compare the name
  // of a command directly, without building a std::wstring for each lookup.
  static const std::map<std::wstring, std::wstring, std::less<>> meanings = [] {
    std::map<std::wstring, std::wstring, std::less<>> table;
    // The included text becomes the initializer of this string, so it must consist of string
    // literals and nothing else.
    const std::string text =
#include "command_meanings.inc"
        ;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      // A last line without a newline ends at the end of the text; at then becomes size + 1, which
      // ends the loop.
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      // Only rows whose first cell opens with a backquoted code pass; prose, the heading row and
      // the dashes below it are skipped.
      if (line.rfind("| `", 0) != 0) continue;
      // The row's leading bar has no space before it, so the first match is the border between the
      // first two cells. For "| `A` (`B`) | does x |" split is 11, the codes part is "| `A` (`B`)"
      // and the meaning starts at 14 as "does x |", which the trimming below cuts to "does x".
      const std::size_t split = line.find(" | ");
      if (split == std::string::npos) continue;
      std::string meaning = line.substr(split + 3);
      while (!meaning.empty() && (meaning.back() == '|' || meaning.back() == ' ')) meaning.pop_back();
      const std::string codes = line.substr(0, split);
      // Takes the backquotes in pairs, so a code and its alias each get an entry with the same
      // meaning: A and B in the example above. A backquote without a partner ends the row, keeping
      // the codes already stored.
      for (std::size_t open = codes.find('`'); open != std::string::npos;) {
        const std::size_t close = codes.find('`', open + 1);
        if (close == std::string::npos) break;
        // Assignment, not insertion: if a code appears in several rows, the last one wins.
        table[ON_Utf8ToWide(codes.substr(open + 1, close - open - 1))] = ON_Utf8ToWide(meaning);
        open = codes.find('`', close + 1);
      }
    }
    return table;
  }();
  return meanings;
}

// Ignores case. The comparison must stay strict (< 0), because std::sort requires that equal names
// compare false both ways.
bool NameLess(CRhinoCommand* a, CRhinoCommand* b) {
  return ON_wString(a->EnglishCommandName()).CompareNoCase(b->EnglishCommandName()) < 0;
}

}  // namespace

std::wstring HelpText(const CRhinoPlugIn* plugIn, const std::wstring& plugInName) {
  // A plug-in's commands are the static objects of its library.
  Dl_info info{};
  // dladdr gives the load address of the library that contains the plug-in object itself. If the
  // object lies in no loaded library, or plugIn is null, this stays null and matching by module is
  // off.
  const void* plugInModule = plugIn && ::dladdr(static_cast<const void*>(plugIn), &info) != 0 ? info.dli_fbase : nullptr;
  std::vector<CRhinoCommand*> builtins, ofPlugIn;
  for (CRhinoCommand* command : CRhinoCommandTable::Instance().Commands()) {
    // Either sign is enough: the command names this plug-in as its owner, or it lives in the same
    // module. The test of plugInModule keeps a null module from matching a command whose handle is
    // null too. With no plug-in, every command counts as built-in.
    if (plugIn && (command->PlugIn() == plugIn || (plugInModule && command->ModuleHandle() == plugInModule)))
      ofPlugIn.push_back(command);
    else
      builtins.push_back(command);
  }
  // Sorting makes the listing independent of the order in which commands were registered.
  std::sort(builtins.begin(), builtins.end(), NameLess);
  std::sort(ofPlugIn.begin(), ofPlugIn.end(), NameLess);

  std::wstring text = ON_Utf8ToWide(kHostUsage);
  text +=
      L"\n\nRuns command macros (--script files, one macro a line; -c macros) in order, printing the command line."
      L"\nIn a script, %SCRIPTDIR% stands for the script's own folder."
      L"\nA macro is a command name and its answers: words, numbers, points x,y,z, object ids or @Name, _Enter."
      L"\n--trust-ca FILE adds the PEM certificates of FILE to the trusted roots; --host-map NAME=127.0.0.1:PORT"
      L"\nsends connections for NAME to a loopback port (certificates are still checked against NAME)."
      L"\n\nBuilt-in commands:\n";
  for (CRhinoCommand* command : builtins) {
    const auto found = BuiltinSynopses().find(command->EnglishCommandName());
    // Names are padded to 14 characters, the length of "UnlockSelected"; a longer name is not cut
    // but shifts its text to the right. The fallback is an empty string because %ls must not be
    // given a null pointer.
    text += ON_wString::FormatToString(L"  %-14ls %ls\n", command->EnglishCommandName(),
                                       found != BuiltinSynopses().end() ? found->second : L"")
                .str();
  }
  // Also reached when a plug-in was asked for but failed to load, since Run still prints help
  // then. plugInName is not used in this case.
  if (!plugIn) {
    text += L"\nNo plug-in is loaded.\n";
    return text;
  }
  text += L"\nCommands of the plug-in " + plugInName + L":\n";
  for (CRhinoCommand* command : ofPlugIn) {
    // The lookup is case-sensitive, unlike the sort, so a code in the document must be spelled
    // exactly like the command's English name.
    const auto found = PlugInMeanings().find(command->EnglishCommandName());
    text += ON_wString::FormatToString(L"  %-14ls %ls\n", command->EnglishCommandName(),
                                       found != PlugInMeanings().end() ? found->second.c_str() : L"")
                .str();
  }
  return text;
}

}  // namespace vorlane::host
