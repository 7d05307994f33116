// The id under which a picked object takes part in constraints.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "constraints_commands/ConstraintPairCommand.h"
#include "on_brep.h"
#include "rh_doc.h"
#include "rh_object.h"

namespace {

// Checks which id ResolveConstraintObjectId gives for a picked object. A box whose string names a
// live object of the same document resolves to that object; any other box in the tests resolves to
// itself. Source, deleted source and proxies share the fixture's one document, where the ids are
// looked up.
class ConstraintPickIdTest : public ::testing::Test {
 protected:
  // A unit box, standing in for the object the string names when it is given.
  const CRhinoObject& AddBox(const wchar_t* proxySource = nullptr) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
    ON_3dmObjectAttributes attributes;
    if (proxySource) attributes.SetUserString(L"Tamsorin.ProxySourceId", proxySource);
    return *doc.AddBrepObject(*brep, &attributes);
  }
  CRhinoDoc doc;
};

}  // namespace

TEST_F(ConstraintPickIdTest, AProxyStandsForItsLiveSourceOnly) {
  const CRhinoObject& source = AddBox();
  const CRhinoObject& deleted = AddBox();
  const std::wstring sourceText = ON_UuidToString(source.Id()).Array();
  const std::wstring deletedText = ON_UuidToString(deleted.Id()).Array();
  const ON_UUID deletedId = deleted.Id();
  // The id and its text were copied before this delete, so nothing below reads the deleted box
  // through its reference.
  doc.DeleteObject(CRhinoObjRef(deletedId));
  const struct {
    std::wstring proxyString;
    bool resolvesToSource;
  } rows[] = {
      {sourceText, true},
      {L"  " + sourceText + L"\t", true},
      {deletedText, false},
      {L"00000000-0000-0000-0000-000000000000", false},
      {L"not an id", false},
      {L"6a0b6c2e-1111-4222-8333-944445555666", false},  // names no object
  };
  for (const auto& row : rows) {
    const CRhinoObject& proxy = AddBox(row.proxyString.c_str());
    // A string that leads to no live object must give the proxy's own id, not a nil id or the id
    // it names.
    const ON_UUID expected = row.resolvesToSource ? source.Id() : proxy.Id();
    EXPECT_EQ(ON_UuidCompare(ResolveConstraintObjectId(doc, proxy), expected), 0);
  }
  EXPECT_EQ(ON_UuidCompare(ResolveConstraintObjectId(doc, source), source.Id()), 0);
}
