#pragma once
// An object's base point and local frame in its two stored forms: attribute
// user strings with keys "XYZ.*" (every kind of object) and the user data
// CXYZBasePointUserData on its geometry (copied and transformed with it, and
// saved with the document). Nothing here prints or throws; every conversion
// reports failure as false and leaves its output untouched.
#include "opennurbs.h"
#include "common/TransformMath.h"
#include "common/XYZFrame.h"

// The user-data id and the class id of the base-point user data.
inline constexpr const char* kXYZBasePointUserDataUuid = "10805F41-4D59-4A74-946A-557A9E951F4F";
extern const ON_UUID XYZBasePointUserDataId;
// {C2C954CD-AF58-4870-BEB3-7DD02F8389DE}: the application id of every instance.
extern const ON_UUID XYZBasePointApplicationId;

// Lengths and extents at or below this count as zero (2^-32).
inline constexpr double kXYZZeroLength = 2.3283064365386963e-10;

// The user-data chunk: anonymous typecode, current version 2.0 (point, X, Y,
// Z, extents); 1.x holds the point only.
inline constexpr unsigned int kXYZUserDataChunk = 0x40008000u;
inline constexpr int kXYZUserDataMajorVersion = 2;

// The axes of a stored frame made orthonormal and right-handed in place by
// the shared rule (OrthonormalizeAxes of the transform math): a rest of y
// at or below kXYZZeroLength of its length counts as parallel to x, and z is
// not rebuilt after y. Returns whether the last unitization succeeded.
inline bool OrthonormalizeAxes(ON_3dVector& x, ON_3dVector& y, ON_3dVector& z) {
  return OrthonormalizeAxes(x, y, z, kXYZZeroLength, false);
}

// "%.17g %.17g %.17g" in the C locale: reproduces each double exactly
// (a negative zero is written as 0).
ON_wString FormatTriple(double a, double b, double c);
inline ON_wString FormatTriple(const ON_3dPoint& p) { return FormatTriple(p.x, p.y, p.z); }
inline ON_wString FormatTriple(const ON_3dVector& v) { return FormatTriple(v.x, v.y, v.z); }
// Three numbers separated by white space, nothing else but white space after
// them. False for empty text or anything else (commas between the numbers,
// garbage, overflow to infinity).
bool ParseTriple(const ON_wString& text, double& a, double& b, double& c);

// Attribute strings -> frame. False when "XYZ.BasePoint" is missing, empty or
// not a valid point, and then `out` is untouched.
bool ReadFrameUserStrings(const ON_Object& attributes, XYZFrame& out);
// What ReadFrameUserStrings gives for strings UpdateFrameUserStrings has just
// written from `frame`, found without spelling and parsing them: every number
// is spelled exactly, so it reads back as written. False when a number is not
// finite or a point or axis not valid; such strings are left to be parsed.
bool FrameReadBackFromWrite(const XYZFrame& frame, XYZFrame& out);
// Whether the frame's stored forms read back with everything it holds: a
// point, and extents when it has them, that are valid (finite). The readers
// refuse a point that is not, and drop such extents. (Axes that are not
// valid read back as the world axes, in both forms.)
bool IsStorableFrame(const XYZFrame& frame);
// Brings the "XYZ.*" strings of an attributes copy in line with the frame;
// true when any key was set or deleted (an unchanged frame sets nothing). A
// frame that is not storable (IsStorableFrame) changes nothing and returns
// false.
bool UpdateFrameUserStrings(ON_3dmObjectAttributes& attributes, const XYZFrame& frame);
// Decodes attached user data through its own stored form.
bool ReadFrameFromUserData(const ON_UserData& data, XYZFrame& out);
// Writes a frame into attached user data (parts the frame lacks keep their
// stored values); false when the frame has no point or encoding fails, and
// then the data is unchanged.
bool StoreFrameInUserData(ON_UserData& data, const XYZFrame& frame);

class CXYZBasePointUserData : public ON_UserData {
  ON_OBJECT_DECLARE(CXYZBasePointUserData);

 public:
  CXYZBasePointUserData();
  CXYZBasePointUserData(const CXYZBasePointUserData& src);
  CXYZBasePointUserData& operator=(const CXYZBasePointUserData& src);
  ~CXYZBasePointUserData() override = default;

  // The instance attached to the geometry under XYZBasePointUserDataId; an
  // item of another class under that id counts as none.
  static CXYZBasePointUserData* Get(const ON_Object* geometry);
  // The attached instance, or a new default one attached when create is set.
  static CXYZBasePointUserData* GetOrCreate(ON_Object* geometry, bool create);
  // Detaches and deletes the attached instance; false when there was none.
  static bool Remove(ON_Object* geometry);
  static bool GetBasePoint(const ON_Object* geometry, ON_3dPoint& point);
  static bool GetPlaneAndExtents(const ON_Object* geometry, ON_Plane& plane, ON_3dVector& extents);

  const ON_3dPoint& BasePoint() const { return basePoint; }
  // A point that is not valid (not finite) is not stored: the record is
  // written with its geometry and must read back.
  void SetBasePoint(const ON_3dPoint& point);
  const ON_3dVector& AxisX() const { return axisX; }
  const ON_3dVector& AxisY() const { return axisY; }
  const ON_3dVector& AxisZ() const { return axisZ; }
  // Stores the axes, then orthonormalizes them.
  void SetAxes(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z);
  const ON_3dVector& Extents() const { return extents; }
  // Stores the absolute value of each component; extents with a component
  // that is not finite are stored as none (zero).
  void SetExtents(const ON_3dVector& e);
  // Through the base point, spanned by the X and Y axes.
  ON_Plane Plane() const;

  bool Write(ON_BinaryArchive& archive) const override;
  bool Read(ON_BinaryArchive& archive) override;
  bool GetDescription(ON_wString& description) override;
  bool Archive() const override { return true; }
  // Carries the frame with its geometry; a mirror keeps it right-handed and a
  // scale scales the extents. Always true. The record stays finite: a base
  // point the transform would carry past finite numbers leaves the frame as
  // it was, and extents that would stop being finite become none (zero).
  bool Transform(const ON_Xform& xform) override;

 private:
  ON_3dPoint basePoint = ON_3dPoint(0, 0, 0);
  ON_3dVector axisX = ON_3dVector(1, 0, 0);
  ON_3dVector axisY = ON_3dVector(0, 1, 0);
  ON_3dVector axisZ = ON_3dVector(0, 0, 1);
  ON_3dVector extents = ON_3dVector(0, 0, 0);
};
