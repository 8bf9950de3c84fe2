/* A C client of the installed heap manager and error stack: a block is allocated, written
   through its lock and freed; an error is pushed and read back. Exits 0 when every step
   gave what it should. */
#include <KVHEAP32.h>
#include <kveh.h>
#include <stdio.h>
#include <string.h>

static int check(int ok, const char *what) {
  printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  return ok ? 0 : 1;
}

int main(void) {
  int failures = 0;
  HMHeap heap = Heap_Create(0);
  failures += check(heap != 0, "Heap_Create");
  HMHandle block = Heap_Alloc(heap, 64);
  failures += check(block != 0, "Heap_Alloc of 64 bytes");
  char *bytes = (char *)Heap_Lock(block);
  failures += check(bytes != NULL, "Heap_Lock");
  if (bytes != NULL) {
    strcpy(bytes, "installed");
    failures += check(strcmp((const char *)Heap_GetAddress(block), "installed") == 0, "the block keeps its bytes");
    Heap_Unlock(block);
  }
  failures += check(Heap_Free(block) != 0 || Heap_GetCount(heap) == 0, "Heap_Free");
  failures += check(Heap_Destroy(heap) != 0, "Heap_Destroy");

  failures += check(EH_Initialize() >= 0, "EH_Initialize");
  failures += check(EH_StackPush(NULL, "disk full", "CONSUMER", 7, 1, 0x0201) == 0, "EH_StackPush");
  char text[64];
  failures += check(EH_StackGetMessage(0, text, sizeof text) == 0 && strcmp(text, "disk full") == 0,
                    "EH_StackGetMessage reads the text back");
  failures += check(EH_GetNumErrors() == 1, "EH_GetNumErrors");
  EH_Terminate();
  return failures == 0 ? 0 : 1;
}
