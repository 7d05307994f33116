#pragma once
// The plain types, data types, digests and the exception of the archive
// library, under the names the Alembic library's public API gives them.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Alembic::Util {

using std::int16_t;
using std::int32_t;
using std::int64_t;
using std::int8_t;
using std::uint16_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;
using float32_t = float;
using float64_t = double;
using chrono_t = double;   // seconds
using index_t = int64_t;

// Every failure of the library is thrown as one of these; what() is the message.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The element types a property can hold; the numbers are the stored POD codes.
enum PlainOldDataType {
  kBooleanPOD = 0,
  kUint8POD,
  kInt8POD,
  kUint16POD,
  kInt16POD,
  kUint32POD,
  kInt32POD,
  kUint64POD,
  kInt64POD,
  kFloat16POD,
  kFloat32POD,
  kFloat64POD,
  kStringPOD,
  kWstringPOD,
  kNumPlainOldDataTypes,
  kUnknownPOD = 127
};

// Bytes of one value of the type; strings have no fixed size (0).
std::size_t PODNumBytes(PlainOldDataType pod);
// "bool_t", "uint8_t", ... "float32_t", "string", "wstring".
const char* PODName(PlainOldDataType pod);

// A type and how many values of it make one element (3 for a vector of three floats).
class DataType {
 public:
  DataType() = default;
  DataType(PlainOldDataType pod, uint8_t extent = 1) : m_pod(pod), m_extent(extent) {}
  PlainOldDataType getPod() const { return m_pod; }
  uint8_t getExtent() const { return m_extent; }
  // Bytes of one element; 0 for the string types.
  std::size_t getNumBytes() const { return PODNumBytes(m_pod) * m_extent; }
  friend bool operator==(const DataType& a, const DataType& b) { return a.m_pod == b.m_pod && a.m_extent == b.m_extent; }

 private:
  PlainOldDataType m_pod = kUnknownPOD;
  uint8_t m_extent = 0;
};

// The shape of an array sample: one count per rank (a plain list has rank 1).
class Dimensions {
 public:
  Dimensions() = default;
  explicit Dimensions(uint64_t count) : m_dims{count} {}
  explicit Dimensions(std::vector<uint64_t> dims) : m_dims(std::move(dims)) {}
  std::size_t rank() const { return m_dims.size(); }
  uint64_t operator[](std::size_t i) const { return m_dims[i]; }
  // The product of the counts; 0 for rank 0.
  uint64_t numPoints() const;
  const std::vector<uint64_t>& dims() const { return m_dims; }

 private:
  std::vector<uint64_t> m_dims;
};

// A 16-byte content key.
struct Digest {
  uint8_t d[16] = {};
  friend bool operator==(const Digest& a, const Digest& b);
};

}  // namespace Alembic::Util
