// A client of the data manager, end to end on the embedded server: it opens its error
// stack, creates a task, connects a database, defines dimensions and a variable there,
// renames them, reads them back, codes and classifies data values, makes requests that are
// refused and shows the error lines they leave, and cleans up. Every script that reaches
// the server is printed with its reply, through a recording stand-in placed in front of
// the database's server.
#include <KVHEAP32.h>
#include <kvbdm.h>
#include <kvdmdata.h>
#include <kvedm.h>
#include <kveh.h>
#include <kvkdm.h>
#include <kvkdm_session.h>
#include <kvserver.h>
#include <win/ui_script.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Section(const char *title) { std::printf("\n== %s\n", title); }

// One step of the walk: "ok" when the result is what a client expects, else "FAIL".
bool Step(bool ok, const char *what) {
  std::printf("  %-4s %s\n", ok ? "ok" : "FAIL", what);
  if (!ok) ++failures;
  return ok;
}

void Note(const std::string &text) { std::printf("       %s\n", text.c_str()); }

std::string Hex(uint64_t v, int digits = 8) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
  return buf;
}

// Name text `slot` of a named object, as a client reads it.
std::string Name(uint32_t handle, DM_SLTYPE slot) {
  char buf[300] = "";
  const uint32_t line = DM_ObjGetName(handle, slot);
  if (line == 0 || DM_TextLineExtractStr(line, buf, sizeof buf) != 0) return "(none)";
  return buf;
}

std::string Names(uint32_t handle) { return "\"" + Name(handle, 0) + "\" / \"" + Name(handle, 1) + "\""; }

const char *ElementTypeName(int16_t type) {
  switch (type) {
    case DM_ELTYPE_NAME: return "names of up to 8 characters";
    case DM_ELTYPE_TEXT: return "text";
    case DM_ELTYPE_COMPOSITE: return "composite";
    case DM_ELTYPE_INTEGER: return "integer";
    default: return "?";
  }
}

const char *ClassName(int cls) {
  switch (cls) {
    case DM_DATACLASS_NUMBER: return "number";
    case DM_DATACLASS_LONG: return "long";
    case DM_DATACLASS_HANDLE: return "object handle";
    case DM_DATACLASS_NAN: return "missing-value code";
    default: return "unknown kind";
  }
}

// What a data value holds, read back the way its class says.
std::string Describe(DM_DATA v) {
  const int cls = DM_DataGetDataClass(v);
  char buf[200];
  switch (cls) {
    case DM_DATACLASS_NUMBER:
      std::snprintf(buf, sizeof buf, "%g", v);
      break;
    case DM_DATACLASS_LONG:
      std::snprintf(buf, sizeof buf, "%d", DM_DataToLong(v));
      break;
    case DM_DATACLASS_HANDLE:
      std::snprintf(buf, sizeof buf, "%s (class %u)", Hex(DM_DataToHandle(v)).c_str(),
                    unsigned{DM_ObjGetClass(DM_DataToHandle(v))});
      break;
    case DM_DATACLASS_NAN: {
      const uint16_t code = DM_DataToNan(v);
      std::snprintf(buf, sizeof buf, "%s%s", Hex(code, 4).c_str(),
                    code == DM_NA_CODE ? " (NA)" : code == DM_NODATA_CODE ? " (no data)" : "");
      break;
    }
    default:
      std::snprintf(buf, sizeof buf, "?");
  }
  return std::string(ClassName(cls)) + " " + buf;
}

void ShowValue(const char *label, DM_DATA v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%-24s bits %s  %-38s type %s  data %d  numeric %d", label,
                Hex(std::bit_cast<uint64_t>(v), 16).c_str(), Describe(v).c_str(),
                Hex(DM_DataGetDataType(v), 4).c_str(), DM_IsDataData(v), DM_IsDataNumeric(v));
  Note(buf);
}

std::string ReplyValue(const kvserver::Value &v) {
  char buf[64];
  switch (v.kind) {
    case kvserver::Value::Kind::Long:
      return "long " + std::to_string(v.integer);
    case kvserver::Value::Kind::Number:
      std::snprintf(buf, sizeof buf, "number %g", v.number);
      return buf;
    case kvserver::Value::Kind::NA:
      return "NA";
    case kvserver::Value::Kind::NoData:
      return "not-data " + Hex(v.code, 4);
    case kvserver::Value::Kind::Text: {
      std::string s = "text";
      for (const std::string &l : v.lines) s += " '" + l + "'";
      return s;
    }
  }
  return "?";
}

// Stands in front of a database's server: passes every script on unchanged and prints it
// with the reply, so that the scripts the data manager writes can be seen.
class Recorder final : public kvserver::Endpoint {
 public:
  explicit Recorder(std::shared_ptr<kvserver::Server> server) : server_(std::move(server)) {}
  kvserver::Reply Run(const std::vector<std::string> &lines, kvserver::SessionId session) override {
    for (const std::string &l : lines) std::printf("         script> %s\n", l.c_str());
    kvserver::Reply r = server_->Run(lines, session);
    for (const std::string &p : r.printed) std::printf("         reply < %s\n", p.c_str());
    for (const kvserver::Value &v : r.data) std::printf("         value < %s\n", ReplyValue(v).c_str());
    if (r.printed.empty() && r.data.empty()) std::printf("         reply < (done; nothing printed)\n");
    if (r.refused) std::printf("         (the server refused the script and changed nothing)\n");
    return r;
  }

 private:
  std::shared_ptr<kvserver::Server> server_;
};

// The task messages the data manager sends, as a listener of the task sees them. A rename
// message names a text of two lines: the old name and the new one.
int16_t Listener(void *, uint32_t, uint16_t msg, int32_t param, uint32_t handle, int32_t) {
  const bool rename = msg == DM_TASKMSG_DIMRENAMED || msg == DM_TASKMSG_VARRENAMED;
  const char *what = msg == DM_TASKMSG_DIMRENAMED ? "dimension renamed" : msg == DM_TASKMSG_VARRENAMED ? "variable renamed" : "";
  char oldName[300] = "", newName[300] = "";
  if (rename && DM_IsText(handle)) {
    DM_TextExtractStr(handle, 0, 1, oldName, sizeof oldName);
    DM_TextExtractStr(handle, 1, 1, newName, sizeof newName);
    std::printf("         task message %s (%s), slot %d: %s -> %s\n", Hex(msg, 4).c_str(), what, param, oldName,
                newName);
  } else {
    std::printf("         task message %s, parameter %d, handle %s\n", Hex(msg, 4).c_str(), param, Hex(handle).c_str());
  }
  return 1;  // no veto
}

// The names of the task's slot-0 directory of a class, in directory order.
std::string DirectoryNames(uint32_t task, uint16_t cls) {
  HANDLE_REC_struct *dir = BDM_ClassGetDir(static_cast<uint16_t>(task >> DM_HANDLE_TASK_SHIFT), cls, 0);
  std::string out;
  for (int32_t i = 0; i < BDM_DirGetCount(dir); ++i) {
    char buf[300] = "";
    BDM_TextLineExtractStr(BDM_DirGetNth(dir, i), buf, sizeof buf);
    out += (i ? ", " : "") + std::string(buf);
  }
  return out.empty() ? "none" : out;
}

// Sends lines to the database as one script, the way the data manager does (a script in
// the task's heap, a transmission, the reply's data list read, the transmission destroyed);
// the reply's values, or nothing when no transmission could be made.
std::vector<DM_DATA> Send(uint32_t db, uint32_t heap, std::initializer_list<const char *> lines) {
  std::vector<DM_DATA> out;
  HANDLE_REC_struct *script = BDM_ScriptCreate(nullptr, 0, heap, 0, 0, 0);
  if (script == nullptr) return out;
  for (const char *l : lines) BDM_ScriptInsertStr(script, -1, l, 0);
  HANDLE_REC_struct *xmit = KDM_XmitCreate(KDM_IsDB(db), script, 0, 0, heap, 0, 0);
  if (xmit == nullptr) {
    BDM_ObjDestroy(script);  // an unsent script stays ours
    return out;
  }
  HANDLE_REC_struct *data = KDM_ResponseGetData(KDM_XmitGetResponse(xmit));
  for (int32_t i = 0; i < BDM_DataListGetCount(data); ++i) {
    DM_DATA v = 0;
    if (BDM_DataListGetNth(data, i, &v) == 0) out.push_back(v);
  }
  BDM_ObjDestroy(xmit);  // takes the script and the reply with it
  return out;
}

const char *LevelName(uint16_t severity) {
  static const char *const names[] = {"", "Informational", "Warning", "Non-fatal", "Fatal"};
  const unsigned level = severity >> 8;
  return level < 5 ? names[level] : "";
}

// Every entry of the error stack, oldest first, as EH_StackGetError hands it out.
void ShowErrorStack() {
  const int16_t n = EH_GetNumErrors();
  Note("the error stack holds " + std::to_string(n) + " entries (the message texts live outside the system;");
  Note("the object store stand-in writes the error kind and message number in their place):");
  for (int16_t i = 0; i < n; ++i) {
    EH_ERRORINFO e{};
    if (EH_StackGetError(i, &e) != 0) continue;
    char buf[400];
    std::snprintf(buf, sizeof buf, "  [%d] id %u  module %s  class %d  severity %04x (%s)  message \"%s\"", i,
                  unsigned{e.errorId}, e.moduleName, static_cast<int32_t>(e.errorClass), unsigned{e.severity},
                  LevelName(e.severity), e.message);
    Note(buf);
  }
  EH_StackFreeString(EH_FREE_ALL);
}

// On a screen (the GTK backend): the error dialog waits for the person, who can open the
// detail list with "Detail...", save it, and close both.
bool ShowErrorDialogOnScreen() {
  if (std::strcmp(win::GetUiBackendName(), "gtk") != 0) return false;
  Note("the error dialog is on the screen: \"Detail...\" lists every error (and saves the list),");
  Note("OK closes it");
  const int16_t r = EH_DisplayError(nullptr, 0, 0, EH_DISPLAY_DIALOG);
  Step(r == 0, "EH_DisplayError showed the error dialog until it was closed");
  return true;
}

// Opens the error dialog on the headless window layer, presses "Detail..." and prints the
// lines the error-detail dialog lists (newest first), as a user would read them.
void ShowErrorDialog() {
  if (ShowErrorDialogOnScreen()) return;
  using namespace win::script;
  Reset();
  std::string shown, detail;
  auto lastShown = [] {
    const std::vector<Event> t = Transcript();
    for (auto it = t.rbegin(); it != t.rend(); ++it)
      if (it->kind == EventKind::DialogShown) return *it;
    return Event{};
  };
  Inspect([&](win::HWND) {
    const Event e = lastShown();
    for (const Item &item : e.items) {
      if (item.text == "Detail...") Press(item.id);
      else if (shown.empty() && item.id != win::IDOK && !item.text.empty() && item.icon == 0) shown = item.text;
    }
    Inspect([&](win::HWND) {
      for (const Item &item : lastShown().items)
        if (item.text.find("Error #") != std::string::npos) detail = item.text;
      Escape();  // closes the detail dialog; the error dialog then takes its default button
    });
  });
  const int16_t r = EH_DisplayError(nullptr, 0, 0, EH_DISPLAY_DIALOG);
  Step(r == 0 && !detail.empty(), "EH_DisplayError showed the error dialog; \"Detail...\" opened the detail list");
  auto lines = [](const std::string &text) {
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Note("  " + line);
      at = end + 1;
    }
  };
  Note("the error dialog shows (newest error, then the oldest):");
  lines(shown);
  Note("the error-detail dialog lists (newest first):");
  lines(detail);
  Reset();
}

}  // namespace

int main() {
  std::printf("kv-demo: a client of the data manager on the embedded server\n");

  Section("error stack");
  Step(EH_GetNumErrors() == -1, "before EH_Initialize the process has no error stack (count -1)");
  Step(EH_Initialize() == 0 && EH_GetNumErrors() == 0, "EH_Initialize: an empty error stack (count 0)");

  Section("task");
  const uint32_t task = DM_TaskCreate();
  if (!Step(task != 0, "DM_TaskCreate: a task with its default heap")) return 1;
  const uint32_t heap = BDM_ObjDecodeHeap(task);
  Note("task " + Hex(task) + " (task number " + std::to_string(task >> DM_HANDLE_TASK_SHIFT) + "), heap " +
       Hex(heap));
  DM_TaskAddListener(task, Listener, nullptr);
  const uint32_t dimDim = DM_TaskGetDimDim(task);
  const uint32_t varDim = DM_TaskGetVarDim(task);
  Step(DM_IsDim(dimDim) && DM_IsDim(varDim), "the task's two directory dimensions exist");
  for (uint32_t h : {dimDim, varDim}) {
    HANDLE_REC_struct *d = EDM_IsDim(h);
    Note(Hex(h) + " " + Names(h) + ": " + ElementTypeName(EDM_DimGetElType(d)) + ", " +
         std::to_string(EDM_DimGetCount(d)) + " elements (names: " + DirectoryNames(task, h == dimDim ? DM_CLASS_DIM : DM_CLASS_VAR) +
         "), private " + (DM_IsObjPrivate(h) ? "yes" : "no"));
  }
  Note("thresholds (create, grow, shrink): " + std::to_string(DM_TaskGetThreshold(task, 0)) + ", " +
       std::to_string(DM_TaskGetThreshold(task, 1)) + ", " + std::to_string(DM_TaskGetThreshold(task, 2)));
  const int32_t old0 = DM_TaskSetThreshold(task, DM_THRESHOLD_CREATE, 1000);
  const int32_t old2 = DM_TaskSetThreshold(task, DM_THRESHOLD_SHRINK, 5000);
  Step(old0 == 0x7FFFFFFF && old2 == 0 && DM_TaskGetThreshold(task, 0) == 5000,
       "DM_TaskSetThreshold: create 1000, then shrink 5000 pulls create up to 5000");
  Note("thresholds now: " + std::to_string(DM_TaskGetThreshold(task, 0)) + ", " +
       std::to_string(DM_TaskGetThreshold(task, 1)) + ", " + std::to_string(DM_TaskGetThreshold(task, 2)));

  Section("database");
  const uint32_t db = KDM_DBCreate(task, "DEMO");
  if (!Step(db != 0, "KDM_DBCreate(task, \"DEMO\"): a database on the embedded server \"DEMO\"")) return 1;
  Note("database " + Hex(db) + ", connected " + std::to_string(KDM_DBGetConnect(KDM_IsDB(db))) +
       ", server version " + std::to_string(KDM_DBGetPCKVer(KDM_IsDB(db))));
  kdm::SetEndpoint(db, std::make_shared<Recorder>(kvserver::ServerNamed("DEMO")));
  Note("(a recorder now stands in front of the server and prints every script and reply)");
  const uint32_t dfHandle = DM_DFAttach(db, "SALES", 0, 0, 0);
  HANDLE_REC_struct *df = KDM_IsDF(dfHandle);
  if (!Step(df != nullptr, "DM_DFAttach(db, \"SALES\"): the database file the definitions go to")) return 1;

  Section("dimensions defined at the server");
  // A client's dimension: built by the dimension class in the task's heap, owned by the DF,
  // then defined at the server. Without error a dimension of the DF; else it is destroyed.
  auto defineDim = [&](const char *name0, const char *name1, int16_t type) -> HANDLE_REC_struct * {
    DIMINFO info{};
    info.owner = df;
    info.elementType = type;
    info.auth = 0xFFFF;
    info.authMask = 0xFFFF;
    DMDimObj *d = DMDimObj::Create(heap, &info, BDM_NameCopy(name0, heap, 0), BDM_NameCopy(name1, heap, 1),
                                   DM_DIMF_SERVER, 0);
    if (d == nullptr) return nullptr;
    const int16_t status = EDM_DimDefineAtServer(d, EDM_DimGetDF(d), EDM_DimGetElType(d), EDM_DimGetBaseList(d));
    if (status != 0) {
      BDM_ObjDestroy(d);
      return nullptr;
    }
    return d;
  };
  std::printf("  (the checked DM_DimCreate is not exported yet: the client builds each dimension with\n"
              "  the dimension class, owned by the DF, and defines it with EDM_DimDefineAtServer)\n");
  std::printf("  EDM_DimDefineAtServer for REGION (second name Region, text elements):\n");
  HANDLE_REC_struct *region = defineDim("REGION", "Region", DM_ELTYPE_TEXT);
  Step(region != nullptr, "REGION is a dimension of SALES, known at the server");
  std::printf("  EDM_DimDefineAtServer for MONTH (integer elements):\n");
  HANDLE_REC_struct *month = defineDim("MONTH", "MONTH", DM_ELTYPE_INTEGER);
  Step(month != nullptr, "MONTH is a dimension of SALES, known at the server");
  if (region == nullptr || month == nullptr) return 1;
  const uint32_t regionH = region->handle, monthH = month->handle;

  Section("a variable");
  // The data manager cannot define a variable at the server yet, so the client sends the
  // definition itself and then builds the local variable through the variable class.
  std::printf("  the client sends the definition of REVENUE over REGION and MONTH:\n");
  Send(db, heap, {"USE SALES", "DEFINE REVENUE VARIABLE DECIMAL <REGION MONTH>", "ALIAS Revenue", "END REVENUE"});
  HANDLE_REC_struct *dims = BDM_HandleListCreate(DM_CLASS_DIM, 0, 0, heap, 0, 0);
  BDM_HandleListInsert(dims, -1, region, 0);
  BDM_HandleListInsert(dims, -1, month, 0);
  VARINFO vinfo{};
  vinfo.minimum = vinfo.maximum = vinfo.extra = DM_DataFromNan(DM_NA_CODE);
  vinfo.dimList = dims;
  vinfo.df = df;
  vinfo.auth = vinfo.authMask = 0xFFFF;
  vinfo.dbObjClass = 1;
  vinfo.dataType = 3072;
  DMVarObj *revenue = DMVarObj::Create(task, &vinfo, BDM_NameCopy("REVENUE", heap, 0),
                                       BDM_NameCopy("Revenue", heap, 1), nullptr, 0, 0, 0);
  BDM_ObjDestroy(dims);  // the variable keeps its own copy of the list
  if (!Step(revenue != nullptr, "DMVarObj::Create: the local variable REVENUE of SALES")) return 1;
  const uint32_t revenueH = revenue->handle;

  Section("renames");
  std::printf("  BDM_ObjSetName(REGION, slot 0, \"AREA\"): the server hears first\n");
  Step(BDM_ObjSetName(region, 0, BDM_NameCopy("AREA", heap, 0), 1) == 0, "REGION is AREA now");
  std::printf("  BDM_ObjSetName(REVENUE, slot 1, \"Turnover\")\n");
  Step(BDM_ObjSetName(revenue, 1, BDM_NameCopy("Turnover", heap, 1), 1) == 0, "REVENUE's second name is Turnover");

  Section("accessors");
  for (uint32_t h : {regionH, monthH}) {
    HANDLE_REC_struct *d = EDM_IsDim(h);
    Note("dimension " + Hex(h) + " " + Names(h) + ": " + ElementTypeName(EDM_DimGetElType(d)) + ", " +
         std::to_string(EDM_DimGetCount(d)) + " elements, permissions " + Hex(EDM_DimGetAuth(d), 4) +
         ", DF " + (EDM_DimGetDF(d) == df ? "SALES" : "?"));
  }
  {
    HANDLE_REC_struct *v = EDM_IsVar(revenueH);
    HANDLE_REC_struct *list = EDM_VarGetDimList(v);
    std::string dimNames;
    for (int32_t i = 0; i < BDM_HandleListGetCount(list); ++i) {
      HANDLE_REC_struct *e = BDM_HandleListGetNth(list, i);
      dimNames += (i ? " " : "") + (e ? Name(e->handle, 0) : std::string("(empty)"));
    }
    char dfName[300] = "";
    BDM_TextLineExtractStr(KDM_DFGetName(EDM_VarGetDF(v)), dfName, sizeof dfName);
    Note("variable " + Hex(revenueH) + " " + Names(revenueH) + ": object class " +
         std::to_string(EDM_VarGetDBObjClass(v)) + " (stored), data type " + std::to_string(EDM_VarGetDataType(v)) +
         " (decimal), dimensions <" + dimNames + ">, DF " + dfName +
         (EDM_VarGetDB(v) == KDM_IsDB(db) ? ", database DEMO" : ""));
    Note("minimum " + Describe(EDM_VarGetMin(v)) + ", maximum " + Describe(EDM_VarGetMax(v)));
  }
  Note("\"_DIMENSIONS_\" has " + std::to_string(EDM_DimGetCount(EDM_IsDim(dimDim))) +
       " elements, the dimension names: " + DirectoryNames(task, DM_CLASS_DIM));
  Note("\"_VARIABLES_\" has " + std::to_string(EDM_DimGetCount(EDM_IsDim(varDim))) +
       " element, the variable names: " + DirectoryNames(task, DM_CLASS_VAR));
  Step(DM_ObjLookup(task, DM_CLASS_DIM, "area", 0, 0) == regionH && DM_ObjLookup(task, DM_CLASS_VAR, "turnover", 1, 0) == revenueH,
       "DM_ObjLookup finds AREA and Turnover by name, in any case");
  Step(EDM_TestValidate(regionH) == nullptr && EDM_TestValidate(monthH) == nullptr &&
           EDM_TestValidate(revenueH) == nullptr,
       "the data manager finds every object sound");

  Section("data values");
  DM_DATA handleValue = 0;
  DM_PDataFromHandle(regionH, &handleValue);
  ShowValue("1234.5", 1234.5);
  ShowValue("DM_DataFromLong(42)", DM_DataFromLong(42));
  ShowValue("DM_DataFromNan(NA)", DM_DataFromNan(DM_NA_CODE));
  ShowValue("DM_DataFromNan(0x7C00)", DM_DataFromNan(DM_NODATA_CODE));
  ShowValue("handle of AREA", handleValue);
  Step(DM_DataToLong(DM_DataFromLong(42)) == 42 && DM_DataToHandle(handleValue) == regionH &&
           DM_IsDataData(DM_DataFromNan(DM_NA_CODE)) && !DM_IsDataData(DM_DataFromNan(DM_NODATA_CODE)),
       "values read back as coded; NA counts as data, 0x7C00 does not");
  std::printf("  values the server answers (the data manager's value query is not exported yet,\n"
              "  so the client sends the query lines itself):\n");
  const std::vector<DM_DATA> answers =
      Send(db, heap, {"ELEMENT COUNT AREA", "VALUE REVENUE(AREA 1 MONTH 1)", "VALUE NOSUCH"});
  const char *labels[] = {"element count of AREA", "REVENUE(AREA 1 MONTH 1)", "NOSUCH"};
  for (size_t i = 0; i < answers.size() && i < 3; ++i) ShowValue(labels[i], answers[i]);
  Step(answers.size() == 3 && DM_DataToLong(answers[0]) == 0 && DM_DataToNan(answers[1]) == 0x7C01 &&
           DM_DataToNan(answers[2]) == DM_NODATA_CODE,
       "AREA has no elements yet: its cell is not data (0x7C01); an unknown name gives 0x7C00");

  Section("refused requests");
  int16_t before = EH_GetNumErrors();
  std::printf("  DM_TaskSetThreshold(task, create, -1):\n");
  const int32_t r1 = DM_TaskSetThreshold(task, DM_THRESHOLD_CREATE, -1);
  Step(r1 == INT32_MIN && EH_GetNumErrors() == before + 1 && DM_TaskGetThreshold(task, 0) == 5000,
       "refused with 0x80000000 and one error; the threshold stays 5000");
  before = EH_GetNumErrors();
  std::printf("  BDM_ObjSetName(REVENUE, slot 0, \"MONTH\"): a name the task gives a dimension\n");
  const int16_t r2 = BDM_ObjSetName(revenue, 0, BDM_NameCopy("MONTH", heap, 0), 1);
  Step(r2 != 0 && EH_GetNumErrors() == before + 1 && Name(revenueH, 0) == "REVENUE",
       "refused before the server heard of it; one error; REVENUE keeps its name");
  before = EH_GetNumErrors();
  std::printf("  KDM_ObjDestroy(AREA, SALES): REVENUE still uses AREA\n");
  const int16_t r3 = KDM_ObjDestroy(BDM_IsTextLine(DM_ObjGetName(regionH, 0)), dfHandle);
  Step(r3 != 0 && EH_GetNumErrors() == before + 1, "the server refused the script; one error");
  ShowErrorStack();
  ShowErrorDialog();
  Step(EH_StackReset() == 0 && EH_GetNumErrors() == 0, "EH_StackReset: the stack is empty again");

  Section("clean-up");
  Step(DM_ObjDestroy(revenueH) == 0 && !DM_IsVar(revenueH), "DM_ObjDestroy: the variable is gone");
  Step(DM_ObjDestroy(regionH) == 0 && DM_ObjDestroy(monthH) == 0 && !DM_IsDim(regionH) && !DM_IsDim(monthH),
       "DM_ObjDestroy: both dimensions are gone");
  Note("(no script was sent: the local model lost them, the server keeps its definitions)");
  Note("\"_DIMENSIONS_\" has " + std::to_string(EDM_DimGetCount(EDM_IsDim(dimDim))) + " elements: " +
       DirectoryNames(task, DM_CLASS_DIM) + "; \"_VARIABLES_\" has " +
       std::to_string(EDM_DimGetCount(EDM_IsDim(varDim))));
  kdm::SetEndpoint(db, nullptr);
  {
    std::shared_ptr<kvserver::Server> server = kvserver::ServerNamed("DEMO");
    Step(kdm::Validate() == nullptr && server && server->Validate() == nullptr,
         "the server data manager and the server find their structures sound");
  }
  Step(DM_ObjDestroy(db) == 0 && KDM_IsDB(db) == nullptr && KDM_IsDF(dfHandle) == nullptr,
       "DM_ObjDestroy: the database and its DF are gone");
  DM_TaskRemoveListener(task, Listener, nullptr);
  Step(DM_TaskDestroy(task) == 0 && DM_IsTask(task) == nullptr, "DM_TaskDestroy: the task and all it held are gone");
  Step(EH_GetNumErrors() == 0, "no error was left on the stack");
  Step(EH_Terminate() == 0 && EH_GetNumErrors() == -1, "EH_Terminate: the error stack is gone");
  kvserver::ForgetServers();

  std::printf(failures == 0 ? "\nall steps done\n" : "\n%d steps failed\n", failures);
  return failures == 0 ? 0 : 1;
}
