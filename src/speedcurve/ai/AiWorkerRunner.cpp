/*
 * Keeps a cancel flag and a process handle under one mutex, while the script, file and worker
 * functions clear their outputs and return empty or false.
 */
#include "speedcurve/ai/AiWorkerRunner.h"

std::wstring GetPluginModuleFolder() { return std::wstring(); }
std::wstring FindAiWorkerScript(const std::wstring&) { return std::wstring(); }
std::wstring MakeAiStatusFilePath() { return std::wstring(); }

void AiProcessControl::Cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cancelled = true;
}
bool AiProcessControl::Cancelled() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_cancelled;
}
// The flag is tested and the handle stored under the same lock, so a Cancel cannot slip in
// between. After a Cancel, Attach refuses and the handle is not kept.
bool AiProcessControl::Attach(HANDLE process) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_cancelled) return false;
  m_process = process;
  return true;
}
void AiProcessControl::Detach() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The handle is only forgotten, not closed.
  m_process = nullptr;
}

bool RunLocalAiWorker(const std::wstring&, const std::string&, DWORD, std::string& reply, std::wstring* error,
                      AiProcessControl*) {
  reply.clear();
  // error is optional and may be null.
  if (error) error->clear();
  return false;
}
bool ReadWholeFile(const std::wstring&, std::string& bytes, std::wstring* error) {
  bytes.clear();
  if (error) error->clear();
  return false;
}
bool WriteWholeFile(const std::wstring&, const std::string&, std::wstring* error) {
  if (error) error->clear();
  return false;
}
std::wstring FormatWin32ErrorText(DWORD) { return std::wstring(); }
