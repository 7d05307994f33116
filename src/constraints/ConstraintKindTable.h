#pragma once
// The constraint kinds, declared once. Each row names its record, its list
// in KinematicConstraintState, its type number and name, the part each of
// its object ids plays, the two objects a list entry shows, the key the
// remap keeps one record per, and its stored fields. The rows run in the
// lists' stored order (the archive's order, which is not the order of the
// type numbers), and every walk over the kinds follows it. A row declares
// its kind's Rebind and Lines hooks; their code lives with the rebind and
// the guide lines (or in a new kind's own file). A row with a stage in the
// Apply pass declares it (AddApplyStage) and its pipeline rank, which says
// where the stage runs: the pass runs the stages by rank, not in the
// stored order. The Add operations, pose nodes and commands are the kind's
// own and stay with their subsystems.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "constraints/ConstraintRecords.h"

class CRhinoDoc;

namespace KinematicConstraints {

class ConstraintLineBuilder;
struct ApplyGraph;  // ApplyGraph.h

// The parts an object plays in a record.
enum class Role {
  Driven,    // moved by the record: occupied
  Placed,    // placed by the record from other objects: a user's move of it rebinds
  Follower,  // collected as a follower (a Rivet's or Rail's anchor is not)
  Involved,  // any object the record names: every object-id field
  Removal,   // names the record for removal by objects
};

// What every row shares: the record, its list and its number.
template <class R, std::vector<R> KinematicConstraintState::*L>
struct ConstraintKindRow {
  using Record = R;
  static constexpr KinematicConstraintType kType = R::kType;
  static std::vector<R>& List(KinematicConstraintState& state) { return state.*L; }
  static const std::vector<R>& List(const KinematicConstraintState& state) { return state.*L; }
  // The first part minor version holding the list; older parts lack it.
  static constexpr int kSinceMinor = 0;
  // A new Link2Pin rod replaces the kind's records whose followerId it is
  // (the driver-follower kinds and Look; a Rivet or Rail keeps its own).
  static constexpr bool kReplacedByLinkageRod = false;
};

// A row with RemapKeyOf(record, key) names one driven object per key: the
// remap keeps the first record per key (false from RemapKeyOf: the record
// goes). A row without one keeps all its records.
template <class Kind>
concept KeepsOnePerKey = requires(const typename Kind::Record& r, typename Kind::RemapKey& key) {
  { Kind::RemapKeyOf(r, key) } -> std::same_as<bool>;
};

// A record naming one driven object per key: the remap keeps the first
// record per non-nil key.
template <class R, ON_UUID R::*Key>
struct OnePerKey {
  using RemapKey = ON_UUID;
  static bool RemapKeyOf(const R& r, ON_UUID& key) {
    key = r.*Key;
    return !IdsEqual(key, ON_nil_uuid);
  }
};

// The driver-follower pairs: the driver leads, the follower is driven.
struct PairRoles {
  template <class Rec, class Visit>
  static void Roles(Rec& r, Role role, Visit&& visit) {
    if (role == Role::Involved || role == Role::Removal) visit(r.driverId);
    visit(r.followerId);
  }
  template <class Rec>
  static void Ends(const Rec& r, ON_UUID& first, ON_UUID& second) {
    first = r.driverId, second = r.followerId;
  }
};

// Rivet and Rail: the anchor is driven too (a locked follower pulls it), but
// it is neither a follower nor placed.
struct AnchorRoles {
  template <class Rec, class Visit>
  static void Roles(Rec& r, Role role, Visit&& visit) {
    if (role != Role::Follower && role != Role::Placed) visit(r.anchorId);
    visit(r.followerId);
  }
  template <class Rec>
  static void Ends(const Rec& r, ON_UUID& first, ON_UUID& second) {
    first = r.anchorId, second = r.followerId;
  }
};

// Kinds that share one Apply stage share its rank and its hook: the IK
// kinds' records are solved in one stage, the planar limbs then the chains.
struct IKStage {
  static constexpr int kApplyRank = 90;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
};

// ---- the rows, in stored order ----
// Fields(f, r) states the stored fields in their stored order; f is the
// archive part's field pass (it reads or writes each). RecordBytes(minor)
// is the least one stored record takes. Each row declares its hooks, which
// the kind's code defines: Rebind (recomputes the bind data from the poses;
// leaves it when a pose is missing or does not invert) with kBind (the
// fields that Rebind writes, as member pointers: the bind an undo of the
// user's move puts back, leaving ids, flags and settings), Lines (the record's
// guide lines) and, for a kind the Apply graph solves, AddApplyStage (adds
// the stage's nodes and points each object it solves at its newest pose)
// with kApplyRank (the stage's place in the pipeline, lower first: the
// pairs, then the linkage, distance, IK, Look and pin stages, which read
// what the stages before them solved, and Fixed last). The ranks leave
// room between them.

struct FollowKind : ConstraintKindRow<FollowConstraint, &KinematicConstraintState::follows>,
                    PairRoles,
                    OnePerKey<FollowConstraint, &FollowConstraint::followerId> {
  static constexpr bool kReplacedByLinkageRod = true;
  static constexpr const wchar_t* kName = L"Follow";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::offset);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 10;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 74; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.driverId), f(r.followerId), f(r.offset), f(r.followRotation);
  }
};

struct AttachKind : ConstraintKindRow<AttachConstraint, &KinematicConstraintState::attaches>,
                    PairRoles,
                    OnePerKey<AttachConstraint, &AttachConstraint::followerId> {
  static constexpr bool kReplacedByLinkageRod = true;
  static constexpr const wchar_t* kName = L"Attach";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::localPose);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 20;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 177; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.driverId), f(r.followerId), f(r.localPose);
  }
};

struct LookKind : ConstraintKindRow<LookConstraint, &KinematicConstraintState::looks>,
                  OnePerKey<LookConstraint, &LookConstraint::followerId> {
  static constexpr bool kReplacedByLinkageRod = true;
  static constexpr const wchar_t* kName = L"Look";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::aimPoint, &Record::targetPoint, &Record::upCaptured,
                                                &Record::upHint, &Record::upHintSecondary);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 100;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 119; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.targetId), f(r.followerId), f(r.lookAxis), f(r.lockUp), f(r.upObjectId);
    f(r.useAimPoint), f(r.aimPoint), f(r.targetPoint);
  }
  template <class Rec, class Visit>
  static void Roles(Rec& r, Role role, Visit&& visit) {
    if (role != Role::Driven && role != Role::Follower && role != Role::Placed) visit(r.targetId);
    visit(r.followerId);
    if (role == Role::Involved || (role == Role::Removal && r.lockUp)) visit(r.upObjectId);
  }
  static void Ends(const Record& r, ON_UUID& first, ON_UUID& second) { first = r.targetId, second = r.followerId; }
};

// Two records of one piston follower both stay through a remap.
struct PistonKind : ConstraintKindRow<PistonConstraint, &KinematicConstraintState::pistons>, PairRoles {
  static constexpr bool kReplacedByLinkageRod = true;
  static constexpr const wchar_t* kName = L"Piston";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::slideOrigin, &Record::slideAxis, &Record::crankRadius,
                                                &Record::rodLength, &Record::hasLastSlide, &Record::lastSlide);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 60;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 146; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.driverId), f(r.followerId), f(r.crankPinLocal), f(r.slideOrigin), f(r.slideAxis);
    f(r.crankRadius), f(r.rodLength), f(r.hasLastSlide), f(r.lastSlide);
  }
};

struct HingeKind : ConstraintKindRow<HingeConstraint, &KinematicConstraintState::hinges>,
                   PairRoles,
                   OnePerKey<HingeConstraint, &HingeConstraint::followerId> {
  static constexpr bool kReplacedByLinkageRod = true;
  static constexpr const wchar_t* kName = L"Hinge";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::refAxis, &Record::axis, &Record::followerBindPose);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 30;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 251; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.driverId), f(r.followerId), f(r.refAxis), f(r.axis), f(r.followerBindPose);
    f(r.invert), f(r.angleOffset), f(r.limitEnabled), f(r.minAngle), f(r.maxAngle);
  }
};

struct SliderKind : ConstraintKindRow<SliderConstraint, &KinematicConstraintState::sliders>,
                    PairRoles,
                    OnePerKey<SliderConstraint, &SliderConstraint::followerId> {
  static constexpr bool kReplacedByLinkageRod = true;
  static constexpr const wchar_t* kName = L"Slider";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::driverBindOrigin, &Record::followerBindOrigin, &Record::axis,
                                                &Record::followerAxisX, &Record::followerAxisY, &Record::followerAxisZ);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 40;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 219; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.driverId), f(r.followerId), f(r.driverBindOrigin), f(r.followerBindOrigin), f(r.axis);
    f(r.followerAxisX), f(r.followerAxisY), f(r.followerAxisZ), f(r.invert), f(r.offset), f(r.limitEnabled);
    f(r.minOffset), f(r.maxOffset);
  }
};

struct ScrewKind : ConstraintKindRow<ScrewConstraint, &KinematicConstraintState::screws>,
                   PairRoles,
                   OnePerKey<ScrewConstraint, &ScrewConstraint::followerId> {
  static constexpr bool kReplacedByLinkageRod = true;
  static constexpr const wchar_t* kName = L"Screw";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind =
      std::make_tuple(&Record::refAxis, &Record::axis, &Record::followerBindOrigin, &Record::followerAxisX,
                      &Record::followerAxisY, &Record::followerAxisZ, &Record::hasLastAngle, &Record::lastAngle);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 50;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 236; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.driverId), f(r.followerId), f(r.refAxis), f(r.axis), f(r.followerBindOrigin);
    f(r.followerAxisX), f(r.followerAxisY), f(r.followerAxisZ), f(r.invert), f(r.pitch), f(r.offset);
    f(r.limitEnabled), f(r.minTravel), f(r.maxTravel), f(r.hasLastAngle), f(r.lastAngle);
  }
};

struct Link2PinKind : ConstraintKindRow<Link2PinConstraint, &KinematicConstraintState::link2Pins>,
                      OnePerKey<Link2PinConstraint, &Link2PinConstraint::rodId> {
  static constexpr const wchar_t* kName = L"Link2Pin";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::axis, &Record::pinDistance, &Record::rodLocalPose);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 70;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 225; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.rodId), f(r.sharedPinId), f(r.endPinId), f(r.axis), f(r.pinDistance);
    f(r.rodLocalPose);
  }
  template <class Rec, class Visit>
  static void Roles(Rec& r, Role role, Visit&& visit) {
    visit(r.rodId);
    if (role == Role::Involved || role == Role::Removal) visit(r.sharedPinId), visit(r.endPinId);
  }
  static void Ends(const Record& r, ON_UUID& first, ON_UUID& second) { first = r.rodId, second = r.sharedPinId; }
};

struct DistanceKind : ConstraintKindRow<DistanceConstraint, &KinematicConstraintState::distances>,
                      PairRoles,
                      OnePerKey<DistanceConstraint, &DistanceConstraint::followerId> {
  static constexpr bool kReplacedByLinkageRod = true;
  static constexpr const wchar_t* kName = L"Distance";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::distance, &Record::direction);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 80;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int RecordBytes(int) { return 81; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.driverId), f(r.followerId), f(r.distance), f(r.direction);
  }
};

struct FixedKind : ConstraintKindRow<FixedConstraint, &KinematicConstraintState::fixeds> {
  static constexpr const wchar_t* kName = L"Fixed";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::pose);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 120;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int kSinceMinor = 2;
  static constexpr int RecordBytes(int) { return 161; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.objectId), f(r.pose);
  }
  template <class Rec, class Visit>
  static void Roles(Rec& r, Role, Visit&& visit) {
    visit(r.objectId);
  }
  static void Ends(const Record& r, ON_UUID& first, ON_UUID&) { first = r.objectId; }
};

// Rivet and Rail have no Apply stage: the post-passes place their followers
// after the commit.
struct RivetKind : ConstraintKindRow<RivetConstraint, &KinematicConstraintState::rivets>, AnchorRoles {
  static constexpr const wchar_t* kName = L"Rivet";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::pinPoint, &Record::pinAxis);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kSinceMinor = 1;
  static constexpr int RecordBytes(int minor) { return minor >= 3 ? 121 : 97; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.anchorId), f(r.followerId), f(r.pinPoint), f(r.pinAxis);
    // Parts of minor 1 and 2 end the record there; minor 0 holds no rivets.
    if (!f.Reading() || f.Minor() >= 3) f(r.refPoint);
  }
  // The key is the ordered pair; one tying an object to itself goes.
  using RemapKey = std::pair<ON_UUID, ON_UUID>;
  static bool RemapKeyOf(const Record& r, RemapKey& key) {
    key = {r.anchorId, r.followerId};
    return !IdsEqual(r.anchorId, ON_nil_uuid) && !IdsEqual(r.followerId, ON_nil_uuid) &&
           !IdsEqual(r.anchorId, r.followerId);
  }
};

struct RailKind : ConstraintKindRow<RailConstraint, &KinematicConstraintState::rails>, AnchorRoles {
  static constexpr const wchar_t* kName = L"Rail";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::railPoint, &Record::railAxis);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kSinceMinor = 4;
  static constexpr int RecordBytes(int) { return 122; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.anchorId), f(r.followerId), f(r.railPoint), f(r.railAxis), f(r.refPoint);
    f(r.lockTwist);
  }
};

struct PinJointKind : ConstraintKindRow<PinJointConstraint, &KinematicConstraintState::pinJoints> {
  static constexpr const wchar_t* kName = L"PinJoint";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind =
      std::make_tuple(&Record::markerLocalPose, &Record::pinPoint, &Record::pinAxis, &Record::refPoint);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int kApplyRank = 110;
  static void AddApplyStage(ApplyGraph& g, KinematicConstraintState& state);
  static constexpr int kSinceMinor = 5;
  static constexpr int RecordBytes(int) { return 265; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.bodyAId), f(r.bodyBId), f(r.pinMarkerId), f(r.markerLocalPose), f(r.pinPoint);
    f(r.pinAxis), f(r.refPoint);
  }
  // Body B is placed at the pin; body A and the marker only lead it.
  template <class Rec, class Visit>
  static void Roles(Rec& r, Role role, Visit&& visit) {
    if (role != Role::Placed) visit(r.bodyAId);
    visit(r.bodyBId);
    if (role != Role::Placed) visit(r.pinMarkerId);
  }
  static void Ends(const Record& r, ON_UUID& first, ON_UUID& second) { first = r.bodyAId, second = r.bodyBId; }
};

struct PlanarIKKind : ConstraintKindRow<PlanarIKConstraint, &KinematicConstraintState::planarIKs>,
                      OnePerKey<PlanarIKConstraint, &PlanarIKConstraint::endId>,
                      IKStage {
  static constexpr const wchar_t* kName = L"PlanarIK";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::midLocalPose, &Record::endLocalPose, &Record::upperLength,
                                                &Record::lowerLength, &Record::bendSign);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int RecordBytes(int) { return 373; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.rootId), f(r.midId), f(r.endId), f(r.targetId), f(r.poleId), f(r.midLocalPose);
    f(r.endLocalPose), f(r.upperLength), f(r.lowerLength), f(r.bendSign);
  }
  template <class Rec, class Visit>
  static void Roles(Rec& r, Role role, Visit&& visit) {
    visit(r.rootId), visit(r.midId), visit(r.endId);
    if (role == Role::Involved || role == Role::Removal) visit(r.targetId), visit(r.poleId);
  }
  static void Ends(const Record& r, ON_UUID& first, ON_UUID& second) { first = r.rootId, second = r.endId; }
};

struct IKChainKind : ConstraintKindRow<IKChainConstraint, &KinematicConstraintState::ikChains>, IKStage {
  static constexpr const wchar_t* kName = L"IKChain";
  static void Rebind(const CRhinoDoc& doc, const PoseMap& poses, Record& r);
  static constexpr auto kBind = std::make_tuple(&Record::boneLocalPoses, &Record::boneLengths, &Record::hasLastSolution,
                                                &Record::lastJointPoints);
  static void Lines(ConstraintLineBuilder& lines, const Record& r);
  static constexpr int RecordBytes(int) { return 70; }
  template <class F>
  static void Fields(F& f, Record& r) {
    f(r.id), f(r.enabled), f(r.mode);
    f.List(r.jointIds, 16);
    f(r.targetId), f(r.poleId);
    f.List(r.boneLocalPoses, 128);
    f.List(r.boneLengths, 8);
    f(r.hasLastSolution);
    f.List(r.lastJointPoints, 24);
  }
  template <class Rec, class Visit>
  static void Roles(Rec& r, Role role, Visit&& visit) {
    for (auto& joint : r.jointIds) visit(joint);
    if (role == Role::Involved || role == Role::Removal) visit(r.targetId), visit(r.poleId);
  }
  static void Ends(const Record& r, ON_UUID& first, ON_UUID& second) {
    if (!r.jointIds.empty()) first = r.jointIds.front(), second = r.jointIds.back();
  }
  // A chain is keyed by its tip.
  using RemapKey = ON_UUID;
  static bool RemapKeyOf(const Record& r, ON_UUID& key) {
    key = IKChainTipId(r);
    return !IdsEqual(key, ON_nil_uuid);
  }
};

// ---- the table ----

// A row whose kind the Apply graph solves.
template <class Kind>
concept HasApplyStage = requires(ApplyGraph& g, KinematicConstraintState& state) {
  { Kind::kApplyRank } -> std::convertible_to<int>;
  Kind::AddApplyStage(g, state);
};

using ApplyStageFn = void (*)(ApplyGraph& g, KinematicConstraintState& state);
struct ApplyStageStep {
  int rank = 0;
  ApplyStageFn add = nullptr;
};
// The Apply stages in pipeline order, one step per stage.
template <std::size_t N>
struct ApplyPipeline {
  std::array<ApplyStageStep, N> steps{};
  std::size_t count = 0;
  // No two stages at one rank: a rank that rows share is one stage.
  constexpr bool RanksDistinct() const {
    for (std::size_t i = 1; i < count; ++i)
      if (steps[i].rank == steps[i - 1].rank) return false;
    return true;
  }
};

template <class... Kinds>
struct ConstraintKindList {
  static constexpr int kCount = sizeof...(Kinds);
  // The newest list's part minor version.
  static constexpr int kNewestSinceMinor = std::max({Kinds::kSinceMinor...});
  // Calls visit(Kind{}) for each row, in stored order.
  template <class Visit>
  static constexpr void ForEach(Visit&& visit) {
    (visit(Kinds{}), ...);
  }
  // The rows' stages by ascending rank; rows sharing a stage (one rank, one
  // hook) give it once.
  static constexpr ApplyPipeline<sizeof...(Kinds)> ApplyStages() {
    ApplyPipeline<sizeof...(Kinds)> pipeline;
    ForEach([&](auto kind) {
      using Kind = decltype(kind);
      if constexpr (HasApplyStage<Kind>) {
        const ApplyStageStep step{Kind::kApplyRank, &Kind::AddApplyStage};
        std::size_t at = pipeline.count;
        while (at > 0 && pipeline.steps[at - 1].rank > step.rank) --at;
        if (at > 0 && pipeline.steps[at - 1].rank == step.rank && pipeline.steps[at - 1].add == step.add) return;
        for (std::size_t i = pipeline.count; i > at; --i) pipeline.steps[i] = pipeline.steps[i - 1];
        pipeline.steps[at] = step;
        ++pipeline.count;
      }
    });
    return pipeline;
  }
};

using ConstraintKinds =
    ConstraintKindList<FollowKind, AttachKind, LookKind, PistonKind, HingeKind, SliderKind, ScrewKind, Link2PinKind,
                       DistanceKind, FixedKind, RivetKind, RailKind, PinJointKind, PlanarIKKind, IKChainKind>;
static_assert(ConstraintKinds::kCount == kKinematicConstraintTypeCount, "one row per kind");
static_assert(
    [] {
      unsigned seen = 0;
      ConstraintKinds::ForEach([&](auto kind) { seen |= 1u << static_cast<int>(decltype(kind)::kType); });
      return seen == (1u << kKinematicConstraintTypeCount) - 1;
    }(),
    "each type number in one row");
static_assert(ConstraintKinds::ApplyStages().RanksDistinct(), "rows of one Apply rank share its stage");

// The row of a record type.
template <class Record, class List>
struct KindOfList;
template <class Record, class... Kinds>
struct KindOfList<Record, ConstraintKindList<Kinds...>> {
  static constexpr std::size_t Index() {
    constexpr bool matches[] = {std::is_same_v<Record, typename Kinds::Record>...};
    std::size_t i = 0;
    while (i < sizeof...(Kinds) && !matches[i]) ++i;
    return i;
  }
  static_assert(Index() < sizeof...(Kinds), "a record type with a row");
  using type = std::tuple_element_t<Index(), std::tuple<Kinds...>>;
};
template <class Record>
using KindOfRecord = typename KindOfList<std::remove_const_t<Record>, ConstraintKinds>::type;

// The name of a kind (the type's own), null for a number outside the table.
const wchar_t* ConstraintKindName(KinematicConstraintType type);

}  // namespace KinematicConstraints

// The lists, walked in the table's order.
template <class Visit>
void KinematicConstraintState::ForEachList(Visit&& visit) {
  KinematicConstraints::ConstraintKinds::ForEach([&](auto kind) { visit(decltype(kind)::List(*this)); });
}
template <class Visit>
void KinematicConstraintState::ForEachList(Visit&& visit) const {
  KinematicConstraints::ConstraintKinds::ForEach([&](auto kind) { visit(decltype(kind)::List(*this)); });
}
