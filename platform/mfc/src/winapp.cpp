// The application object and the library entry routine that drives it.
#include <algorithm>

#include "mfc/afx.h"

namespace {
std::vector<CWinApp *> &Apps() {
  static std::vector<CWinApp *> *apps = new std::vector<CWinApp *>();  // outlives every app
  return *apps;
}
}  // namespace

CWinApp::CWinApp(const char *lpszAppName) : m_pszAppName(lpszAppName) {
  try {
    Apps().push_back(this);
  } catch (...) {
    // Not listed: AfxGetApp does not see it, the object itself works.
  }
}

CWinApp::~CWinApp() {
  auto &a = Apps();
  a.erase(std::remove(a.begin(), a.end(), this), a.end());
}

BOOL CWinApp::InitInstance() { return 1; }
int CWinApp::ExitInstance() { return 0; }

CWinApp *AfxGetApp() { return Apps().empty() ? nullptr : Apps().back(); }
const std::vector<CWinApp *> &AfxGetApps() { return Apps(); }

AfxDllEntry::AfxDllEntry(CWinApp &app) : app_(app), started_(app.InitInstance()) {}
AfxDllEntry::~AfxDllEntry() { app_.ExitInstance(); }
