#pragma once
// Event watchers. A watcher hears events only while it is registered and
// enabled. Events are raised synchronously by the document, the command
// runner and the idle pass, in registration order.
#include <vector>
#include "opennurbs.h"
#include "rh_command.h"
#include "rh_object.h"

class CRhinoDoc;

class CRhinoEventWatcher {
 public:
  CRhinoEventWatcher();
  virtual ~CRhinoEventWatcher();  // unregisters
  CRhinoEventWatcher(const CRhinoEventWatcher&) = delete;
  CRhinoEventWatcher& operator=(const CRhinoEventWatcher&) = delete;

  void Register();
  void UnRegister();
  bool IsRegistered() const { return m_registered; }
  void Enable(bool bEnable);
  bool IsEnabled() const { return m_enabled; }

  virtual void OnNewDocument(CRhinoDoc&) {}
  virtual void OnCloseDocument(CRhinoDoc&) {}
  virtual void OnBeginOpenDocument(CRhinoDoc&, const wchar_t* filename, bool bMerge, bool bReference) {}
  virtual void OnEndOpenDocument(CRhinoDoc&, const wchar_t* filename, bool bMerge, bool bReference) {}
  virtual void OnBeginSaveDocument(CRhinoDoc&, const wchar_t* filename, bool bExportSelected) {}
  virtual void OnEndSaveDocument(CRhinoDoc&, const wchar_t* filename, bool bExportSelected) {}
  virtual void OnBeginCommand(const CRhinoCommand&, const CRhinoCommandContext&) {}
  virtual void OnEndCommand(const CRhinoCommand&, const CRhinoCommandContext&, CRhinoCommand::result) {}
  virtual void OnAddObject(CRhinoDoc&, CRhinoObject&) {}
  virtual void OnDeleteObject(CRhinoDoc&, CRhinoObject&) {}
  virtual void OnUnDeleteObject(CRhinoDoc&, CRhinoObject&) {}
  virtual void OnReplaceObject(CRhinoDoc&, CRhinoObject& old_object, CRhinoObject& new_object) {}
  virtual void OnModifyObjectAttributes(CRhinoDoc&, CRhinoObject&, const CRhinoObjectAttributes& old_attributes) {}
  virtual void OnSelectObject(CRhinoDoc&, const CRhinoObject&) {}
  virtual void OnDeselectObject(CRhinoDoc&, const CRhinoObject&) {}
  virtual void OnSelectObjects(CRhinoDoc&, const std::vector<const CRhinoObject*>&) {}
  virtual void OnDeselectObjects(CRhinoDoc&, const std::vector<const CRhinoObject*>&) {}
  virtual void OnDeselectAllObjects(CRhinoDoc&, int count) {}

 private:
  bool m_registered = false;
  bool m_enabled = false;
};

// The newer watcher kind: one notification each, tied to a plug-in id.
class CRhinoEventWatcherEx {
 public:
  explicit CRhinoEventWatcherEx(ON_UUID plug_in_id = ON_nil_uuid) : m_plugin_id(plug_in_id) {}
  virtual ~CRhinoEventWatcherEx();  // unregisters
  CRhinoEventWatcherEx(const CRhinoEventWatcherEx&) = delete;
  CRhinoEventWatcherEx& operator=(const CRhinoEventWatcherEx&) = delete;
  bool Register();
  bool Unregister();
  bool IsRegistered() const { return m_registered; }
  void Enable(bool bEnable) { m_enabled = bEnable; }
  bool IsEnabled() const { return m_enabled; }
  ON_UUID PlugInId() const { return m_plugin_id; }
  virtual int Kind() const = 0;

 private:
  ON_UUID m_plugin_id;
  bool m_registered = false;
  bool m_enabled = false;
};

class CRhinoGripObject;

// Raised once per transform operation, before the document changes.
class CRhinoOnTransformObject : public CRhinoEventWatcherEx {
 public:
  using CRhinoEventWatcherEx::CRhinoEventWatcherEx;
  struct CParameters {
    unsigned int m_rhino_doc_sn = 0;
    int m_objectCount = 0;
    const CRhinoObject* const* m_objects = nullptr;
    int m_gripCount = 0;
    const CRhinoGripObject* const* m_grips = nullptr;
    ON_Xform m_xform;
    bool m_bCopy = false;
    unsigned int m_event_serial_number = 0;  // shared with the matching after-transform event
  };
  virtual void Notify(const CParameters& params) = 0;
  int Kind() const override { return 1; }
};

// Raised once the transform operation of the same event number is done.
class CRhinoAfterTransformObject : public CRhinoEventWatcherEx {
 public:
  using CRhinoEventWatcherEx::CRhinoEventWatcherEx;
  struct CParameters {
    unsigned int m_rhino_doc_sn = 0;
    unsigned int m_event_serial_number = 0;
  };
  virtual void Notify(const CParameters& params) = 0;
  int Kind() const override { return 2; }
};

// Raised on each idle pass.
class CRhinoIsIdle : public CRhinoEventWatcherEx {
 public:
  using CRhinoEventWatcherEx::CRhinoEventWatcherEx;
  struct CParameter {
    unsigned int m_idle_count = 0;  // passes since the host started
  };
  virtual void Notify(const CParameter& param) = 0;
  int Kind() const override { return 3; }
};

namespace vorlane::host {
// The watchers of both kinds that are registered now.
int RegisteredWatcherCount();
}  // namespace vorlane::host
