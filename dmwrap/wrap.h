// Internal helpers of the wrapper: narrow texts of the object store, automation strings at
// the boundary, the data manager calls the wrapper makes (edm_calls.cpp), and the script
// writer of DMMakeSLLimit (sllimit_text.cpp), which tests compile in.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvdmdata.h>
#include <win/autostring.h>

namespace dmw {

// A scratch object heap of the task, destroyed with everything in it when it goes.
class ScratchHeap {
 public:
  explicit ScratchHeap(uint32_t task) : heap_(task ? DM_HeapCreate(task, 0) : 0) {}
  ~ScratchHeap() {
    if (heap_) DM_HeapDestroy(heap_, 0);
  }
  ScratchHeap(const ScratchHeap &) = delete;
  ScratchHeap &operator=(const ScratchHeap &) = delete;
  uint32_t get() const { return heap_; }

 private:
  uint32_t heap_;
};

// The whole text of a text line or text of lines, as DMGetText reads it; nullopt on failure.
std::optional<std::string> TextNarrow(uint32_t text);
// The value's text as DMDataToText writes it; nullopt where it gives null.
std::optional<std::string> DataToNarrow(DM_DATA value);
// The number with 10 significant digits in the wrapper's own form.
std::string NumberText(double x);
// The object's name of that slot; "" for an unnamed object; nullopt on failure.
std::optional<std::string> ObjNameNarrow(uint32_t object, int16_t slot);
// A new automation string of narrow text (never null unless memory runs out).
win::BSTR ToBstr(const std::string &s);
// The task's dimension of that name, or 0.
uint32_t DimNamed(const char *name, uint32_t task);
// The names of the list's entries, in list order; false on failure (empty list included).
bool EntryNames(uint32_t list, std::vector<std::string> &out);
// A new selection over the dimension (a handle) defined by the script text; 0 on failure,
// leaving nothing behind.
uint32_t CreateScriptSel(const std::string &script, uint32_t dim, uint32_t task);

// Backslashes doubled, then apostrophes preceded by a backslash; unchanged without either.
std::string EscapeLiteral(const std::string &s);

enum class SLResult { Ok, Failed, Overflow };
// The KV_SLLIMIT script of the names (already escaped) over the dimension name (escaped);
// the empty list gives "LIMIT d TO NULL" in mode 0 and fails in the others.
SLResult BuildSLLimit(const std::string &dim, int16_t mode, const std::vector<std::string> &names,
                      std::string &out);

// ---- the data manager's calls (checked interface) -------------------------------------------
namespace edm {
int16_t IsIndexList(uint32_t h);
uint32_t IndexListGetDim(uint32_t list);
int32_t IndexListGetCount(uint32_t list);
int32_t IndexListGetNth(uint32_t list, int32_t n);
uint32_t IndexListToScript(uint32_t list, int32_t start, int32_t n, uint32_t dim, uint32_t heap);
int16_t DimGetElType(uint32_t dim);
uint32_t DimElGetName(uint32_t dim, int32_t el, uint32_t heap);
uint32_t DimElGetNames(uint32_t dim, uint32_t list, uint32_t heap);
int16_t IsPairedList(uint32_t h);
uint32_t PairedListCreate(uint32_t source, uint32_t list, uint16_t flags, uint32_t heap);
uint32_t PairedListGetHL(uint32_t pl);
int16_t PairedListSetNthIndex(uint32_t pl, int32_t pos, int32_t el);
int16_t PairedListDestroy(uint32_t pl);
}  // namespace edm

}  // namespace dmw
