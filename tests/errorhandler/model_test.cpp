// Random pushes, pops, removals, strips, severity changes, filters and resets against a
// plain model of the stack; after every step the count, the highest severity, class counts
// and every error's message and module name (the formatted line where there is no message)
// must agree with the model.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "eh_test.h"

using namespace ehtest;

namespace {

// Text and id exclude each other here. An error built with a text keeps the id at 0, and one with
// neither also has id 0, which resolves to an empty string.
struct ModelError {
  bool fromTestModule;
  std::optional<std::string> msgText;  // else msgId
  uint16_t msgId;
  std::optional<std::string> modText;  // else modId
  uint16_t modId;
  uint32_t id, cls;
  uint16_t sev;

  // A text wins even when it is empty. An id resolves only for errors pushed with the test module,
  // and kMissing gives an empty string there too.
  std::string resolve(const std::optional<std::string> &text, uint16_t id) const {
    if (text) return *text;
    if (!fromTestModule) return "";
    if (id == kDiskFull) return "Disk full";
    if (id == kModName) return "MyMod";
    return "";
  }
  std::string module() const { return resolve(modText, modId); }
  // An empty message falls back to the formatted line. For id 3, module "Alpha" and severity
  // 0x0200 that is "Error #3 in Alpha: Warning (0200): ", with nothing after the last space.
  std::string message() const {
    std::string m = resolve(msgText, msgId);
    return m.empty() ? line(id, module(), sev, "") : m;
  }
};

std::string upper(std::string s) {
  // std::toupper is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class KvehModel : public KvehWithContext {
 protected:
  // The fixed seed repeats the same run with a given standard library. The mapping done by
  // uniform_int_distribution may differ between libraries.
  std::mt19937 rng{20261226};
  std::vector<ModelError> model;
  uint16_t filter = 0;

  // Returns 0 to n - 1. n must be at least 1, since 0 would wrap the upper bound to the largest
  // 32-bit value; callers add to the model size or return early when it is empty.
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

  uint16_t randomSeverity() {
    // The level, 1 to 4, goes in the high byte, and about a third of the draws also get a random
    // low byte: level 3 with 0x1F gives 0x031F.
    return static_cast<uint16_t>(((1 + pick(4)) << 8) | (pick(3) == 0 ? pick(256) : 0));
  }

  // The ids and levels are in the range a push accepts, so the filter is the only reason for a
  // push to be turned away. Some module names differ only in case, which exercises the name
  // comparison in stepStrip.
  ModelError randomError() {
    static const char *texts[] = {"Disk full", "", "Out of paper", "x"};
    static const char *modules[] = {"Alpha", "ALPHA", "mymod", ""};
    ModelError e{};
    e.fromTestModule = pick(2) == 0;
    switch (pick(4)) {
      case 0: e.msgText = texts[pick(4)]; break;
      case 1: e.msgId = kDiskFull; break;
      case 2: e.msgId = kMissing; break;
      default: break;  // no message
    }
    switch (pick(4)) {
      case 0: e.modText = modules[pick(4)]; break;
      case 1: e.modId = kModName; break;
      case 2: e.modId = kMissing; break;
      default: break;
    }
    e.id = 1 + pick(5);
    e.cls = pick(8);
    e.sev = randomSeverity();
    return e;
  }

  // The pointer may refer to the string inside the optional, so the ModelError must outlive the
  // call that uses it.
  static const char *arg(const std::optional<std::string> &text, uint16_t id) {
    return text ? text->c_str() : EH_TEXTID(id);
  }

  void stepPush() {
    ModelError e = randomError();
    int16_t r = EH_StackPush(e.fromTestModule ? testModule() : nullptr, arg(e.msgText, e.msgId),
                             arg(e.modText, e.modId), e.id, e.cls, e.sev);
    // A code equal to the filter is stored. The expected index is the size before the model grows,
    // so the comparison has to come before push_back.
    if (e.sev < filter) {
      ASSERT_EQ(r, EH_FILTERED);
    } else {
      ASSERT_EQ(r, static_cast<int16_t>(model.size()));
      model.push_back(e);
    }
  }

  void stepPop() {
    EH_ERRORINFO info{};
    bool withRecord = pick(2) == 0;
    int16_t r = EH_StackPop(withRecord ? &info : nullptr);
    if (model.empty()) {
      ASSERT_EQ(r, -1);
      return;
    }
    // Copied before pop_back, because the reference would dangle afterwards.
    ModelError e = model.back();
    model.pop_back();
    ASSERT_EQ(r, static_cast<int16_t>(model.size()));
    if (withRecord) {
      EXPECT_EQ(info.message, e.message());
      EXPECT_EQ(info.moduleName, e.module());
      EXPECT_EQ(info.errorId, e.id);
      EXPECT_EQ(info.severity, e.sev);
      EXPECT_EQ(EH_StackFreeString(info.message), 0);
      // The module name is released only half the time, so some handed-out strings stay
      // outstanding until a later EH_FREE_ALL, a reset or the teardown.
      if (pick(2)) {
        EXPECT_EQ(EH_StackFreeString(info.moduleName), 0);
      }
    } else {
      EXPECT_EQ(message(EH_SAVED_ERROR), e.message());
    }
  }

  void stepRemove() {
    // Draws from -1 up to the size. With three errors that is -1 to 3, where 3 must be refused.
    int16_t index = static_cast<int16_t>(static_cast<int>(pick(static_cast<uint32_t>(model.size()) + 2)) - 1);
    if (index == -1) return;  // the saved slot is not part of the model
    int16_t r = EH_StackRemove(index);
    if (static_cast<size_t>(index) >= model.size()) {
      ASSERT_EQ(r, -1);
    } else {
      ASSERT_EQ(r, 0);
      model.erase(model.begin() + index);
    }
  }

  void stepStrip() {
    // The start may equal the size, which must fail. On an empty stack 0 is the only start, so it
    // fails there as well.
    int16_t start = static_cast<int16_t>(pick(static_cast<uint32_t>(model.size()) + 1));
    bool byModule = pick(3) == 0;
    std::optional<std::string> nameText;
    uint16_t nameId = 0;
    switch (pick(4)) {
      case 0: nameText = pick(2) ? "alpha" : "MYMOD"; break;
      case 1: nameId = kModName; break;
      default: break;
    }
    uint32_t id = pick(3) == 0 ? 1 + pick(5) : 0;
    uint32_t cls = pick(2) == 0 ? pick(8) : 0;
    uint16_t bound = pick(2) == 0 ? randomSeverity() : 0;
    int16_t r = EH_StackStrip(start, byModule ? testModule() : nullptr,
                              nameText ? nameText->c_str() : EH_TEXTID(nameId), id, cls, bound);
    if (static_cast<size_t>(start) >= model.size()) {
      ASSERT_EQ(r, -1);
      return;
    }
    // An error goes only if it passes every criterion given; a zero or missing one is skipped. One
    // shared class bit is enough here, whereas the class count in check wants all bits of the
    // mask.
    auto doomed = [&](const ModelError &e) {
      if (id && e.id != id) return false;
      if (cls && (e.cls & cls) == 0) return false;
      if (bound && e.sev > bound) return false;
      if (byModule && !e.fromTestModule) return false;
      // A text is compared with the resolved name, ignoring case, so "MYMOD" also catches kModName
      // from the test module. An id matches the stored id alone, whether or not it resolves, and
      // does not match a name given as text.
      if (nameText) return upper(e.module()) == upper(*nameText);
      if (nameId) return !e.modText && e.modId == nameId;
      return true;
    };
    auto first = model.begin() + start;
    // The stable partition keeps the survivors in their order, which the stack must do too. The
    // count is taken before erase, which invalidates these iterators.
    auto kept = std::stable_partition(first, model.end(), [&](const ModelError &e) { return !doomed(e); });
    int16_t removed = static_cast<int16_t>(model.end() - kept);
    model.erase(kept, model.end());
    ASSERT_EQ(r, removed);
  }

  void stepSetSeverity() {
    if (model.empty()) return;
    size_t i = pick(static_cast<uint32_t>(model.size()));
    // A third of the draws cover 1 to 0xFFFF, beyond the levels a push accepts. The setter refuses
    // only 0 and ignores the filter, so a stored error may end up below it.
    uint16_t sev = static_cast<uint16_t>(pick(3) == 0 ? 1 + pick(0xFFFF) : randomSeverity());
    ASSERT_EQ(EH_StackSetSeverity(static_cast<int16_t>(i), sev), 0);
    model[i].sev = sev;
  }

  void stepFilter() {
    uint16_t f = pick(2) ? 0 : randomSeverity();
    ASSERT_EQ(EH_StackSetSeverityFilter(f), static_cast<int16_t>(filter));
    filter = f;
  }

  // Compares the whole visible state with the model. An empty stack answers -1 for both the
  // highest severity and the class count, so it is handled first. A mask of 0 counts every error.
  void check() {
    ASSERT_EQ(EH_GetNumErrors(), static_cast<int16_t>(model.size()));
    ASSERT_EQ(validateReason(), "");
    uint16_t code = 0;
    if (model.empty()) {
      EXPECT_EQ(EH_GetHighestSeverityCode(&code), -1);
      EXPECT_EQ(EH_GetClassCount(0), -1);
      return;
    }
    uint16_t highest = 0;
    for (const ModelError &e : model) highest = std::max(highest, e.sev);
    EXPECT_EQ(EH_GetHighestSeverityCode(&code), 0);
    EXPECT_EQ(code, highest);
    uint32_t mask = pick(8);
    EXPECT_EQ(EH_GetClassCount(mask),
              std::count_if(model.begin(), model.end(),
                            [&](const ModelError &e) { return (e.cls & mask) == mask; }));
    for (size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(message(static_cast<int16_t>(i)), model[i].message()) << i;
      EXPECT_EQ(moduleName(static_cast<int16_t>(i)), model[i].module()) << i;
    }
  }
};

TEST_F(KvehModel, RandomOperations) {
  for (int step = 0; step < 4000; ++step) {
    uint32_t op = pick(100);
    if (op < 45) stepPush();
    else if (op < 60) stepPop();
    else if (op < 70) stepRemove();
    else if (op < 78) stepStrip();
    else if (op < 88) stepSetSeverity();
    else if (op < 95) stepFilter();
    else if (op < 97) {
      ASSERT_EQ(EH_StackReset(), 0);
      // The filter is left alone because a reset keeps it; stepFilter would otherwise expect the
      // wrong previous value.
      model.clear();
    } else {
      ASSERT_EQ(EH_StackFreeString(EH_FREE_ALL), 0);
    }
    // A failed ASSERT inside a step returns from that step alone. Without this test the loop would
    // go on with a model that no longer matches the stack.
    if (HasFatalFailure()) return;
    check();
    if (HasFailure()) FAIL() << "after step " << step;
  }
}

}  // namespace
