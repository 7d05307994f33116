// The dataflow graph: wiring checks, components and order, and evaluation.
#include <gtest/gtest.h>

#include <cmath>

#include "graph/DepGraph.h"

namespace {

using namespace DepGraph;

// A node adding its Scalar inputs to its own constant, counting its runs.
EvalFn AddConstant(double constant, int* runs = nullptr) {
  // The lambda copies the constant and the pointer, so the counter must outlive the graph. It
  // writes into out[0] without resizing, which relies on the evaluator having made one slot per
  // output.
  return [=](double, const std::vector<Value>& in, std::vector<Value>& out, Diagnostic&) {
    if (runs) ++*runs;
    double sum = constant;
    for (const Value& v : in) sum += v.scalar;
    out[0] = Value::FromScalar(sum);
    return true;
  };
}

// A list of n Scalar ports, used for inputs as well as outputs.
std::vector<int> Scalars(int n) { return std::vector<int>(n, Scalar); }

}  // namespace

TEST(DepGraphTest, OrderTakesTheSmallestReadyNode) {
  // Among nodes whose inputs are all done, the smallest id goes first. In the third row node 0
  // frees 2 and 3; 2 goes, then 3, which frees 1: 0, 2, 3, 1. In the last row 2 and 3 start ready;
  // 2 goes and frees 1, which comes before 3, and 0 is last.
  const struct {
    int nodes;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> order;
  } rows[] = {
      {3, {{0, 1}, {1, 2}}, {0, 1, 2}},
      {3, {{0, 2}, {0, 1}}, {0, 1, 2}},
      {4, {{0, 3}, {3, 1}, {0, 2}}, {0, 2, 3, 1}},
      {4, {{3, 0}, {2, 1}}, {2, 1, 3, 0}},
  };
  for (const auto& row : rows) {
    Graph g;
    for (int i = 0; i < row.nodes; ++i) g.AddNode(L"n", Scalars(4), Scalars(1), AddConstant(0));
    // Counts the inputs taken per node, so that each edge arriving at a node gets a port of its
    // own.
    std::vector<int> used(row.nodes, 0);
    Diagnostic diag;
    for (const auto& [from, to] : row.edges) ASSERT_TRUE(g.Connect(from, 0, to, used[to]++, diag));
    ASSERT_TRUE(g.Finalize(diag));
    EXPECT_TRUE(diag.message.IsEmpty());
    EXPECT_EQ(g.EvalOrder(), row.order);
    EXPECT_FALSE(g.HasCycles());
  }
}

TEST(DepGraphTest, ConnectChecks) {
  Graph g;
  const int p = g.AddParameterNode(L"pose", {Transform});
  const int s = g.AddNode(L"scalar", {}, Scalars(1), AddConstant(1));
  const int n = g.AddNode(L"target", {Transform}, {Transform}, nullptr);
  // Each row up to the last breaks one check. A bad id or a negative port names no node, so nodeId
  // stays -1; a range error names the node whose port is wrong, and a type mismatch names the
  // destination.
  const struct {
    int src, out, dst, in;
    int nodeId;
    const wchar_t* message;
  } rows[] = {
      {5, 0, n, 0, -1, L"Invalid node id in Connect()."},
      {p, 0, -1, 0, -1, L"Invalid node id in Connect()."},
      {p, -1, n, 0, -1, L"Negative port index in Connect()."},
      {p, 1, n, 0, p, L"Connect(): source output 1 out of range for 'pose'."},
      {p, 0, n, 2, n, L"Connect(): destination input 2 out of range for 'target'."},
      {s, 0, n, 0, n, L"Connect(): type mismatch for 'target'. Expected Transform but got Scalar."},
      {p, 0, n, 0, -1, L""},
  };
  for (const auto& row : rows) {
    Diagnostic diag;
    // Old text must go on success too: the last row expects an empty message.
    diag.message = L"stale";
    EXPECT_EQ(g.Connect(row.src, row.out, row.dst, row.in, diag), *row.message == 0) << row.message;
    EXPECT_STREQ(diag.message.Array(), row.message);
    EXPECT_EQ(diag.nodeId, row.nodeId) << row.message;
  }
  // Only the last row connected, so the refused calls left no edge behind.
  EXPECT_EQ(g.Edges().size(), 1u);
  EXPECT_STREQ(g.NodeName(-1).Array(), L"<invalid>");
  EXPECT_STREQ(ValueTypeName(9).Array(), L"Unknown");
}

// A node named by prefix and object id shows the id's text wherever its name appears.
TEST(DepGraphTest, PrefixedNamesCarryTheObjectId) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = 0x1234abcd;
  Graph g;
  const int p = g.AddParameterNode(L"Pose_", id, {Transform});
  const int s = g.AddNode(L"Sum_", id, Scalars(1), Scalars(1), AddConstant(0));
  const ON_wString idText = ON_UuidToString(id);
  EXPECT_STREQ(g.NodeName(p).Array(), (ON_wString(L"Pose_") + idText).Array());
  Diagnostic diag;
  EXPECT_FALSE(g.Connect(p, 0, s, 0, diag));
  // Built from the id's own text, so the test does not depend on how an id is formatted.
  const ON_wString expected = ON_wString(L"Connect(): type mismatch for 'Sum_") + idText +
                              ON_wString(L"'. Expected Scalar but got Transform.");
  EXPECT_STREQ(diag.message.Array(), expected.Array());
}

TEST(DepGraphTest, CyclesAreFoundAndRefused) {
  Graph g;
  const int a = g.AddNode(L"a", Scalars(1), Scalars(1), AddConstant(0));
  const int b = g.AddNode(L"b", Scalars(1), Scalars(1), AddConstant(0));
  g.AddNode(L"c", Scalars(1), Scalars(1), AddConstant(0));
  Diagnostic diag;
  // Evaluating before Finalize must fail with a message, as there is no order yet.
  Evaluator unfinalized(g);
  EXPECT_FALSE(g.HasCycles());
  EXPECT_FALSE(unfinalized.Evaluate(0, diag));
  EXPECT_STREQ(diag.message.Array(), L"Evaluate(): graph is not finalized or topological order is empty.");

  // Connect accepts an edge that closes a loop. Finalize finds it and still returns true, so a
  // caller has to look at the message or at HasCycles; evaluation is what refuses.
  ASSERT_TRUE(g.Connect(a, 0, b, 0, diag) && g.Connect(b, 0, a, 0, diag));
  ASSERT_TRUE(g.Finalize(diag));
  EXPECT_STREQ(diag.message.Array(), L"Graph has cycles; topological order is incomplete.");
  ASSERT_EQ(g.SCCs().size(), 2u);  // {a, b} and {c}
  EXPECT_EQ(g.SCCs()[0], (std::vector<int>{a, b}));
  EXPECT_TRUE(g.HasCycles());
  Evaluator cyclic(g);
  EXPECT_FALSE(cyclic.Evaluate(0, diag));
  EXPECT_STREQ(diag.message.Array(), L"Evaluate(): graph contains cycles (SCC size > 1 or self-loop).");

  Graph self;
  self.AddNode(L"self", Scalars(1), Scalars(1), AddConstant(0));
  ASSERT_TRUE(self.Connect(0, 0, 0, 0, diag));
  self.Finalize(diag);
  // A self-loop forms a component of size 1, so HasCycles cannot go by component size alone.
  EXPECT_EQ(self.SCCs().size(), 1u);
  EXPECT_TRUE(self.HasCycles());
}

TEST(DepGraphTest, LongChainFinalizesWithoutRecursion) {
  Graph g;
  Diagnostic diag;
  const int n = 100000;
  for (int i = 0; i < n; ++i) g.AddNode(L"n", Scalars(1), Scalars(1), AddConstant(1));
  // The edges run from high ids to low ones, so the order is the reverse of creation. One chain of
  // 100000 nodes would take a recursive search just as deep, enough to threaten the stack.
  for (int i = n - 1; i > 0; --i) ASSERT_TRUE(g.Connect(i, 0, i - 1, 0, diag));
  ASSERT_TRUE(g.Finalize(diag));
  EXPECT_EQ(g.SCCs().size(), static_cast<size_t>(n));
  EXPECT_EQ(g.EvalOrder().front(), n - 1);
  EXPECT_EQ(g.EvalOrder().back(), 0);
}

TEST(DepGraphTest, EvaluationRunsOncePerTimeAndReportsFailures) {
  Graph g;
  int runs = 0;
  const int p = g.AddParameterNode(L"p", Scalars(1));
  const int sum = g.AddNode(L"sum", Scalars(2), Scalars(1), AddConstant(10, &runs));
  Diagnostic diag;
  ASSERT_TRUE(g.Connect(p, 0, sum, 0, diag));
  // One output feeds both inputs of sum, so with the parameter at 2 the result is 10 + 2 + 2 = 14.
  ASSERT_TRUE(g.Connect(p, 0, sum, 1, diag));
  g.Finalize(diag);
  Evaluator e(g);
  EXPECT_FALSE(e.Evaluate(1, diag));
  EXPECT_STREQ(diag.message.Array(), L"Evaluate(): missing upstream value for 'sum' input 0.");
  // The failure is reported on the node that lacks its input and not on the parameter node left
  // unset.
  EXPECT_EQ(diag.nodeId, sum);
  EXPECT_FALSE(e.SetParameter(sum, 0, Value::FromScalar(1), diag));
  EXPECT_STREQ(diag.message.Array(), L"SetParameter() called on non-parameter node.");
  EXPECT_FALSE(e.SetParameter(p, 0, Value::FromTransform(ON_Xform::IdentityTransformation), diag));
  EXPECT_STREQ(diag.message.Array(), L"SetParameter(): type mismatch for 'p'. Expected Scalar but got Transform.");
  ASSERT_TRUE(e.SetParameter(p, 0, Value::FromScalar(2), diag));
  EXPECT_FALSE(e.Evaluate(NAN, diag));
  EXPECT_STREQ(diag.message.Array(), L"Evaluate(): time is not finite.");
  ASSERT_TRUE(e.Evaluate(1, diag));
  ASSERT_TRUE(e.Evaluate(1, diag));
  // The second call at the same time reuses the result. The count also shows that the two failed
  // calls before did not run the body.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(e.GetOutput(sum, 0)->scalar, 14.0);
  ASSERT_TRUE(e.SetParameter(p, 0, Value::FromScalar(3), diag));
  ASSERT_TRUE(e.Evaluate(1, diag));
  // The time is unchanged; setting the parameter is what makes the node run again.
  EXPECT_EQ(runs, 2);
  // Port 1 does not exist, and the answer is a null pointer instead of an error.
  EXPECT_EQ(e.GetOutput(sum, 1), nullptr);
}

TEST(DepGraphTest, BodyFailuresAndWrongOutputs) {
  // An empty message means that evaluation should succeed. A body that fails silently gets a
  // general message, while one that set its own keeps it. The last body writes nothing and
  // succeeds only if its output slot already has the declared type Transform.
  const struct {
    EvalFn body;
    const wchar_t* message;
  } rows[] = {
      {[](double, const std::vector<Value>&, std::vector<Value>&, Diagnostic&) { return false; },
       L"Evaluate(): node 'body' failed."},
      {[](double, const std::vector<Value>&, std::vector<Value>&, Diagnostic& d) {
         d.message = L"FollowPose got invalid pose.";
         return false;
       },
       L"FollowPose got invalid pose."},
      {[](double, const std::vector<Value>&, std::vector<Value>& out, Diagnostic&) {
         // The body reports success, so the evaluator has to compare the written type with the
         // declared one itself.
         out[0] = Value::FromScalar(1);
         return true;
       },
       L"Evaluate(): node 'body' wrote wrong type for output 0. Expected Transform but got Scalar."},
      {nullptr, L"Evaluate(): node 'body' has no eval function."},
      {[](double, const std::vector<Value>&, std::vector<Value>& out, Diagnostic&) { return out[0].type == Transform; },
       L""},
  };
  for (const auto& row : rows) {
    Graph g;
    const int body = g.AddNode(L"body", {}, {Transform}, row.body);
    Diagnostic diag;
    g.Finalize(diag);
    Evaluator e(g);
    EXPECT_EQ(e.Evaluate(0, diag), *row.message == 0);
    EXPECT_STREQ(diag.message.Array(), row.message);
    // A failure names the node at fault; success leaves the id at -1.
    EXPECT_EQ(diag.nodeId, *row.message ? body : -1);
  }
}
