// kv-demo: the main job of a client of the data manager, end to end on the embedded server,
// through the public headers only. It opens its error stack, creates a task and a database,
// defines two dimensions and three variables (one of each data type), changes elements,
// writes cells and reads them back, works with index lists (intersection and union; one
// moves to the server and back and is read in pages) and a paired list, reads element names,
// makes deliberate mistakes and shows what the error stack says about them (also in the
// error dialog), and cleans up.
//
// Usage: kv-demo [--verbose]
//   --verbose  also prints every command script sent to the server and its reply (it sets
//              KV_TRACE_SCRIPTS=1, which makes the server data manager kvkdm write them to
//              stderr as it runs them).
// Every step checks its result; the exit code is 0 when every step did what it should.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <kvbdm.h>
#include <kvdmdata.h>
#include <kvedm.h>
#include <kveh.h>
#include <kvkdm.h>

#include "report.h"

namespace {

using demo::Hex;
using demo::Quoted;

// Task messages, as a listener of the task hears them; `ctx` collects them until the step
// that caused them has been printed.
int16_t Listener(void *ctx, uint32_t, uint16_t msg, int32_t param, uint32_t handle, int32_t) {
  // The text is put together during the call and only strings are kept, because the object behind
  // handle may be renamed or destroyed before Step prints the message.
  std::string what = demo::TaskMessageName(msg);
  // For this message param tells the kind of change: 0 an insertion, 1 a deletion, anything else
  // that all elements went.
  if (msg == DM_TASKMSG_DIMELCHANGED) {
    what += param == 0 ? " (insertion) in " : param == 1 ? " (deletion) in " : " (all deleted) in ";
    what += demo::ObjName(handle);
  } else if (msg == DM_TASKMSG_DIMELRENAMED) {
    what += " at position " + std::to_string(param) + " of " + demo::ObjName(handle);
  } else if (msg == DM_TASKMSG_VARDESTROYED || msg == DM_TASKMSG_DIMDESTROYED) {
    // Here handle names a text, so it is read with TextOf, where the other branches ask ObjName
    // for an object's name.
    what += ": " + demo::TextOf(handle);  // a copy of the name; the object is gone
  } else if (DM_IsObjNamed(handle)) {
    // Handles are asked for a name only if they have one; a message about anything else is listed
    // by its message name alone.
    what += ": " + demo::ObjName(handle);
  }
  // The cast relies on DM_TaskAddListener having been given &heard_, a pointer to a vector of
  // strings; registering the listener with another kind of context would break it.
  static_cast<std::vector<std::string> *>(ctx)->push_back(what);
  return 1;  // never a veto
}

// One run of the demo. The step methods share the handles below and build on what earlier ones
// left at the server, so their order matters: PairedList and Mistakes, for instance, read cells
// that Cells wrote. A handle stays 0 until its object has been created, which is how CleanUp knows
// what to skip.
class Walk {
 public:
  int Run();

 private:
  // Each step method returns false to stop the walk. A check can also fail without stopping it: it
  // then counts only in r_, from which Run takes the exit code.
  bool ErrorStackAndTask();
  bool Database();
  bool Dimensions();
  bool Elements();
  bool Variables();
  bool Cells();
  bool IndexLists();
  bool ServerList();
  bool ElementNames();
  bool PairedList();
  bool Mistakes();
  void CleanUp();

  // Helpers over the public interface.
  uint32_t TextLine(const char *text);
  // The caller owns the list and destroys it with DM_PairedListDestroy; it is not entered in
  // garbage_.
  uint32_t CellList(uint32_t var, const std::vector<int32_t> &positions);
  std::string RegionNames();
  // Checks that the error stack has grown by exactly `added` since `before` was read; a missing
  // error fails the step just as a surplus one does.
  bool ExpectErrors(int16_t before, int16_t added, const std::string &what);

  // A step as the report prints it, followed by the task messages it caused.
  bool Step(bool ok, const std::string &what);

  demo::Report r_;
  // The listener holds a pointer to this vector from ErrorStackAndTask until CleanUp removes it,
  // so the Walk must stay in place for that time.
  std::vector<std::string> heard_;  // task messages not yet printed
  uint32_t task_ = 0, db_ = 0, df_ = 0;
  uint32_t region_ = 0, month_ = 0;
  uint32_t revenue_ = 0, units_ = 0, note_ = 0;
  std::vector<uint32_t> garbage_;  // text lines and lists the walk made, destroyed at the end
};

// The line is entered in garbage_ and lives until CleanUp, so a call can stand directly in an
// argument list with nobody keeping the handle. The result is 0 when no line could be made, and
// then nothing is entered.
uint32_t Walk::TextLine(const char *text) {
  HANDLE_REC_struct *line = BDM_TextLineCreate(text, 0, task_, 0, 0, 0);
  if (line == nullptr) return 0;
  garbage_.push_back(line->handle);
  return line->handle;
}

// A paired list of the variable with the given 0-based positions, one per dimension in the
// variable's order; the index list of positions honours positions, as the variable's list of
// dimensions does.
uint32_t Walk::CellList(uint32_t var, const std::vector<int32_t> &positions) {
  // The flag matters for cells such as {0, 0} (North, month 1), which put the same number in
  // twice: a list created with flags 0 refuses a second equal entry, as Mistakes shows.
  const uint32_t il = DM_IndexListCreate(0, DM_LIST_POSITIONAL, task_);
  int32_t at = 0;
  // Entry i is the position in the variable's dimension i. For REVENUE over <REGION MONTH>, {2, 1}
  // becomes 2 at index 0 (South) and 1 at index 1 (month 2).
  for (int32_t p : positions) DM_IndexListInsert(il, at++, p);
  const uint32_t pl = DM_PairedListCreate(var, il, 0, task_);
  DM_IndexListDestroy(il);  // the paired list took the positions into its own index list
  return pl;
}

// The names of every element of REGION, asked of the server for an index list of all.
std::string Walk::RegionNames() {
  // A fresh list is made on each call, so the names reflect the elements as they are now,
  // including those added since the last call.
  const uint32_t all = DM_IndexListCreate(region_, 0, task_);
  DM_IndexListSelectAll(all);
  const uint32_t names = DM_DimElGetNames(region_, all, task_);
  std::string out;
  for (const std::string &n : demo::LinesOf(names)) out += (out.empty() ? "" : ", ") + n;
  DM_ObjDestroy(names);
  DM_IndexListDestroy(all);
  return out.empty() ? "(none)" : out;
}

// The arguments are evaluated before the body runs, so messages caused by calls inside them are
// already in heard_ and appear under this step. Clearing the vector keeps them from showing up
// again under the next one.
bool Walk::Step(bool ok, const std::string &what) {
  r_.Step(ok, what);
  for (const std::string &m : heard_) r_.Note("task message: " + m);
  heard_.clear();
  return ok;
}

bool Walk::ExpectErrors(int16_t before, int16_t added, const std::string &what) {
  // With 2 errors before and 1 expected, only a count of 3 passes.
  return Step(EH_GetNumErrors() == before + added, what);
}

bool Walk::ErrorStackAndTask() {
  r_.Section("The error stack and a task");
  // On failure task_ is still 0, so the walk ends here and CleanUp skips everything that needs a
  // task.
  if (!Step(EH_Initialize() == 0 && EH_GetNumErrors() == 0,
               "EH_Initialize: this process has an error stack, empty (EH_GetNumErrors 0)"))
    return false;
  task_ = DM_TaskCreate();
  if (!Step(task_ != 0, "DM_TaskCreate: task " + Hex(task_) + " with its own heap")) return false;
  // From here on, task messages gather in heard_. The same function and context pair is needed
  // again to remove the listener in CleanUp.
  DM_TaskAddListener(task_, Listener, &heard_);
  const uint32_t dimDim = DM_TaskGetDimDim(task_), varDim = DM_TaskGetVarDim(task_);
  // This check is reported and counted but does not end the walk, since no later step uses the two
  // directories.
  Step(DM_IsDim(dimDim) && DM_IsDim(varDim),
          "the task keeps two directories as dimensions: " + Quoted(demo::ObjName(dimDim)) + " and " +
              Quoted(demo::ObjName(varDim)));
  r_.Note("thresholds of index lists kept on the server (create, grow, shrink): " +
          demo::ThresholdText(DM_TaskGetThreshold(task_, DM_THRESHOLD_CREATE)) + ", " +
          demo::ThresholdText(DM_TaskGetThreshold(task_, DM_THRESHOLD_GROW)) + ", " +
          demo::ThresholdText(DM_TaskGetThreshold(task_, DM_THRESHOLD_SHRINK)));
  return true;
}

bool Walk::Database() {
  r_.Section("A database on the embedded server");
  db_ = KDM_DBCreate(task_, "DEMO");
  if (!Step(db_ != 0, "KDM_DBCreate(task, \"DEMO\"): database " + Hex(db_) + ", connected " +
                             std::to_string(KDM_DBGetConnect(KDM_IsDB(db_)))))
    return false;
  // The dimensions and variables below are all defined in df_. CleanUp does not destroy it
  // separately but checks that it goes with the database.
  df_ = DM_DFAttach(db_, "SALES", 0, 0, 0);
  return Step(df_ != 0, "DM_DFAttach(db, \"SALES\"): the database file " + Hex(df_) +
                               " that will hold the definitions");
}

bool Walk::Dimensions() {
  r_.Section("Two dimensions");
  region_ = DM_DimCreate(df_, "REGION", "Region", DM_ELTYPE_TEXT, 0, 1);
  // A wrong element type counts as a failed step, yet the walk goes on as long as both handles
  // exist.
  Step(region_ != 0 && DM_DimGetElType(region_) == DM_ELTYPE_TEXT,
       "DM_DimCreate(DF, \"REGION\", \"Region\", text): defined at the server, " + Hex(region_));
  // Months are numbered from 1 but positions run from 0, so month n stands at position n-1: index
  // 1 in a cell list means month 2.
  month_ = DM_DimCreate(df_, "MONTH", nullptr, DM_ELTYPE_INTEGER, 0, 1);
  Step(month_ != 0 && DM_DimGetElType(month_) == DM_ELTYPE_INTEGER,
       "DM_DimCreate(DF, \"MONTH\", integer): elements without names, numbered 1, 2, ..., " + Hex(month_));
  return region_ != 0 && month_ != 0;
}

// Leaves REGION as North, Central, South, West at positions 0 to 3, and the later steps rely on
// these numbers. The way there: [North, South], then [North, East, South], then West at the end,
// East renamed to Central, and Islands added at position 4 and deleted again.
bool Walk::Elements() {
  r_.Section("Elements: added, inserted, renamed, deleted");
  // Each change first, then what the server now holds.
  bool done = DM_DimUpdateAdd(region_, "ELEMENT ADD REGION 'North'\nELEMENT ADD REGION 'South'", 1) == 0;
  // The change has a statement of its own because C++ does not fix the order in which arguments
  // are evaluated; were it made inside the call, RegionNames could be asked before the change.
  bool ok = Step(done && DM_DimGetCount(region_) == 2,
                 "DM_DimUpdateAdd: North and South added by a script of the client's own: " + RegionNames());
  done = DM_DimElInsert(region_, 1, TextLine("East"), 1) == 0;
  // Step stands to the left of && so that it runs and prints even when an earlier check has
  // failed; `ok && Step(...)` would skip it.
  ok = Step(done && DM_DimGetCount(region_) == 3, "DM_DimElInsert of East before position 1: " + RegionNames()) && ok;
  done = DM_DimElInsert(region_, -1, TextLine("West"), 1) == 0;
  ok = Step(done && DM_DimGetCount(region_) == 4, "DM_DimElInsert of West at the end: " + RegionNames()) && ok;
  done = DM_DimElSetName(region_, 1, TextLine("Central"), 1) == 0;
  ok = Step(done, "DM_DimElSetName: position 1 (East) is now Central: " + RegionNames()) && ok;
  done = DM_DimElInsert(region_, -1, TextLine("Islands"), 1) == 0;
  // The names are taken between the insertion and the deletion, because Islands is gone again by
  // the time the step is printed.
  const std::string withIslands = RegionNames();
  // The deletion stands before `&& done`, so it is attempted even if the insertion failed.
  done = DM_DimElDelete(region_, 4, 1) == 0 && done;
  ok = Step(done && DM_DimGetCount(region_) == 4,
            "DM_DimElInsert of Islands (" + withIslands + "), then DM_DimElDelete of it (position 4): " +
                RegionNames()) && ok;
  // For this integer dimension the script's '12' yields twelve elements, not one element called
  // 12, which the count confirms.
  done = DM_DimUpdateAdd(month_, "ELEMENT ADD MONTH '12'", 1) == 0;
  ok = Step(done && DM_DimGetCount(month_) == 12,
            "DM_DimUpdateAdd: twelve months for MONTH: DM_DimGetCount " + std::to_string(DM_DimGetCount(month_))) && ok;
  return ok;
}

bool Walk::Variables() {
  r_.Section("Three variables, one of each data type");
  // The order of insertion, REGION then MONTH, becomes the variables' dimension order, and with it
  // the order of the positions given to CellList.
  const uint32_t both = DM_HandleListCreate(DM_CLASS_DIM, 0, task_);
  DM_HandleListInsert(both, -1, region_);
  DM_HandleListInsert(both, -1, month_);
  const DM_DATA na = DM_DataFromNan(DM_NA_CODE);
  // NA as both minimum and maximum means no limits; UNITS below gets real ones, and Mistakes uses
  // its minimum of 0 to provoke a refusal.
  revenue_ = DM_VarCreate(df_, "REVENUE", "Revenue", 3072, both, nullptr, 0, 0, 0, na, na, 1);
  Step(revenue_ != 0, "DM_VarCreate: REVENUE, decimal, over <REGION MONTH>, no limits");
  units_ = DM_VarCreate(df_, "UNITS", nullptr, 2048, both, nullptr, 0, 0, 0, DM_DataFromLong(0),
                        DM_DataFromLong(32767), 1);
  Step(units_ != 0 && DM_VarGetDBDataType(units_) == 2,
          "DM_VarCreate: UNITS, integer from 0 to 32767, over <REGION MONTH> (so the server keeps it in two "
          "bytes: storage code " + std::to_string(DM_VarGetDBDataType(units_)) + ")");
  // A variable over a single dimension takes the dimension's handle directly, without a list
  // around it.
  note_ = DM_VarCreate(df_, "NOTE", "Note", 3, region_, nullptr, 0, 0, 0, na, na, 1);
  Step(note_ != 0, "DM_VarCreate: NOTE, text, over <REGION>");
  DM_ObjDestroy(both);  // each variable keeps a copy of its dimension list
  return revenue_ != 0 && units_ != 0 && note_ != 0;
}

// Some values written here are read again later: REVENUE(Central, 1) 10.25 and REVENUE(Central, 2)
// 20.5 by PairedList, and UNITS(Central, 3) 42 by Mistakes. Changing them means changing those
// checks too.
bool Walk::Cells() {
  r_.Section("Cells written and read back");
  bool ok = true;
  // One cell at a time: a paired list names the cell by one position per dimension.
  const uint32_t northJan = CellList(revenue_, {0, 0});
  ok = Step(northJan != 0, "DM_PairedListCreate: a paired list that names the cell REVENUE(North, month 1)") && ok;
  // Like the amounts further down, 1234.5 has an exact binary form, so the value read back can be
  // compared with ==.
  const DM_DATA amount = 1234.5;
  ok = Step(DM_VarSetValue(revenue_, northJan, amount, 1) == 0, "DM_VarSetValue: the number 1234.5") && ok;
  DM_DATA back = DM_VarGetValue(revenue_, northJan, task_);
  ok = Step(back == amount, "DM_VarGetValue reads back " + demo::ValueText(back)) && ok;
  back = DM_VarGetValue(0, northJan, task_);
  ok = Step(back == amount, "DM_VarGetValue(0, the paired list): the list names its variable, " +
                                demo::ValueText(back)) && ok;

  const uint32_t southFeb = CellList(revenue_, {2, 1});
  bool done = DM_VarSetValue(revenue_, southFeb, DM_DataFromNan(DM_NA_CODE), 1) == 0;
  back = DM_VarGetValue(revenue_, southFeb, task_);
  // NA is recognised by the code that DM_DataToNan returns, not by == as the numbers are.
  ok = Step(done && DM_DataToNan(back) == DM_NA_CODE,
               "REVENUE(South, month 2) set to NA, read back " + demo::ValueText(back)) && ok;

  const uint32_t unitsCell = CellList(units_, {1, 2});
  done = DM_VarSetValue(units_, unitsCell, DM_DataFromLong(42), 1) == 0;
  back = DM_VarGetValue(units_, unitsCell, task_);
  // The data class is checked along with the value, so a 42 that came back as another type would
  // fail.
  ok = Step(done && DM_DataGetDataClass(back) == DM_DATACLASS_LONG && DM_DataToLong(back) == 42,
               "UNITS(Central, month 3) set to the long 42, read back " + demo::ValueText(back)) && ok;

  // NOTE has only the dimension REGION, so one position names its cell: 3 is West.
  const uint32_t noteCell = CellList(note_, {3});
  DM_DATA text = 0;
  // The value carries the handle of a text line that stays in garbage_, so the line outlives the
  // write.
  DM_PDataFromHandle(TextLine("Best quarter, says 'Ann'"), &text);
  done = DM_VarSetValue(note_, noteCell, text, 1) == 0;
  back = DM_VarGetValue(note_, noteCell, task_);
  ok = Step(done && DM_PIsDataText(&back) && demo::TextOf(DM_DataToHandle(back)) == "Best quarter, says 'Ann'",
               "NOTE(West) set to a text with apostrophes in it, read back " + demo::ValueText(back)) && ok;
  if (DM_PIsDataText(&back)) DM_ObjDestroy(DM_DataToHandle(back));  // the copy is the caller's

  // The position must stay clear of every REVENUE cell written in this method: {0, 0}, {2, 1}, {1,
  // 0}, {1, 1} and {3, 0}.
  const uint32_t unwritten = CellList(revenue_, {3, 2});
  back = DM_VarGetValue(revenue_, unwritten, task_);
  ok = Step(DM_DataToNan(back) == DM_NA_CODE, "a cell never written, REVENUE(West, month 3), reads " +
                                                     demo::ValueText(back)) && ok;

  // Several cells in one script each way.
  const uint32_t cells = DM_HandleListCreate(DM_CLASS_PAIREDLIST, 0, task_);
  HANDLE_REC_struct *values = BDM_DataListCreate(task_, 0, 0);
  const double amounts[] = {10.25, 20.5, 30.75};
  // Parallel to amounts: entry i of both goes to the same cell, so {1, 1} (Central, month 2) gets
  // 20.5. The handle list and the data list are filled in the same order to keep this pairing.
  const std::vector<int32_t> where[] = {{1, 0}, {1, 1}, {3, 0}};
  std::vector<uint32_t> lists;
  for (int i = 0; i < 3; ++i) {
    // The handles are also kept here, because each paired list is destroyed on its own after the
    // handle list that names it.
    lists.push_back(CellList(revenue_, where[i]));
    DM_HandleListInsert(cells, -1, lists.back());
    BDM_DataListAppend(values, &amounts[i], 0);
  }
  ok = Step(DM_VarSetValues(revenue_, cells, values ? values->handle : 0, 0, 1) == 0,
               "DM_VarSetValues: REVENUE(Central, 1) 10.25, (Central, 2) 20.5, (West, 1) 30.75 in one script") && ok;
  const uint32_t read = DM_VarGetValues(revenue_, cells, task_);
  std::string got;
  bool same = DM_DataListGetCount(read) == 3;
  for (int32_t i = 0; i < DM_DataListGetCount(read); ++i) {
    DM_DATA v = 0;
    DM_DataListGetNth(read, i, &v);
    // The test of `same` comes first for a reason: if the count is not 3 it is already false, and
    // amounts is then not read beyond its three entries.
    same = same && v == amounts[i];
    got += (i ? ", " : "") + demo::ValueText(v);
  }
  ok = Step(same, "DM_VarGetValues reads the three back in one script: " + got) && ok;

  DM_ObjDestroy(read);
  if (values) BDM_ObjDestroy(values);
  DM_ObjDestroy(cells);
  for (uint32_t pl : lists) DM_PairedListDestroy(pl);
  // The single-cell lists are used up to the end of the method and are given back together here.
  for (uint32_t pl : {northJan, southFeb, unitsCell, noteCell, unwritten}) DM_PairedListDestroy(pl);
  return ok;
}

bool Walk::IndexLists() {
  r_.Section("Index lists: selections of elements");
  const uint32_t a = DM_IndexListCreate(region_, 0, task_);
  const uint32_t b = DM_IndexListCreate(region_, 0, task_);
  for (int32_t p : {0, 1, 3}) DM_IndexListInsert(a, -1, p);
  // B is filled in a different order from A on purpose, so that the results below show whose order
  // an operation keeps.
  for (int32_t p : {3, 2, 0}) DM_IndexListInsert(b, -1, p);
  bool ok = Step(DM_IndexListGetCount(a) == 3 && DM_IndexListGetCount(b) == 3,
                 "DM_IndexListCreate and DM_IndexListInsert: A = " + demo::EntriesOf(a) + ", B = " +
                     demo::EntriesOf(b) + " (positions of REGION's elements)");
  ok = Step(DM_IndexListLookup(b, 0, -1, 2, 0) == 1 && DM_IndexListLookup(a, 0, -1, 2, 0) == -1,
            "DM_IndexListLookup: South (2) stands at position 1 of B and nowhere in A") && ok;
  // Of A's 0, 1, 3, B also holds 0 and 3. The result is [0, 3]; in B's order it would be [3, 0].
  const uint32_t both = DM_IndexListAnd(a, b, 0xFFFF, task_);
  ok = Step(demo::EntriesOf(both) == "[0, 3]",
            "DM_IndexListAnd(A, B): " + demo::EntriesOf(both) + ", in A's order (North, West)") && ok;
  // All of A comes first; of B's 3, 2, 0 only 2 is new, so it is added at the end.
  const uint32_t either = DM_IndexListOr(a, b, 0xFFFF, task_);
  ok = Step(demo::EntriesOf(either) == "[0, 1, 3, 2]",
            "DM_IndexListOr(A, B): " + demo::EntriesOf(either) + ", A and then what B adds") && ok;
  const uint32_t script = DM_IndexListToScript(a, 0, -1, 0, task_);
  ok = Step(script != 0, "DM_IndexListToScript: A as the server reads a selection:") && ok;
  for (const std::string &l : demo::LinesOf(script)) r_.Note("  " + l);
  for (uint32_t h : {script, both, either, a, b}) DM_ObjDestroy(h);
  return ok;
}

bool Walk::ServerList() {
  r_.Section("An index list that moves to the server and back, and its pages");
  // The setter returns the old value, which the check below requires to be 0x7FFFFFFF; the same
  // value is put back at the end.
  const int32_t old = DM_TaskSetThreshold(task_, DM_THRESHOLD_GROW, 3);
  bool ok = Step(old == 0x7FFFFFFF && DM_TaskGetThreshold(task_, DM_THRESHOLD_GROW) == 3,
                 "DM_TaskSetThreshold(task, grow, 3): a list that grows to 3 entries goes to the server "
                 "(create follows: " + demo::ThresholdText(DM_TaskGetThreshold(task_, DM_THRESHOLD_CREATE)) + ")");
  const uint32_t list = DM_IndexListCreate(month_, DM_LIST_AUTOCONVERT, task_);
  ok = Step(list != 0, "DM_IndexListCreate(MONTH, DM_LIST_AUTOCONVERT): a list that converts by the thresholds") && ok;
  DM_IndexListInsert(list, -1, 11);
  DM_IndexListInsert(list, -1, 0);
  ok = Step(demo::FormOf(list) == "local", "two entries: " + demo::EntriesOf(list) + ", " + demo::FormOf(list)) && ok;
  // The list now has 3 entries, [11, 0, 1], and so reaches the grow threshold.
  bool added = DM_IndexListInsert(list, -1, 1) == 0;
  ok = Step(added && demo::FormOf(list) == "on the server",
            "a third entry: " + demo::EntriesOf(list) + ", now " + demo::FormOf(list) +
                " (only the count stays with the client)") && ok;
  // The list becomes [11, 0, 1, 5, 6, 7, 2]; the page, window and subset checks below depend on
  // this order.
  for (int32_t m : {5, 6, 7, 2}) added = DM_IndexListInsert(list, -1, m) == 0 && added;
  ok = Step(added && DM_IndexListGetCount(list) == 7 && demo::FormOf(list) == "on the server",
            "four more: " + demo::EntriesOf(list) + ", still " + demo::FormOf(list)) && ok;
  // Pages of three, each a list of its own; the short ones come back to the client.
  std::string pages;
  int32_t seen = 0;
  // The starts are 0, 3 and 6, giving [11, 0, 1], [5, 6, 7] and a last page with the single entry
  // [2].
  for (int32_t start = 0; start < DM_IndexListGetCount(list); start += 3) {
    const uint32_t page = DM_IndexListExtract(list, start, 3, task_);
    pages += (start ? " " : "") + demo::EntriesOf(page);
    // A count that is not positive adds nothing, so a failed extract shows as a total below 7 and
    // cannot offset another page.
    seen += DM_IndexListGetCount(page) > 0 ? DM_IndexListGetCount(page) : 0;
    DM_IndexListDestroy(page);
  }
  ok = Step(seen == 7, "DM_IndexListExtract, pages of three: " + pages) && ok;
  // A client that shows one page asks where a window of the whole list falls in it, and
  // brings the page up to date with that window.
  const uint32_t page = DM_IndexListExtract(list, 3, 3, task_);
  const std::string before = demo::EntriesOf(page);
  int32_t inside = 0;
  // The window of 3 entries from position 2 is [1, 5, 6] and the page is [5, 6, 7]. They share 5
  // and 6, hence 2 entries from the page's index 0.
  const int32_t at = DM_IndexListExtractLocate(list, 2, 3, page, &inside);
  ok = Step(at == 0 && inside == 2,
            "DM_IndexListExtractLocate: of the window 2..4 of the list, the page " + before + " holds " +
                std::to_string(inside) + " entries, from its index " + std::to_string(at)) && ok;
  // The window's 1 is missing from the page and goes in before 5; the 7 beyond the window stays,
  // giving [1, 5, 6, 7].
  const int32_t from = DM_IndexListExtractReplace(list, 2, 3, page);
  ok = Step(from == 0 && demo::EntriesOf(page) == "[1, 5, 6, 7]",
            "DM_IndexListExtractReplace: the page now holds the whole window from its index " + std::to_string(from) +
                ": " + demo::EntriesOf(page)) && ok;
  // The updated page matches positions 2 to 5 of the list as one run, so the answer is 2.
  const int32_t where = DM_IndexListLookupSubset(list, 0, -1, page, 0);
  ok = Step(where == 2, "DM_IndexListLookupSubset: the page stands in the list from position " +
                            std::to_string(where)) && ok;
  DM_IndexListDestroy(page);
  // Set only now, just before the deletion that is to bring the list back.
  DM_TaskSetThreshold(task_, DM_THRESHOLD_SHRINK, 3);
  r_.Note("DM_TaskSetThreshold(task, shrink, 3): a list on the server below 3 entries comes back");
  // Removing five of the seven entries leaves [7, 2], and 2 is below the shrink threshold of 3.
  const bool deleted = DM_IndexListDelete(list, 0, 5) == 0;
  ok = Step(deleted && demo::FormOf(list) == "local",
            "DM_IndexListDelete of its first five entries: " + demo::EntriesOf(list) + ", " + demo::FormOf(list) +
                " again") && ok;
  DM_IndexListDestroy(list);
  // The thresholds belong to the task, not to this list, so they are set back for the steps that
  // follow. Create is included because the first step reports it as following grow.
  DM_TaskSetThreshold(task_, DM_THRESHOLD_SHRINK, 0);
  DM_TaskSetThreshold(task_, DM_THRESHOLD_GROW, 0x7FFFFFFF);
  DM_TaskSetThreshold(task_, DM_THRESHOLD_CREATE, 0x7FFFFFFF);
  return ok;
}

bool Walk::ElementNames() {
  r_.Section("Element names, asked of the server");
  const uint32_t name = DM_DimElGetName(region_, 1, task_);
  bool ok = Step(name != 0 && demo::TextOf(name) == "Central",
                 "DM_DimElGetName(REGION, 1): " + Quoted(demo::TextOf(name)));
  DM_ObjDestroy(name);
  const uint32_t pick = DM_IndexListCreate(region_, 0, task_);
  // West is put in before North, against their order in the dimension, to show that the names come
  // back in the list's order.
  DM_IndexListInsert(pick, -1, 3);
  DM_IndexListInsert(pick, -1, 0);
  const uint32_t names = DM_DimElGetNames(region_, pick, task_);
  std::string joined;
  for (const std::string &l : demo::LinesOf(names)) joined += (joined.empty() ? "" : ", ") + l;
  ok = Step(joined == "West, North", "DM_DimElGetNames(REGION, " + demo::EntriesOf(pick) + "): " + joined) && ok;
  DM_ObjDestroy(names);
  DM_IndexListDestroy(pick);
  const int32_t west = DM_DimElLookup(region_, TextLine("West"), 0);
  // East was renamed to Central in Elements, so its old name must give -1.
  const int32_t east = DM_DimElLookup(region_, TextLine("East"), 0);
  ok = Step(west == 3 && east == -1, "DM_DimElLookup: West stands at position " + std::to_string(west) +
                                         "; East is no longer there (" + std::to_string(east) + ")") && ok;
  return ok;
}

bool Walk::PairedList() {
  r_.Section("A paired list of its own");
  const uint32_t pl = DM_PairedListCreate(0, 0, 0, task_);
  bool ok = Step(pl != 0 && DM_PairedListGetCount(pl) == 0, "DM_PairedListCreate(0, 0, 0, task): an empty list of pairs");
  // MONTH goes in first, the reverse of REVENUE's own dimension order, so the read below shows
  // that pairs are matched by dimension and not by place.
  const bool first = DM_PairedListInsert(pl, -1, month_, 1) == 0;
  const bool second = DM_PairedListInsert(pl, -1, region_, 1) == 0;
  ok = Step(first && second && DM_PairedListGetCount(pl) == 2,
               "DM_PairedListInsert: (MONTH, 1) and (REGION, 1), in that order") && ok;
  std::string pairs;
  for (int32_t i = 0; i < DM_PairedListGetCount(pl); ++i)
    pairs += (i ? ", " : "") + std::string("(") + demo::ObjName(DM_PairedListGetNthDim(pl, i)) + " " +
             std::to_string(DM_PairedListGetNthIndex(pl, i)) + ")";
  r_.Note("its pairs: " + pairs + "; it belongs to no variable (DM_PairedListGetDef " +
          std::to_string(DM_PairedListGetDef(pl)) + ")");
  // Both pairs have index 1, so the dimension decides: pair 0 is MONTH's and pair 1 is REGION's.
  ok = Step(DM_PairedListLookup(pl, 0, -1, region_, 1, 0) == 1, "DM_PairedListLookup finds (REGION, 1) at pair 1") && ok;
  // It names a cell of any variable over exactly these dimensions, in any order.
  const DM_DATA v = DM_VarGetValue(revenue_, pl, task_);
  // Index 1 is Central in REGION and month 2 in MONTH, the cell where Cells wrote 20.5.
  ok = Step(v == 20.5, "DM_VarGetValue(REVENUE, this list) reads REVENUE(Central, month 2): " + demo::ValueText(v)) && ok;
  // Changes only pair 0, MONTH, from index 1 to 0. The same list then names month 1 of Central,
  // which holds 10.25.
  const bool set = DM_PairedListSetNthIndex(pl, 0, 0) == 0;
  const DM_DATA now = DM_VarGetValue(revenue_, pl, task_);
  ok = Step(set && now == 10.25,
               "DM_PairedListSetNthIndex(pair 0, month 1): now REVENUE(Central, month 1), " + demo::ValueText(now)) && ok;
  ok = Step(DM_PairedListDestroy(pl) == 0 && !DM_IsPairedList(pl), "DM_PairedListDestroy") && ok;
  return ok;
}

bool Walk::Mistakes() {
  r_.Section("Deliberate mistakes and the error stack");
  bool ok = true;
  // Read anew before each mistake, so that each check counts only the errors of its own mistake.
  int16_t before = EH_GetNumErrors();
  const uint32_t list = DM_IndexListCreate(region_, 0, task_);
  DM_IndexListInsert(list, -1, 2);
  const int16_t status = DM_IndexListInsert(list, -1, 2);
  ok = Step(status == 1 && DM_IndexListGetCount(list) == 1,
               "DM_IndexListInsert of South twice into a list without duplicates: refused (status 1)") && ok;
  ok = ExpectErrors(before, 1, "one error on the stack") && ok;
  DM_IndexListDestroy(list);

  before = EH_GetNumErrors();
  // The cell Cells set to 42, so a refused write can be told from one that went through.
  const uint32_t cell = CellList(units_, {1, 2});
  const bool refused = DM_VarSetValue(units_, cell, DM_DataFromLong(-5), 1) != 0;
  const DM_DATA kept = DM_VarGetValue(units_, cell, task_);
  ok = Step(refused && DM_DataToLong(kept) == 42,
            "DM_VarSetValue of -5 into UNITS, whose minimum is 0: refused, the cell keeps " + demo::ValueText(kept)) && ok;
  ok = ExpectErrors(before, 1, "one more error") && ok;
  DM_PairedListDestroy(cell);

  const int16_t n = EH_GetNumErrors();
  r_.Note("EH_GetNumErrors: " + std::to_string(n) + " errors; each as EH_StackGetMessage gives its text and as the");
  r_.Note("error-detail dialog writes its line:");
  for (int16_t i = 0; i < n; ++i) {
    // The buffers and numbers start out empty or 0, so if a read fails the line is still printed
    // from defined values.
    char message[512] = "", module[128] = "";
    uint32_t id = 0;
    uint16_t severity = 0;
    // The && chain stops at the first read that fails; the items after it keep their initial
    // values.
    const bool read = EH_StackGetMessage(i, message, sizeof message) == 0 &&
                      EH_StackGetModuleName(i, module, sizeof module) == 0 && EH_StackGetId(i, &id) == 0 &&
                      EH_StackGetSeverity(i, &severity) == 0;
    ok = Step(read, "error " + std::to_string(i) + ": " + Quoted(message)) && ok;
    static const char *const levels[] = {"", "Informational", "Warning", "Non-fatal", "Fatal"};
    // The high byte of the severity picks the level name: 0x0300 gives 3, Non-fatal. A level above
    // 4 has no entry in the table and prints as an empty name, while the full code is still shown
    // in hex.
    const unsigned level = severity >> 8;
    // Large enough for the longest line: 511 characters of message, 127 of module name, 13 for the
    // longest level name, 10 digits of id and the fixed text come to fewer than 700.
    char line[800];
    // An error without a module name leaves out the "in" part, which would otherwise have nothing
    // after it.
    if (module[0])
      std::snprintf(line, sizeof line, "Error #%u in %s: %s (%04x): %s", id, module, level < 5 ? levels[level] : "",
                    unsigned{severity}, message);
    else
      std::snprintf(line, sizeof line, "Error #%u: %s (%04x): %s", id, level < 5 ? levels[level] : "",
                    unsigned{severity}, message);
    r_.Note("  " + std::string(line));
  }
  EH_StackFreeString(EH_FREE_ALL);
  // On a screen (KV_UI=gtk) the dialog waits for the person; headless, its default button
  // is pressed at once.
  ok = Step(EH_DisplayError(nullptr, 0, 0, EH_DISPLAY_DIALOG) == 0,
               "EH_DisplayError: the error dialog showed them (\"Detail...\" lists every error) and was closed") && ok;
  // The deliberate errors must go here, because CleanUp ends by checking that the stack is empty.
  ok = Step(EH_StackReset() == 0 && EH_GetNumErrors() == 0, "EH_StackReset: the stack is empty again") && ok;
  return ok;
}

// Runs after a complete walk and after one cut short, hence the tests for 0. It goes from the
// dependent to what it depends on: text lines, variables, their dimensions, the database, the
// task, and last the error stack, which is still needed to count errors.
void Walk::CleanUp() {
  r_.Section("Clean-up");
  for (uint32_t h : garbage_) DM_ObjDestroy(h);
  garbage_.clear();
  for (uint32_t v : {revenue_, units_, note_}) {
    if (v == 0) continue;
    // The name is read before the destruction, since the handle no longer names a variable
    // afterwards.
    const std::string name = demo::ObjName(v);
    const bool gone = DM_VarDestroy(v, 1) == 0 && !DM_IsVar(v);
    Step(gone, "DM_VarDestroy: " + name + " is gone, also at the server");
  }
  for (uint32_t d : {region_, month_}) {
    if (d == 0) continue;
    const std::string name = demo::ObjName(d);
    const bool gone = DM_DimDestroy(d, 1) == 0 && !DM_IsDim(d);
    Step(gone, "DM_DimDestroy: " + name + " is gone, also at the server");
  }
  if (db_) Step(DM_ObjDestroy(db_) == 0 && KDM_IsDB(db_) == nullptr && KDM_IsDF(df_) == nullptr,
                   "DM_ObjDestroy: the database and its DF are gone");
  if (task_) {
    // Removed while the task still exists and before the last steps, so its own destruction
    // reports nothing to heard_.
    DM_TaskRemoveListener(task_, Listener, &heard_);
    Step(DM_TaskDestroy(task_) == 0 && DM_IsTask(task_) == nullptr, "DM_TaskDestroy: the task and all it held are gone");
  }
  // Also fails if an earlier step left an error behind, even one whose own check passed.
  Step(EH_GetNumErrors() == 0, "no error was left on the stack");
  // A count of -1 means that there is no error stack, as opposed to 0 for an empty one.
  Step(EH_Terminate() == 0 && EH_GetNumErrors() == -1, "EH_Terminate: the error stack is gone");
}

int Walk::Run() {
  std::printf("kv-demo: a client of the data manager, on the embedded server\n");
  // Each step builds on the ones before; after a failed step the walk goes straight to
  // the clean-up.
  bool go = ErrorStackAndTask() && Database() && Dimensions();
  // && does not call the next method once go is false, so no step runs without what it builds on.
  go = go && Elements();
  go = go && Variables();
  go = go && Cells();
  go = go && IndexLists();
  go = go && ServerList();
  go = go && ElementNames();
  go = go && PairedList();
  go = go && Mistakes();
  CleanUp();
  // The failures are counted, not go, because a failed check need not stop the walk and CleanUp
  // can add failures of its own.
  if (r_.failures() == 0) {
    std::printf("\nall steps done\n");
    return 0;
  }
  std::printf("\n%d step%s failed\n", r_.failures(), r_.failures() == 1 ? "" : "s");
  return 1;
}

}  // namespace

// Exit codes: 0 when every step succeeded, 1 when some failed, 2 for an unknown argument, in which
// case no step is run.
int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    // Handled before the walk starts, so the variable is already set when the first script is
    // sent.
    if (std::strcmp(argv[i], "--verbose") == 0) {
      setenv("KV_TRACE_SCRIPTS", "1", 1);
    } else {
      std::fprintf(stderr, "usage: %s [--verbose]\n", argv[0]);
      return 2;
    }
  }
  // The scripts go to stderr as they run: keep this program's lines in step with them.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The temporary Walk lives until Run has returned, so the pointer to heard_ held by the listener
  // stays valid throughout.
  return Walk().Run();
}
