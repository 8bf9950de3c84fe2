// Shared records of the object store: the object record behind every handle, the object
// classes and flags, the class operation record and the object table, the per-task class
// run-time record and the task table entries. The base data manager (kvbdm) owns these
// layouts; the data manager and the server data manager fill and read them. Everything here
// is plain standard-layout data so that three libraries can agree on it byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <KVHEAP32.h>  // HMHeap, HMHandle

// ---- object handles -------------------------------------------------------------------
// A 32-bit value: bits 22-31 the task number (1..1023), bits 0-21 the slot; 0 = no object.
typedef uint32_t DM_HANDLE;
#define DM_HANDLE_TASK_SHIFT 22
#define DM_HANDLE_SLOT_MASK 0x003FFFFFu
#define DM_HANDLE_TASK_MASK 0xFFC00000u
#define DM_MAX_TASKS 1023

// ---- object classes (DM_OBJCLASS) ------------------------------------------------------
#define DM_CLASS_NONE 0         // a released record (tombstone) reads as class 0
#define DM_CLASS_TASK 1
#define DM_CLASS_HEAP 2         // object heap; heap value + 1 is its object list
#define DM_CLASS_TEXTLINE 3
#define DM_CLASS_HANDLELIST 4   // also a text of lines (class flag word 0xAC03)
#define DM_CLASS_INDEXLIST 5
#define DM_CLASS_PAIREDLIST 6
#define DM_CLASS_DIM 7
#define DM_CLASS_VAR 8
#define DM_CLASS_DATALIST 9
#define DM_CLASS_RECORDLIST 10
#define DM_CLASS_VIEWOWNER 14
#define DM_CLASS_DB 15
#define DM_CLASS_DF 16
#define DM_CLASS_XMIT 17
#define DM_CLASS_RESPONSE 18
#define DM_CLASS_SELECTION 19
#define DM_CLASS_DIRTYPARENT 20
#define DM_CLASS_DIRECTORY 21
#define DM_CLASS_TEST1 22       // free for test classes
#define DM_CLASS_TEST2 23
#define DM_CLASS_AGGSPEC 24
#define DM_CLASS_MAX 24
#define DM_CLASS_TABLE_SIZE 25  // object table: index 0 = default record, 1..24 = classes

// ---- header word: class in bits 0-9, flags in bits 10-15 -------------------------------
#define DM_OBJCLASS_MASK 0xFFFF03FFu  // header & mask == class (bits 16-31 make "no class")
#define DM_OBJF_WALKED 0x0400
#define DM_OBJF_DIRTY 0x0800
#define DM_OBJF_VARIABLE 0x1000       // set on every variable
#define DM_OBJF_DIRDIM 0x2000         // with PRIVATE on a dimension owned by a class directory
#define DM_OBJF_OWNED 0x4000
#define DM_OBJF_PRIVATE 0x8000
#define DM_OBJF_MASK 0xFC00

// Class flag word of a text of lines (a handle list of class-3 lines).
#define DM_TEXT_CLASSFLAGS 0xAC03
// Low 10 bits of a handle list's class flag word: the element class (0 = any).
#define DM_LIST_ELEMCLASS_MASK 0x03FF

// ---- name slots (DM_SLTYPE) ------------------------------------------------------------
typedef int16_t DM_SLTYPE;  // 0 or 1; -1 / -2 are the constructors' forms of 1 / 0

typedef int16_t DM_NANCTRL;  // 0, 1 set; 2 not set

// ---- the object record -----------------------------------------------------------------
struct HANDLE_REC_struct {
  uint32_t header;      // class bits 0-9, DM_OBJF_* bits 10-15, bits 16-31 zero
  uint16_t classFlags;  // flags of the class (list flags, dimension flags, ...)
  uint16_t classSpareHigh;  // bits 32-47 of the class's spare word (see classSpareLow)
  uintptr_t data;       // HMHandle of the class block / record array, or a record pointer
  uint32_t heap;        // heap value of the heap that holds the object (task in bits 22-31)
  uint32_t classSpareLow;   // bits 0-31 of a 48-bit word the class keeps for itself (in what
                            // was padding, so no record grows); 0 when the class uses none
  HANDLE_REC_struct *users;  // users list (class 4), a child list's parent, an aggregation's object
  uint32_t handle;      // own handle, set by DMObj::operator new
  uint16_t viewId;      // id of the last view walk that reached the object
};
typedef HANDLE_REC_struct *LPHANDLE_REC;
static_assert(std::is_standard_layout_v<HANDLE_REC_struct>);
static_assert(sizeof(uintptr_t) == sizeof(void *));
static_assert(offsetof(HANDLE_REC_struct, header) == 0);
static_assert(sizeof(HANDLE_REC_struct) == 40);
static_assert(offsetof(HANDLE_REC_struct, data) == 8 && offsetof(HANDLE_REC_struct, handle) == 32);
static_assert(offsetof(HANDLE_REC_struct, classSpareHigh) == 6 && offsetof(HANDLE_REC_struct, classSpareLow) == 20);

// True when the record's class (header masked with DM_OBJCLASS_MASK) is `cls`.
inline bool DM_RecIsClass(const HANDLE_REC_struct *rec, uint32_t cls) {
  return rec != nullptr && (rec->header & DM_OBJCLASS_MASK) == cls;
}

// ---- the class operation record ---------------------------------------------------------
// 26 typed slots; a null slot stands for the default record's operation. Slots 11 and 12 are
// the base data manager's home for ObjChange and CurFilled.
typedef void (*DM_CLASSOP_EMPTY)(void);
struct DM_CLASSOPS {
  int16_t (*ClassInit)(uint32_t task, uint16_t cls);                                   // 0
  int16_t (*ObjDestroy)(HANDLE_REC_struct *rec);                                       // 1
  HANDLE_REC_struct *(*ObjCopy)(HANDLE_REC_struct *rec, uint32_t heap, int32_t request,
                                uint16_t objFlags, uint16_t listFlags,
                                HANDLE_REC_struct *owner);                              // 2
  int16_t (*ObjIsCopyable)(HANDLE_REC_struct *rec, uint32_t heap, uint16_t severity);  // 3
  int16_t (*ObjIsRemappable)(HANDLE_REC_struct *rec, uint32_t heap);                   // 4
  HANDLE_REC_struct *(*ObjRemap)(HANDLE_REC_struct *rec, uint32_t heap,
                                 uint16_t severity);                                    // 5
  DM_CLASSOP_EMPTY slot6;                                                               // 6
  int16_t (*ObjDropSource)(HANDLE_REC_struct *rec, HANDLE_REC_struct *source,
                           int16_t query);                                              // 7
  DM_CLASSOP_EMPTY slot8;                                                               // 8
  int32_t (*ObjGetSrcCnt)(uint32_t handle, uint16_t classFilter);                      // 9
  uint32_t (*ObjGetSrcList)(uint32_t handle, uint16_t classFilter, uint32_t heap);     // 10
  int16_t (*ObjChange)(uint32_t handle, uint32_t object, int16_t code, int16_t notify);  // 11
  int16_t (*CurFilled)(uint32_t task, int16_t value);                                  // 12
  int16_t (*ObjSetName)(uint32_t handle, DM_SLTYPE slot, HMHandle nameBlock,
                        int16_t notify);                                                // 13
  int32_t (*ObjGetSize)(HANDLE_REC_struct *rec, int16_t deep);                         // 14
  DM_CLASSOP_EMPTY slot15;                                                              // 15
  DM_CLASSOP_EMPTY slot16;                                                              // 16
  int16_t (*ObjDimUpdate)(uint32_t handle, uint32_t dim, int32_t oldPos, int32_t newPos,
                          int16_t notify);                                              // 17
  DM_CLASSOP_EMPTY slot18;                                                              // 18
  uint32_t (*ObjGetViewList)(uint32_t handle, uint32_t viewList, uint16_t viewId,
                             int32_t value);                                            // 19
  int16_t (*ObjSetDirty)(HANDLE_REC_struct *rec, int32_t a, int32_t b, int32_t c);     // 20
  HANDLE_REC_struct *(*ObjGetAggLabel)(HANDLE_REC_struct *obj, uint16_t aggType,
                                       HANDLE_REC_struct *dim);                         // 21
  int16_t (*ObjGetAggLabels)(HANDLE_REC_struct *obj, HANDLE_REC_struct *dim,
                             HANDLE_REC_struct *labels);                                // 22
  DM_NANCTRL (*ObjGetAggNANCtrl)(HANDLE_REC_struct *obj, HANDLE_REC_struct *dim);      // 23
  HANDLE_REC_struct *(*ObjGetAggSpec)(HANDLE_REC_struct *obj, int16_t create,
                                      int32_t reserved);                                // 24
  uint16_t (*ObjGetAggType)(HANDLE_REC_struct *obj, HANDLE_REC_struct *dim);           // 25
};
static_assert(std::is_standard_layout_v<DM_CLASSOPS>);
static_assert(sizeof(DM_CLASSOPS) == 26 * sizeof(void *));
static_assert(offsetof(DM_CLASSOPS, ObjSetName) == 13 * sizeof(void *));
static_assert(offsetof(DM_CLASSOPS, ObjGetAggType) == 25 * sizeof(void *));

// ---- per-task class run-time record (BDM_ClassGetCRT) ------------------------------------
struct BDM_CRT {
  HANDLE_REC_struct *dir[2];  // slot-0 and slot-1 name directories (class 21), set by ClassInit
  int32_t count;              // the class's own counter; kvbdm does not interpret it
  int32_t objects;            // BDM_IncCount / BDM_DecCount count of the class in the task
};
static_assert(std::is_standard_layout_v<BDM_CRT>);

// ---- task table (BDM_TaskGetTaskTable) ----------------------------------------------------
#define DM_TASKTABLE_SIZE 32
#define DM_TASKTABLE_DIMDIM 4   // handle of the task's "_DIMENSIONS_"
#define DM_TASKTABLE_VARDIM 5   // handle of the task's "_VARIABLES_"
#define DM_TASKTABLE_THRESHOLD0 9
#define DM_TASKTABLE_THRESHOLD1 10
#define DM_TASKTABLE_THRESHOLD2 11
#define DM_THRESHOLD_CREATE 0
#define DM_THRESHOLD_GROW 1
#define DM_THRESHOLD_SHRINK 2

// ---- task messages --------------------------------------------------------------------
#define DM_TASKMSG_DIMDEREGISTERED 0x3601
#define DM_TASKMSG_DIMQUERYDEREGISTER 0x3602
#define DM_TASKMSG_DIMQUERYDESTROY 0x3603
#define DM_TASKMSG_DIMELRENAMED 0x3604
#define DM_TASKMSG_DIMELCHANGED 0x3605
#define DM_TASKMSG_DIMCREATED 0x3606
#define DM_TASKMSG_DIMRENAMED 0x3607
#define DM_TASKMSG_VARDEREGISTERED 0x3608
#define DM_TASKMSG_VARQUERYDEREGISTER 0x3609
#define DM_TASKMSG_VARDESTROYED 0x360a
#define DM_TASKMSG_VARQUERYDESTROY 0x360b
#define DM_TASKMSG_VARCHANGED 0x360c
#define DM_TASKMSG_VARCREATED 0x360d
#define DM_TASKMSG_VARRENAMED 0x360e
#define DM_TASKMSG_VARSCHANGED 0x360f
#define DM_TASKMSG_VARSCREATED 0x3610
#define DM_TASKMSG_DIMDESTROYED 0x3611
#define DM_TASKMSG_DIMSCREATED 0x3612

// Change codes passed to ObjChange.
#define DM_CHANGE_NAME0 0x3403
#define DM_CHANGE_NAME1 0x3404

// Longest name the store keeps (bytes, without the terminator).
#define DM_NAME_MAX 255
// Longest name of a server object (BDM_NameCopy modes 0 and 1, DM_IsNameValid).
#define DM_SERVER_NAME_MAX 18
