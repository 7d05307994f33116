// The export button and the "..." menu's "Export ABC": the Alembic export
// arrives with its own subsystem; until then the button says so and changes
// nothing.
#include "common/Localization.h"
#include "rh_app.h"
#include "timeline/AnimationTimelineDialog.h"

void CAnimationTimelineDialog::OnButtonExportAbc() {
  RhinoApp().Print(L"%ls", Tr("err.abc.not_available", L"[ABC Export] Alembic export is not available yet.\n").Array());
}
