// Start-up of kvedm in processes of their own: the test program does not link the data
// manager but loads it, so that each case sees the load from the start. A normal load
// registers kvedm with the object store and the server data manager and installs its
// classes, and a new task gets its thresholds and directory dimensions; a failure injected
// at any step leaves nothing registered; unloading takes everything back.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <kvbdm_test.h>
#include <kveh.h>
#include <kvkdm.h>

namespace {

constexpr uint16_t kClasses[] = {DM_CLASS_DIM, DM_CLASS_VAR, DM_CLASS_INDEXLIST, DM_CLASS_PAIREDLIST,
                                 DM_CLASS_AGGSPEC};

bool ClassInstalled(uint16_t cls) { return BDM_GetObjTable()[cls].ObjDestroy != nullptr; }

bool NothingRegistered() {
  if (BDM_GetEDMInstance() != nullptr || KDM_GetEDMCallback() != nullptr) return false;
  for (uint16_t cls : kClasses)
    if (ClassInstalled(cls)) return false;
  return true;
}

bool EverythingRegistered() {
  if (BDM_GetEDMInstance() == nullptr || KDM_GetEDMCallback() == nullptr) return false;
  for (uint16_t cls : kClasses)
    if (!ClassInstalled(cls)) return false;
  return true;
}

// Runs `body` in a child process; the child's exit code 0 means every check held.
int InChild(const std::function<int()> &body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void *LoadDataManager() { return dlopen(KVEDM_PATH, RTLD_NOW | RTLD_LOCAL); }

TEST(EdmStartUp, LoadingRegistersAndEveryTaskGetsItsEntries) {
  EXPECT_EQ(InChild([] {
              if (!NothingRegistered()) return 1;
              void *edm = LoadDataManager();
              if (edm == nullptr) return 2;
              if (!EverythingRegistered()) return 3;
              auto version = reinterpret_cast<uint16_t (*)()>(dlsym(edm, "EDM_GetAPIVersion"));
              if (version == nullptr || version() != 35) return 4;
              EH_Initialize();
              const uint32_t task = DM_TaskCreate();
              if (task == 0) return 5;
              auto threshold = reinterpret_cast<int32_t (*)(uint32_t, int16_t)>(dlsym(edm, "DM_TaskGetThreshold"));
              if (threshold(task, 0) != 0x7FFFFFFF || threshold(task, 1) != 0x7FFFFFFF || threshold(task, 2) != 0)
                return 6;
              auto dimDim = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(edm, "DM_TaskGetDimDim"));
              auto varDim = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(edm, "DM_TaskGetVarDim"));
              if (dimDim(task) == 0 || varDim(task) == 0) return 7;
              if (DM_TaskDestroy(task) != 0) return 8;
              EH_Terminate();
              return 0;
            }),
            0);
}

TEST(EdmStartUp, UnloadingTakesEverythingBack) {
  EXPECT_EQ(InChild([] {
              void *edm = LoadDataManager();
              if (edm == nullptr || !EverythingRegistered()) return 1;
              if (dlclose(edm) != 0) return 2;
              if (!NothingRegistered()) return 3;
              // A task made now runs no code of the unloaded library.
              const uint32_t task = DM_TaskCreate();
              if (task == 0 || DM_TaskDestroy(task) != 0) return 4;
              return 0;
            }),
            0);
}

TEST(EdmStartUp, AFailedStepLeavesNothingRegistered) {
  struct Case {
    const char *function;
    int32_t n;  // the n-th call of the function fails
  } cases[] = {
      {"BDM_RegisterEDM", 1}, {"BDM_ClassInit", 1}, {"BDM_ClassInit", 2},
      {"BDM_ClassInit", 3},   {"BDM_ClassInit", 4}, {"BDM_ClassInit", 5},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(InChild([&c] {
                BDMTest_FailNth(c.function, c.n);
                void *edm = LoadDataManager();
                BDMTest_ClearFaults();
                if (edm == nullptr) return 1;
                return NothingRegistered() ? 0 : 2;
              }),
              0)
        << c.function << " #" << c.n;
  }
}

}  // namespace
