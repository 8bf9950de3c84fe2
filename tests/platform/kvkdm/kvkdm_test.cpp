// kvkdm through its exports: the template module, databases, DFs, transmissions and their
// replies, refusals (one error, nothing changed), transport failures, a scripted responder
// in place of the server, and the script helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvbdm_test.h>
#include <kvdmdata.h>
#include <kveh.h>
#include <kvkdm.h>
#include <kvkdm_session.h>
#include <kvserver.h>
#include <win/module.h>

namespace {

using Lines = std::vector<std::string>;

class Kdm : public ::testing::Test {
 protected:
  uint32_t task = 0, db = 0, df = 0;
  void SetUp() override {
    EH_Initialize();
    BDMTest_Reset();
    kvserver::ForgetServers();
    kdm::ClearTranscript();
    task = DM_TaskCreate();
    ASSERT_NE(task, 0u);
    db = KDM_DBCreate(task, "SALES");
    ASSERT_NE(db, 0u);
    df = DM_DFAttach(db, "SALES.DF", 0, 0, 0);
    ASSERT_NE(df, 0u);
    BDMTest_ClearErrors();
  }
  void TearDown() override {
    kdm::FailNthTransmission(0);
    kdm::FailNthAllocation(0);
    EXPECT_EQ(kdm::Validate(), nullptr);
    BDMTest_Reset();
    EXPECT_EQ(kdm::Validate(), nullptr);
    EH_Terminate();
  }
  HANDLE_REC_struct *Script(const Lines &lines) {
    HANDLE_REC_struct *s = BDM_ScriptCreate(nullptr, 0, task, 0, 0, 0);
    for (auto &l : lines) EXPECT_EQ(BDM_ScriptInsertStr(s, -1, l.c_str(), 0), 0);
    return s;
  }
  HANDLE_REC_struct *Send(const Lines &lines) { return KDM_XmitCreate(KDM_IsDB(db), Script(lines), 0, 0, task, 0, 0); }
  static std::string Text(uint32_t handle, int32_t line = -1) {
    char buf[512] = {0};
    HANDLE_REC_struct *t = BDM_HndGetPtr(handle);
    if (line < 0)
      BDM_TextExtractStr(t, 0, -1, buf, sizeof buf);
    else
      BDM_TextExtractStr(t, line, 1, buf, sizeof buf);
    return buf;
  }
  static std::vector<DM_DATA> Data(HANDLE_REC_struct *xmit) {
    std::vector<DM_DATA> out;
    HANDLE_REC_struct *list = KDM_ResponseGetData(KDM_XmitGetResponse(xmit));
    for (int32_t i = 0; i < BDM_DataListGetCount(list); ++i) {
      DM_DATA d;
      EXPECT_EQ(BDM_DataListGetNth(list, i, &d), 0);
      out.push_back(d);
    }
    return out;
  }
  void DefineTime() {
    HANDLE_REC_struct *x = Send({"USE SALES.DF", "DEFINE TIME DIMENSION TEXT", "END TIME"});
    ASSERT_NE(x, nullptr);
    BDM_ObjDestroy(x);
  }
};

TEST_F(Kdm, TheModuleHoldsTheTemplates) {
  win::HMODULE m = BDM_GetKDMInstance();
  ASSERT_NE(m, nullptr);
  char buf[100];
  EXPECT_GT(win::LoadStringA(m, 297, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, kvserver::FindTemplate(297)->text);
  for (const auto &t : kvserver::Templates()) {
    int n = win::LoadStringA(m, t.id, buf, sizeof buf);
    if (std::strcmp(t.owner, "kvkdm") == 0)
      EXPECT_STREQ(buf, t.text) << t.id;
    else
      EXPECT_EQ(n, 0) << t.id;
  }
}

TEST_F(Kdm, DatabasesAndTheirFlags) {
  HANDLE_REC_struct *rec = KDM_IsDB(db);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(KDM_DBGetConnect(rec), 1);
  EXPECT_EQ(KDM_DBGetPCKVer(rec), 4805);
  EXPECT_EQ(KDM_DBSetConnect(db, 0), 0);
  EXPECT_EQ(KDM_DBGetConnect(rec), 0);
  EXPECT_NE(KDM_DBSetConnect(df, 0), 0);
  EXPECT_EQ(KDM_IsDB(df), nullptr);
  EXPECT_EQ(KDM_DBCreate(0, "X"), 0u);
  EXPECT_EQ(KDM_DBCreate(task, ""), 0u);
  EXPECT_EQ(KDM_DBCreate(task, std::string(65, 'a').c_str()), 0u);
  EXPECT_EQ(kdm::SetVersion(db, 4804), 0);
  EXPECT_EQ(KDM_DBGetPCKVer(rec), 4804);
  // Two databases of one name share their server.
  uint32_t db2 = KDM_DBCreate(task, "sales");
  EXPECT_EQ(kdm::RouteOf(db2).server, kdm::RouteOf(db).server);
}

TEST_F(Kdm, DfsAttachOncePerPathAndRemapAcrossTasks) {
  HANDLE_REC_struct *dfRec = KDM_IsDF(df);
  ASSERT_NE(dfRec, nullptr);
  EXPECT_EQ(DM_DFAttach(db, "SALES.DF", 0, 0, 0), df);
  EXPECT_EQ(KDM_DFGetDB(dfRec), KDM_IsDB(db));
  EXPECT_EQ(KDM_DFGetDB(KDM_IsDB(db)), nullptr);
  EXPECT_EQ(KDM_DFGetDB(nullptr), nullptr);
  char buf[64];
  ASSERT_EQ(BDM_TextLineExtractStr(KDM_DFGetName(dfRec), buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "SALES.DF");
  HANDLE_REC_struct *path = BDM_TextLineCreate("sales.df", 0, task, 0, 0, 0);
  EXPECT_EQ(KDM_DFLookupPath(path), dfRec);
  HANDLE_REC_struct *other = BDM_TextLineCreate("OTHER.DF", 0, task, 0, 0, 0);
  EXPECT_EQ(KDM_DFLookupPath(other), nullptr);
  for (const char *bad : {"", "two words", "it's", "a\nb", "x-"}) {
    BDMTest_ClearErrors();
    EXPECT_EQ(DM_DFAttach(db, bad, 0, 0, 0), 0u) << bad;
    EXPECT_EQ(BDMTest_ErrorCount(), 1) << bad;
  }
  // A Windows-style path is one word of the language.
  uint32_t win = DM_DFAttach(db, "C:\\KV\\SALES.DF", 0, 0, 0);
  ASSERT_NE(win, 0u);
  HANDLE_REC_struct *x = Send({"USE C:\\KV\\SALES.DF", "DEFINE P DIMENSION TEXT", "END P",
                               "DESCRIBE DIMENSIONS -", "P-", ";"});
  auto d = Data(x);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(Text(DM_PDataToHandle(&d[2])), "C:\\KV\\SALES.DF");
  BDM_ObjDestroy(x);
  uint32_t task2 = DM_TaskCreate();
  uint32_t db2 = KDM_DBCreate(task2, "SALES");
  uint32_t df2 = DM_DFAttach(db2, "SALES.DF", 0, 0, 0);
  ASSERT_NE(df2, 0u);
  EXPECT_EQ(DMDfObj::ObjRemap(dfRec, task2, 0x300), KDM_IsDF(df2));
  EXPECT_EQ(DMDfObj::ObjRemap(dfRec, 0, 0x300), nullptr);
  BDM_ObjDestroy(path);
  BDM_ObjDestroy(other);
}

TEST_F(Kdm, ATransmissionHoldsTheReplyTextAndData) {
  HANDLE_REC_struct *script = Script({"USE SALES.DF", "DEFINE TIME DIMENSION TEXT", "ALIAS Zeit", "END TIME"});
  uint32_t scriptHandle = script->handle;
  HANDLE_REC_struct *x = KDM_XmitCreate(KDM_IsDB(db), script, 0, 0, task, 0, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(KDM_XmitExecute(x), 0);
  HANDLE_REC_struct *resp = KDM_XmitGetResponse(x);
  HANDLE_REC_struct *text = KDM_ResponseGetText(resp);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Text(text->handle, 1).rfind("DEFINED ", 0), 0u);
  // The block in the response's data word names the same two objects.
  auto *block = static_cast<KDM_RESPONSE_BLOCK *>(Heap_Lock(resp->data));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->text, text);
  EXPECT_EQ(block->data, KDM_ResponseGetData(resp));
  Heap_Unlock(resp->data);
  EXPECT_EQ(BDMTest_ErrorCount(), 0);
  ASSERT_EQ(BDM_ObjDestroy(x), 0);
  EXPECT_EQ(BDM_HndGetPtr(scriptHandle), nullptr);  // the transmission owned the script

  x = Send({"DESCRIBE DIMENSIONS -", "time-", "NOSUCH-", ";"});
  auto d = Data(x);
  ASSERT_EQ(d.size(), 9u);
  EXPECT_EQ(DM_PDataToLong(&d[0]), 2);
  EXPECT_EQ(DM_PDataToLong(&d[1]), 0);
  EXPECT_EQ(Text(DM_PDataToHandle(&d[2])), "SALES.DF");
  EXPECT_EQ(Text(DM_PDataToHandle(&d[3])), "Zeit");
  EXPECT_EQ(Text(DM_PDataToHandle(&d[4])), "#3");
  EXPECT_EQ(DM_PDataGetDataType(&d[7]), DM_NA_CODE);
  EXPECT_EQ(BDM_TextGetLength(BDM_HndGetPtr(DM_PDataToHandle(&d[6])), 0, -1), 1);
  uint32_t textHandle = DM_PDataToHandle(&d[2]);
  BDM_ObjDestroy(x);
  EXPECT_EQ(BDM_HndGetPtr(textHandle), nullptr);  // reply texts go with the transmission
}

TEST_F(Kdm, ARefusedScriptPushesOneErrorAndChangesNothing) {
  DefineTime();
  kvserver::Server *server = kdm::RouteOf(db).server;
  std::string before = server->Dump();
  HANDLE_REC_struct *x = Send({"ELEMENT ADD TIME 'JAN'", "ELEMENT ADD TIME 'JAN'"});
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(KDM_XmitExecute(x), 1);
  ASSERT_EQ(BDMTest_ErrorCount(), 1);
  BDM_ERROR_ENTRY e;
  ASSERT_EQ(BDMTest_GetError(0, &e), 0);
  EXPECT_EQ(e.kind, 1);
  EXPECT_EQ(e.library, KDM_LIBRARY_ID);
  EXPECT_EQ(e.message, KDM_MSG_REFUSED);
  EXPECT_TRUE(Data(x).empty());
  EXPECT_EQ(server->Dump(), before);
  BDM_ObjDestroy(x);
}

TEST_F(Kdm, AFailedTransportGivesNullAndLeavesTheScript) {
  HANDLE_REC_struct *script = Script({"ELEMENT COUNT TIME"});
  kdm::FailNthTransmission(1);
  EXPECT_EQ(KDM_XmitCreate(KDM_IsDB(db), script, 0, 0, task, 0, 0), nullptr);
  EXPECT_EQ(BDMTest_ErrorCount(), 0);
  EXPECT_EQ(BDM_HndGetPtr(script->handle), script);
  EXPECT_EQ(KDM_XmitCreate(nullptr, script, 0, 0, task, 0, 0), nullptr);
  EXPECT_EQ(KDM_XmitCreate(KDM_IsDF(df), script, 0, 0, task, 0, 0), nullptr);
  EXPECT_EQ(KDM_XmitCreate(KDM_IsDB(db), script, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(KDM_XmitCreate(KDM_IsDB(db), KDM_IsDB(db), 0, 0, task, 0, 0), nullptr);
  BDM_ObjDestroy(script);
}

TEST_F(Kdm, AFailedAllocationNeverRunsHalfAScript) {
  DefineTime();
  for (int n = 1;; ++n) {
    HANDLE_REC_struct *script = Script({"ELEMENT ADD TIME 'X" + std::to_string(n) + "'", "ELEMENT COUNT TIME"});
    kdm::FailNthAllocation(n);
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_IsDB(db), script, 0, 0, task, 0, 0);
    kdm::FailNthAllocation(0);
    if (x) {
      auto d = Data(x);
      ASSERT_EQ(d.size(), 1u);
      EXPECT_EQ(DM_PDataToLong(&d[0]), 1);  // no earlier attempt ran
      BDM_ObjDestroy(x);
      break;
    }
    EXPECT_EQ(BDM_HndGetPtr(script->handle), script);
    BDM_ObjDestroy(script);
    ASSERT_LT(n, 100);
  }
}

TEST_F(Kdm, FailuresOfTheStoreLeaveNothingBehind) {
  DefineTime();
  kvserver::Server *server = kdm::RouteOf(db).server;
  for (int n = 1;; ++n) {
    int32_t live0 = BDMTest_LiveRecords(task);
    HANDLE_REC_struct *script = Script({"DESCRIBE DIMENSIONS -", "TIME-", ";"});
    int32_t live = BDMTest_LiveRecords(task);
    std::string before = server->Dump();
    BDMTest_FailNth("alloc", n);
    HANDLE_REC_struct *x = KDM_XmitCreate(KDM_IsDB(db), script, 0, 0, task, 0, 0);
    bool fired = BDMTest_FaultsFired() > 0;
    BDMTest_ClearFaults();
    if (!x) {
      EXPECT_EQ(BDM_HndGetPtr(script->handle), script);
      EXPECT_EQ(BDMTest_LiveRecords(task), live) << "allocation " << n;
      BDM_ObjDestroy(script);
    } else {
      BDM_ObjDestroy(x);
      EXPECT_EQ(BDMTest_LiveRecords(task), live0) << "allocation " << n;  // the script went too
      if (!fired) break;
    }
    EXPECT_EQ(server->Dump(), before);
    EXPECT_EQ(kdm::Validate(), nullptr);
    ASSERT_LT(n, 200);
  }
  for (int n = 1;; ++n) {
    int32_t live = BDMTest_LiveRecords(task);
    BDMTest_FailNth("alloc", n);
    uint32_t d = DM_DFAttach(db, "NEW.DF", 0, 0, 0);
    bool fired = BDMTest_FaultsFired() > 0;
    BDMTest_ClearFaults();
    if (d) {
      EXPECT_EQ(BDMTest_LiveRecords(task), live + 2);  // the DF and its name
      if (!fired) break;
      BDM_ObjDestroy(KDM_IsDF(d));
    } else {
      EXPECT_EQ(BDMTest_LiveRecords(task), live) << "allocation " << n;
    }
    ASSERT_LT(n, 200);
  }
}

TEST_F(Kdm, TemplatesFormatAsTheDataManagerFormatsThem) {
  DefineTime();
  char tmpl[200], line[200];
  win::HMODULE m = BDM_GetKDMInstance();
  ASSERT_GT(win::LoadStringA(m, 288, tmpl, sizeof tmpl), 0);
  std::snprintf(line, sizeof line, tmpl, "TIME", "JAN", "%s");
  char before[200];
  ASSERT_GT(win::LoadStringA(m, 289, tmpl, 100), 0);
  std::snprintf(before, sizeof before, tmpl, line, 1);
  HANDLE_REC_struct *x = Send({line, before});
  EXPECT_EQ(BDMTest_ErrorCount(), 1);  // JAN twice
  BDM_ObjDestroy(x);
  BDMTest_ClearErrors();
  std::snprintf(before, sizeof before, tmpl, line, 1);
  ASSERT_GT(win::LoadStringA(m, 288, tmpl, sizeof tmpl), 0);
  std::snprintf(line, sizeof line, tmpl, "TIME", "FEB", "%s");
  x = Send({line, before, "ELEMENT NAMES TIME"});
  auto d = Data(x);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(Text(DM_PDataToHandle(&d[0])), "JAN\nFEB");
  BDM_ObjDestroy(x);
}

TEST_F(Kdm, AScriptedResponderRecordsTheExactScript) {
  auto responder = std::make_shared<kvserver::ScriptedResponder>();
  kvserver::Reply reply;
  reply.data = {kvserver::Value::Long(7), kvserver::Value::Text({"a", "b"}), kvserver::Value::NoData(0x7C05)};
  responder->Queue(reply);
  responder->QueueRefusal("no");
  ASSERT_EQ(kdm::SetEndpoint(db, responder), 0);
  HANDLE_REC_struct *x = Send({"VALUE A(B 1)", "ANY TEXT-", "  at all"});
  ASSERT_EQ(responder->scripts.size(), 1u);
  EXPECT_EQ(responder->scripts[0], (Lines{"VALUE A(B 1)", "ANY TEXT-", "  at all"}));
  auto d = Data(x);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(DM_PDataToLong(&d[0]), 7);
  EXPECT_EQ(Text(DM_PDataToHandle(&d[1])), "a\nb");
  EXPECT_EQ(DM_PDataGetDataType(&d[2]), 0x7C05);
  BDM_ObjDestroy(x);
  x = Send({"X"});
  EXPECT_EQ(BDMTest_ErrorCount(), 1);
  BDM_ObjDestroy(x);
  ASSERT_EQ(kdm::SetEndpoint(db, nullptr), 0);
  EXPECT_NE(kdm::RouteOf(db).server, nullptr);
}

TEST_F(Kdm, ScriptHelpers) {
  DefineTime();
  HANDLE_REC_struct *s = Script({});
  HANDLE_REC_struct *name = BDM_TextLineCreate("TIME", 0, task, 0, 0, 0);
  EXPECT_EQ(KDM_LimitDimStr(s, name, 0), 0);
  EXPECT_EQ(KDM_LimitDimStr(s, name, 2), 0);
  EXPECT_EQ(KDM_LimitDimStr(s, name, 1), 0);
  EXPECT_NE(KDM_LimitDimStr(s, name, 7), 0);
  EXPECT_EQ(KDM_CallStatProg(s, "TIME", "_DM_IL00C00005", 0x7FFFFFFF), 0);
  EXPECT_EQ(Text(s->handle), "LIMIT TIME TO -\nLIMIT TIME ADD -\nLIMIT TIME TO ALL\nSTATUS TIME 2147483647");
  BDM_ObjDestroy(s);

  char buf[8];
  HANDLE_REC_struct *list = BDM_HandleListCreate(7, 0, 0, task, 0, 0);
  EXPECT_EQ(KDM_ConstructDimList(buf, list, 0, sizeof buf), 0);
  EXPECT_STREQ(buf, " <>");
  EXPECT_EQ(KDM_ConstructDimList(buf, list, 1, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_NE(KDM_ConstructDimList(buf, list, 0, 3), 0);
  EXPECT_EQ(BDMTest_ErrorCount(), 1);
  EXPECT_NE(KDM_ConstructDimList(buf, nullptr, 0, 3), 0);
  BDM_ObjDestroy(list);

  char esc[32];
  EXPECT_EQ(KDM_EscapeLiteral("it's\n\\", esc, sizeof esc), 9);
  EXPECT_STREQ(esc, "it\\'s\\n\\\\");
  EXPECT_EQ(KDM_EscapeLiteral("abcdef", esc, 4), -1);
  EXPECT_STREQ(esc, "");

  BDMTest_ClearErrors();
  EXPECT_EQ(KDM_ObjDestroy(name, df), 0);
  EXPECT_EQ(kdm::RouteOf(db).server->DimensionCount("TIME"), -1);
  EXPECT_NE(KDM_ObjDestroy(name, df), 0);
  EXPECT_EQ(BDMTest_ErrorCount(), 1);
  EXPECT_NE(KDM_ObjDestroy(name, db), 0);
  BDM_ObjDestroy(name);
}

TEST_F(Kdm, DimensionListsNameTheirDimensions) {
  BDM_CRT *crt = BDM_ClassGetCRT(task, DM_CLASS_TEST1);
  ASSERT_NE(crt, nullptr);
  crt->dir[0] = BDM_DirCreate(task, 0);
  HANDLE_REC_struct *list = BDM_HandleListCreate(0, 0, 0, task, 0, 0);
  for (const char *n : {"REGION", "MONTH", "YEAR"}) {
    void *mem = DMObj::operator new(sizeof(DMObj), static_cast<uint16_t>(task >> DM_HANDLE_TASK_SHIFT), -3);
    ASSERT_NE(mem, nullptr);
    auto *rec = static_cast<HANDLE_REC_struct *>(mem);
    rec->header = DM_CLASS_TEST1;
    rec->heap = BDM_ObjDecodeHeap(task);
    ASSERT_EQ(DMObj::ObjSetName(rec->handle, 0, BDM_NameCopy(n, task, 0), 0), 0);
    ASSERT_EQ(BDM_HandleListInsert(list, -1, rec, 0), 0);
  }
  char line[64] = "DEFINE C DIMENSION ";
  size_t len = std::strlen(line);
  ASSERT_EQ(KDM_ConstructDimList(line + len, list, 0, static_cast<int32_t>(sizeof line - len)), 0);
  EXPECT_STREQ(line, "DEFINE C DIMENSION  <REGION MONTH YEAR>");
  char rel[32];
  ASSERT_EQ(KDM_ConstructDimList(rel, list, 1, sizeof rel), 0);
  EXPECT_STREQ(rel, " <MONTH YEAR>");
  EXPECT_NE(KDM_ConstructDimList(rel, list, 0, 20), 0);  // " <REGION MONTH YEAR>" needs 21
  EXPECT_EQ(BDMTest_ErrorCount(), 1);
  BDM_ObjDestroy(list);
}

TEST_F(Kdm, TheCallbackIsKept) {
  auto fn = +[](HANDLE_REC_struct *, int32_t, int32_t, int32_t) -> int16_t { return 0; };
  EXPECT_EQ(KDM_RegisterEDM(fn), 0);
  EXPECT_EQ(KDM_GetEDMCallback(), fn);
}

TEST_F(Kdm, DestroyingAHeapReleasesItsTransmissions) {
  uint32_t heap = DM_HeapCreate(task, 0);
  ASSERT_NE(heap, 0u);
  HANDLE_REC_struct *s = BDM_ScriptCreate("DESCRIBE DIMENSIONS -\nX-\n;", 0, heap, 0, 0, 0);
  HANDLE_REC_struct *x = KDM_XmitCreate(KDM_IsDB(db), s, 0, 0, heap, 0, 0);
  ASSERT_NE(x, nullptr);
  int32_t before = BDMTest_LiveRecords(task);
  EXPECT_EQ(DM_HeapDestroy(heap, 0), 0);
  EXPECT_LT(BDMTest_LiveRecords(task), before);
  EXPECT_EQ(kdm::Validate(), nullptr);
  EXPECT_EQ(BDMTest_Validate(), nullptr);
}

int g_gateCalls = 0;
void CountingGate() { ++g_gateCalls; }
void FailingGate() { throw std::bad_alloc(); }

TEST_F(Kdm, ScriptLinesReadEveryEntryThroughTheCallersGate) {
  HANDLE_REC_struct *s = Script({"USE SALES.DF", "", "END TIME"});
  ASSERT_EQ(BDM_TextReplaceStr(s, 1, nullptr, 0), 0);  // an empty entry reads as an empty line
  Lines out{"kept"};
  g_gateCalls = 0;
  EXPECT_TRUE(kdm::ScriptLines(s, out, CountingGate));
  EXPECT_EQ(out, (Lines{"kept", "USE SALES.DF", "", "END TIME"}));
  EXPECT_EQ(g_gateCalls, 3);
  EXPECT_THROW(kdm::ScriptLines(s, out, FailingGate), std::bad_alloc);
  HANDLE_REC_struct *line = BDM_TextLineCreate("X", 0, task, 0, 0, 0);
  EXPECT_FALSE(kdm::ScriptLines(line, out, CountingGate));
  EXPECT_FALSE(kdm::ScriptLines(nullptr, out, CountingGate));
  BDM_ObjDestroy(line);
  BDM_ObjDestroy(s);
}

TEST_F(Kdm, DestroyingADatabaseTakesItsDfs) {
  EXPECT_EQ(BDM_ObjDestroy(KDM_IsDB(db)), 0);
  EXPECT_EQ(KDM_IsDF(df), nullptr);
  EXPECT_EQ(kdm::Validate(), nullptr);
}

}  // namespace
