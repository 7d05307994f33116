// Layer parents and layer user strings in the host's document file.
#include <gtest/gtest.h>

#include "doc_file.h"
#include "rhinoSdk.h"

using namespace vorlane::host;

namespace {

TEST(LayerTree, ParentsAndStringsSurviveTheFileAndWriteBackTheSameBytes) {
  CRhinoDoc doc;
  ON_Layer root;
  root.m_name = L"TMN_HistoryProxyPP";
  const int r = doc.LayerTable().AddLayer(root);
  ON_Layer child;
  child.m_name = L"Frame_000";
  // The parent link is an id, not an index, so the root has to be in the table before the child
  // can point at it.
  child.m_parent_layer_id = doc.LayerTable()[r].m_id;
  child.SetUserString(L"Tamsorin.HistoryProxy.SampleTime", L"0.500000");
  // A key outside ASCII: U+00E9 takes two bytes in UTF-8, so a file that narrowed keys to one byte
  // per character would fail the comparison below.
  child.SetUserString(L"\u00e9", L"two");
  const int c = doc.LayerTable().AddLayer(child);
  ASSERT_GE(c, 0);
  std::vector<unsigned char> bytes;
  std::wstring reason;
  ASSERT_TRUE(WriteDocumentBuffer(doc, {}, bytes, reason));
  std::unique_ptr<CRhinoDoc> back = ReadDocumentBuffer(bytes.data(), bytes.size(), {}, reason);
  ASSERT_TRUE(back) << ON_WideToUtf8(reason);
  ASSERT_EQ(back->LayerTable().LayerCount(), doc.LayerTable().LayerCount());
  // Both tables are read with the same r and c, so this also requires layers to keep their index
  // through the file.
  EXPECT_EQ(back->LayerTable()[c].ParentLayerId(), doc.LayerTable()[r].m_id);
  EXPECT_TRUE(ON_UuidIsNil(back->LayerTable()[r].ParentLayerId()));
  EXPECT_EQ(back->LayerTable()[c].GetUserStrings(), doc.LayerTable()[c].GetUserStrings());
  std::vector<unsigned char> again;
  ASSERT_TRUE(WriteDocumentBuffer(*back, {}, again, reason));
  EXPECT_EQ(again, bytes);
}

// Builds Root::Pipe::Frame_000 (k = 0) and Root::Loft::Frame_000 (k = 1), then deletes the first,
// so only the parent and the deleted flag tell the two frames apart.
TEST(LayerTree, SameNamesUnderOtherParentsAndDeletedLayersSurviveTheFile) {
  CRhinoDoc doc;
  CRhinoLayerTable& table = doc.LayerTable();
  ON_Layer root;
  root.SetName(L"Root");
  const int r = table.AddLayer(root);
  int frames[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    ON_Layer source;
    source.SetName(k == 0 ? L"Pipe" : L"Loft");
    source.SetParentId(table[r].Id());
    const int s = table.AddLayer(source);
    ON_Layer frame;
    frame.SetName(L"Frame_000");
    frame.SetParentId(table[s].Id());
    frames[k] = table.AddLayer(frame);
    ASSERT_GE(frames[k], 0);
  }
  ASSERT_TRUE(table.DeleteLayer(frames[0]));
  std::vector<unsigned char> bytes;
  std::wstring reason;
  ASSERT_TRUE(WriteDocumentBuffer(doc, {}, bytes, reason));
  std::unique_ptr<CRhinoDoc> back = ReadDocumentBuffer(bytes.data(), bytes.size(), {}, reason);
  ASSERT_TRUE(back) << ON_WideToUtf8(reason);
  // The deleted layer must still hold its slot after the read; were it dropped on writing, the
  // indexes after it would shift and frames[1] would no longer match.
  EXPECT_TRUE(back->LayerTable()[frames[0]].IsDeleted());
  EXPECT_EQ(back->LayerTable().FindLayerFromFullPathName(L"Root::Loft::Frame_000"), frames[1]);
  // A path lookup passes over the deleted frame, though its slot is still there.
  EXPECT_EQ(back->LayerTable().FindLayerFromFullPathName(L"Root::Pipe::Frame_000"), -1);
  std::vector<unsigned char> again;
  ASSERT_TRUE(WriteDocumentBuffer(*back, {}, again, reason));
  EXPECT_EQ(again, bytes);
}

}  // namespace
