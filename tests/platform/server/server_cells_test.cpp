// The cells of a variable against a plain model: random assignments, NA clearing cells,
// element deletions taking their cells with them, refused scripts and failed allocations
// putting every cell back. Every round reads all cells back in one script.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kvserver.h"

using namespace kvserver;

namespace {

// Runs 600 rounds of random scripts against a server and a plain map side by side. Each round
// builds a script together with the model state it should lead to, and the model moves on only if
// the server accepts the script. After a refusal the server's dump must equal the one taken
// before. Either way all cells are then read back and compared, so an error shows in the round
// that caused it.
constexpr int kColumns = 7;  // elements of N, never changed

// Cells are keyed by element name, not by row number, so a deletion shifts the later positions
// without touching their keys. This relies on names never being used twice, which the growing
// nextRow ensures.
class CellModel {
 public:
  std::vector<std::string> rows;            // names of D's elements, in position order
  std::map<std::pair<std::string, int>, int32_t> cells;  // (D element, N position) -> value

  std::string At(int row, int col) const {
    return "V(D " + std::to_string(row + 1) + " N " + std::to_string(col + 1) + ")";
  }
};

TEST(ServerCells, RandomScriptsMatchAPlainModel) {
  std::mt19937 rng(20261229);
  Server server;
  CellModel model;
  std::vector<std::string> setup = {"ATTACH F.DF", "USE F.DF", "DEFINE D DIMENSION TEXT", "END D",
                                    "DEFINE N DIMENSION TEXT", "END N"};
  for (int c = 0; c < kColumns; ++c) setup.push_back("ELEMENT ADD N 'n" + std::to_string(c) + "'");
  setup.push_back("DEFINE V VARIABLE INTEGER <D N>");
  setup.push_back("END V");
  ASSERT_FALSE(server.Run(setup, 0).refused);
  int nextRow = 0;

  for (int round = 0; round < 600; ++round) {
    CellModel after = model;
    std::vector<std::string> script;
    const int steps = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < steps; ++i) {
      const unsigned op = rng() % 20;
      // Below three rows an element is always added, so the later branches never take a remainder
      // by zero or index an empty list.
      if (op < 2 || after.rows.size() < 3) {
        std::string name = "r" + std::to_string(nextRow++);
        script.push_back("ELEMENT ADD D '" + name + "'");
        after.rows.push_back(name);
      } else if (op < (after.rows.size() > 40 ? 5u : 3u)) {  // some 40 rows at most, mostly
        const size_t row = rng() % after.rows.size();
        script.push_back("ELEMENT DELETE D " + std::to_string(row + 1));
        const std::string gone = after.rows[row];
        after.rows.erase(after.rows.begin() + static_cast<std::ptrdiff_t>(row));
        for (auto it = after.cells.begin(); it != after.cells.end();)
          it = it->first.first == gone ? after.cells.erase(it) : std::next(it);
      } else {
        const int row = static_cast<int>(rng() % after.rows.size());
        const int col = static_cast<int>(rng() % kColumns);
        // The trailing hyphen continues the statement on the next script line, which holds the
        // value or NA.
        script.push_back(after.At(row, col) + "=-");
        const auto key = std::make_pair(after.rows[static_cast<size_t>(row)], col);
        if (op < 7) {
          script.push_back("NA");
          after.cells.erase(key);
        } else {
          const int32_t v = static_cast<int32_t>(rng() % 2000) - 1000;
          script.push_back(std::to_string(v));
          after.cells[key] = v;
        }
      }
    }
    const unsigned fate = rng() % 8;
    if (fate == 0) script.push_back("NOSUCH COMMAND");  // refused whole
    // The chosen allocation may never be reached, so this fate allows both outcomes, while fate 0
    // must end in a refusal.
    if (fate == 1) FailNthAllocation(1 + static_cast<int>(rng() % (2 * steps + 2)));
    const std::string before = server.Dump();
    Reply r = server.Run(script, 0);
    // Disarms a failure that did not occur, so it cannot strike in the checks or the next round.
    FailNthAllocation(0);
    ASSERT_EQ(server.Validate(), nullptr);
    if (fate == 0) {
      ASSERT_TRUE(r.refused);
    }
    if (r.refused) {
      ASSERT_EQ(server.Dump(), before) << "round " << round << ": " << r.error;
    } else {
      ASSERT_NE(fate, 0u);
      model = after;
    }

    // Every cell back in one script.
    std::vector<std::string> query;
    std::vector<Value> want;
    for (size_t row = 0; row < model.rows.size(); ++row)
      for (int col = 0; col < kColumns; ++col) {
        query.push_back("VALUE " + model.At(static_cast<int>(row), col));
        auto it = model.cells.find({model.rows[row], col});
        // A cell without an entry in the model must read as NA, whether it was cleared or never
        // set.
        want.push_back(it == model.cells.end() ? Value::NA() : Value::Long(it->second));
      }
    if (query.empty()) continue;
    Reply q = server.Run(query, 0);
    ASSERT_FALSE(q.refused) << q.error;
    ASSERT_EQ(q.data, want) << "round " << round;
  }
}

}  // namespace
