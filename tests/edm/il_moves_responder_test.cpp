// The moves of an index list between local and server storage (the moves themselves, and
// the conversions the thresholds start) through a responder that stands for the server for
// one script: it records the script exactly as sent and answers it by a rule (run it on the
// embedded server and pass the reply on, refuse it, say it ran without running it, or spoil
// the reply: short, malformed, positions out of range or twice). A move that gets a wrong
// answer leaves the list whole, in the form it had.
#include <memory>
#include <string>

#include "il_fixture.h"

namespace {
using namespace edmtest;
using V = std::vector<int32_t>;
using Lines = std::vector<std::string>;

constexpr uint16_t kAuto = DM_LIST_AUTOCONVERT, kCtx = DM_LIST_CONTEXT;

enum class Rule { Run, Refuse, SayDone, DropLast, TextAmong, OneMore, OutOfRange, Twice, Zero };

// Stands for the database's server for one script, then gives the embedded server back, so
// that the context calls after the script reach it.
class OneScriptResponder : public kvserver::Endpoint {
 public:
  OneScriptResponder(uint32_t db, std::shared_ptr<kvserver::Server> server, Rule rule) : db_(db), server_(server), rule_(rule) {}

  kvserver::Reply Run(const std::vector<std::string> &lines, kvserver::SessionId session) override {
    scripts.push_back(lines);
    kvserver::Reply r;
    switch (rule_) {
      case Rule::Refuse:
        r.refused = true;
        r.error = "refused by the test";
        r.printed = {"ERROR refused by the test"};
        break;
      case Rule::SayDone:
        break;
      default:
        r = server_->Run(lines, session);
        Spoil(r);
        break;
    }
    kdm::SetEndpoint(db_, nullptr);
    return r;
  }

  std::vector<Lines> scripts;

 private:
  void Spoil(kvserver::Reply &r) const {
    if (r.data.size() < 2) return;
    switch (rule_) {
      case Rule::DropLast: r.data.pop_back(); break;
      case Rule::TextAmong: r.data[1] = kvserver::Value::Line("7"); break;
      case Rule::OneMore: r.data.push_back(kvserver::Value::Long(10)); break;
      case Rule::OutOfRange: r.data[1] = kvserver::Value::Long(11); break;  // REGION has 10
      case Rule::Twice: r.data[1] = r.data[0]; break;
      case Rule::Zero: r.data[1] = kvserver::Value::Long(0); break;
      default: break;
    }
  }

  uint32_t db_;
  std::shared_ptr<kvserver::Server> server_;
  Rule rule_;
};

class IlMovesResponder : public IlTest {
 protected:
  std::shared_ptr<OneScriptResponder> Responder(Rule rule) {
    auto r = std::make_shared<OneScriptResponder>(db, kvserver::ServerNamed(server), rule);
    kdm::SetEndpoint(db, r);
    return r;
  }
  void TearDown() override {
    kdm::SetEndpoint(db, nullptr);
    IlTest::TearDown();
  }
  static V Plus1(V v) {
    for (int32_t &x : v) ++x;
    return v;
  }
  // The list is whole in the form `onServer` says.
  void ExpectForm(HANDLE_REC_struct *l, bool onServer, const V &entries) {
    EXPECT_EQ(Entries(l), entries);
    if (onServer) {
      EXPECT_EQ(l->classFlags & kCtx, kCtx);
      EXPECT_EQ(Records(l), 2);
      EXPECT_EQ(Context(l, "REGION"), Plus1(entries));
    } else {
      EXPECT_EQ(l->classFlags & kCtx, 0);
      EXPECT_EQ(Records(l), int32_t(entries.size()) + 1);
      EXPECT_EQ(Context(l, "REGION"), V{-1});
    }
  }
};

// The script of a move up of {4, 0, 7, 8, 9, 2}, and of the move back.
Lines UpScript(const std::string &ctx) {
  return {"LIMIT REGION TO -", "5,1,8 UPTO 10,3", "CONTEXT CREATE " + ctx, "CONTEXT SAVE " + ctx + " REGION",
          "CONTEXT END " + ctx + " REGION"};
}
Lines DownScript(const std::string &ctx) {
  return {"CONTEXT LOAD " + ctx + " REGION 1 6", "STATUS REGION 2147483647"};
}

struct MoveRow {
  const char *what;
  bool up;     // a move to the server, else back
  Rule rule;
  bool moved;  // the list ends in the other form
};

TEST_F(IlMovesResponder, EachMoveSendsOneScriptAndAWrongAnswerLeavesTheListAsItWas) {
  const V entries{4, 0, 7, 8, 9, 2};
  const MoveRow rows[] = {
      {"up, run", true, Rule::Run, true},
      {"up, refused", true, Rule::Refuse, false},
      {"up, said done without running", true, Rule::SayDone, false},
      {"back, run", false, Rule::Run, true},
      {"back, refused", false, Rule::Refuse, false},
      {"back, said done with no positions", false, Rule::SayDone, false},
      {"back, one position short", false, Rule::DropLast, false},
      {"back, a text among the positions", false, Rule::TextAmong, false},
      {"back, one position too many", false, Rule::OneMore, false},
      {"back, a position the dimension lacks", false, Rule::OutOfRange, false},
      {"back, a position twice", false, Rule::Twice, false},
      {"back, position 0", false, Rule::Zero, false},
  };
  for (const MoveRow &row : rows) {
    SCOPED_TRACE(row.what);
    HANDLE_REC_struct *l = List(dim10, 0, entries);
    if (!row.up) {
      ASSERT_EQ(EDM_IndexListToContext(l), 0);
    }
    Clear();
    auto responder = Responder(row.rule);
    const int16_t status = row.up ? EDM_IndexListToContext(l) : EDM_IndexListToLocal(l);
    const std::string ctx = ContextOf(l);
    ASSERT_EQ(responder->scripts.size(), 1u);
    EXPECT_EQ(responder->scripts[0], row.up ? UpScript(ctx) : DownScript(ctx));
    EXPECT_EQ(status == 0, row.moved) << status;
    EXPECT_EQ(Errors().empty(), row.moved) << testing::PrintToString(Errors());
    ExpectForm(l, row.up == row.moved, entries);
    // A list left where it was moves later, once the server answers as it should.
    if (!row.moved) {
      EXPECT_EQ(row.up ? EDM_IndexListToContext(l) : EDM_IndexListToLocal(l), 0);
      ExpectForm(l, row.up, entries);
    }
    BDM_ObjDestroy(l);
  }
}

// The conversions by threshold go the same road: the third insertion with threshold 1 at 3
// moves the list up, a deletion below threshold 2 brings it back.
TEST_F(IlMovesResponder, ConversionsByThresholdSendTheMovesScripts) {
  struct Row {
    const char *what;
    Rule rule;
    bool moved;
  };
  const Row growth[] = {{"run", Rule::Run, true}, {"refused", Rule::Refuse, false}, {"said done", Rule::SayDone, false}};
  for (const Row &row : growth) {
    SCOPED_TRACE(std::string("growth, ") + row.what);
    DM_TaskSetThreshold(task, 1, 3);
    HANDLE_REC_struct *l = List(dim10, kAuto, {7, 2});
    const std::string ctx = ContextOf(l);
    Clear();
    auto responder = Responder(row.rule);
    // The insertion stands either way; the status counts the failed move's errors.
    EXPECT_EQ(EDM_IndexListInsert(l, -1, 5) == 0, row.moved);
    ASSERT_EQ(responder->scripts.size(), 1u);
    EXPECT_EQ(responder->scripts[0], (Lines{"LIMIT REGION TO -", "8,3,6", "CONTEXT CREATE " + ctx,
                                            "CONTEXT SAVE " + ctx + " REGION", "CONTEXT END " + ctx + " REGION"}));
    ExpectForm(l, row.moved, V{7, 2, 5});
    // A failed move takes the flag away, so that it is not tried at every insertion.
    EXPECT_EQ(l->classFlags & kAuto, row.moved ? kAuto : 0);
    BDM_ObjDestroy(l);
  }
  const Row shrink[] = {{"run", Rule::Run, true}, {"refused", Rule::Refuse, false}, {"short", Rule::DropLast, false}};
  for (const Row &row : shrink) {
    SCOPED_TRACE(std::string("shrink, ") + row.what);
    // Up with threshold 1 at 3, one entry off (threshold 2 still 0: no move), and then the
    // rule of threshold 2 at 3 (the context calls of the deletion need the server itself).
    DM_TaskSetThreshold(task, 1, 3);
    DM_TaskSetThreshold(task, 2, 0);
    HANDLE_REC_struct *l = List(dim10, kAuto, {7, 2, 5});
    ASSERT_EQ(EDM_IndexListConvert(l, 1), 0);
    ASSERT_EQ(EDM_IndexListDelete(l, 0, 1), 0);
    ASSERT_EQ(l->classFlags & kCtx, kCtx);
    const std::string ctx = ContextOf(l);
    DM_TaskSetThreshold(task, 2, 3);
    Clear();
    auto responder = Responder(row.rule);
    EXPECT_EQ(EDM_IndexListConvert(l, 2) == 0, row.moved);
    ASSERT_EQ(responder->scripts.size(), 1u);
    EXPECT_EQ(responder->scripts[0], (Lines{"CONTEXT LOAD " + ctx + " REGION 1 2", "STATUS REGION 2147483647"}));
    ExpectForm(l, !row.moved, V{2, 5});
    EXPECT_EQ(l->classFlags & kAuto, row.moved ? kAuto : 0);
    BDM_ObjDestroy(l);
  }
}

}  // namespace
