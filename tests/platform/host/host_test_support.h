#pragma once
// Shared by the platform_host tests: a fresh active document per test, the
// command line collected into a string, and a command whose body a test sets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include "rhinoSdk.h"

namespace hosttest {

class ScriptedCommand : public CRhinoCommand {
 public:
  explicit ScriptedCommand(const wchar_t* name) : m_name(name), m_id(ON_CreateUuid()) {}
  ON_UUID CommandUUID() override { return m_id; }
  const wchar_t* EnglishCommandName() override { return m_name; }
  result RunCommand(const CRhinoCommandContext& context) override { return body ? body(context) : success; }
  std::function<result(const CRhinoCommandContext&)> body;

 private:
  const wchar_t* m_name;
  ON_UUID m_id;
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = std::make_unique<CRhinoDoc>();
    RhinoApp().SetActiveDoc(doc.get());
    RhinoApp().SetCommandLineSink([this](const std::wstring& s) { out += s; });
    RhinoApp().TakeCommandLineHistory();
  }
  void TearDown() override {
    RhinoApp().SetCommandLineSink(nullptr);
    RhinoApp().SetActiveDoc(nullptr);
    doc.reset();
  }
  // Runs a macro without echo; returns the summary.
  vorlane::host::MacroSummary Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0); }
  // Everything printed since the last call.
  std::wstring TakeOut() {
    std::wstring s;
    s.swap(out);
    return s;
  }

  std::unique_ptr<CRhinoDoc> doc;
  std::wstring out;
};

inline std::wstring IdText(const CRhinoObject* o) { return ON_UuidToString(o->Id()).str(); }

inline ON_3dPoint PointOf(const CRhinoObject* o) {
  const ON_Point* p = o ? ON_Point::Cast(o->Geometry()) : nullptr;
  return p ? p->point : ON_3dPoint::UnsetPoint;
}

}  // namespace hosttest
