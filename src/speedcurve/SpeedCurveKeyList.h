#pragma once
// The speed-curve page's edited curve: normalised keys (t and value over the
// square 0..1 x 0..1) and the selected key. Every key operation of the page
// and its graph editor works here; the page only refreshes its fields and
// applies the keys to the track afterwards.
#include <vector>

#include "common/SpeedCurveKey.h"

// A slope the editing operations store: 0 when not finite, else within +-1e6.
double ClampSlope(double slope);
// A weight the editing operations store: 1/3 when not finite, else within 0..1.
double ClampWeight(double weight);

class SpeedCurveKeyList {
 public:
  // ---- reading and selection ----
  int GetKeyCount() const { return (int)keys.size(); }
  const std::vector<SpeedCurveKey>& Keys() const { return keys; }
  // False when i is outside 0..count-1.
  bool GetKey(int i, SpeedCurveKey& key) const;
  int GetSelectedKeyIndex() const { return selected; }
  const SpeedCurveKey* SelectedKey() const { return IsIndex(selected) ? &keys[(size_t)selected] : nullptr; }
  // An index outside the keys means none. True when the selection changed.
  bool SelectKey(int i);

  // Replaces the keys (kept as given) and the selection.
  void Assign(std::vector<SpeedCurveKey> newKeys, int newSelection);
  // The least distance (normalised) an inner key keeps from its neighbours
  // when moved: where the keys go (a track merges keys closer than its own
  // tolerance) may need more than the 1e-6 the editing rules keep. 0 by default.
  void SetMinimumKeyGap(double gap) { minimumKeyGap = gap > 0.0 ? gap : 0.0; }

  // The default two-key identity curve with the first key selected.
  void SetDefaultCurve();
  // Stable sort by t, then select the first key at (t, value) within 1e-6,
  // else the selection held at entry clamped into the keys.
  void SortKeysAndReselect(double t, double value);

  // ---- edits of one key (false and unchanged for a bad index) ----
  // The first key stays at t 0, the last at t 1, an inner key strictly
  // between its neighbours; values are not bounded.
  bool SetKeyPosition(int i, double t, double value);
  // Slopes are tied in the aligned and smooth modes, weights in aligned.
  bool SetKeyInSlope(int i, double slope);
  bool SetKeyOutSlope(int i, double slope);
  bool SetKeyInWeight(int i, double weight);
  bool SetKeyOutWeight(int i, double weight);

  // ---- edits of the selected key and of the list (true when changed) ----
  // Reconciles the key's handles with the new mode (averaging what it ties).
  bool SetSelectedHandleMode(int mode);
  // Straight segments on both sides of the selected key.
  bool MakeSelectedKeyLinear();
  // The selected key's slope becomes the secant of its neighbours.
  bool MakeSelectedKeySmooth();
  // Only an inner key of three or more; the selection moves to the next key.
  bool DeleteSelectedKey();
  // A key on the curve at normalised t (an existing key within 1e-4, or the
  // end key near an end, is returned instead). Neither selects nor applies.
  bool AddKeyAt(double t, int& index);

  // ---- views and evaluation ----
  // The value range the editor shows: 0..1 and the key values, with a 10 % margin.
  void GetValueViewRange(double& low, double& high) const;
  double EvaluateCurve(double t) const { return EvaluateSpeedCurve(keys, t); }
  double EvaluateCurveSlope(double t) const;
  // The segment a..b is a straight line with default weights.
  bool IsSegmentLinear(int a, int b) const;

 private:
  bool IsIndex(int i) const { return i >= 0 && i < (int)keys.size(); }

  std::vector<SpeedCurveKey> keys;
  int selected = -1;
  double minimumKeyGap = 0.0;
};
