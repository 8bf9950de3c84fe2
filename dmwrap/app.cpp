// The library's application object, driven by the framework's entry routine for libraries;
// the wrapper has no start-up or shut-down work of its own.
#include <mfc/afx.h>

namespace {

class CDmWrapperApp : public CWinApp {
 public:
  CDmWrapperApp() : CWinApp("KVDMWRAP.DLL") {}
  BOOL InitInstance() override { return 1; }
  int ExitInstance() override { return 1; }
};

CDmWrapperApp theApp;
AfxDllEntry theEntry(theApp);

}  // namespace
