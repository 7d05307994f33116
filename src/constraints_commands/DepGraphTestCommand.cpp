// TMNDepGraphTest: checks the dataflow graph inside the running host on a
// small gear train and on a two-node cycle, printing each step.
#include <cmath>

#include "graph/DepGraph.h"
#include "rhinoSdk.h"

namespace {

using DepGraph::Value;

// Runs two self-checking scenarios from one command and reports each step on the command line.
// Each scenario builds a graph, connects its nodes, finalizes it and prints the components found,
// then asks about cycles before handing the graph to an Evaluator. Node bodies return false with a
// message in the Diagnostic when their input is not of the expected kind. A failed check prints
// its own line and returns false, and the command succeeds only when both scenarios return true.
constexpr double kPi = 3.141592653589793;

// A body reading one Scalar input; message when the input is not that.
template <class Compute>
DepGraph::EvalFn OneScalar(const wchar_t* message, Compute compute) {
  // Captures by value because the returned body outlives this call; message is kept as a bare
  // pointer, so callers pass string literals. The body writes out[0] without resizing, so out must
  // arrive with a slot for the node's one output.
  return [=](double t, const std::vector<Value>& in, std::vector<Value>& out, DepGraph::Diagnostic& diag) {
    if (in.size() != 1 || in[0].type != DepGraph::Scalar) {
      diag.message = message;
      return false;
    }
    return compute(t, in[0].scalar, out[0], diag);
  };
}

void PrintComponents(const DepGraph::Graph& g) {
  RhinoApp().Print(L"[DepGraph] SCC count: %d\n", static_cast<int>(g.SCCs().size()));
  for (const auto& component : g.SCCs()) {
    RhinoApp().Print(L"  SCC(size=%d): ", static_cast<int>(component.size()));
    for (size_t i = 0; i < component.size(); ++i)
      RhinoApp().Print(L"%d%ls", component[i], i + 1 < component.size() ? L"," : L"");
    RhinoApp().Print(L"\n");
  }
}

void PrintOrder(const DepGraph::Graph& g) {
  RhinoApp().Print(L"[DepGraph] Eval order (%d nodes):\n", static_cast<int>(g.EvalOrder().size()));
  for (int id : g.EvalOrder()) RhinoApp().Print(L"  - %d: %ls\n", id, g.NodeName(id).Array());
}

// Returns false whatever happens, so a caller can print and leave in one return statement. The
// format needs exactly one %ls, for the message.
bool Fail(const wchar_t* format, const ON_wString& message) {
  RhinoApp().Print(format, message.Array());
  return false;
}

bool RunGearTrain() {
  DepGraph::Graph g;
  DepGraph::Diagnostic diag;
  const int speed = g.AddParameterNode(L"Speed(rad/s)", {DepGraph::Scalar});
  const int angleA = g.AddNode(
      L"AngleA", {DepGraph::Scalar}, {DepGraph::Scalar},
      OneScalar(L"AngleA expects 1 scalar input (speed).", [](double t, double s, Value& out, DepGraph::Diagnostic&) {
        out = Value::FromScalar(s * t);
        return true;
      }));
  const int gearB = g.AddNode(
      L"GearB(angleB = -0.5*angleA)", {DepGraph::Scalar}, {DepGraph::Scalar},
      OneScalar(L"GearB expects 1 scalar input (angleA).", [](double, double a, Value& out, DepGraph::Diagnostic&) {
        out = Value::FromScalar(-0.5 * a);
        return true;
      }));
  ON_3dVector axis(0, 0, 1);
  // The outcome is captured together with the axis, so a bad axis surfaces as a diagnostic while
  // RotB is evaluated, not here.
  const bool axisOk = axis.Unitize();
  const int rotB = g.AddNode(
      L"RotB(Z axis about origin)", {DepGraph::Scalar}, {DepGraph::Transform},
      OneScalar(L"RotB expects 1 scalar input (angleB).", [=](double, double b, Value& out, DepGraph::Diagnostic& d) {
        if (!axisOk) {
          d.message = L"RotB axis invalid.";
          return false;
        }
        out = Value::FromTransform(ON_Xform::RotationTransformation(b, axis, ON_3dPoint(0, 0, 0)));
        return true;
      }));
  // Connect takes the source node and its output slot, then the target node and its input slot.
  // The chain stops at the first refusal, so diag still holds that refusal's message.
  if (!g.Connect(speed, 0, angleA, 0, diag) || !g.Connect(angleA, 0, gearB, 0, diag) ||
      !g.Connect(gearB, 0, rotB, 0, diag))
    return Fail(L"[DepGraph] FAIL: %ls\n", diag.message);
  g.Finalize(diag);
  // A message from Finalize is only printed; HasCycles below decides whether the run goes on.
  if (!diag.message.IsEmpty()) RhinoApp().Print(L"[DepGraph] Finalize diagnostic: %ls\n", diag.message.Array());
  PrintComponents(g);
  PrintOrder(g);
  if (g.HasCycles()) {
    RhinoApp().Print(L"[DepGraph] FAIL: expected acyclic graph.\n");
    return false;
  }
  DepGraph::Evaluator e(g);
  // The speed is set before Evaluate, as no edge feeds that node. With pi rad/s at t = 1, angleA
  // is pi and angleB is -pi/2.
  if (!e.SetParameter(speed, 0, Value::FromScalar(kPi), diag) || !e.Evaluate(1.0, diag))
    return Fail(L"[DepGraph] FAIL: %ls\n", diag.message);
  const Value* result = e.GetOutput(rotB, 0);
  if (!result || result->type != DepGraph::Transform) {
    RhinoApp().Print(L"[DepGraph] FAIL: missing RotB output.\n");
    return false;
  }
  const ON_3dPoint got = result->xform * ON_3dPoint(1, 0, 0), expected(0, -1, 0);
  // Turning (1,0,0) by -90 degrees about Z gives (0,-1,0). The negated <= makes a NaN distance
  // fail too.
  if (!(got.DistanceTo(expected) <= 1e-6)) {
    RhinoApp().Print(L"[DepGraph] FAIL: RotB output unexpected. Got (%.6f,%.6f,%.6f) expected (%.6f,%.6f,%.6f)\n",
                     got.x, got.y, got.z, expected.x, expected.y, expected.z);
    return false;
  }
  RhinoApp().Print(L"[DepGraph] PASS: acyclic evaluation test.\n");
  return true;
}

bool RunCycle() {
  DepGraph::Graph g;
  DepGraph::Diagnostic diag;
  // Builds bodies that compute (input + add) * times: A with 1 and 1 turns 3 into 4, B with 0 and
  // 2 turns 4 into 8.
  const auto scalarBody = [](const wchar_t* message, double add, double times) {
    return [=](double, const std::vector<Value>& in, std::vector<Value>& out, DepGraph::Diagnostic& d) {
      if (in.empty() || in[0].type != DepGraph::Scalar) {
        d.message = message;
        return false;
      }
      out[0] = Value::FromScalar((in[0].scalar + add) * times);
      return true;
    };
  };
  const int a = g.AddNode(L"A", {DepGraph::Scalar}, {DepGraph::Scalar}, scalarBody(L"A expects scalar input.", 1, 1));
  const int b = g.AddNode(L"B", {DepGraph::Scalar}, {DepGraph::Scalar}, scalarBody(L"B expects scalar input.", 0, 2));
  // The second edge closes the loop. Connect has to accept it, because the cycle is meant to be
  // found by Finalize and not refused during setup.
  if (!g.Connect(a, 0, b, 0, diag) || !g.Connect(b, 0, a, 0, diag))
    return Fail(L"[DepGraph] FAIL (cycle setup): %ls\n", diag.message);
  g.Finalize(diag);
  PrintComponents(g);
  if (!g.HasCycles()) {
    RhinoApp().Print(L"[DepGraph] FAIL: expected cycle.\n");
    return false;
  }
  DepGraph::Evaluator e(g);
  // Here true is the failure: an evaluator that runs a cyclic graph has not rejected it.
  if (e.Evaluate(0.0, diag)) {
    RhinoApp().Print(L"[DepGraph] FAIL: expected Evaluate() to reject cycles.\n");
    return false;
  }
  RhinoApp().Print(L"[DepGraph] PASS: cycle detection test (Evaluate rejected cycles).\n");
  return true;
}

class CCommandTMNDepGraphTest : public CRhinoCommand {
 public:
  ~CCommandTMNDepGraphTest() override = default;
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"E2A4E2D6-1E2B-4D16-A6C2-39B2D0F6A9B9"); }
  const wchar_t* EnglishCommandName() override { return L"TMNDepGraphTest"; }
  result RunCommand(const CRhinoCommandContext&) override {
    RhinoApp().Print(L"[DepGraph] Running lightweight dependency graph tests...\n");
    if (!RunGearTrain() || !RunCycle()) return failure;
    RhinoApp().Print(L"[DepGraph] All tests passed.\n");
    return success;
  }
};

CCommandTMNDepGraphTest theTMNDepGraphTestCommand;

}  // namespace
