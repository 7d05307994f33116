#pragma once
// The state an engine keeps for each document, found by the document's
// runtime serial number (never reused while the process runs). Queries never
// create a state; edits do. Clear erases it, when the engine's rules say (the
// kinematic constraints when a document closes, every engine when a document
// is read without its part).
#include <map>
#include <utility>

class CRhinoDoc;

// The document's runtime serial number.
unsigned int DocumentSerialNumber(const CRhinoDoc& doc);

template <class State>
class PerDocumentState {
 public:
  // The document's state; null when it has none.
  const State* Find(const CRhinoDoc& doc) const {
    const auto found = m_states.find(DocumentSerialNumber(doc));
    return found == m_states.end() ? nullptr : &found->second;
  }
  State* FindMutable(const CRhinoDoc& doc) {
    const auto found = m_states.find(DocumentSerialNumber(doc));
    return found == m_states.end() ? nullptr : &found->second;
  }
  bool Has(const CRhinoDoc& doc) const { return Find(doc) != nullptr; }
  // One field of the document's state; a default state's when it has none.
  template <class Field>
  Field Get(const CRhinoDoc& doc, Field State::*field) const {
    const State* state = Find(doc);
    return state ? state->*field : State{}.*field;
  }
  // The document's state, a default one made when it has none.
  State& GetOrCreate(const CRhinoDoc& doc) { return m_states[DocumentSerialNumber(doc)]; }
  void Replace(const CRhinoDoc& doc, State state) { m_states[DocumentSerialNumber(doc)] = std::move(state); }
  void Clear(const CRhinoDoc& doc) { m_states.erase(DocumentSerialNumber(doc)); }

 private:
  std::map<unsigned int, State> m_states;
};

// What every engine that keeps its state per document shares: one
// PerDocumentState for the process, and the two calls of the document hooks.
// An engine's class derives from it with its state record.
template <class State>
class PerDocumentEngine {
 public:
  // Erases the document's whole state.
  static void ClearDocument(const CRhinoDoc& doc) { States().Clear(doc); }
  // True when the document has a state at all.
  static bool HasDocumentState(const CRhinoDoc& doc) { return States().Has(doc); }

 protected:
  static PerDocumentState<State>& States() {
    static PerDocumentState<State> states;
    return states;
  }
};
