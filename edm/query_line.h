// The query line of a cell (EDM_MakeQDR), for calls that write many cells of one variable:
// what every line of the variable shares (its quoted name, its dimensions and their quoted
// names) is read once and kept in a QueryParts, and each line adds only its positions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <kvbdm.h>

namespace edm {

struct QueryParts {
  struct Dim {
    HANDLE_REC_struct *rec;  // null for an entry of the dimension list that is gone
    std::string name;        // quoted as the server reads it
  };
  HANDLE_REC_struct *var = nullptr;  // the variable the parts are of, null before the first
  std::string name;
  std::vector<Dim> dims;
  size_t room = 0;  // about the longest line of the variable, prefix and suffix aside
  // Reads the parts of `v` unless they are those of `v` already.
  void For(HANDLE_REC_struct *v);
};

// EDM_MakeQDR, keeping the variable's parts in `parts` from one line to the next.
int16_t MakeQueryLine(QueryParts &parts, uint32_t plHandle, HANDLE_REC_struct *script, const char *prefix,
                      const char *suffix, uint32_t varHandle, uint16_t library, uint16_t base);

}  // namespace edm
