/*
 * Builds a dataflow graph of typed ports and evaluates it at a given time. Nodes are added first,
 * Connect joins an output to an input, and Finalize turns the edges into components and an
 * evaluation order; it has to run again after nodes or connections are added. An Evaluator keeps a
 * value per output slot and a validity flag per node. Parameter nodes are filled through
 * SetParameter, the others by their eval functions in the finalized order, so upstream values are
 * ready when a node runs. Failures come back as false with a Diagnostic, but Finalize reports a
 * cycle in the Diagnostic alone.
 */
#include "graph/DepGraph.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <queue>

namespace DepGraph {

ON_wString ValueTypeName(int type) {
  // Indexed by the type value, so the names must stay in the order of the type constants, with
  // Transform last.
  static const wchar_t* const kNames[] = {L"None", L"Scalar", L"Point", L"Vector", L"Quaternion", L"Transform"};
  return type >= 0 && type <= Transform ? ON_wString(kNames[type]) : ON_wString(L"Unknown");
}

Value Value::DefaultOf(int type) {
  Value v;
  v.type = type;
  switch (type) {
    case Scalar: v.scalar = 0.0; break;
    case Point: v.point = ON_3dPoint(0, 0, 0); break;
    case Vector: v.vector = ON_3dVector(0, 0, 0); break;
    case Quaternion: v.quaternion = ON_Quaternion::Identity; break;
    default: break;  // the transform's identity, set already
  }
  return v;
}

namespace {

void Fail(Diagnostic& diag, int nodeId, const ON_wString& message) {
  diag.nodeId = nodeId;
  diag.message = message;
}

}  // namespace

// The ports of all nodes lie in shared flat arrays, and a node keeps only the start and length of
// its runs. If the first node has 2 inputs and 1 output, the second gets id 1, firstInput 2 and
// firstOutput 1. The id and the starts are the sizes before anything is appended, so they must be
// read first.
int Graph::AddNodeWithPorts(Node&& node, const std::vector<int>& inputTypes, const std::vector<int>& outputTypes) {
  node.id = NodeCount();
  node.firstInput = static_cast<int>(m_inputTypes.size());
  node.inputCount = static_cast<int>(inputTypes.size());
  node.firstOutput = static_cast<int>(m_outputTypes.size());
  node.outputCount = static_cast<int>(outputTypes.size());
  m_inputTypes.insert(m_inputTypes.end(), inputTypes.begin(), inputTypes.end());
  // m_links runs parallel to m_inputTypes: firstInput plus the port number indexes both, so they
  // have to grow together.
  m_links.resize(m_links.size() + inputTypes.size());
  m_outputTypes.insert(m_outputTypes.end(), outputTypes.begin(), outputTypes.end());
  m_nodes.push_back(std::move(node));
  m_finalized = false;
  return m_nodes.back().id;
}

int Graph::AddParameterNode(const ON_wString& name, const std::vector<int>& outputTypes) {
  Node node;
  node.name = name;
  node.isParameter = true;
  return AddNodeWithPorts(std::move(node), {}, outputTypes);
}

int Graph::AddNode(const ON_wString& name, const std::vector<int>& inputTypes, const std::vector<int>& outputTypes,
                   EvalFn eval) {
  Node node;
  node.name = name;
  node.eval = std::move(eval);
  return AddNodeWithPorts(std::move(node), inputTypes, outputTypes);
}

// Stores the prefix pointer and the id without building a string; NodeName joins them when asked.
// The text behind prefix must therefore stay alive as long as the node's name may be requested.
int Graph::AddParameterNode(const wchar_t* prefix, const ON_UUID& id, const std::vector<int>& outputTypes) {
  Node node;
  node.namePrefix = prefix;
  node.nameId = id;
  node.isParameter = true;
  return AddNodeWithPorts(std::move(node), {}, outputTypes);
}

int Graph::AddNode(const wchar_t* prefix, const ON_UUID& id, const std::vector<int>& inputTypes,
                   const std::vector<int>& outputTypes, EvalFn eval) {
  Node node;
  node.namePrefix = prefix;
  node.nameId = id;
  node.eval = std::move(eval);
  return AddNodeWithPorts(std::move(node), inputTypes, outputTypes);
}

// Clearing the vectors keeps their capacity, so a graph rebuilt at a similar size needs few new
// allocations.
void Graph::Clear() {
  m_nodes.clear();
  m_inputTypes.clear(), m_outputTypes.clear();
  m_links.clear();
  m_edges.clear();
  m_adjStart.clear(), m_adjTargets.clear();
  m_evalOrder.clear();
  m_sccNodes.clear(), m_sccStart.clear();
  m_hasCycles = false;
  m_sccs.clear();
  m_sccsSpelled = false;
  m_finalized = false;
}

// The edge count also sizes the input arrays, which fits a graph whose inputs take one edge each.
// It is only a hint: a count of zero or less is skipped, and a larger graph still grows as needed.
void Graph::Reserve(int nodes, int edges) {
  if (nodes > 0) m_nodes.reserve(static_cast<size_t>(nodes));
  if (edges > 0) {
    m_edges.reserve(static_cast<size_t>(edges));
    m_inputTypes.reserve(static_cast<size_t>(edges));
    m_links.reserve(static_cast<size_t>(edges));
  }
}

ON_wString Graph::NodeName(int id) const {
  if (!IsValidNode(id)) return ON_wString(L"<invalid>");
  const Node& node = m_nodes[id];
  // A node added with a ready-made name has no prefix.
  if (!node.namePrefix) return node.name;
  ON_wString name(node.namePrefix);
  name += ON_UuidToString(node.nameId);
  return name;
}

PortSignature Graph::NodeSignature(int id) const {
  if (!IsValidNode(id)) return PortSignature();
  const Node& node = m_nodes[id];
  const auto inputs = m_inputTypes.begin() + node.firstInput;
  const auto outputs = m_outputTypes.begin() + node.firstOutput;
  return {std::vector<int>(inputs, inputs + node.inputCount), std::vector<int>(outputs, outputs + node.outputCount)};
}

// The checks run from node ids to port ranges to types, each relying on the ones before it.
// Nothing in the graph changes until all have passed, so a refused call leaves the links, the
// edges and the finalized state as they were.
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
  const Node& src = m_nodes[srcNode];
  const Node& dst = m_nodes[dstNode];
  if (srcOutput >= src.outputCount) {
    Fail(diag, srcNode,
         ON_wString::FormatToString(L"Connect(): source output %d out of range for '%ls'.", srcOutput,
                                    NodeName(srcNode).Array()));
    return false;
  }
  if (dstInput >= dst.inputCount) {
    Fail(diag, dstNode,
         ON_wString::FormatToString(L"Connect(): destination input %d out of range for '%ls'.", dstInput,
                                    NodeName(dstNode).Array()));
    return false;
  }
  const int expected = InputType(dst, dstInput), got = OutputType(src, srcOutput);
  if (expected != got) {
    Fail(diag, dstNode,
         ON_wString::FormatToString(L"Connect(): type mismatch for '%ls'. Expected %ls but got %ls.",
                                    NodeName(dstNode).Array(), ValueTypeName(expected).Array(),
                                    ValueTypeName(got).Array()));
    return false;
  }
  // The link and the edge serve different readers: evaluation finds an input's source through the
  // link, while Finalize orders the nodes from the edges.
  m_links[dst.firstInput + dstInput] = {srcNode, srcOutput};
  m_edges.push_back({srcNode, srcOutput, dstNode, dstInput});
  m_finalized = false;
  return true;
}

// Returns true for a cyclic graph too; a caller learns of the cycle from the diagnostic's message
// or from HasCycles.
bool Graph::Finalize(Diagnostic& diag) {
  diag = Diagnostic();
  const int n = NodeCount();
  m_sccs.clear();
  m_sccsSpelled = false;
  // Every edge leading to a later node (as when each node is wired from
  // nodes made before it): no cycle, every node its own component, and the
  // smallest ready node is always the next id, so the order is 0, 1, 2, ...
  bool forward = true;
  // The comparison is >= so that a self-loop also takes the full path, where it is recognised as a
  // cycle.
  for (const Edge& e : m_edges)
    if (IsValidNode(e.srcNode) && IsValidNode(e.dstNode) && e.srcNode >= e.dstNode) {
      forward = false;
      break;
    }
  if (forward) {
    m_adjStart.clear(), m_adjTargets.clear();
    m_evalOrder.resize(n);
    m_sccNodes.resize(n);
    m_sccStart.resize(static_cast<size_t>(n) + 1);
    for (int v = 0; v < n; ++v) m_evalOrder[v] = m_sccNodes[v] = m_sccStart[v] = v;
    // One entry past the last run, so that run r can be read as m_sccStart[r] up to m_sccStart[r +
    // 1] without a special case for the last.
    m_sccStart[n] = n;
    m_hasCycles = false;
    m_finalized = true;
    return true;
  }
  // Adjacency in two flat arrays, each node's targets in the order of its edges.
  m_adjStart.assign(static_cast<size_t>(n) + 1, 0);
  // Counts are stored one slot up so that the running sum leaves each node's first target position
  // in its own slot. With 3 nodes and edges 0->1, 0->2, 2->1 the counts {0, 2, 0, 1} become {0, 2,
  // 2, 3}: node 0 owns targets 0 and 1, node 1 none, node 2 target 2.
  for (const Edge& e : m_edges)
    if (IsValidNode(e.srcNode) && IsValidNode(e.dstNode)) ++m_adjStart[e.srcNode + 1];
  for (int v = 0; v < n; ++v) m_adjStart[v + 1] += m_adjStart[v];
  m_adjTargets.resize(m_adjStart[n]);
  // A write cursor per node, copied because m_adjStart must keep the starts for later reading; the
  // closing total is left off.
  std::vector<int> fill(m_adjStart.begin(), m_adjStart.end() - 1);
  for (const Edge& e : m_edges)
    if (IsValidNode(e.srcNode) && IsValidNode(e.dstNode)) m_adjTargets[fill[e.srcNode]++] = e.dstNode;
  FindComponents();
  FindOrder();
  // A node on a cycle, or reachable from one, never becomes ready, so an order shorter than the
  // node list means there is a cycle.
  if (m_evalOrder.size() < m_nodes.size()) Fail(diag, -1, L"Graph has cycles; topological order is incomplete.");
  m_finalized = true;
  return true;
}

// Tarjan's components on an explicit stack of (node, next neighbour) frames,
// so a long chain needs no deep recursion. Each component is then laid out
// as one run, sorted, the runs in the order of their smallest node.
void Graph::FindComponents() {
  const int n = NodeCount();
  std::vector<int> index(n, -1), low(n, 0), component(n, -1), smallest;
  std::vector<char> onStack(n, 0);
  std::vector<int> stack;
  std::vector<std::pair<int, int>> frames;
  int counter = 0;
  m_hasCycles = false;
  for (int root = 0; root < n; ++root) {
    if (index[root] != -1) continue;
    frames.push_back({root, m_adjStart[root]});
    index[root] = low[root] = counter++;
    stack.push_back(root), onStack[root] = 1;
    while (!frames.empty()) {
      // Both names are references into frames. The push_back below may move that storage, so
      // neither is used after it, and v is copied into done before the frame is popped.
      auto& [v, next] = frames.back();
      if (next < m_adjStart[v + 1]) {
        const int w = m_adjTargets[next++];
        // A self-loop forms a component of size one, which the size test further down cannot see.
        if (w == v) m_hasCycles = true;
        if (index[w] == -1) {
          index[w] = low[w] = counter++;
          stack.push_back(w), onStack[w] = 1;
          frames.push_back({w, m_adjStart[w]});
        } else if (onStack[w]) {
          // Nodes that have left the stack belong to a closed component. Letting them lower low[v]
          // would keep v's own component from being recognised.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      const int done = v;
      frames.pop_back();
      // Hands the result to the parent frame, as a recursive version would do on return.
      if (!frames.empty()) low[frames.back().first] = std::min(low[frames.back().first], low[done]);
      // Equality marks the first visited node of a component; its other members then lie above it
      // on the stack and are popped with it.
      if (low[done] != index[done]) continue;
      const int c = static_cast<int>(smallest.size());
      int w, least = done, size = 0;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = 0;
        component[w] = c;
        least = std::min(least, w);
        ++size;
      } while (w != done);
      if (size > 1) m_hasCycles = true;
      smallest.push_back(least);
    }
  }
  // Rank the components by their smallest node, then place the nodes
  // (visited in increasing order, so each run comes out sorted).
  const int count = static_cast<int>(smallest.size());
  std::vector<int> rank(count, -1), sizes(count, 0);
  int next = 0;
  // For edges 0->1, 1->2, 2->1 the component {1, 2} closes first and {0} second, so smallest is
  // {1, 0}. Node 0 gives its component rank 0 and node 1 gives the other rank 1, which leads to
  // m_sccNodes 0, 1, 2 and m_sccStart 0, 1, 3.
  for (int v = 0; v < n; ++v)
    if (smallest[component[v]] == v) rank[component[v]] = next++;
  for (int v = 0; v < n; ++v) ++sizes[rank[component[v]]];
  m_sccStart.assign(static_cast<size_t>(count) + 1, 0);
  for (int r = 0; r < count; ++r) m_sccStart[r + 1] = m_sccStart[r] + sizes[r];
  m_sccNodes.resize(n);
  std::vector<int> fill(m_sccStart.begin(), m_sccStart.end() - 1);
  for (int v = 0; v < n; ++v) m_sccNodes[fill[rank[component[v]]]++] = v;
}

// Spells the flat runs out as nested lists on the first request after Finalize and keeps them.
// Although const, that first call writes the cached lists, so it must not overlap with another
// call on a second thread.
const std::vector<std::vector<int>>& Graph::SCCs() const {
  if (!m_sccsSpelled) {
    m_sccs.clear();
    for (size_t r = 0; r + 1 < m_sccStart.size(); ++r)
      m_sccs.emplace_back(m_sccNodes.begin() + m_sccStart[r], m_sccNodes.begin() + m_sccStart[r + 1]);
    m_sccsSpelled = true;
  }
  return m_sccs;
}

// Kahn's order taking the smallest ready id at each step, from a heap.
void Graph::FindOrder() {
  std::vector<int> inDegree(m_nodes.size(), 0);
  // Parallel edges count once each here and are taken off once each in the loop below, so two
  // links between the same nodes balance out.
  for (int w : m_adjTargets) ++inDegree[w];
  std::vector<int> heap;
  heap.reserve(m_nodes.size());
  std::priority_queue<int, std::vector<int>, std::greater<int>> ready(std::greater<int>(), std::move(heap));
  for (int v = 0; v < NodeCount(); ++v)
    if (inDegree[v] == 0) ready.push(v);
  m_evalOrder.clear();
  m_evalOrder.reserve(m_nodes.size());
  while (!ready.empty()) {
    const int v = ready.top();
    ready.pop();
    m_evalOrder.push_back(v);
    for (const int* w = TargetsBegin(v); w != TargetsEnd(v); ++w)
      if (--inDegree[*w] == 0) ready.push(*w);
  }
}

// Before Finalize, and after a later change to the graph, this is false whatever the edges look
// like; the flag speaks for a finalized graph only.
bool Graph::HasCycles() const { return m_finalized && m_hasCycles; }

// The stores are sized for the graph as it is now. When nodes are added or the graph is rebuilt,
// Restart has to follow before the next evaluation.
Evaluator::Evaluator(const Graph& graph)
    : m_graph(graph),
      m_outputs(graph.OutputSlotCount()),
      m_valid(graph.NodeCount(), 0),
      m_lastTime(std::numeric_limits<double>::quiet_NaN()) {}

// Parameter values are dropped along with computed ones, so SetParameter has to be called again
// before Evaluate.
void Evaluator::Restart() {
  // Values are read only where m_valid says so: the kept ones need no reset.
  m_outputs.resize(static_cast<size_t>(m_graph.OutputSlotCount()));
  m_valid.assign(static_cast<size_t>(m_graph.NodeCount()), 0);
  // NaN compares unequal to every time, so no request can pass for a repeat of the last one.
  m_lastTime = std::numeric_limits<double>::quiet_NaN();
  m_dirty = true;
}

bool Evaluator::SetParameter(int nodeId, int output, const Value& value, Diagnostic& diag) {
  diag = Diagnostic();
  if (!m_graph.IsParameterNode(nodeId)) {
    Fail(diag, nodeId, L"SetParameter() called on non-parameter node.");
    return false;
  }
  const Node& node = m_graph.NodeAt(nodeId);
  if (output < 0 || output >= node.outputCount) {
    Fail(diag, nodeId,
         ON_wString::FormatToString(L"SetParameter(): output %d out of range for '%ls'.", output,
                                    m_graph.NodeName(nodeId).Array()));
    return false;
  }
  const int declared = m_graph.OutputType(node, output);
  if (value.type != declared) {
    Fail(diag, nodeId,
         ON_wString::FormatToString(L"SetParameter(): type mismatch for '%ls'. Expected %ls but got %ls.",
                                    m_graph.NodeName(nodeId).Array(), ValueTypeName(declared).Array(),
                                    ValueTypeName(value.type).Array()));
    return false;
  }
  m_outputs[node.firstOutput + output] = value;
  // Validity is kept per node, not per output: a parameter node with several outputs needs a call
  // for each before Evaluate.
  m_valid[nodeId] = 1;
  // An accepted call forces a full pass at the next Evaluate, even if the value and the time are
  // unchanged.
  m_dirty = true;
  return true;
}

// The pointer leads into m_outputs, so a later evaluation can change the value behind it and
// Restart can invalidate it. Copy the value to keep it.
const Value* Evaluator::GetOutput(int nodeId, int output) const {
  if (nodeId < 0 || nodeId >= static_cast<int>(m_valid.size()) || !m_valid[nodeId]) return nullptr;
  const Node& node = m_graph.NodeAt(nodeId);
  if (output < 0 || output >= node.outputCount) return nullptr;
  return &m_outputs[node.firstOutput + output];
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
  // With the same time and no parameter set since, the stored outputs are reused and no eval
  // function is called. An eval that depends on anything besides the time and its inputs would not
  // be refreshed here.
  if (!m_dirty && t == m_lastTime) return true;
  if (m_graph.EvalOrder().empty() && m_graph.NodeCount() > 0) {
    Fail(diag, -1, L"Evaluate(): graph is not finalized or topological order is empty.");
    return false;
  }
  for (int id : m_graph.EvalOrder()) {
    const Node& node = m_graph.NodeAt(id);
    if (!node.isParameter && !EvaluateNode(node, t, diag)) return false;
  }
  m_lastTime = t;
  m_dirty = false;
  return true;
}

// Copies the inputs from the upstream slots, runs eval on scratch vectors and publishes the
// results only once their count and types are confirmed. A node that fails thus leaves its own
// slots in m_outputs untouched.
bool Evaluator::EvaluateNode(const Node& node, double t, Diagnostic& diag) {
  // A lambda, so the name is put together only when a message needs it and not for each evaluated
  // node.
  const auto name = [&] { return m_graph.NodeName(node.id); };
  m_inputs.resize(node.inputCount);
  for (int i = 0; i < node.inputCount; ++i) {
    const Link& link = m_graph.InputLink(node, i);
    const size_t input = static_cast<size_t>(i);
    if (link.node < 0 || link.output < 0) {
      Fail(diag, node.id,
           ON_wString::FormatToString(L"Evaluate(): unconnected input %zu for '%ls'.", input, name().Array()));
      return false;
    }
    const Value* upstream = GetOutput(link.node, link.output);
    if (!upstream) {
      Fail(diag, node.id,
           ON_wString::FormatToString(L"Evaluate(): missing upstream value for '%ls' input %zu.", name().Array(),
                                      input));
      return false;
    }
    const int expected = m_graph.InputType(node, i);
    if (upstream->type != expected) {
      Fail(diag, node.id,
           ON_wString::FormatToString(
               L"Evaluate(): upstream type mismatch for '%ls' input %zu. Expected %ls but got %ls.", name().Array(),
               input, ValueTypeName(expected).Array(), ValueTypeName(upstream->type).Array()));
      return false;
    }
    m_inputs[i] = *upstream;
  }
  // The outputs arrive as default values of their declared types.
  m_nodeOutputs.resize(node.outputCount);
  for (int k = 0; k < node.outputCount; ++k) m_nodeOutputs[k] = Value::DefaultOf(m_graph.OutputType(node, k));
  if (!node.eval) {
    Fail(diag, node.id, ON_wString::FormatToString(L"Evaluate(): node '%ls' has no eval function.", name().Array()));
    return false;
  }
  Diagnostic bodyDiag;
  // Set beforehand, so an eval that fills in only the message still points at its node.
  bodyDiag.nodeId = node.id;
  // eval receives the vector itself and could resize it, while the type check and the copy below
  // rely on the declared count. A message written by eval takes precedence over the general one.
  if (!node.eval(t, m_inputs, m_nodeOutputs, bodyDiag) ||
      m_nodeOutputs.size() != static_cast<size_t>(node.outputCount)) {
    if (bodyDiag.message.IsEmpty())
      Fail(diag, node.id, ON_wString::FormatToString(L"Evaluate(): node '%ls' failed.", name().Array()));
    else
      diag = bodyDiag;
    return false;
  }
  // Downstream nodes read these slots by declared type, so a wrong one is reported here, at the
  // node that wrote it.
  for (int k = 0; k < node.outputCount; ++k)
    if (m_nodeOutputs[k].type != m_graph.OutputType(node, k)) {
      Fail(diag, node.id,
           ON_wString::FormatToString(
               L"Evaluate(): node '%ls' wrote wrong type for output %zu. Expected %ls but got %ls.", name().Array(),
               static_cast<size_t>(k), ValueTypeName(m_graph.OutputType(node, k)).Array(),
               ValueTypeName(m_nodeOutputs[k].type).Array()));
      return false;
    }
  std::copy(m_nodeOutputs.begin(), m_nodeOutputs.end(), m_outputs.begin() + node.firstOutput);
  m_valid[node.id] = 1;
  return true;
}

}  // namespace DepGraph
