/*
 * Builds a graph of nodes with typed ports, puts it in dependency order and computes node outputs
 * for a time t. Connect() records a link twice: on the destination's input, where evaluation
 * fetches values, and in an edge list, from which Finalize() derives the adjacency, the strongly
 * connected components and the evaluation order. An Evaluator sizes its value store from the graph
 * at construction, so the nodes must be added first. After that, SetParameter() feeds values in,
 * Evaluate() runs the nodes and GetOutput() reads the results.
 */
#include "constraints/depgraph/DepGraph.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace DepGraph {

ON_wString ValueTypeName(int type) {
  static const wchar_t* const kNames[] = {L"None", L"Scalar", L"Point", L"Vector", L"Quaternion", L"Transform"};
  // The value indexes the table directly, so the names must stay in the order of the type values,
  // with Transform the last one accepted.
  return type >= 0 && type <= Transform ? ON_wString(kNames[type]) : ON_wString(L"Unknown");
}

Value Value::FromScalar(double s) {
  Value v;
  v.type = Scalar;
  v.scalar = s;
  return v;
}

Value Value::FromTransform(const ON_Xform& x) {
  Value v;
  v.type = Transform;
  v.xform = x;
  return v;
}

namespace {

// Callers pass -1 as the node id when the failure belongs to no single node.
void Fail(Diagnostic& diag, int nodeId, const ON_wString& message) {
  diag.nodeId = nodeId;
  diag.message = message;
}

// Sets the type alone, so an eval body that leaves an output untouched still passes the type check
// in EvaluateNode().
std::vector<Value> DefaultsOf(const std::vector<int>& types) {
  std::vector<Value> values(types.size());
  for (size_t i = 0; i < types.size(); ++i) values[i].type = types[i];
  return values;
}

}  // namespace

int Graph::AddParameterNode(const ON_wString& name, const std::vector<int>& outputTypes) {
  Node node;
  // The count before the push is the index the node will get, and IsValidNode() relies on id and
  // index being equal.
  node.id = NodeCount();
  node.name = name;
  // The inputs stay empty, so Connect() rejects a parameter as a destination whatever the input
  // index.
  node.signature.outputs = outputTypes;
  node.isParameter = true;
  m_nodes.push_back(std::move(node));
  m_finalized = false;
  return m_nodes.back().id;
}

int Graph::AddNode(const ON_wString& name, const std::vector<int>& inputTypes, const std::vector<int>& outputTypes,
                   EvalFn eval) {
  Node node;
  node.id = NodeCount();
  node.name = name;
  node.signature = {inputTypes, outputTypes};
  node.eval = std::move(eval);
  // One slot for each declared input; EvaluateNode() refuses a node whose two lists differ in
  // length.
  node.inputLinks.assign(inputTypes.size(), Link());
  m_nodes.push_back(std::move(node));
  m_finalized = false;
  return m_nodes.back().id;
}

bool Graph::IsValidNode(int id) const { return id >= 0 && id < NodeCount() && m_nodes[id].id == id; }

ON_wString Graph::NodeName(int id) const { return IsValidNode(id) ? m_nodes[id].name : ON_wString(L"<invalid>"); }

PortSignature Graph::NodeSignature(int id) const { return IsValidNode(id) ? m_nodes[id].signature : PortSignature(); }

// All checks come before the first write, so a rejected connection leaves the graph as it was.
bool Graph::Connect(int srcNode, int srcOutput, int dstNode, int dstInput, Diagnostic& diag) {
  diag = Diagnostic();
  if (!IsValidNode(srcNode) || !IsValidNode(dstNode)) {
    Fail(diag, -1, L"Invalid node id in Connect().");
    return false;
  }
  if (srcOutput < 0 || dstInput < 0) {
    Fail(diag, -1, L"Negative port index in Connect().");
    return false;
  }
  Node& src = m_nodes[srcNode];
  Node& dst = m_nodes[dstNode];
  if (srcOutput >= static_cast<int>(src.signature.outputs.size())) {
    Fail(diag, srcNode,
         ON_wString::FormatToString(L"Connect(): source output %d out of range for '%ls'.", srcOutput,
                                    src.name.Array()));
    return false;
  }
  if (dstInput >= static_cast<int>(dst.signature.inputs.size())) {
    Fail(diag, dstNode,
         ON_wString::FormatToString(L"Connect(): destination input %d out of range for '%ls'.", dstInput,
                                    dst.name.Array()));
    return false;
  }
  // Types must be equal; there is no conversion, not even from Scalar to Vector.
  const int expected = dst.signature.inputs[dstInput], got = src.signature.outputs[srcOutput];
  if (expected != got) {
    Fail(diag, dstNode,
         ON_wString::FormatToString(L"Connect(): type mismatch for '%ls'. Expected %ls but got %ls.", dst.name.Array(),
                                    ValueTypeName(expected).Array(), ValueTypeName(got).Array()));
    return false;
  }
  // Evaluation reads the link and Finalize() reads the edge. Without the edge, the destination
  // could be ordered ahead of its source.
  dst.inputLinks[dstInput] = {srcNode, srcOutput};
  m_edges.push_back({srcNode, srcOutput, dstNode, dstInput});
  m_finalized = false;
  return true;
}

// A cycle does not make this return false: the result is true with a message in diag, and
// Evaluate() later refuses the graph through HasCycles().
bool Graph::Finalize(Diagnostic& diag) {
  diag = Diagnostic();
  m_adjacency.assign(m_nodes.size(), {});
  for (const Edge& e : m_edges)
    if (IsValidNode(e.srcNode) && IsValidNode(e.dstNode)) m_adjacency[e.srcNode].push_back(e.dstNode);
  FindComponents();
  FindOrder();
  // Nodes on a cycle or downstream of one never become ready. With edges 0 to 1, 1 to 2 and 2 to 1
  // the order is just {0}, one node out of three.
  if (m_evalOrder.size() < m_nodes.size()) Fail(diag, -1, L"Graph has cycles; topological order is incomplete.");
  m_finalized = true;
  return true;
}

// Tarjan's components on an explicit stack of (node, next neighbour) frames,
// so a long chain needs no deep recursion.
void Graph::FindComponents() {
  const int n = NodeCount();
  // An index of -1 means not visited; low is the smallest visit index found so far from a node
  // through nodes still on the stack.
  std::vector<int> index(n, -1), low(n, 0);
  std::vector<char> onStack(n, 0);
  std::vector<int> stack;
  std::vector<std::pair<int, size_t>> frames;
  int counter = 0;
  m_sccs.clear();
  for (int root = 0; root < n; ++root) {
    if (index[root] != -1) continue;
    frames.push_back({root, 0});
    index[root] = low[root] = counter++;
    stack.push_back(root), onStack[root] = 1;
    while (!frames.empty()) {
      // Both names refer into frames, so neither may be used after the push_back below, which can
      // reallocate it; next is advanced before that.
      auto& [v, next] = frames.back();
      if (next < m_adjacency[v].size()) {
        const int w = m_adjacency[v][next++];
        if (index[w] == -1) {
          index[w] = low[w] = counter++;
          stack.push_back(w), onStack[w] = 1;
          frames.push_back({w, 0});
        } else if (onStack[w]) {
          // A visited node that has left the stack belongs to a finished component and must not
          // lower this one.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // Copied because pop_back() destroys the frame that v refers to.
      const int done = v;
      frames.pop_back();
      // Hands the result to the parent frame, as the return from a recursive call would.
      if (!frames.empty()) low[frames.back().first] = std::min(low[frames.back().first], low[done]);
      // Equality marks the first visited node of a component, whose members are now the top of the
      // stack. For edges 0 to 1, 1 to 2 and 2 to 1, low[2] drops to 1, node 2 is passed over, and
      // node 1 then pops {2, 1}.
      if (low[done] != index[done]) continue;
      std::vector<int> component;
      int w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = 0;
        component.push_back(w);
      } while (w != done);
      std::sort(component.begin(), component.end());
      m_sccs.push_back(std::move(component));
    }
  }
  // Each node is in exactly one component, so the smallest ids differ and the sorted order is
  // unique.
  std::sort(m_sccs.begin(), m_sccs.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
}

// Kahn's order taking the smallest ready id at each step, from a heap.
void Graph::FindOrder() {
  // Parallel edges count once each here and are taken off once each below, so the totals still
  // reach zero.
  std::vector<int> inDegree(m_nodes.size(), 0);
  for (const auto& targets : m_adjacency)
    for (int w : targets) ++inDegree[w];
  // std::greater puts the smallest id on top; the default comparison would give the largest. For
  // three nodes and one edge 2 to 0, the order is 1, 2, 0.
  std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
  for (int v = 0; v < NodeCount(); ++v)
    if (inDegree[v] == 0) ready.push(v);
  m_evalOrder.clear();
  while (!ready.empty()) {
    const int v = ready.top();
    ready.pop();
    m_evalOrder.push_back(v);
    for (int w : m_adjacency[v])
      if (--inDegree[w] == 0) ready.push(w);
  }
}

bool Graph::HasCycles() const {
  // The components describe the graph only once it is finalized, so false here means not known
  // rather than free of cycles.
  if (!m_finalized) return false;
  for (const auto& component : m_sccs) {
    if (component.size() > 1) return true;
    // A node linked to itself still forms a component of size one, so its own targets have to be
    // searched.
    const auto& targets = m_adjacency[component.front()];
    if (std::find(targets.begin(), targets.end(), component.front()) != targets.end()) return true;
  }
  return false;
}

// The NaN time compares unequal to every t, so the first Evaluate() cannot take the shortcut for
// an unchanged time.
Evaluator::Evaluator(const Graph& graph)
    : m_graph(graph), m_valid(graph.NodeCount(), 0), m_lastTime(std::numeric_limits<double>::quiet_NaN()) {
  m_outputs.reserve(graph.NodeCount());
  for (int id = 0; id < graph.NodeCount(); ++id) m_outputs.push_back(std::vector<Value>(graph.NodeAt(id).signature.outputs.size()));
}

bool Evaluator::SetParameter(int nodeId, int output, const Value& value, Diagnostic& diag) {
  diag = Diagnostic();
  if (!m_graph.IsParameterNode(nodeId)) {
    Fail(diag, nodeId, L"SetParameter() called on non-parameter node.");
    return false;
  }
  const Node& node = m_graph.NodeAt(nodeId);
  const ON_wString& name = node.name;
  if (output < 0 || output >= static_cast<int>(node.signature.outputs.size())) {
    Fail(diag, nodeId, ON_wString::FormatToString(L"SetParameter(): output %d out of range for '%ls'.", output, name.Array()));
    return false;
  }
  const int declared = node.signature.outputs[output];
  if (value.type != declared) {
    Fail(diag, nodeId,
         ON_wString::FormatToString(L"SetParameter(): type mismatch for '%ls'. Expected %ls but got %ls.", name.Array(),
                                    ValueTypeName(declared).Array(), ValueTypeName(value.type).Array()));
    return false;
  }
  m_outputs[nodeId][output] = value;
  // Validity is held for the whole node, not for each output.
  m_valid[nodeId] = 1;
  // Forces the next Evaluate() to run the nodes even when its time has not changed.
  m_dirty = true;
  return true;
}

// The pointer leads into the evaluator's own store. Evaluating a node replaces its output vector,
// so do not keep the pointer across Evaluate().
const Value* Evaluator::GetOutput(int nodeId, int output) const {
  if (nodeId < 0 || nodeId >= static_cast<int>(m_outputs.size()) || !m_valid[nodeId]) return nullptr;
  if (output < 0 || output >= static_cast<int>(m_outputs[nodeId].size())) return nullptr;
  return &m_outputs[nodeId][output];
}

bool Evaluator::Evaluate(double t, Diagnostic& diag) {
  diag = Diagnostic();
  if (!std::isfinite(t)) {
    Fail(diag, -1, L"Evaluate(): time is not finite.");
    return false;
  }
  if (m_graph.HasCycles()) {
    Fail(diag, -1, L"Evaluate(): graph contains cycles (SCC size > 1 or self-loop).");
    return false;
  }
  // Reusing the results assumes that eval functions depend on nothing but the time and their
  // inputs.
  if (!m_dirty && t == m_lastTime) return true;
  if (m_graph.EvalOrder().empty() && m_graph.NodeCount() > 0) {
    Fail(diag, -1, L"Evaluate(): graph is not finalized or topological order is empty.");
    return false;
  }
  // In this order each source has run before the nodes that read it. Parameters are skipped, as
  // their values come from SetParameter().
  for (int id : m_graph.EvalOrder()) {
    const Node& node = m_graph.NodeAt(id);
    if (!node.isParameter && !EvaluateNode(node, t, diag)) return false;
  }
  m_lastTime = t;
  m_dirty = false;
  return true;
}

bool Evaluator::EvaluateNode(const Node& node, double t, Diagnostic& diag) {
  const wchar_t* name = node.name.Array();
  const std::vector<int>& inputTypes = node.signature.inputs;
  if (node.inputLinks.size() != inputTypes.size()) {
    Fail(diag, node.id, ON_wString::FormatToString(L"Evaluate(): node '%ls' input wiring size mismatch.", name));
    return false;
  }
  m_inputs.resize(inputTypes.size());
  for (size_t i = 0; i < inputTypes.size(); ++i) {
    const Link& link = node.inputLinks[i];
    if (link.node < 0 || link.output < 0) {
      Fail(diag, node.id, ON_wString::FormatToString(L"Evaluate(): unconnected input %zu for '%ls'.", i, name));
      return false;
    }
    // Null here includes a parameter that was never set, so the error names the node that needed
    // the value.
    const Value* upstream = GetOutput(link.node, link.output);
    if (!upstream) {
      Fail(diag, node.id, ON_wString::FormatToString(L"Evaluate(): missing upstream value for '%ls' input %zu.", name, i));
      return false;
    }
    if (upstream->type != inputTypes[i]) {
      Fail(diag, node.id,
           ON_wString::FormatToString(L"Evaluate(): upstream type mismatch for '%ls' input %zu. Expected %ls but got %ls.",
                                      name, i, ValueTypeName(inputTypes[i]).Array(),
                                      ValueTypeName(upstream->type).Array()));
      return false;
    }
    m_inputs[i] = *upstream;
  }
  // The body writes to a local vector, so a failed or wrongly typed result does not overwrite the
  // stored outputs.
  std::vector<Value> outputs = DefaultsOf(node.signature.outputs);
  if (!node.eval) {
    Fail(diag, node.id, ON_wString::FormatToString(L"Evaluate(): node '%ls' has no eval function.", name));
    return false;
  }
  Diagnostic bodyDiag;
  // Filled in beforehand so that a body need only write a message; a failure without one gets the
  // generic text below.
  bodyDiag.nodeId = node.id;
  if (!node.eval(t, m_inputs, outputs, bodyDiag)) {
    if (bodyDiag.message.IsEmpty())
      Fail(diag, node.id, ON_wString::FormatToString(L"Evaluate(): node '%ls' failed.", name));
    else
      diag = bodyDiag;
    return false;
  }
  // The body can change an output's type, so it is compared with the declared one before
  // downstream nodes can read it.
  for (size_t k = 0; k < outputs.size(); ++k)
    if (outputs[k].type != node.signature.outputs[k]) {
      Fail(diag, node.id,
           ON_wString::FormatToString(L"Evaluate(): node '%ls' wrote wrong type for output %zu. Expected %ls but got %ls.",
                                      name, k, ValueTypeName(node.signature.outputs[k]).Array(),
                                      ValueTypeName(outputs[k].type).Array()));
      return false;
    }
  m_outputs[node.id] = std::move(outputs);
  m_valid[node.id] = 1;
  return true;
}

}  // namespace DepGraph
