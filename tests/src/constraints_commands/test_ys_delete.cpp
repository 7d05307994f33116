// What YSDelete removes: the constraints whose listed driver or follower was
// picked, each once, or all; and the document is marked modified only when
// something went.
#include "constraints/ConstraintAdd.h"
#include "constraints/ConstraintAddIK.h"
#include "constraints/ConstraintQueries.h"
#include "constraints_commands/YSDelete.h"
#include "src/constraints/constraint_test_support.h"

namespace {

using namespace KinematicConstraints;

class YSDeleteTest : public ConstraintTest {
 protected:
  // a-b Attach, b-c Hinge (disabled), a chain a, m, c with target t.
  void Bind() {
    a = AddFramed(ON_3dPoint(0, 0, 0)), b = AddFramed(ON_3dPoint(3, 0, 0)), c = AddFramed(ON_3dPoint(6, 0, 0));
    m = AddFramed(ON_3dPoint(3, 3, 0)), t = AddFramed(ON_3dPoint(9, 9, 0)), lone = AddFramed(ON_3dPoint(0, 9, 0));
    ON_wString error;
    ASSERT_TRUE(AddAttach(*doc, a, b, error)) << error.Array();
    ASSERT_TRUE(AddHinge(*doc, b, c, error)) << error.Array();
    std::vector<KinematicConstraintInfo> listed;
    ListConstraints(*doc, listed);
    for (const KinematicConstraintInfo& entry : listed) {
      if (entry.type == KinematicConstraintType::Hinge) {
        ASSERT_TRUE(SetConstraintEnabled(*doc, entry.id, false));
      }
    }
    ASSERT_TRUE(AddIKChain(*doc, 0, {a, m, c}, t, ON_nil_uuid, error)) << error.Array();
    doc->SetModifiedFlag(false);
  }
  size_t Left() {
    std::vector<KinematicConstraintInfo> listed;
    ListConstraints(*doc, listed);
    return listed.size();
  }
  ON_UUID a, b, c, m, t, lone;
};

}  // namespace

TEST_F(YSDeleteTest, RemovesWhatThePicksNameEachOnce) {
  const struct {
    const char* label;
    bool all;
    int picks;  // of a, b, c, m, t, lone by bit
    int removed;
  } rows[] = {
      {"the attach and the chain through a", false, 1 << 0, 2},
      {"both ends of the attach: once", false, 1 << 0 | 1 << 1, 3},
      {"the disabled hinge through c, the chain's last joint", false, 1 << 2, 2},
      {"a middle joint and the target name no listed end", false, 1 << 3 | 1 << 4, 0},
      {"nothing bound to it", false, 1 << 5, 0},
      {"all", true, 0, 3},
  };
  for (const auto& row : rows) {
    KinematicConstraints::ClearDocument(*doc);
    ASSERT_NO_FATAL_FAILURE(Bind());
    const ON_UUID ids[] = {a, b, c, m, t, lone};
    YSPickedIds picked;
    for (int i = 0; i < 6; ++i)
      if (row.picks & (1 << i)) picked.insert(ids[i]);
    EXPECT_EQ(RemoveConstraintsOfPicks(*doc, row.all ? nullptr : &picked), row.removed) << row.label;
    EXPECT_EQ(Left(), 3u - row.removed) << row.label;
    EXPECT_EQ(doc->IsModified(), row.removed > 0) << row.label;
  }
}
