// Extreme numbers reaching the number fields of every inspector page and
// panel the ways a user has (a pasted curve, typed text): each field shows
// its page's number text for the value the page keeps, whole, however long
// it is. Run under the sanitizers, a read past a formatting buffer or a
// number converted out of its type's range shows there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

constexpr int kCurveTimeField = 3464;
constexpr int kValueField = 3465;

// ---- Number texts, computed apart from the pages ----

// The whole printf text of one number.
std::string Printf(const char* format, double value) {
  const int length = std::snprintf(nullptr, 0, format, value);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The speed-curve page's number text.
std::string FieldText(double value) {
  if (!std::isfinite(value)) value = 0.0;
  // A value too large to take a hundredfold is whole: no rounding, never "inf".
  double rounded = std::isfinite(value * 100.0) ? std::round(value * 100.0) / 100.0 : value;
  if (std::fabs(rounded) < 0.0005) rounded = 0.0;
  return Printf("%.2f", rounded);
}

// "%.6g", the path, gravity, relax and constraint pages' numbers.
std::string SixDigits(double value) { return Printf("%.6g", value == 0.0 ? 0.0 : value); }
// "%.10g", the rotation page's degrees.
std::string TenDigits(double value) { return Printf("%.10g", value == 0.0 ? 0.0 : value); }
// "%.2f", the Curl page's radii and length.
std::string TwoDecimals(double value) { return Printf("%.2f", value); }
// The rotation page's turns: clamped to 10,000 turns, rounded to hundredths,
// trailing zeros and a trailing point dropped.
std::string Turns(double turns) {
  turns = std::round(std::clamp(turns, -10000.0, 10000.0) * 100.0) / 100.0;
  if (std::fabs(turns) < 5e-7) turns = 0.0;
  if (std::fabs(turns - std::trunc(turns)) < 1e-12) return Printf("%.0f", turns + 0.0);
  std::string text = Printf("%.2f", turns);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string PanelTextLine(const std::string& out, int id, std::size_t from, std::size_t& at) {
  const std::string head = "PanelText " + std::to_string(id) + ": ";
  at = out.find(head, from);
  if (at == std::string::npos) return "<missing>";
  const std::size_t end = out.find('\n', at);
  return out.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
}

std::string Panel(const std::string& rest) { return kInspectorTabId + " " + rest; }

// A clip whose speed curve the page shows, as the templates tests make one.
std::vector<std::string> Prelude() {
  return {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "Box 0,0,0 1,1,1", "K", "TMN_Seek 4",
          "SelAll Move 0,0,0 10,0,0", "K", "Vorlane", "Wait 300", "QX1", "OpenPanel " + kInspectorTabId,
          "TMN_Seek 2", "Wait 100"};
}

TEST(NumberFieldsHost, SpeedCurveKeyFieldsShowExtremeNumbersWhole) {
  struct Row {
    const char* path;  // "paste": the first key's value in a pasted curve; "typed": typed into the value field
    const char* text;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {"paste", "1e300", 1e300},   {"paste", "-1e300", -1e300}, {"paste", "5e-324", 5e-324},
      {"typed", "1e300", 1e300},   {"typed", "-1e300", -1e300}, {"typed", "1.7e308", 1.7e308},
      {"typed", "5e-324", 5e-324},
      // A value that is not finite is no key position: the key keeps 5e-324,
      // whose text is the one a non-finite value gets, "0.00".
      {"typed", "inf", inf},       {"typed", "-inf", -inf},     {"typed", "nan", std::nan("")},
  };
  std::vector<std::string> macros = Prelude();
  for (const Row& row : rows) {
    if (std::string(row.path) == "paste") {
      macros.push_back(std::string("Clipboard \"TMN_SPEEDCURVE 1\\n0 ") + row.text +
                       " 1e300 1e300 0.3 0.3 0\\n1 1 1 1 0.3 0.3 0\"");
      macros.push_back("Answer \"Paste Curve\"");
      macros.push_back("Click " + Panel("right:200,120"));
    } else {
      macros.push_back("Click " + Panel(std::to_string(kValueField)));
      macros.push_back("Type " + Panel(row.text));
      macros.push_back("Click " + Panel(std::to_string(kCurveTimeField)));  // the value field loses the focus
    }
    macros.push_back("PanelText " + Panel(std::to_string(kValueField)));
  }
  const HostRun run = RunHostProgram(MacroArgs(macros));
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  std::size_t from = 0;
  for (const Row& row : rows) {
    std::size_t at = 0;
    const std::string shown = PanelTextLine(run.out, kValueField, from, at);
    EXPECT_EQ(shown, "\"" + FieldText(row.value) + "\"") << row.path << " " << row.text;  // PanelText quotes it
    EXPECT_EQ(shown.find("inf"), std::string::npos) << row.path << " " << row.text;
    if (at != std::string::npos) from = at + 1;
  }
}

// ---- Typed values on the other pages and panels ----

// A text typed into a field and left with Tab, then the fields read back.
struct Shown {
  int field;
  std::string text;
};
struct TypedRow {
  int field;
  std::string typed;
  std::vector<Shown> shown;
};

// The five extremes typed in turn into one field that then shows the texts given.
std::vector<TypedRow> ExtremesInto(int field, const std::vector<std::string>& shown) {
  static const char* const kTyped[] = {"1e300", "-1e300", "5e-324", "inf", "nan"};
  std::vector<TypedRow> rows;
  for (std::size_t i = 0; i < shown.size(); ++i) rows.push_back({field, kTyped[i], {{field, shown[i]}}});
  return rows;
}

std::vector<TypedRow> JoinedTypedRows(std::initializer_list<std::vector<TypedRow>> parts) {
  std::vector<TypedRow> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void ExpectTypedFieldsShow(const char* page, std::vector<std::string> macros, const std::string& panel,
                           const std::vector<TypedRow>& rows) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  for (const TypedRow& row : rows) {
    const std::string field = " " + std::to_string(row.field);
    macros.insert(macros.end(), {"Click " + panel + field, "Type " + panel + " " + row.typed, "Key " + panel + " Tab"});
    for (const Shown& shown : row.shown) macros.push_back("PanelText " + panel + " " + std::to_string(shown.field));
  }
  const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
  EXPECT_EQ(run.exitCode, 0) << page << "\n" << run.out << run.err;
  std::size_t from = 0;
  for (const TypedRow& row : rows) {
    for (const Shown& shown : row.shown) {
      std::size_t at = 0;
      EXPECT_EQ(PanelTextLine(run.out, shown.field, from, at), "\"" + shown.text + "\"")
          << page << ": " << row.typed << " typed into " << row.field << ", field " << shown.field;
      if (at != std::string::npos) from = at + 1;
    }
  }
}

constexpr double kPi = 3.141592653589793;

// Opens the page of the only clip: the timeline's row picked, the page shown
// in the panel given (the inspector's tab, else Tools).
std::vector<std::string> PickOnlyClip(std::vector<std::string> scene, bool inInspector) {
  scene.insert(scene.begin(), {kOpenToolsPanel, "Wait 10"});
  if (inInspector) scene.insert(scene.begin() + 2, kOpenInspectorPanel);
  scene.insert(scene.end(), {"SelNone", "Vorlane", "Click " + kTimelineTabId + " 100,400", "Click " + kTimelineTabId + " 100,100",
                             "Wait 300", inInspector ? kOpenInspectorPanel : kOpenToolsPanel});
  return scene;
}

// The path page keeps a count of 1 to 200 (read as a whole number), a
// spacing of 0 or more, at least a tenth of a cycle, any finite start
// offset and an object row's finite offset; a length is taken only above
// zero, and only a finite one.
TEST(NumberFieldsHost, PathPageFieldsShowTheNumbersItKeeps) {
  const double rim = 2.0 * kPi * 2.5;
  const std::vector<TypedRow> rows = JoinedTypedRows({
      ExtremesInto(3402, {"1", "1", "5", "1", "1"}),
      ExtremesInto(3403, {SixDigits(1e300), "0", SixDigits(5e-324), "0", "0"}),
      ExtremesInto(3404, {SixDigits(1e300), "0.1", "0.1", "0.1", "0.1"}),
      ExtremesInto(3405, {SixDigits(1e300), SixDigits(-1e300), SixDigits(5e-324), "0", "0"}),
      // An object row's edit that is not a finite number is left as typed:
      // the row keeps its offset, and nothing refreshes.
      ExtremesInto(3800, {SixDigits(1e300), SixDigits(-1e300), SixDigits(5e-324), "inf", "nan"}),
      ExtremesInto(3418, {SixDigits(rim), SixDigits(rim), SixDigits(rim), SixDigits(rim), SixDigits(rim)}),
  });
  const std::vector<std::string> scene = {"Circle 2,1.5,0 2.5", "Name Rim", "Sphere 1,1,4 1", "Name Ball", "GD1 @Rim @Ball"};
  for (const bool inInspector : {true, false}) {
    std::vector<std::string> macros = PickOnlyClip(scene, inInspector);
    const std::string panel = inInspector ? kInspectorTabId : "Tools";
    // Tall enough that no field is scrolled out of view.
    macros.insert(macros.end(), {"PanelSize " + panel + " 700 900", "Sphere 6,6,0 0.5", "Name Bead", "Click " + panel + " 3456 @Bead"});
    ExpectTypedFieldsShow(inInspector ? "path page, inspector" : "path page, Tools", macros, panel, rows);
  }
}

// The rotation page keeps one signed angle of at most 10,000 turns, shown in
// degrees and in turns; a value that is not finite is one turn, a negative
// one checks Reverse (so the negative rows come last).
TEST(NumberFieldsHost, RotationPageFieldsShowTheAngleItKeeps) {
  auto both = [](int field, const char* typed, double degrees) {
    return TypedRow{field, typed, {{3442, TenDigits(degrees)}, {3493, Turns(degrees / 360.0)}}};
  };
  const std::vector<TypedRow> rows = {
      both(3493, "1e300", 3600000.0), both(3493, "5e-324", 0.0),     both(3493, "inf", 360.0),
      both(3493, "nan", 360.0),       both(3442, "1e300", 3600000.0), both(3442, "5e-324", 5e-324),
      both(3442, "inf", 360.0),       both(3442, "nan", 360.0),       both(3493, "-1e300", -3600000.0),
      both(3442, "-1e300", -3600000.0),
  };
  for (const bool inInspector : {true, false}) {
    std::vector<std::string> macros =
        PickOnlyClip({"Box 0,0,0 4,1,1", "Name Crate", "SelName Crate", "XYZSetBasePoint", "SelName Crate", "XZ1"}, inInspector);
    const std::string panel = inInspector ? kInspectorTabId : "Tools";
    macros.push_back("PanelSize " + panel + " 700 900");
    ExpectTypedFieldsShow(inInspector ? "rotation page, inspector" : "rotation page, Tools", macros, panel, rows);
  }
}

// The Curl page reads one finite number per edit: an inner radius of at
// least 0.01, an outer one not below the inner, a length of 0 up to the
// curled strip's length; a refused text shows the kept value again.
TEST(NumberFieldsHost, CurlPageFieldsShowTheRadiiAndLengthItKeeps) {
  std::string strip = "Polyline";
  for (int i = 0; i <= 20; ++i) strip += " " + std::to_string(i) + ",0,0";
  std::vector<std::string> macros = {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel, "PanelSize " + kInspectorTabId + " 560 300",
                                     strip + " _Enter", "SelLast", "ExtrudeCrv 2", "SelNone", "SelLast",
                                     "Curl1 _Enter _Enter _Enter", kOpenInspectorPanel};
  const std::vector<TypedRow> rows = JoinedTypedRows({
      ExtremesInto(3503, {TwoDecimals(20.0), TwoDecimals(0.0), TwoDecimals(0.0), TwoDecimals(0.0), TwoDecimals(0.0)}),
      ExtremesInto(3501, {TwoDecimals(1e300), TwoDecimals(0.01), TwoDecimals(0.01), TwoDecimals(0.01), TwoDecimals(0.01)}),
      ExtremesInto(3502, {TwoDecimals(1e300), TwoDecimals(0.01), TwoDecimals(0.01), TwoDecimals(0.01), TwoDecimals(0.01)}),
  });
  ExpectTypedFieldsShow("Curl page", macros, kInspectorTabId, rows);
}

// The constraints panel reads a field's number, a value that is not finite
// as the field's default; a Hinge keeps radians (shown in degrees), a
// Screw's pitch only above 2^-32 (else 1, or the pitch it had).
TEST(NumberFieldsHost, ConstraintsPanelFieldsShowTheParametersTheRecordKeeps) {
  auto degrees = [](double typed) { return SixDigits(typed * kPi / 180.0 * 180.0 / kPi); };
  const std::vector<TypedRow> offsets = ExtremesInto(3610, {SixDigits(1e300), SixDigits(-1e300), SixDigits(5e-324), "0", "0"});
  struct Case {
    const char* command;
    std::vector<TypedRow> rows;
  };
  const Case cases[] = {
      {"TMN_Hinge @D @F", ExtremesInto(3609, {degrees(1e300), degrees(-1e300), degrees(5e-324), "0", "0"})},
      {"TMN_Slider @D @F", offsets},
      {"TMN_Screw @D @F 2.5", JoinedTypedRows({ExtremesInto(3609, {SixDigits(1e300), "1", "1", "1", "1"}), offsets})},
  };
  for (const Case& c : cases) {
    ExpectTypedFieldsShow(c.command,
                          {"Box 0,0,0 1,1,1", "Name D", "Box 4,0,0 6,1,1", "Name F", "SelNone", c.command, "OpenPanel Constraints",
                           "PanelSize Constraints 720 420", "SelNone", "SelName D"},
                          "Constraints", c.rows);
  }
}

// The gravity page's numbers are cleaned as every bake's are: clamped to
// their ranges, a value that is not finite taking its default.
TEST(NumberFieldsHost, GravityPageFieldsShowTheCleanedParameters) {
  const std::vector<TypedRow> rows = JoinedTypedRows({
      ExtremesInto(3422, {"200", "0", SixDigits(5e-324), "9.81", "9.81"}),
      ExtremesInto(3428, {"5", "0", SixDigits(5e-324), "1", "1"}),
      ExtremesInto(3423, {"5", "0", SixDigits(5e-324), "0.1", "0.1"}),
  });
  ExpectTypedFieldsShow("gravity page",
                        PickOnlyClip({"Box 0,0,1 1,1,2", "Name Drop", "SelLast", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter"}, true),
                        kInspectorTabId, rows);
}

// The relax page's numbers are cleaned as the bake's are: a duration of 0.1
// to 60 s, 0 to 500 iterations (read as a whole number), a strength of 0 to
// 1, a value that is not finite taking its default.
TEST(NumberFieldsHost, RelaxPageFieldsShowTheCleanedParameters) {
  const std::vector<TypedRow> rows = JoinedTypedRows({
      ExtremesInto(3411, {"60", "0.1", "0.1", "1", "1"}),
      ExtremesInto(3412, {"1", "0", "5", "0", "0"}),
      ExtremesInto(3413, {"1", "0", SixDigits(5e-324), "0.45", "0.45"}),
  });
  ExpectTypedFieldsShow("relax page",
                        PickOnlyClip({"Mesh Sphere 0,0,0 2 8", "Name Ball", "SelLast", "TMNRelaxMesh _Enter _Enter _Enter _Enter"}, true),
                        kInspectorTabId, rows);
}

// ---- Values only a document holds ----

// The extremes a document may hold where a page could store only a kept
// value: a document saved with a marker value in their place, then opened
// with each extreme in turn; each field then shows the stored value's text,
// or the empty text for a value that is not a number it can show.
struct StoredCase {
  const char* page;
  std::vector<std::string> scene;  // ends with the marker typed in and committed
  std::vector<double> markers;     // the stored values that stand for the extreme
  std::vector<std::string> panels;  // the panels opened before the documents
  std::vector<std::string> show;    // after Open: the page bound again
  std::string panel;
  std::vector<int> fields;
  std::vector<std::string> (*shown)(double stored);
};

void ExpectStoredExtremesShow(const StoredCase& c) {
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.Path()};
  const std::string base = dir.File("marked.vdoc");
  std::vector<std::string> save = c.scene;
  save.push_back("Save " + base);
  const HostRun saved = RunHostProgram(MacroArgs(save), dir.Path());
  ASSERT_EQ(saved.exitCode, 0) << c.page << "\n" << saved.out;
  const double extremes[] = {1e300, -1e300, 5e-324, std::numeric_limits<double>::infinity(), std::nan("")};
  for (const double extreme : extremes) {
    std::string bytes = ReadFileBytes(base);
    for (const double marker : c.markers) ASSERT_TRUE(ReplacePlugInDouble(bytes, marker, extreme)) << c.page << " " << marker;
    const std::string file = dir.File("extreme.vdoc");
    WriteFileBytes(file, bytes);
    // Each document in a host of its own: the page then reads it afresh.
    std::vector<std::string> macros = c.panels;
    macros.push_back("Open " + file);
    macros.insert(macros.end(), c.show.begin(), c.show.end());
    for (const int field : c.fields) macros.push_back("PanelText " + c.panel + " " + std::to_string(field));
    const HostRun run = RunHostProgram(MacroArgs(macros), dir.Path());
    EXPECT_EQ(run.exitCode, 0) << c.page << "\n" << run.out << run.err;
    const std::vector<std::string> expected = c.shown(extreme);
    std::size_t from = 0;
    for (std::size_t f = 0; f < c.fields.size(); ++f) {
      std::size_t at = 0;
      EXPECT_EQ(PanelTextLine(run.out, c.fields[f], from, at), "\"" + expected[f] + "\"")
          << c.page << ": " << extreme << " stored, field " << c.fields[f];
      if (at != std::string::npos) from = at + 1;
    }
  }
}

std::string ShownIfFinite(double value, std::string (*format)(double)) {
  return std::isfinite(value) ? format(value) : std::string();
}

std::vector<std::string> PickTheClipAgain() {
  return {"SelNone", "Vorlane", "Click " + kTimelineTabId + " 100,400", "Click " + kTimelineTabId + " 100,100", "Wait 300",
          kOpenInspectorPanel};
}

// One case per page, so the shards share them.
std::vector<StoredCase> StoredCases() {
  auto typed = [](std::vector<std::string> scene, const std::string& panel, std::initializer_list<std::pair<int, const char*>> fields) {
    for (const auto& [field, text] : fields)
      scene.insert(scene.end(), {"Click " + panel + " " + std::to_string(field), "Type " + panel + " " + text, "Key " + panel + " Tab"});
    return scene;
  };
  const std::vector<std::string> hinge = {"Box 0,0,0 1,1,1", "Name D", "Box 4,0,0 6,1,1", "Name F", "SelNone", "TMN_Hinge @D @F",
                                          "OpenPanel Constraints", "PanelSize Constraints 720 420", "SelNone", "SelName D"};
  return {
      {"path page",
       typed(PickOnlyClip({"Circle 2,1.5,0 2.5", "Name Rim", "Sphere 1,1,4 1", "Name Ball", "GD1 @Rim @Ball"}, true), kInspectorTabId,
             {{3403, "1234.5"}, {3404, "2345.5"}}),
       {1234.5, 2345.5}, {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel}, PickTheClipAgain(), kInspectorTabId, {3403, 3404},
       [](double v) { return std::vector<std::string>{ShownIfFinite(v, SixDigits), ShownIfFinite(v, SixDigits)}; }},
      {"rotation page",
       typed(PickOnlyClip({"Box 0,0,0 4,1,1", "Name Crate", "SelName Crate", "XYZSetBasePoint", "SelName Crate", "XZ1"}, true),
             kInspectorTabId, {{3442, "1234.5"}}),
       {1234.5}, {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel}, PickTheClipAgain(), kInspectorTabId, {3442, 3493},
       [](double v) { return std::vector<std::string>{ShownIfFinite(v, TenDigits), std::isfinite(v) ? Turns(v / 360.0) : ""}; }},
      // A Hinge stores radians: the marker is 12.5 degrees as the panel stores it.
      {"constraints panel", typed(hinge, "Constraints", {{3609, "12.5"}}), {12.5 * kPi / 180.0},
       {"OpenPanel Constraints", "PanelSize Constraints 720 420"}, {"SelNone", "SelName D"}, "Constraints",
       {3609}, [](double v) { return std::vector<std::string>{ShownIfFinite(v * 180.0 / kPi, SixDigits)}; }},
      // The bakes' parameters are read back cleaned: clamped, a value that is
      // not finite taking its default.
      {"gravity page",
       typed(PickOnlyClip({"Box 0,0,1 1,1,2", "Name Drop", "SelLast", "TMNGravitySim _Enter _Enter _Enter _Enter _Enter"}, true),
             kInspectorTabId, {{3422, "12.5"}}),
       {12.5}, {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel}, PickTheClipAgain(), kInspectorTabId, {3422},
       [](double v) { return std::vector<std::string>{std::isfinite(v) ? SixDigits(std::clamp(v, 0.0, 200.0)) : "9.81"}; }},
      {"relax page",
       typed(PickOnlyClip({"Mesh Sphere 0,0,0 2 8", "Name Ball", "SelLast", "TMNRelaxMesh _Enter _Enter _Enter _Enter"}, true),
             kInspectorTabId, {{3413, "0.3754321"}}),
       {0.3754321}, {kOpenToolsPanel, "Wait 10", kOpenInspectorPanel}, PickTheClipAgain(), kInspectorTabId, {3413},
       [](double v) { return std::vector<std::string>{std::isfinite(v) ? SixDigits(std::clamp(v, 0.0, 1.0)) : "0.45"}; }},
  };
}

class StoredExtremes : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredExtremes, ShowAsThePagesAndTheConstraintsPanelKeepThem) { ExpectStoredExtremesShow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(NumberFieldsHost, StoredExtremes, ::testing::ValuesIn(StoredCases()),
                         [](const ::testing::TestParamInfo<StoredCase>& info) { return CaseName(info.param.page); });
}  // namespace
}  // namespace vorlane::host::test
