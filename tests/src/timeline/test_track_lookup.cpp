// From a timeline track to its clip, owner and object; role and clip-type
// labels from the document's user strings; audio clips left out; clip spans
// written back to tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "afxwin.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "rhinoSdk.h"
#include "timeline/AnimationClipControl.h"
#include "timeline/TimelineTrackLookup.h"

namespace {

// Checks how a clip id leads to its clip, owner track, animated object and label, and how edited
// spans go back into a track. The fixture makes a document active and fills an AnimationManager
// through MakeClip; the lookups take that manager as an argument, while stored label texts are
// read from whichever document is active. Store writes such texts under the keys the label lookups
// use. The tests without the fixture check text rules, audio removal and span comparison on values
// alone.
class TrackLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RhinoApp().SetActiveDoc(&doc);
    manager = std::make_unique<AnimationManager>();
  }
  void TearDown() override {
    // The manager is destroyed while the document is still the active one, the reverse of SetUp.
    manager.reset();
    RhinoApp().SetActiveDoc(nullptr);
  }
  // A clip of the given kind owned by a new track of trackKind on object.
  ON_UUID MakeClip(const ON_UUID& object, int trackKind, int clipKind) {
    AnimationTrack* track = manager->GetOrCreateTrack(object, trackKind);
    EXPECT_NE(track, nullptr);
    // Passed in as nil; CreateClip hands the new id back through the reference.
    ON_UUID clipId = ON_nil_uuid;
    EXPECT_TRUE(manager->CreateClip(clipId, clipKind, track->GetTrackId()));
    manager->AddClipMember(clipId, object);
    return clipId;
  }
  void Store(const wchar_t* prefix, const ON_UUID& clipId, const wchar_t* value) {
    doc.SetDocTextString((ON_wString(prefix) + ON_UuidToString(clipId)).Array(), value);
  }

  CRhinoDoc doc;
  std::unique_ptr<AnimationManager> manager;
  const ON_UUID objectA = ON_UuidFromString(L"A0000000-0000-0000-0000-00000000000A");
  const ON_UUID objectB = ON_UuidFromString(L"B0000000-0000-0000-0000-00000000000B");
};

TEST_F(TrackLookupTest, LooksUpClipOwnerAndObject) {
  const ON_UUID clipId = MakeClip(objectA, TrackType::Keyframe, AnimationClip::KeyframeSegment);
  const AnimationTrack* track = manager->GetTrack(objectA, TrackType::Keyframe);

  ASSERT_NE(FindTimelineTrack(manager.get(), clipId), nullptr);
  EXPECT_EQ(GetTimelineTrackOwnerId(manager.get(), clipId), track->GetTrackId());
  EXPECT_EQ(GetTimelineTrackAnimation(manager.get(), clipId), track);
  EXPECT_EQ(GetFirstMemberObjectId(FindTimelineTrack(manager.get(), clipId)), objectA);

  const ON_UUID unknown = ON_UuidFromString(L"12345678-0000-0000-0000-000000000000");
  // A nil id and an id no clip has get the same empty answers.
  for (const ON_UUID& id : {ON_nil_uuid, unknown}) {
    EXPECT_EQ(FindTimelineTrack(manager.get(), id), nullptr);
    EXPECT_EQ(GetTimelineTrackOwnerId(manager.get(), id), ON_nil_uuid);
    EXPECT_EQ(GetTimelineTrackAnimation(manager.get(), id), nullptr);
  }
  EXPECT_EQ(FindTimelineTrack(nullptr, clipId), nullptr);
  EXPECT_EQ(GetTimelineTrackAnimation(nullptr, clipId), nullptr);
  EXPECT_EQ(GetFirstMemberObjectId(nullptr), ON_nil_uuid);
  AnimationClip bare;
  EXPECT_EQ(GetFirstMemberObjectId(&bare), ON_nil_uuid);

  // A clip whose owner track is gone finds no animation.
  AnimationClip orphan;
  // Only this fresh owner id is used, not the local clip: no track has it, yet CreateClip accepts
  // it.
  ON_CreateUuid(orphan.ownerTrackId);
  ON_UUID orphanId = ON_nil_uuid;
  ASSERT_TRUE(manager->CreateClip(orphanId, AnimationClip::KeyframeSegment, orphan.ownerTrackId));
  // The owner id is reported without checking that its track exists; resolving it to a track is
  // the step that fails.
  EXPECT_NE(GetTimelineTrackOwnerId(manager.get(), orphanId), ON_nil_uuid);
  EXPECT_EQ(GetTimelineTrackAnimation(manager.get(), orphanId), nullptr);
}

TEST_F(TrackLookupTest, KeysNameTheClipId) {
  const ON_UUID id = ON_UuidFromString(L"01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_EQ(ClipTypeLabelKey(id), L"Tamsorin.ClipTypeLabel." + ON_UuidToString(id));
  EXPECT_EQ(ClipTypeLabelHiddenKey(id), L"Tamsorin.ClipTypeLabelHidden." + ON_UuidToString(id));
}

// Stored text is trimmed and matched without regard to case: gd1 and xz1 get names of their own,
// gd2, bz1 and yd1 are shown in capitals, and a free text keeps its case. Blank text gives an
// empty label, for which GetTrackRoleLabel shows the default.
TEST(RoleLabelText, StoredRolesAndHiddenFlags) {
  struct Role {
    const wchar_t* stored;
    const wchar_t* label;
  } roles[] = {{L"GD1", L"Track Chain"}, {L"gd1", L"Track Chain"}, {L" xz1 ", L"Rotation"}, {L"gd2", L"GD2"},
               {L"bz1", L"BZ1"},         {L"Yd1", L"YD1"},         {L"  My role\t", L"My role"},
               {L"   ", L""},            {L"", L""}};
  for (const Role& r : roles) EXPECT_EQ(RoleLabelOfStoredText(r.stored), ON_wString(r.label)) << r.stored;

  // Blank text, 0 and false leave the label visible. The text is not read as a number or as
  // yes/no, so 00 and no both hide it.
  struct Hidden {
    const wchar_t* stored;
    bool hides;
  } hidden[] = {{L"", false}, {L"0", false}, {L"false", false}, {L" FALSE ", false}, {L"   ", false},
                {L"1", true}, {L"true", true}, {L"no", true},      {L"00", true}};
  for (const Hidden& h : hidden) EXPECT_EQ(RoleLabelHiddenBy(h.stored), h.hides) << h.stored;
}

// The order of precedence is the hidden flag, then the stored role, then the default for the
// clip's kind.
TEST_F(TrackLookupTest, RoleLabelsComeFromTheActiveDocument) {
  const ON_UUID keyClip = MakeClip(objectA, TrackType::Keyframe, AnimationClip::KeyframeSegment);
  const ON_UUID rotClip = MakeClip(objectB, TrackType::XZ1Clip, AnimationClip::RotationSegment);

  // Defaults by clip kind.
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), keyClip), L"Keyframe");
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), rotClip), L"Rotation");

  Store(L"Tamsorin.ClipTypeLabel.", keyClip, L"gd1");
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), keyClip), L"Track Chain");
  Store(L"Tamsorin.ClipTypeLabel.", keyClip, L"  ");  // blank role: the default
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), keyClip), L"Keyframe");
  Store(L"Tamsorin.ClipTypeLabel.", keyClip, L"bz1");
  Store(L"Tamsorin.ClipTypeLabelHidden.", keyClip, L"False");
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), keyClip), L"BZ1");
  Store(L"Tamsorin.ClipTypeLabelHidden.", keyClip, L"1");
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), keyClip), L"");
  // The hidden flag hides the default label too.
  Store(L"Tamsorin.ClipTypeLabelHidden.", rotClip, L"yes");
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), rotClip), L"");

  // No active document, or a nil id: the default label whatever is stored.
  RhinoApp().SetActiveDoc(nullptr);
  // A role and a hidden flag of 1 are stored for this clip, yet neither counts, as both are
  // reached through the active document.
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), keyClip), L"Keyframe");
  RhinoApp().SetActiveDoc(&doc);
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), ON_nil_uuid), L"Keyframe");
  EXPECT_EQ(GetTrackRoleLabel(nullptr, rotClip), L"");  // hidden still applies without a manager
  // Without a manager the clip's kind cannot be looked up, so even a rotation clip gets the
  // Keyframe default.
  EXPECT_EQ(GetClipTypeDefaultLabel(nullptr, rotClip), L"Keyframe");
}

// A Curl owner track overrides the clip's kind, so a keyframe clip on it reads Curl; an audio clip
// on a Keyframe track goes by its own kind.
TEST_F(TrackLookupTest, DefaultLabelsByKindAndCurlOwner) {
  const ON_UUID curlClip = MakeClip(objectA, TrackType::Curl, AnimationClip::KeyframeSegment);
  const ON_UUID audioClip = MakeClip(objectB, TrackType::Keyframe, AnimationClip::AudioSegment);
  EXPECT_EQ(GetClipTypeDefaultLabel(manager.get(), curlClip), L"Curl");  // even of kind 0
  EXPECT_EQ(GetClipTypeDefaultLabel(manager.get(), audioClip), L"Audio");
  EXPECT_EQ(GetTrackRoleLabel(manager.get(), curlClip), L"Curl");
}

TEST(RemoveAudio, KeepsTheOrderOfTheRest) {
  auto clip = [](int kind, const wchar_t* name) {
    AnimationClip c;
    c.kind = kind;
    c.name = name;
    return c;
  };
  // Kind 2 is audio. The survivors k, r and k2 must close up in their old order; the second list
  // has two audio clips side by side and nothing to keep.
  std::vector<AnimationClip> clips = {clip(2, L"a1"), clip(0, L"k"), clip(2, L"a2"), clip(1, L"r"), clip(0, L"k2")};
  RemoveAudioClips(clips);
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].name, L"k");
  EXPECT_EQ(clips[1].name, L"r");
  EXPECT_EQ(clips[2].name, L"k2");
  std::vector<AnimationClip> onlyAudio = {clip(2, L"a"), clip(2, L"b")};
  RemoveAudioClips(onlyAudio);
  EXPECT_TRUE(onlyAudio.empty());
}

// Spans are compared at the same index, and a different count is a difference. A shift of 1e-7 s
// passes and 2e-6 s does not; NaN must count as a change, although ordered comparisons with NaN
// are false.
TEST(ClipSpans, DifferOnlyBeyondTheTolerance) {
  using Spans = std::vector<ClipSpan>;
  const Spans base = {{1.0, 2.0}, {3.0, 4.5}};
  struct Case {
    Spans other;
    bool differ;
  } cases[] = {
      {{{1.0 + 1e-7, 2.0}, {3.0, 4.5 - 1e-7}}, false},
      {{{1.0 + 2e-6, 2.0}, {3.0, 4.5}}, true},
      {{{1.0, 2.0}, {3.0, 4.5 + 2e-6}}, true},
      {{{1.0, 2.0}}, true},
      {{{1.0, 2.0}, {3.0, std::nan("")}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipSpansDiffer(base, c.other), c.differ);
  EXPECT_FALSE(ClipSpansDiffer({}, {}));
}

TEST(ClipSpans, CollectedFromTheBarInItsOrder) {
  CAnimationClipControl bar;  // no window needed to hold clips
  bar.AddClip(L"b", 3.0, 1.5);
  bar.AddClip(L"a", 1.0, 0.5);
  // AddClip takes a start and a length, while a span holds start and end: b becomes 3.0..4.5. It
  // was added first but comes second, as the spans follow start time.
  const std::vector<ClipSpan> spans = CollectClipSpans(bar, true);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_DOUBLE_EQ(spans[0].first, 1.0);
  EXPECT_DOUBLE_EQ(spans[0].second, 1.5);
  EXPECT_DOUBLE_EQ(spans[1].first, 3.0);
  EXPECT_DOUBLE_EQ(spans[1].second, 4.5);
  CAnimationClipControl empty;
  EXPECT_TRUE(CollectClipSpans(empty, false).empty());
}

TEST_F(TrackLookupTest, SpansWrittenBackToRotationTracks) {
  AnimationTrack* xz1 = manager->GetOrCreateTrack(objectA, TrackType::XZ1Clip);
  ASSERT_NE(xz1, nullptr);
  xz1->SetRotationClips({{0.0, 1.0}}, 90.0);
  // Shows that keys were built from the clip; otherwise the later check that no rotation keys
  // remain would prove little.
  ASSERT_FALSE(xz1->Keyframes().empty());

  // Within 1e-7 s: unchanged, nothing applied.
  EXPECT_FALSE(ApplyClipSpansToTrack(*xz1, {{1e-7, 1.0}}, true));
  EXPECT_DOUBLE_EQ(xz1->RotationClips()[0].start, 0.0);

  // XZ1 stores the spans as given (no sorting) and keeps its angle.
  EXPECT_TRUE(ApplyClipSpansToTrack(*xz1, {{2.0, 3.0}, {0.5, 1.0}}, true));
  ASSERT_EQ(xz1->RotationClips().size(), 2u);
  EXPECT_DOUBLE_EQ(xz1->RotationClips()[0].start, 2.0);
  EXPECT_DOUBLE_EQ(xz1->GetRotationClipAngle(), 90.0);

  // An empty list clears the clips and the rotation keys built from them.
  EXPECT_TRUE(ApplyClipSpansToTrack(*xz1, {}, false));
  EXPECT_TRUE(xz1->RotationClips().empty());
  for (const AnimationKeyframe& key : xz1->Keyframes()) EXPECT_NE(key.GetKeyType(), KeyframeType::Rotation);

  // Other kinds order each pair, drop empty ones and sort.
  AnimationTrack* gd1 = manager->GetOrCreateTrack(objectB, TrackType::GD1Clip);
  ASSERT_NE(gd1, nullptr);
  // {5, 4} becomes 4..5, {1, 1} has no length and is dropped, and 0..2 moves to the front.
  EXPECT_TRUE(ApplyClipSpansToTrack(*gd1, {{5.0, 4.0}, {1.0, 1.0}, {0.0, 2.0}}, false));
  ASSERT_EQ(gd1->RotationClips().size(), 2u);
  EXPECT_DOUBLE_EQ(gd1->RotationClips()[0].start, 0.0);
  EXPECT_DOUBLE_EQ(gd1->RotationClips()[1].start, 4.0);
  EXPECT_DOUBLE_EQ(gd1->RotationClips()[1].end, 5.0);
}

}  // namespace
