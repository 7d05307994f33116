#pragma once
// ON_HistoryRecord: what a command wrote about how it made an object, so
// that the object can be made again when an input changes: the command's id,
// its record version, the input (antecedent) and output (descendant) object
// ids, and the command's own values by integer key.
#include <map>
#include <vector>
#include "on_object.h"
#include "on_point.h"

class ON_HistoryRecord : public ON_Object {
  ON_OBJECT_DECLARE(ON_HistoryRecord);

 public:
  ON_HistoryRecord() = default;
  ON_HistoryRecord(const ON_HistoryRecord&) = default;
  ON_HistoryRecord& operator=(const ON_HistoryRecord&) = default;
  ~ON_HistoryRecord() override = default;

  // A record id, a command id, and no nil antecedent or descendant.
  bool IsValid() const override;
  bool Write(ON_BinaryArchive& archive) const override;
  // Leaves the record unchanged when the stored record is bad or of a newer major version.
  bool Read(ON_BinaryArchive& archive) override;

  // Each setter replaces the value of that key, whatever its kind; a getter
  // is false when the key holds no value of its kind.
  bool SetBoolValue(int value_id, bool b);
  bool SetIntValue(int value_id, int i);
  bool SetDoubleValue(int value_id, double d);
  bool SetPointValue(int value_id, const ON_3dPoint& p);
  bool SetVectorValue(int value_id, const ON_3dVector& v);
  // An object reference: the id also joins the antecedents.
  bool SetUuidValue(int value_id, const ON_UUID& id);
  bool GetBoolValue(int value_id, bool* b) const;
  bool GetIntValue(int value_id, int* i) const;
  bool GetDoubleValue(int value_id, double* d) const;
  bool GetPointValue(int value_id, ON_3dPoint& p) const;
  bool GetVectorValue(int value_id, ON_3dVector& v) const;
  bool GetUuidValue(int value_id, ON_UUID* id) const;
  int ValueCount() const { return (int)m_values.size(); }

  bool IsAntecedent(const ON_UUID& id) const;
  bool IsDescendant(const ON_UUID& id) const;
  // Keeps the ids in the order first added, without repeats or nil ids.
  void AddAntecedent(const ON_UUID& id);
  void AddDescendant(const ON_UUID& id);

  ON_UUID m_record_id = ON_nil_uuid;
  ON_UUID m_command_id = ON_nil_uuid;
  int m_version = 0;
  // A replay that replaces a descendant copies its attributes from the old one.
  bool m_bCopyOnReplaceObject = false;
  std::vector<ON_UUID> m_antecedents;
  std::vector<ON_UUID> m_descendants;

 private:
  enum class ValueType : int { boolean = 1, integer = 2, number = 3, point = 4, vector = 5, uuid = 6 };
  struct Value {
    ValueType type = ValueType::boolean;
    double d[3] = {0.0, 0.0, 0.0};
    int i = 0;
    ON_UUID u = ON_nil_uuid;
  };
  const Value* Find(int value_id, ValueType type) const;
  std::map<int, Value> m_values;
};
