#pragma once
// A small typed dataflow graph: parameter nodes whose outputs are set from
// outside, and evaluation nodes with declared input and output types and a
// body computing the outputs from the inputs at a time. Finalize finds the
// strongly connected components and the evaluation order (at each step the
// smallest ready node id); an Evaluator runs every evaluation node once, in
// that order. Failures are reported through a Diagnostic naming the node.
#include <functional>
#include <vector>

#include "on_point.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_xform.h"

namespace DepGraph {

enum ValueType : int { None = 0, Scalar = 1, Point = 2, Vector = 3, Quaternion = 4, Transform = 5 };
// "None", "Scalar", ..., "Unknown" for any other value.
ON_wString ValueTypeName(int type);

// A plain fixed-size value; only the field its type names carries meaning,
// so the fields share their storage: a graph of many thousand transforms
// then keeps its values in little more than the transforms' own room.
struct Value {
  int type = None;
  union {
    double scalar;
    ON_3dPoint point;
    ON_3dVector vector;
    ON_Quaternion quaternion;
    ON_Xform xform;
  };

  Value() : xform(ON_Xform::IdentityTransformation) {}

  // The value a node's output of this type starts from: zero for a scalar,
  // a point or a vector, the identity for a quaternion or a transform.
  static Value DefaultOf(int type);

  // Inline, so that a value built straight into its slot skips the temporary.
  static Value FromScalar(double s) {
    Value v;
    v.type = Scalar;
    v.scalar = s;
    return v;
  }
  static Value FromTransform(const ON_Xform& x) {
    Value v;
    v.type = Transform;
    v.xform = x;
    return v;
  }
};

struct Diagnostic {
  int nodeId = -1;  // -1: no single node at fault
  ON_wString message;
};

// The body of an evaluation node: inputs in declared order and type; outputs
// arrive as default values of the declared types. False on failure, with
// the message in the Diagnostic.
using EvalFn =
    std::function<bool(double t, const std::vector<Value>& inputs, std::vector<Value>& outputs, Diagnostic& diag)>;

struct PortSignature {
  std::vector<int> inputs;
  std::vector<int> outputs;
};

struct Link {
  int node = -1;
  int output = -1;
};

// A node's ports and links sit in the graph's flat arrays: inputs (types
// and links) from firstInput, outputs from firstOutput.
struct Node {
  int id = -1;
  ON_wString name;
  // A name spelled only when asked for: the prefix (a string that outlives
  // the graph) followed by the id's text. Null for a node named in full.
  const wchar_t* namePrefix = nullptr;
  ON_UUID nameId = ON_nil_uuid;
  int firstInput = 0, inputCount = 0;
  int firstOutput = 0, outputCount = 0;
  EvalFn eval;
  bool isParameter = false;
};

struct Edge {
  int srcNode, srcOutput, dstNode, dstInput;
};

class Graph {
 public:
  int AddParameterNode(const ON_wString& name, const std::vector<int>& outputTypes);
  int AddNode(const ON_wString& name, const std::vector<int>& inputTypes, const std::vector<int>& outputTypes,
              EvalFn eval);
  // The same with a name made of prefix and id when first needed (a
  // diagnostic or a listing); prefix must outlive the graph.
  int AddParameterNode(const wchar_t* prefix, const ON_UUID& id, const std::vector<int>& outputTypes);
  int AddNode(const wchar_t* prefix, const ON_UUID& id, const std::vector<int>& inputTypes,
              const std::vector<int>& outputTypes, EvalFn eval);
  // Room for this many nodes and edges, so that building does not move them.
  void Reserve(int nodes, int edges);
  // Removes every node and edge but keeps the arrays' room, for a graph
  // built anew each time (an Evaluator of it must then Restart).
  void Clear();
  // Wires an output to an input of matching type; a later link to the same
  // input replaces the earlier one for evaluation (both edges stay for the order).
  bool Connect(int srcNode, int srcOutput, int dstNode, int dstInput, Diagnostic& diag);
  // Adjacency, components and order; an incomplete order is reported in diag. Always true.
  bool Finalize(Diagnostic& diag);
  // A component of more than one node, or a node wired to itself (finalized graphs only).
  bool HasCycles() const;

  bool IsValidNode(int id) const { return id >= 0 && id < NodeCount() && m_nodes[id].id == id; }
  bool IsParameterNode(int id) const { return IsValidNode(id) && m_nodes[id].isParameter; }
  int NodeCount() const { return static_cast<int>(m_nodes.size()); }
  const std::vector<int>& EvalOrder() const { return m_evalOrder; }
  // Components in the order of their smallest node, each sorted.
  const std::vector<std::vector<int>>& SCCs() const;
  const std::vector<Edge>& Edges() const { return m_edges; }
  bool IsFinalized() const { return m_finalized; }
  // "<invalid>" / an empty signature for an id that names no node.
  ON_wString NodeName(int id) const;
  PortSignature NodeSignature(int id) const;
  int InputCount(int id) const { return IsValidNode(id) ? m_nodes[id].inputCount : 0; }
  const Node& NodeAt(int id) const { return m_nodes[id]; }
  int InputType(const Node& node, int input) const { return m_inputTypes[node.firstInput + input]; }
  int OutputType(const Node& node, int output) const { return m_outputTypes[node.firstOutput + output]; }
  const Link& InputLink(const Node& node, int input) const { return m_links[node.firstInput + input]; }
  int OutputSlotCount() const { return static_cast<int>(m_outputTypes.size()); }

 private:
  int AddNodeWithPorts(Node&& node, const std::vector<int>& inputTypes, const std::vector<int>& outputTypes);
  void FindComponents();
  void FindOrder();
  // The targets of v's edges, in the order the edges were made.
  const int* TargetsBegin(int v) const { return m_adjTargets.data() + m_adjStart[v]; }
  const int* TargetsEnd(int v) const { return m_adjTargets.data() + m_adjStart[v + 1]; }

  std::vector<Node> m_nodes;
  std::vector<int> m_inputTypes, m_outputTypes;
  std::vector<Link> m_links;  // one per input; (-1, -1) while unconnected
  std::vector<Edge> m_edges;
  std::vector<int> m_adjStart, m_adjTargets;
  std::vector<int> m_evalOrder;
  // The components as one run of nodes each, ordered and sorted as SCCs() gives them.
  std::vector<int> m_sccNodes, m_sccStart;
  bool m_hasCycles = false;
  mutable std::vector<std::vector<int>> m_sccs;
  mutable bool m_sccsSpelled = false;
  bool m_finalized = false;
};

// Evaluates a graph that no longer changes; it remembers the time of its
// last successful run and runs again only after a new parameter or at
// another time.
class Evaluator {
 public:
  explicit Evaluator(const Graph& graph);
  // The graph was built anew (Graph::Clear and new nodes): forgets every
  // value and sizes the value arrays for it, keeping their room.
  void Restart();
  bool SetParameter(int nodeId, int output, const Value& value, Diagnostic& diag);
  bool Evaluate(double t, Diagnostic& diag);
  // Null unless the node has a value and the output exists.
  const Value* GetOutput(int nodeId, int output) const;
  double LastTime() const { return m_lastTime; }

 private:
  bool EvaluateNode(const Node& node, double t, Diagnostic& diag);

  const Graph& m_graph;
  std::vector<Value> m_outputs;  // every node's outputs, from its firstOutput
  std::vector<char> m_valid;
  double m_lastTime;
  bool m_dirty = true;
  std::vector<Value> m_inputs, m_nodeOutputs;  // reused between nodes
};

}  // namespace DepGraph
