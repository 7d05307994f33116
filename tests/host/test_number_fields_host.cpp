// Extreme numbers reaching the key fields of the speed-curve page the ways a
// user has (a pasted curve, typed text): each field shows the page's number
// text ("%.2f" of the value rounded to two decimals, a value that is not
// finite as 0), whole, however long it is. Run under the sanitizers, a read
// past a formatting buffer shows there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

constexpr int kTimeField = 3464;
constexpr int kValueField = 3465;

// The page's number text, computed apart from the page.
std::string FieldText(double value) {
  if (!std::isfinite(value)) value = 0.0;
  // A value too large to take a hundredfold is whole: no rounding, never "inf".
  double rounded = std::isfinite(value * 100.0) ? std::round(value * 100.0) / 100.0 : value;
  if (std::fabs(rounded) < 0.0005) rounded = 0.0;
  const int length = std::snprintf(nullptr, 0, "%.2f", rounded);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.2f", rounded);
  text.resize(static_cast<std::size_t>(length));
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
      macros.push_back("Click " + Panel(std::to_string(kTimeField)));  // the value field loses the focus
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

}  // namespace
}  // namespace vorlane::host::test
