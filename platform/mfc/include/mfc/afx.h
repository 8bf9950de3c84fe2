// The few pieces of the application framework that the data manager wrapper's interface
// passes: the pointer array a caller sizes and the wrapper fills, and the application
// object every framework library holds one of. Same member names and growth rule as the
// framework's; the Linux build is its own ABI (no other implementation is mixed in).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#define KVMFC_API __attribute__((visibility("default")))

typedef int BOOL;
typedef intptr_t INT_PTR;

// An array of untyped pointers with the framework's growth: SetSize sets the number of
// elements (new ones are null, dropped ones are not freed: the array owns no element);
// growth is by nGrowBy elements, or when that is -1 or 0 by an eighth of the size, at
// least 4 and at most 1024. Indexes are bounds-checked: a read outside gives null, a write
// outside changes nothing and answers false. SetSize and Add throw std::bad_alloc when
// memory runs out (or a size is negative or too large), as the framework throws its
// memory exception.
class KVMFC_API CPtrArray {
 public:
  CPtrArray() = default;
  CPtrArray(const CPtrArray &) = delete;
  CPtrArray &operator=(const CPtrArray &) = delete;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return data_.empty(); }
  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
  void RemoveAll();
  void FreeExtra();

  void *GetAt(INT_PTR nIndex) const;
  bool SetAt(INT_PTR nIndex, void *newElement);
  // Grows the array as needed (the framework's SetAtGrow).
  void SetAtGrow(INT_PTR nIndex, void *newElement);
  INT_PTR Add(void *newElement);
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);
  void **GetData() { return data_.data(); }
  // Reading by index: null outside the bounds.
  void *operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  // Elements the array can hold before it grows again.
  INT_PTR GetCapacity() const { return static_cast<INT_PTR>(data_.capacity()); }

 private:
  void Reserve(INT_PTR nMin);
  std::vector<void *> data_;
  INT_PTR growBy_ = -1;
};

// The application object of a framework library: a name, and the two overrides the
// framework's entry routine for libraries calls at load (InitInstance) and unload
// (ExitInstance). AfxGetApp gives the most recently built application object still alive.
class KVMFC_API CWinApp {
 public:
  explicit CWinApp(const char *lpszAppName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp &) = delete;
  CWinApp &operator=(const CWinApp &) = delete;
  virtual BOOL InitInstance();
  virtual int ExitInstance();
  const char *m_pszAppName;
};

KVMFC_API CWinApp *AfxGetApp();
// Every live application object of the process, in the order they were built.
KVMFC_API const std::vector<CWinApp *> &AfxGetApps();

// The framework's entry routine for a library, held as a static object after the
// library's application object: it runs InitInstance when the library is loaded and
// ExitInstance when it is unloaded, and remembers what InitInstance answered.
class KVMFC_API AfxDllEntry {
 public:
  explicit AfxDllEntry(CWinApp &app);
  ~AfxDllEntry();
  AfxDllEntry(const AfxDllEntry &) = delete;
  AfxDllEntry &operator=(const AfxDllEntry &) = delete;
  BOOL Started() const { return started_; }

 private:
  CWinApp &app_;
  BOOL started_;
};
