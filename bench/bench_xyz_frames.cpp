// Reading the frames of many framed objects: from the document (attribute
// strings completed from user data) and from a batch cache.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "rhinoSdk.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZFrameStore.h"

namespace {

// The two benchmarks time the same GetFrame calls over the same objects, first with no batch cache
// in scope and then inside a BatchCacheScope. The constructor gives each object its frame twice,
// as user data on the geometry and as strings in the attributes. The object pointers are borrowed
// from the document, so they are valid only while it lives.
struct FramedDocument {
  std::unique_ptr<CRhinoDoc> doc = std::make_unique<CRhinoDoc>();
  std::vector<const CRhinoObject*> objects;
  explicit FramedDocument(int count) {
    for (int i = 0; i < count; ++i) {
      ON_Point* point = new ON_Point(ON_3dPoint(i, 0, 0));
      auto* data = new CXYZBasePointUserData();
      data->SetBasePoint(ON_3dPoint(i, 0, 0));
      // X points along world Y and Y along negative world X, a quarter turn about Z, so the frame
      // differs from the world axes. The attribute frame below uses the same axes.
      data->SetAxes(ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0), ON_3dVector(0, 0, 1));
      point->AttachUserData(data);
      ON_3dmObjectAttributes a;
      XYZFrame f;
      f.hasPoint = true;
      f.point = ON_3dPoint(i, 0, 0);
      f.hasFrame = true;
      f.frame = ON_Plane(f.point, ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
      // Extents are set only in the attribute strings; the user data above gets none.
      f.hasExtents = true;
      f.extents = ON_3dVector(1, 2, 3);
      UpdateFrameUserStrings(a, f);
      CRhinoObject* object = CRhinoObject::CreateForGeometry(point, a);
      doc->AddObject(object);
      objects.push_back(object);
    }
  }
};

constexpr int kObjectCount = 10000;

void BM_GetFrameFromDocument(benchmark::State& state) {
  FramedDocument d(kObjectCount);
  for (auto _ : state) {
    for (const CRhinoObject* object : d.objects) {
      XYZFrame f;
      benchmark::DoNotOptimize(BasePointInterop::GetFrame(object, f));
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_GetFrameFromDocument)->Unit(benchmark::kMillisecond);

void BM_GetFrameFromBatchCache(benchmark::State& state) {
  FramedDocument d(kObjectCount);
  XYZFrameBatchCache cache;
  // The cache is filled before the scope opens, so these reads come from the objects themselves
  // and stay outside the timing.
  for (const CRhinoObject* object : d.objects) {
    XYZFrame f;
    BasePointInterop::GetFrame(object, f);
    cache[object->Id()] = f;
  }
  // Declared after the cache and the document, so the scope ends before either is destroyed.
  BasePointInterop::BatchCacheScope scope(cache);
  for (auto _ : state) {
    for (const CRhinoObject* object : d.objects) {
      XYZFrame f;
      benchmark::DoNotOptimize(BasePointInterop::GetFrame(object, f));
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(BM_GetFrameFromBatchCache)->Unit(benchmark::kMillisecond);

}  // namespace
