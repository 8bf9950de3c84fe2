// Module EDM: the library's start-up. Loading kvedm registers it with the object store
// (which then runs the task initialisation for every new task) and with the server data
// manager (which then reaches the index-list callback), and installs the object classes of
// dimensions, variables, index lists and aggregation specifications. Start-up is all or
// nothing: when a step fails, the steps before it are taken back, so that the outside
// libraries never call into a half-registered library; unloading takes everything back, so
// that they never call into code that is gone.
#include <array>

#include "edmgen.h"
#include "objects.h"
#include "server.h"

namespace edm {
namespace {

bool RegisterWithStore() { return BDM_RegisterEDM(Module(), 0, EDM_TaskInit, 0) == 0; }
void UnregisterFromStore() { (void)BDM_RegisterEDM(nullptr, 0, nullptr, 0); }
bool RegisterWithServer() { return kdm::RegisterIndexListCallback(EDM_IndexListCallback); }
void UnregisterFromServer() { (void)kdm::RegisterIndexListCallback(nullptr); }

// A class is installed once its record answers destroy, which every class of kvedm fills.
bool Installed(uint16_t cls) {
  const DM_CLASSOPS *table = BDM_GetObjTable();
  return table != nullptr && table[cls].ObjDestroy != nullptr;
}
void Uninstall(uint16_t cls) {
  const DM_CLASSOPS empty{};
  (void)BDM_ClassInit(cls, &empty);
}
template <uint16_t Cls, void (*Installer)()>
bool InstallClass() {
  Installer();
  return Installed(Cls);
}
template <uint16_t Cls>
void UninstallClass() {
  Uninstall(Cls);
}

struct StartStep {
  bool (*run)();
  void (*undo)();
};

// In this order; the classes after the registrations, as the store expects them.
constexpr std::array kStartSteps = {
    StartStep{RegisterWithStore, UnregisterFromStore},
    StartStep{RegisterWithServer, UnregisterFromServer},
    StartStep{InstallClass<DM_CLASS_DIM, EDM_DimInstallClass>, UninstallClass<DM_CLASS_DIM>},
    StartStep{InstallClass<DM_CLASS_VAR, EDM_VarInstallClass>, UninstallClass<DM_CLASS_VAR>},
    StartStep{InstallClass<DM_CLASS_INDEXLIST, EDM_IndexListInstallClass>, UninstallClass<DM_CLASS_INDEXLIST>},
    // Paired lists need their own destroy too: the default one would release the record of
    // the defining object or own dimension list that the data word names.
    StartStep{InstallClass<DM_CLASS_PAIREDLIST, EDM_PairedListInstallClass>, UninstallClass<DM_CLASS_PAIREDLIST>},
    // Aggregation specifications need their own destroy: the default one would release the
    // dimension's record that a specification's data word names.
    StartStep{InstallClass<DM_CLASS_AGGSPEC, EDM_AggSpecInstallClass>, UninstallClass<DM_CLASS_AGGSPEC>},
};

// How many steps stand, so that unloading takes back exactly those.
std::size_t g_stepsDone = 0;

void TakeBack(std::size_t done) {
  while (done > 0) kStartSteps[--done].undo();
}

__attribute__((constructor)) void LibraryAttach() {
  std::size_t done = 0;
  while (done < kStartSteps.size() && kStartSteps[done].run()) ++done;
  if (done < kStartSteps.size()) {
    // The failed step may have done part of its work: take it back with the others.
    kStartSteps[done].undo();
    TakeBack(done);
    done = 0;
  }
  g_stepsDone = done;
}

__attribute__((destructor)) void LibraryDetach() {
  TakeBack(g_stepsDone);
  g_stepsDone = 0;
}

}  // namespace
}  // namespace edm

KVEDM_API uint16_t EDM_GetAPIVersion(void) { return 35; }
