// The AI assistant's endpoint on the speed-curve page: the AI button's
// context menu (the user's own endpoint, or the relay server with its
// connection test), the three prompts that edit the endpoint and the message
// shown when it is missing. The values live in the network settings, which
// keep the API key protected; the key is typed into a masked prompt and never
// shown, logged or written into the chat.
#include "common/Localization.h"
#include "net/HttpClient.h"
#include "net/NetworkSettings.h"
#include "speedcurve/AiExchange.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "speedcurve_ui/TextInputDialog.h"

namespace {

constexpr UINT kAiMenuOwnEndpoint = 1001;
constexpr UINT kAiMenuServerTest = 1002;

// One prompt of the three; false when it did not end with OK.
bool PromptAiValue(CWnd* parent, const ON_wString& caption, const ON_wString& label, const ON_wString& current,
                   bool masked, ON_wString& value) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());  // the prompt's template is the plug-in's
  CTextInputDialog prompt(caption.Array(), label.Array(), current.Array(), parent, masked ? 1 : 0);
  if (prompt.DoModal() != IDOK) return false;
  value = ON_wString(prompt.GetText().GetString());
  value.TrimLeftAndRight(L" \t\r\n");
  return true;
}

}  // namespace

void CSpeedCurveInspectorDialog::OnContextMenu(CWnd* window, CPoint point) {
  if (window && ::IsWindow(m_aiToggle.m_hWnd) && window->m_hWnd == m_aiToggle.m_hWnd) {
    if (ShowAiMenu(point)) return;
  } else if (window && ::IsWindow(m_templateList.m_hWnd) && window->m_hWnd == m_templateList.m_hWnd) {
    ShowTemplateListMenu(point);
    return;
  }
  CInspectorPageStandIn::OnContextMenu(window, point);
}

bool CSpeedCurveInspectorDialog::ShowAiMenu(CPoint point) {
  if (point.x == -1 && point.y == -1) {
    CRect button;
    m_aiToggle.GetWindowRect(&button);
    point = button.CenterPoint();
  }
  CMenu menu;
  if (!menu.CreatePopupMenu()) return true;
  NetworkSettings& settings = PluginNetworkSettings();
  const bool proxy = settings.UseServerProxy();
  menu.AppendMenu(MF_STRING | (proxy ? 0u : MF_CHECKED), kAiMenuOwnEndpoint,
                  Tr(L"speedcurve.ai.menu.api_settings", L"自定义API（本地输入）").Array());
  menu.AppendMenu(MF_STRING | (proxy ? MF_CHECKED : 0u), kAiMenuServerTest,
                  Tr(L"speedcurve.ai.menu.quelmar_server_test", L"Quelmar联网测试（走服务器）").Array());
  const UINT command = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this));
  menu.DestroyMenu();
  if (command == kAiMenuOwnEndpoint) {
    if (EditAiEndpointSettings()) {
      settings.SetUseServerProxy(false);
      AddAiChatTurn(false, Tr(L"speedcurve.ai.mode.local", L"已切换为本地自定义 API。").Array(), false, true);
    }
    return true;
  }
  if (command == kAiMenuServerTest) {
    // The mode is the relay server from now on, whatever the test finds.
    settings.SetUseServerProxy(true);
    const NetRequestResult result = settings.PingAiServer();
    const ON_wString caption = Tr(L"speedcurve.ai.caption", L"AI");
    const ON_wString text = result.ok
                                ? TrFormat(L"speedcurve.ai.server_test.ok_fmt", L"服务器连接正常（HTTP %d）：%s",
                                           result.status, result.message.Array())
                                : TrFormat(L"speedcurve.ai.server_test.fail_fmt", L"服务器连接失败（HTTP %d）：%s",
                                           result.status, result.message.Array());
    // The server's message is outside text: the box shows it bounded as the chat does.
    const std::wstring shown = BoundAiText(text.Array());
    AddAiChatTurn(false, shown, !result.ok, true);
    MessageBox(shown.c_str(), caption.Array(), result.ok ? MB_ICONINFORMATION : MB_ICONWARNING);
    return true;
  }
  return false;  // dismissed: the default handling follows
}

bool CSpeedCurveInspectorDialog::EditAiEndpointSettings() {
  const ON_wString caption = Tr(L"speedcurve.ai.settings.caption", L"AI API Settings");
  NetworkSettings& settings = PluginNetworkSettings();
  const AiEndpointSettings current = settings.GetAiEndpointValues();
  AiEndpointSettings typed;
  // Nothing is stored before all three prompts ended with OK.
  if (!PromptAiValue(this, caption, Tr(L"speedcurve.ai.settings.base_url.label", L"Base URL"), current.baseUrl, false,
                     typed.baseUrl))
    return false;
  if (!PromptAiValue(this, caption, Tr(L"speedcurve.ai.settings.model.label", L"Model"), current.model, false,
                     typed.model))
    return false;
  if (!PromptAiValue(this, caption, Tr(L"speedcurve.ai.settings.api_key.label", L"API Key"), current.apiKey, true,
                     typed.apiKey))
    return false;
  if (typed.baseUrl.IsEmpty() || typed.model.IsEmpty() || typed.apiKey.IsEmpty()) {
    MessageBox(Tr(L"speedcurve.ai.settings.err.required", L"base_url / model / api_key are required.").Array(),
               caption.Array(), MB_ICONWARNING);
    return false;
  }
  settings.SetAiEndpoint(typed);
  AddAiChatTurn(false, Tr(L"speedcurve.ai.settings.saved", L"Saved.").Array(), false, true);
  return true;
}

void CSpeedCurveInspectorDialog::ShowAiNotConfigured(const std::wstring& detail) {
  std::wstring text =
      Tr(L"speedcurve.ai.settings.not_configured",
         L"AI API is not configured.\r\n\r\nRight-click the AI button to set base_url / model / api_key.")
          .Array();
  if (!detail.empty()) text += L"\r\n\r\n" + detail;
  AddAiChatTurn(false, text, true, true);
  MessageBox(text.c_str(), Tr(L"speedcurve.ai.settings.caption", L"AI API Settings").Array(), MB_ICONINFORMATION);
}
