// The number rules of List lines: stable text for equal values.
#include <gtest/gtest.h>

#include "object_list.h"
#include "on_string.h"
#include "rhinoSdk.h"

TEST(ObjectList, NumbersPrintWithFixedRules) {
  const std::pair<double, const char*> rows[] = {
      {0.0, "0"},          {-0.0, "0"},      {1e-12, "0"},           {-4e-10, "0"},     // rounding noise is 0
      {0.1 + 0.2, "0.3"},  {2.5, "2.5"},     {-3.0, "-3"},           {1.0 / 3, "0.333333"},
      {1234567.0, "1.23457e+06"}, {-2e-7, "-2e-07"}, {-0.0000004, "-4e-07"}, {6.123233995736766e-17, "0"},
  };
  for (const auto& [value, expected] : rows)
    EXPECT_EQ(ON_WideToUtf8(vorlane::host::FormatListNumber(value)), expected) << value;
  EXPECT_EQ(ON_WideToUtf8(vorlane::host::FormatListPoint(-0.0, 1.5, 1e-11)), "(0,1.5,0)");
}

// Names are quoted so that a List line stays one line and its quotes pair up.
TEST(ObjectList, NamesAreQuotedWithEscapes) {
  const std::pair<const wchar_t*, const char*> rows[] = {
      {L"", "\"\""},
      {L"Crate 7", "\"Crate 7\""},
      {L"two\nlines", "\"two\\nlines\""},
      {L"say \"hi\"", "\"say \\\"hi\\\"\""},
      {L"back\\slash", "\"back\\\\slash\""},
      {L"tab\there\r", "\"tab\\there\\r\""},
      {L"bell\a del\x7F c1\x85", "\"bell\\u0007 del\\u007F c1\\u0085\""},
      {L"line\x2028para\x2029", "\"line\\u2028para\\u2029\""},
      {L"\u00e9\u4e2d", "\"\xC3\xA9\xE4\xB8\xAD\""},
  };
  for (const auto& [name, expected] : rows)
    EXPECT_EQ(ON_WideToUtf8(ON_QuoteForOneLine(name)), expected) << ON_WideToUtf8(name);
}

// Object, layer and group names all go through the quoting: one line per object.
TEST(ObjectList, ObjectLineStaysOneLineWhateverTheNames) {
  CRhinoDoc doc;
  ON_Layer layer;
  layer.m_name = L"lay\ner";
  const int layerIndex = doc.LayerTable().AddLayer(layer);
  ASSERT_GT(layerIndex, 0);
  ON_3dmObjectAttributes attributes;
  attributes.m_name = L"a\nb\"";
  attributes.m_layer_index = layerIndex;
  const CRhinoObject* object = doc.AddPointObject(ON_3dPoint(1, 2, 3), &attributes);
  ASSERT_TRUE(object);
  ASSERT_GE(doc.GroupTable().AddGroup(L"g\r\"", {object->Id()}), 0);
  const std::string line = ON_WideToUtf8(vorlane::host::FormatObjectLine(doc, *doc.LookupObject(object->Id())));
  EXPECT_EQ(line.substr(37), "\"a\\nb\\\"\" point bbox=(1,2,3)-(1,2,3) at=(1,2,3) layer=\"lay\\ner\" groups=\"g\\r\\\"\"");
}

// A hidden object's line ends in " hidden"; a shown one's does not.
TEST(ObjectList, HiddenObjectsSaySo) {
  CRhinoDoc doc;
  const ON_UUID id = doc.AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  const auto line = [&] { return ON_WideToUtf8(vorlane::host::FormatObjectLine(doc, *doc.LookupObject(id))); };
  EXPECT_EQ(line().substr(37), "\"\" point bbox=(0,0,0)-(0,0,0) at=(0,0,0)");
  ASSERT_TRUE(doc.HideObject(CRhinoObjRef(id)));
  EXPECT_EQ(line().substr(37), "\"\" point bbox=(0,0,0)-(0,0,0) at=(0,0,0) hidden");
}
